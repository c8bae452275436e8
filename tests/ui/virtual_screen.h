#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace tarnis::test {

// A virtual X screen (Xvfb) of a known size with a window manager (icewm) on it, and the
// application on that screen through the xcb platform: frames, activation and the
// desktop's settings exist only there. Registered as a test environment; without the tools
// the tests skip, or fail under CI=true (see required_tools.h).
class VirtualScreen : public ::testing::Environment {
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    // `beforeApplication` prepares the process (the desktop's settings, say) once the
    // screen is there and before the application is made.
    explicit VirtualScreen(std::function<void()> beforeApplication = {});

    void SetUp() override;
    void TearDown() override;

    // Why the screen is missing; empty when it is there.
    static QString skipReason() { return s_skipReason; }

private:
    bool waitForWindowManager(const QString& xprop, const QProcessEnvironment& environment);
    static void stop(QProcess& process);

    static inline QString s_skipReason;
    std::function<void()> m_beforeApplication;
    QProcess m_xvfb;
    QProcess m_windowManager;
    QString m_display;
    int m_argc = 1;
    char m_name[16] = "tarnis_x11_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

} // namespace tarnis::test
