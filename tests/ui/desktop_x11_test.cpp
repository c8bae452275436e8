// The program on a desktop as users have it: a virtual X screen under a window manager, a
// session bus, and desktop settings that ask for a larger font than the windows were laid
// out for. The offscreen platform has neither the desktop's settings nor a window manager.
#include "app/app_state.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "platform/gbk_text.h"
#include "required_tools.h"
#include "session_bus.h"
#include "settings/settings_store.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/program_font.h"
#include "ui/qt_text.h"
#include "ui/settings_window.h"
#include "virtual_screen.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

extern "C" const char* __asan_default_options() {
    return "suppressions=" TARNIS_ASAN_SUPPRESSIONS;
}

namespace tarnis {
namespace {

// A KDE desktop whose general font is 11-point DejaVu Sans, set in its settings file, as
// the user's desktop settings window writes it; and the session bus a desktop has.
void prepareDesktop() {
    static test::SessionBus bus;
    static QTemporaryDir config;
    if (!bus.address().empty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    QFile settings(config.filePath(QStringLiteral("kdeglobals")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nfont=DejaVu Sans,11,-1,5,50,0,0,0,0,0\n");
    settings.close();
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    ::setenv("KDE_SESSION_VERSION", "5", 1);
}

[[maybe_unused]] ::testing::Environment* const screen =
    ::testing::AddGlobalTestEnvironment(new test::VirtualScreen(prepareDesktop));

class DesktopTest : public ::testing::Test {
protected:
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

// Whether the control's text fits the room its box leaves for text, in the control's font.
::testing::AssertionResult textFits(const QWidget& control) {
    const QFontMetrics metrics(control.font());
    QRect room;
    QStringList lines;
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        room = label->contentsRect();
        // A wrapping label must not need to wrap: each of its lines fits on one line.
        lines = label->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        lines = QStringList{button->text()};
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        lines = QStringList{QStringLiteral("http://下载/浏览Wg")};
    }
    const int height = static_cast<int>(lines.size()) * metrics.lineSpacing() - metrics.leading();
    if (lines.isEmpty() || height > room.height())
        return ::testing::AssertionFailure()
               << lines.size() << " lines of " << metrics.height() << " px in " << room.height();
    for (const QString& line : lines) {
        const int width = metrics.horizontalAdvance(line);
        if (width > room.width())
            return ::testing::AssertionFailure() << '"' << line.toStdString() << "\" needs "
                                                 << width << " px, has " << room.width();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DesktopTest, EveryTextOfTheThreeWindowsFitsItsBoxAtALargerDesktopFont) {
    // The desktop's setting reached the application; the program then sets its own font.
    ASSERT_EQ(QApplication::font().pointSize(), 11) << "the desktop's font was not taken up";
    useProgramFont();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("WenQuanYi Micro Hei"))
        << "the CJK face is installed";
    EXPECT_EQ(QFontInfo(QApplication::font()).pixelSize(), 12);

    const SettingsStore store(directory());
    store.saveUrlList({"http://www.example.com/a.zip"});
    store.saveSaveFolder("/home/user/download");
    MainWindow main(directory(), directory() + "/tarnis");
    main.show();
    SettingsWindow settings(store);
    settings.show();
    AboutWindow about;
    about.show();
    ASSERT_TRUE(test::waitForExposed(&about));

    const struct {
        const QWidget& window;
        const char* control;
    } controls[] = {
        {main, "标签"},      {main, "下载速度"},       {main, "已经下载"},       {main, "下载保存"},
        {main, "下载"},      {main, "设置"},           {main, "取消"},           {main, "关于"},
        {settings, "标签1"}, {settings, "标签2"},      {settings, "标签4"},      {settings, "添加"},
        {settings, "删除"},  {settings, "清空"},       {settings, "浏览"},       {settings, "确定"},
        {settings, "取消"},  {settings, "添加地址框"}, {settings, "保存路径框"}, {about, "标签1"},
        {about, "按钮1"},
    };
    for (const auto& [window, name] : controls) {
        SCOPED_TRACE(std::string(window.objectName().toStdString()) + " " + name);
        const auto* control = window.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->font(), programFont());
        EXPECT_TRUE(textFits(*control));
    }
}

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
    EXPECT_FALSE(demandsAttention(window));

    // The user turns to another program during the download.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("elsewhere"),
                                             QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(test::kEventBoundMs));
    QProcess activate;
    activate.start(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"),
                    QStringLiteral("--classname"), QStringLiteral("elsewhere"),
                    QStringLiteral("windowactivate"), QStringLiteral("--sync")});
    ASSERT_TRUE(activate.waitForFinished(test::kEventBoundMs));
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    bool attentionWithTheMessage = false;
    test::ModalBoxAnswerer answerer([&](const test::SeenBox&) {
        attentionWithTheMessage = demandsAttention(window);
        return QMessageBox::Ok;
    });
    m_component->saveAndEnd(1000);
    ASSERT_TRUE(test::waitUntil([&] { return !answerer.seen().empty(); }));
    EXPECT_EQ(fromQString(answerer.seen().front().text), "下载完毕!"_gbk);
    EXPECT_TRUE(attentionWithTheMessage);
    other.kill();
    other.waitForFinished(2000);
}

} // namespace
} // namespace tarnis
