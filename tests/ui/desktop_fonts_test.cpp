// Every text of the three windows stays whole on a desktop whose settings ask for a larger
// font than the windows were laid out for, whichever way the desktop sets it: KDE's settings
// file, qt6ct's platform theme, GNOME's font through the GTK platform theme, or a font DPI
// forced with QT_FONT_DPI. The platform theme is chosen once, when the application starts, so
// one process stands on one desktop: TARNIS_TEST_DESKTOP names it as desktop:points[:dpi]
// ("qt6ct:14", "kde:11", "gnome:14", "qt6ct:14:144"), and CMake runs the test once for each.
#include "app/app_state.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "required_tools.h"
#include "session_bus.h"
#include "settings/settings_store.h"
#include "ui/about_window.h"
#include "ui/control_skin.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/program_font.h"
#include "ui/qt_text.h"
#include "ui/settings_window.h"
#include "virtual_screen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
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

// The desktop the test stands on, from TARNIS_TEST_DESKTOP.
struct Desktop {
    QString name = QStringLiteral("kde");
    int points = 11;
    int fontDpi = 0; // 0: the screen's own

    static const Desktop& current() {
        static const Desktop desktop = [] {
            Desktop parsed;
            const QStringList parts =
                qEnvironmentVariable("TARNIS_TEST_DESKTOP", "kde:11").split(QLatin1Char(':'));
            parsed.name = parts.value(0);
            parsed.points = parts.value(1).toInt();
            parsed.fontDpi = parts.value(2).toInt();
            return parsed;
        }();
        return desktop;
    }
};

// The desktop's general font as its settings tools write it.
QString fontSetting(int points) {
    return QStringLiteral("DejaVu Sans,%1,-1,5,400,0,0,0,0,0,0,0,0,0,0,1").arg(points);
}

bool writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    // Saved as the desktops' settings tools save: a new file moved over the old one.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

QTemporaryDir& configFolder() {
    static QTemporaryDir folder;
    return folder;
}

QString qt6ctSettingsFile() {
    return configFolder().filePath(QStringLiteral("qt6ct/qt6ct.conf"));
}

void writeQt6ctSettings(int points) {
    writeFile(
        qt6ctSettingsFile(),
        QStringLiteral("[Appearance]\nstyle=Fusion\n\n[Fonts]\ngeneral=\"%1\"\nfixed=\"%1\"\n")
            .arg(fontSetting(points)));
}

// The desktop's settings, written where its platform theme reads them, and the session bus a
// desktop has; done before the application starts, which is when the theme reads them.
void prepareDesktop() {
    static test::SessionBus bus;
    if (!bus.address().empty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const Desktop& desktop = Desktop::current();
    ::setenv("XDG_CONFIG_HOME", configFolder().path().toLocal8Bit().constData(), 1);
    if (desktop.name == QLatin1String("kde")) {
        writeFile(configFolder().filePath(QStringLiteral("kdeglobals")),
                  QStringLiteral("[General]\nfont=%1\n").arg(fontSetting(desktop.points)));
        ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        ::setenv("KDE_SESSION_VERSION", "5", 1);
    } else if (desktop.name == QLatin1String("qt6ct")) {
        writeQt6ctSettings(desktop.points);
        ::setenv("QT_QPA_PLATFORMTHEME", "qt6ct", 1);
    } else if (desktop.name == QLatin1String("gnome")) {
        writeFile(configFolder().filePath(QStringLiteral("gtk-3.0/settings.ini")),
                  QStringLiteral("[Settings]\ngtk-font-name=DejaVu Sans %1\n").arg(desktop.points));
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        ::setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
    }
    if (desktop.fontDpi > 0)
        ::setenv("QT_FONT_DPI", QByteArray::number(desktop.fontDpi).constData(), 1);
}

[[maybe_unused]] ::testing::Environment* const screen =
    ::testing::AddGlobalTestEnvironment(new test::VirtualScreen(prepareDesktop));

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

// The font a control draws with is the program's: its face at its pixel size.
::testing::AssertionResult drawsInProgramFont(const QWidget& control) {
    const QFontInfo drawn(control.font());
    const QFontInfo wanted(programFont());
    if (control.font() == programFont() && drawn.family() == wanted.family() &&
        drawn.pixelSize() == wanted.pixelSize())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << drawn.family().toStdString() << ' ' << drawn.pixelSize() << " px";
}

// Counts the theme changes a window is told of.
class ThemeChangeCounter : public QObject {
public:
    explicit ThemeChangeCounter(QWidget& window) { window.installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ThemeChange)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

class DesktopFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::VirtualScreen::skipReason().isEmpty())
            TARNIS_WITHOUT_TOOL(test::VirtualScreen::skipReason().toStdString());
        ASSERT_TRUE(m_dir.isValid());
        startUp(std::make_unique<test::FakeDownloadComponent>());
    }
    void TearDown() override { shutdown(); }

    // The desktop's font reached the application before the program set its own: the
    // platform theme was loaded and read the settings, so the test is not vacuous.
    static void expectDesktopFontTakenUp() {
        const Desktop& desktop = Desktop::current();
        const QFont font = QApplication::font();
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(font.pointSize(), desktop.points) << "the desktop's font was not taken up";
        if (desktop.name == QLatin1String("qt6ct")) {
            EXPECT_EQ(QApplication::style()->name(), QStringLiteral("qt6ct-style"))
                << "the qt6ct platform theme was not loaded";
            // qt6ct gives its font to each kind of control too, not only to the application.
            EXPECT_EQ(QApplication::font("QPushButton").pointSize(), desktop.points);
        }
        // Qt 6 takes a font DPI as a scale for the whole screen, windows and text alike.
        if (desktop.fontDpi > 0) {
            EXPECT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), desktop.fontDpi / 96.0);
        }
    }

    // Opens the three windows as a user meets them and lets the event loop run what the
    // platform theme left for it (qt6ct applies its settings from there).
    void openWindows() {
        m_store.saveUrlList({"http://www.example.com/a.zip"});
        m_store.saveSaveFolder("/home/user/download");
        m_main = std::make_unique<MainWindow>(directory(), directory() + "/tarnis");
        m_main->show();
        m_settings = std::make_unique<SettingsWindow>(m_store);
        m_settings->show();
        m_about = std::make_unique<AboutWindow>();
        m_about->show();
        ASSERT_TRUE(test::waitForExposed(m_about.get()));
        QCoreApplication::sendPostedEvents();
    }

    void expectEveryTextWhole() const {
        const struct {
            const QWidget& window;
            const char* control;
        } controls[] = {
            {*m_main, "标签"},           {*m_main, "下载速度"},  {*m_main, "已经下载"},
            {*m_main, "下载保存"},       {*m_main, "下载"},      {*m_main, "设置"},
            {*m_main, "取消"},           {*m_main, "关于"},      {*m_settings, "标签1"},
            {*m_settings, "标签2"},      {*m_settings, "标签4"}, {*m_settings, "添加"},
            {*m_settings, "删除"},       {*m_settings, "清空"},  {*m_settings, "浏览"},
            {*m_settings, "确定"},       {*m_settings, "取消"},  {*m_settings, "添加地址框"},
            {*m_settings, "保存路径框"}, {*m_about, "标签1"},    {*m_about, "按钮1"},
        };
        for (const auto& [window, name] : controls) {
            SCOPED_TRACE(window.objectName().toStdString() + " " + name);
            const auto* control = window.findChild<QWidget*>(QString::fromUtf8(name));
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(drawsInProgramFont(*control));
            EXPECT_TRUE(textFits(*control));
        }
    }

    std::string directory() const { return fromQString(m_dir.path()); }

    QTemporaryDir m_dir;
    SettingsStore m_store{fromQString(m_dir.path())};
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<AboutWindow> m_about;
};

TEST_F(DesktopFontTest, EveryTextOfTheThreeWindowsStaysWhole) {
    expectDesktopFontTakenUp();
    useProgramFont();
    openWindows();
    EXPECT_TRUE(drawsInProgramFont(*m_main));
    expectEveryTextWhole();
}

TEST_F(DesktopFontTest, MessageBoxesShowTheProgramFont) {
    expectDesktopFontTakenUp();
    useProgramFont();
    openWindows();
    QFont boxFont;
    QFont textFont;
    test::ModalBoxAnswerer answerer([&](const test::SeenBox&) {
        const QWidget* box = QApplication::activeModalWidget();
        boxFont = box->font();
        if (const auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            textFont = text->font();
        return QMessageBox::Ok;
    });
    showPlainMessage(m_main->objectName().toStdString());
    ASSERT_EQ(answerer.seen().size(), 1U);
    EXPECT_EQ(boxFont, programFont());
    EXPECT_EQ(textFont, programFont());
}

// The user picks another font in qt6ct while the program runs; qt6ct applies it to running
// programs a few seconds after its settings file changed. (Only qt6ct does that here, so the
// other desktops do not run this case; see tests/ui/CMakeLists.txt.)
TEST_F(DesktopFontTest, TextsStayWholeWhenTheDesktopFontChangesWhileTheProgramRuns) {
    ASSERT_EQ(Desktop::current().name, QLatin1String("qt6ct"));
    expectDesktopFontTakenUp();
    useProgramFont();
    openWindows();
    ThemeChangeCounter themeChanges(*m_main);
    writeQt6ctSettings(Desktop::current().points + 6);
    ASSERT_TRUE(test::waitUntil([&] { return themeChanges.count() > 0; }))
        << "qt6ct did not apply its changed settings";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(QApplication::font(), programFont());
    expectEveryTextWhole();
}

// Building the application's style anew (switching the skin does) lets the platform theme
// give each kind of control its font again.
TEST_F(DesktopFontTest, TextsStayWholeWhenTheStyleIsBuiltAnew) {
    expectDesktopFontTakenUp();
    useProgramFont();
    openWindows();
    setControlSkin(0);
    setControlSkin(2);
    QCoreApplication::sendPostedEvents();
    expectEveryTextWhole();
}

} // namespace
} // namespace tarnis
