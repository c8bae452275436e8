// The program on a desktop as users have it: a virtual X screen under a window manager and
// a session bus. The offscreen platform has no window manager. (The desktop's font settings
// have a test of their own, desktop_fonts_test.)
#include "app/app_state.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "platform/gbk_text.h"
#include "required_tools.h"
#include "session_bus.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "virtual_screen.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

// AddressSanitizer calls this hook at startup for default options; the TARNIS_ASAN_SUPPRESSIONS
// macro is pasted beside the literal, so it must expand to a string literal naming the
// suppressions file.
extern "C" const char* __asan_default_options() {
    return "suppressions=" TARNIS_ASAN_SUPPRESSIONS;
}

namespace tarnis {
namespace {

// The session bus a desktop has.
void prepareDesktop() {
    // Being static, the bus is started on the first call and lives until the process ends, so
    // every test shares one bus. When its address is empty, the variable is left as the
    // environment had it.
    static test::SessionBus bus;
    if (!bus.address().empty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
}

// Registered during static initialisation, before any test runs; Google Test takes ownership of
// the environment, and prepareDesktop is handed to it.
[[maybe_unused]] ::testing::Environment* const screen =
    ::testing::AddGlobalTestEnvironment(new test::VirtualScreen(prepareDesktop));

class DesktopTest : public ::testing::Test {
protected:
    // Without a virtual screen the test is handed to TARNIS_WITHOUT_TOOL with the reason. The raw
    // pointer is taken before the component is moved into startUp, so the test can still drive it
    // until TearDown calls shutdown.
    void SetUp() override {
        if (!test::VirtualScreen::skipReason().isEmpty())
            TARNIS_WITHOUT_TOOL(test::VirtualScreen::skipReason().toStdString());
        ASSERT_TRUE(m_dir.isValid());
        auto component = std::make_unique<test::FakeDownloadComponent>();
        m_component = component.get();
        startUp(std::move(component));
    }
    void TearDown() override { shutdown(); }

    std::string directory() const { return fromQString(m_dir.path()); }

    QTemporaryDir m_dir;
    test::FakeDownloadComponent* m_component = nullptr;
};

// Reads the window manager's state list for this window from an external xprop run. If xprop is
// missing or does not finish within the bound, the output lacks the atom and the answer is false.
bool demandsAttention(const QWidget& window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(test::kEventBoundMs);
    return xprop.readAllStandardOutput().contains("_NET_WM_STATE_DEMANDS_ATTENTION");
}

TEST_F(DesktopTest, ABatchThatEndsUnseenAsksTheWindowManagerForAttention) {
    const SettingsStore store(directory());
    store.saveUrlList({"http://127.0.0.1/a.bin"});
    store.saveSaveFolder(directory());
    MainWindow window(directory(), directory() + "/tarnis");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::waitForActive(&window));
    window.onDownloadClicked();
    // The window is still active here, so no attention request is expected yet.
    EXPECT_FALSE(demandsAttention(window));

    // The user turns to another program during the download.
    QProcess other;
    // The -name value gives xmessage the class name that xdotool searches for below.
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("elsewhere"),
                                             QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(test::kEventBoundMs));
    QProcess activate;
    // Both --sync flags make xdotool wait until the window exists and until it is active, so the
    // check below does not race the window manager.
    activate.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"),
                    QStringLiteral("--classname"), QStringLiteral("elsewhere"),
                    QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    ASSERT_TRUE(activate.waitForFinished(test::kEventBoundMs));
    // Confirms that Qt itself has seen the focus go elsewhere before the batch ends.
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    bool attentionWithTheMessage = false;
    // The state is read inside the callback, while the box is still shown, because that is the
    // moment the request must already be in place.
    test::ModalBoxAnswerer answerer([&](const test::SeenBox&) {
        attentionWithTheMessage = demandsAttention(window);
        return QMessageBox::Ok;
    });
    m_component->saveAndEnd(1000);
    ASSERT_TRUE(test::waitUntil([&] { return !answerer.seen().empty(); }));
    EXPECT_EQ(fromQString(answerer.seen().front().text), "下载完毕!"_gbk);
    EXPECT_TRUE(attentionWithTheMessage);
    // The other program is killed so it does not outlive the test on the shared screen.
    other.kill();
    other.waitForFinished(2000);
}

} // namespace
} // namespace tarnis
