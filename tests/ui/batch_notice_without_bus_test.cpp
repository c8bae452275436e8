// The end of a batch on a machine without a session bus: no notice, and not a word printed.
#include "batch_notice_fixture.h"
#include "offscreen_application.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace tarnis::test {
namespace {

QStringList g_qtMessages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    // The offscreen platform's own remark on every message box is no word of ours.
    if (text != QStringLiteral("This plugin does not support propagateSizeHints()"))
        g_qtMessages << text;
}

TEST_F(BatchNoticeTest, WithoutASessionBusNothingHappensAndNothingIsPrinted) {
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    ::testing::internal::CaptureStderr();
    const std::vector<QString> messages = runBatch(true);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, std::vector<QString>{endMessage()});
    EXPECT_EQ(printed, "");
    EXPECT_EQ(g_qtMessages, QStringList());
    EXPECT_TRUE(m_window->isDownloadButtonEnabled());
}

} // namespace
} // namespace tarnis::test

int main(int argc, char** argv) {
    // Nowhere to find a bus: no address, no bus in the runtime folder, no X display to
    // start one for.
    QTemporaryDir runtime;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    return tarnis::test::runTestsInApplication(argc, argv);
}
