#include "ui/instance_raiser.h"

#include "platform/instance_claim.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

namespace tarnis {
namespace {

// No start waits for long, but a process that connects and never sends is kept from
// piling up connections.
constexpr int mostWaitingStarts = 16;

// One later start, from its connection to its answer; read whenever more of its request
// has come, so the window never waits for it.
class WaitingStart : public QObject {
public:
    WaitingStart(RaiseRequest request, const std::string& folder, QWidget& window, QObject* parent)
        : QObject(parent), m_request(std::move(request)), m_folder(folder), m_window(window),
          m_readable(m_request.socket(), QSocketNotifier::Read) {
        connect(&m_readable, &QSocketNotifier::activated, this, &WaitingStart::read);
        read();
    }

private:
    void read() {
        switch (m_request.readAvailable()) {
        case RaiseRequest::Progress::Incomplete:
            return;
        case RaiseRequest::Progress::Complete: {
            // A start on another folder met this one's name by chance; it is not ours.
            const bool ours = m_request.folder() == m_folder;
            if (ours)
                bringToFront(m_window, m_request.activationToken());
            m_request.answer(ours);
            break;
        }
        case RaiseRequest::Progress::Broken:
            break;
        }
        m_readable.setEnabled(false);
        deleteLater();
    }

    RaiseRequest m_request;
    const std::string& m_folder;
    QWidget& m_window;
    QSocketNotifier m_readable;
};

} // namespace

void bringToFront(QWidget& window, const std::string& activationToken) {
    // Qt's Wayland platform presents the token from here with its request to activate a
    // window, and takes it away; elsewhere it has no use and is not left behind.
    if (!activationToken.empty())
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) {
        modal->raise();
        modal->activateWindow();
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

InstanceRaiser::InstanceRaiser(const FolderClaim& claim, QWidget& window)
    : m_listener(claim.listener()), m_folder(claim.folder()), m_window(window) {
    if (m_listener < 0)
        return;
    auto* listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(listening, &QSocketNotifier::activated, this, &InstanceRaiser::acceptWaitingStarts);
}

void InstanceRaiser::acceptWaitingStarts() {
    while (auto request = RaiseRequest::accept(m_listener)) {
        if (m_waiting >= mostWaitingStarts)
            continue; // closed unanswered as it goes out of scope
        ++m_waiting;
        auto* start = new WaitingStart(std::move(*request), m_folder, m_window, this);
        connect(start, &QObject::destroyed, this, [this] { --m_waiting; });
    }
}

} // namespace tarnis
