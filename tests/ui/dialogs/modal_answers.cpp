/*
 * Lets tests deal with modal windows, which run their own nested event loop and block the calling
 * code. Each helper starts a 5 ms QTimer on the GUI thread and then runs the caller's function;
 * the timer fires from inside the nested loop, where it finds the visible box or modal window and
 * acts on it. answerMessages records and answers every message box it sees, and whileModal hands
 * the first modal window to the caller.
 */
#include "modal_answers.h"

#include "event_wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace tarnis::testing {

std::vector<ShownMessage> answerMessages(const std::function<void()>& action) {
    std::vector<ShownMessage> shown;
    QTimer poll;
    poll.setInterval(5);
    // Each tick scans every top-level widget; answering a box ends its nested loop, so the action
    // can go on and open further boxes.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible())
                continue;
            ShownMessage message;
            message.title = box->windowTitle();
            message.text = box->text();
            message.icon = box->icon();
            message.buttonCount = static_cast<int>(box->buttons().size());
            message.hasOkButton = box->button(QMessageBox::Ok) != nullptr;
            message.hasOwner = box->parentWidget() != nullptr;
            message.modality = box->windowModality();
            shown.push_back(message);
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    });
    poll.start();
    action();
    poll.stop();
    return shown;
}

bool whileModal(const std::function<void(QWidget&)>& onShown, const std::function<void()>& opener) {
    bool handled = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // onShown runs only once; if the window is still open after kEventBoundMs, it is closed so
        // a failing test ends instead of hanging.
        if (!handled) {
            handled = true;
            onShown(*modal);
        } else if (clock.elapsed() > test::kEventBoundMs) {
            modal->close();
        }
    });
    poll.start();
    // Blocks while the modal window runs; the poll acts from within its loop.
    opener();
    poll.stop();
    return handled;
}

} // namespace tarnis::testing
