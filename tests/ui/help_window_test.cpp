// F1 in the main window: where the help file is looked for, and the program's own viewer
// that shows it, for a build, an installed tree and a program without any help.
#include "app/app_state.h"
#include "batch/result_log.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "platform/gbk_text.h"
#include "ui/help_file.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocumentFragment>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

namespace tarnis {
namespace {

using test::waitUntil;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const QString& path, const std::string& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The help document the program ships, as kept in the repository.
std::string shippedHelp() {
    return readBytes(TARNIS_HELP_SOURCE);
}

// A document of our own, so a test can tell which of two files is shown.
std::string smallHelp(const char* marker) {
    return std::string("<html><head><meta charset=\"utf-8\"></head><body><p>") + marker +
           "</p></body></html>";
}

TEST(HelpFile, IsNamedAfterTheProgramFile) {
    const struct {
        const char* program;
        const char* help;
    } cases[] = {
        {"/opt/tarnis/tool.exe", "/opt/tarnis/tool.hlp"},
        {"/opt/tarnis/tarnis", "/opt/tarnis/tarnis.hlp"},
        {"/opt/v1.2/tarnis", "/opt/v1.2/tarnis.hlp"},
        {"/opt/a.b.c", "/opt/a.b.hlp"},
        {"/opt/.tarnis", "/opt/.tarnis.hlp"},
        {"tool.", "tool.hlp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helpFilePathFor(c.program), c.help) << c.program;
    // A trail byte equal to '.' belongs to its double-byte character: no extension here.
    const std::string name = std::string("/opt/x") + "\x81\x2E" + "y";
    EXPECT_EQ(helpFilePathFor(name), name + ".hlp");
}

TEST(HelpFile, IsLookedForBesideTheProgramThenInTheInstalledDataFolder) {
    const std::vector<std::string> candidates = helpFileCandidates("/opt/tree/bin/tarnis");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "/opt/tree/bin/tarnis.hlp");
    EXPECT_EQ(std::filesystem::path(candidates[1]).lexically_normal(),
              "/opt/tree/share/tarnis/tarnis.hlp");
}

// Every link of the shipped document leads somewhere: a section that exists in it.
TEST(HelpFile, EveryLinkOfTheShippedDocumentHasItsSection) {
    const QString html = QString::fromUtf8(shippedHelp());
    ASSERT_FALSE(html.isEmpty()) << TARNIS_HELP_SOURCE;
    std::set<QString> anchors;
    for (const auto& match :
         QRegularExpression(QStringLiteral("<a name=\"([^\"]+)\"")).globalMatch(html))
        anchors.insert(match.captured(1));
    int links = 0;
    for (const auto& match :
         QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        ++links;
        EXPECT_TRUE(anchors.count(match.captured(1))) << match.captured(1).toStdString();
    }
    EXPECT_GE(links, 7) << "the contents page links every section";
}

// The help tells the result log by the words the log really writes, and the files'
// encoding as the one they are in: GB18030, which a reader set to GBK refuses on the
// characters GBK lacks (Korean, emoji).
TEST(HelpFile, DescribesTheLogAndTheFilesAsTheyAre) {
    const QString text =
        QTextDocumentFragment::fromHtml(QString::fromUtf8(shippedHelp())).toPlainText();
    ASSERT_FALSE(text.isEmpty()) << TARNIS_HELP_SOURCE;
    const std::string lines[] = {startLine("t", 3), savedLine("t", "a", "f", 1),
                                 failedLine("t", "a", "r"), endLine("t", 1, 1)};
    for (const std::string& line : lines) {
        const std::string word = line.substr(2, line.find('\t', 2) - 2); // after "t\t"
        EXPECT_TRUE(text.contains(
            QRegularExpression(QStringLiteral("\\b%1\\b").arg(QString::fromStdString(word)))))
            << "the help does not name the log's word " << word;
    }
    int encodings = 0;
    for (const auto& match :
         QRegularExpression(QStringLiteral("(\\S+)\\s*编码")).globalMatch(text)) {
        ++encodings;
        EXPECT_EQ(match.captured(1), QStringLiteral("GB18030")) << match.captured(0).toStdString();
    }
    EXPECT_GE(encodings, 2) << "the settings files and the log";
}

class HelpKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        startUp(std::make_unique<test::FakeDownloadComponent>());
    }
    void TearDown() override {
        m_window.reset();
        shutdown();
    }

    // The main window of a program file at `programFile`, its settings in a folder of
    // their own, shown and active.
    MainWindow& openWindowFor(const std::string& programFile) {
        m_window =
            std::make_unique<MainWindow>(fromQString(m_dir.filePath("settings")), programFile);
        m_window->show();
        m_window->activateWindow();
        EXPECT_TRUE(test::waitForActive(m_window.get()));
        return *m_window;
    }

    // Presses F1 where the focus is, as a user would.
    void pressF1() {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_F1);
    }

    static QTextBrowser* documentOf(const HelpWindow& help) {
        return help.findChild<QTextBrowser*>(QStringLiteral("helpDocument"));
    }

    // The help window is up, shows `text` and stands at its contents page (the top).
    static void expectShownAtContents(const MainWindow& window, const QString& text) {
        const HelpWindow* help = window.helpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_TRUE(help->isWindow());
        EXPECT_EQ(help->windowTitle(), toQString("Tarnis1.0 帮助"_gbk));
        const QTextBrowser* document = documentOf(*help);
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->isReadOnly());
        EXPECT_TRUE(document->toPlainText().contains(text))
            << document->toPlainText().toStdString();
        EXPECT_EQ(document->verticalScrollBar()->value(), 0);
    }

    QString path(const char* relative) const { return m_dir.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(HelpKeyTest, DoesNothingWhenNoHelpFileCanBeFound) {
    MainWindow& window = openWindowFor(fromQString(path("bin/tarnis")));
    auto* about = window.findChild<QPushButton*>(QStringLiteral("关于"));
    about->setFocus();
    pressF1();
    EXPECT_EQ(window.helpWindow(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), about);
    EXPECT_TRUE(window.isActiveWindow());
}

TEST_F(HelpKeyTest, ShowsTheHelpBesideTheBuiltProgram) {
    // The build puts the shipped document beside the program it builds.
    EXPECT_EQ(readBytes(TARNIS_BUILT_PROGRAM_DIR "/tarnis.hlp"), shippedHelp());
    MainWindow& window = openWindowFor(TARNIS_BUILT_PROGRAM_DIR "/tarnis");
    pressF1();
    expectShownAtContents(window, toQString("目录"_gbk));
    // Every section the contents page lists is in the document.
    const QString text = documentOf(*window.helpWindow())->toPlainText();
    for (const char* section :
         {"主窗口", "设置窗口", "关于窗口", "ZELM.ini", "tarnis.log", "名称(1).扩展名", "按键"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(section))) << section;
}

TEST_F(HelpKeyTest, ShowsTheHelpOfAnInstalledTree) {
    writeBytes(path("usr/bin/tarnis"), "the program");
    writeBytes(path("usr/share/tarnis/tarnis.hlp"), shippedHelp());
    MainWindow& window = openWindowFor(fromQString(path("usr/bin/tarnis")));
    pressF1();
    expectShownAtContents(window, toQString("目录"_gbk));
}

TEST_F(HelpKeyTest, PrefersTheHelpBesideTheProgramToTheInstalledOne) {
    writeBytes(path("usr/share/tarnis/tarnis.hlp"), smallHelp("installed"));
    writeBytes(path("usr/bin/tarnis.hlp"), smallHelp("beside"));
    MainWindow& window = openWindowFor(fromQString(path("usr/bin/tarnis")));
    pressF1();
    expectShownAtContents(window, QStringLiteral("beside"));
}

TEST_F(HelpKeyTest, EscClosesTheHelpAndF1OpensItAgainAtTheContents) {
    writeBytes(path("bin/tarnis.hlp"), shippedHelp());
    MainWindow& window = openWindowFor(fromQString(path("bin/tarnis")));
    pressF1();
    HelpWindow* help = window.helpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(test::waitForActive(help));

    // Read on to the end, then leave with Esc.
    QTextBrowser* document = documentOf(*help);
    document->verticalScrollBar()->setValue(document->verticalScrollBar()->maximum());
    ASSERT_GT(document->verticalScrollBar()->value(), 0)
        << "the document is longer than the window";
    QTest::keyClick(document, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(window.isVisible()) << "Esc in the help leaves the program alone";

    window.activateWindow();
    ASSERT_TRUE(test::waitForActive(&window));
    pressF1();
    EXPECT_EQ(window.helpWindow(), help) << "one help window, shown again";
    expectShownAtContents(window, toQString("目录"_gbk));
}

TEST_F(HelpKeyTest, FindsAHelpFilePutInPlaceWhileTheProgramRuns) {
    MainWindow& window = openWindowFor(fromQString(path("bin/tarnis")));
    pressF1();
    EXPECT_EQ(window.helpWindow(), nullptr);
    writeBytes(path("bin/tarnis.hlp"), smallHelp("arrived"));
    pressF1();
    expectShownAtContents(window, QStringLiteral("arrived"));
}

} // namespace
} // namespace tarnis
