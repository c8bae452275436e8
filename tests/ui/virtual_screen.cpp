#include "virtual_screen.h"

#include "event_wait.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace tarnis::test {

VirtualScreen::VirtualScreen(std::function<void()> beforeApplication)
    : m_beforeApplication(std::move(beforeApplication)) {}

void VirtualScreen::SetUp() {
    // The X server and the window manager end with the test process, even when it is
    // killed or aborts.
    for (QProcess* process : {&m_xvfb, &m_windowManager})
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString icewm = QStandardPaths::findExecutable(QStringLiteral("icewm"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xvfb.isEmpty() || icewm.isEmpty() || xprop.isEmpty()) {
        s_skipReason =
            QStringLiteral("Xvfb, icewm and xprop are needed (tools/install-deps.sh --test)");
        return;
    }
    // Xvfb picks a free display itself and reports it once it is ready: two tests choosing
    // one by looking for lock files could both take the same, and one would lose its screen
    // when the other's server ends.
    m_xvfb.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray reported;
    QDeadlineTimer deadline(kEventBoundMs);
    while (!reported.contains('\n') && !deadline.hasExpired() &&
           m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.waitForReadyRead(100);
        reported += m_xvfb.readAllStandardOutput();
    }
    bool isNumber = false;
    const int display = reported.trimmed().toInt(&isNumber);
    if (isNumber && m_xvfb.state() == QProcess::Running)
        m_display = QStringLiteral(":%1").arg(display);
    else
        stop(m_xvfb);
    if (m_display.isEmpty()) {
        s_skipReason = QStringLiteral("no virtual X display could be started");
        return;
    }
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(icewm, {});
    if (!waitForWindowManager(xprop, environment)) {
        s_skipReason = QStringLiteral("the window manager did not start");
        stop(m_windowManager);
        stop(m_xvfb);
        return;
    }
    if (m_beforeApplication)
        m_beforeApplication();
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

void VirtualScreen::TearDown() {
    m_app.reset();
    stop(m_windowManager);
    stop(m_xvfb);
}

// A window manager is in charge once it names its check window on the root window. xprop
// reports the root window's properties at once and then each one as it changes (watching
// the one property would not work: its name is unknown to the server until then).
bool VirtualScreen::waitForWindowManager(const QString& xprop,
                                         const QProcessEnvironment& environment) {
    QProcess spy;
    spy.setProcessEnvironment(environment);
    spy.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    spy.start(xprop, {QStringLiteral("-root"), QStringLiteral("-spy")});
    const QByteArray named("_NET_SUPPORTING_WM_CHECK(WINDOW): window id");
    QByteArray reported;
    const QDeadlineTimer deadline(kEventBoundMs);
    while (!reported.contains(named) && !deadline.hasExpired() &&
           spy.state() != QProcess::NotRunning && m_windowManager.state() != QProcess::NotRunning) {
        spy.waitForReadyRead(100);
        reported += spy.readAllStandardOutput();
    }
    stop(spy);
    return reported.contains(named);
}

// Asked to end first, so the X server removes its lock file.
void VirtualScreen::stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace tarnis::test
