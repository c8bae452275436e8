#include "event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace tarnis::test {

bool waitUntil(const std::function<bool()>& condition, int boundMs) {
    const QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // A short slice of the event loop, so the check follows the events closely without
        // keeping the processor busy.
        QEventLoop slice;
        QTimer::singleShot(5, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

bool waitForActive(QWidget* window) {
    return QTest::qWaitForWindowActive(window, kEventBoundMs);
}

bool waitForExposed(QWidget* window) {
    return QTest::qWaitForWindowExposed(window, kEventBoundMs);
}

void handlePendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace tarnis::test
