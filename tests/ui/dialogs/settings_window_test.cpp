/*
 * Tests the settings dialog from the outside, through Qt Test and GoogleTest. The fixture gives
 * each test a SettingsStore over a fresh program folder and opens a SettingsWindow on it. Each
 * test then drives the window's child controls, found by object name, and checks three things: the
 * list and settings files on disk, the shared appState() fields, and the message boxes captured by
 * answerMessages. The folder browser is replaced by a lambda that records each prompt and returns
 * m_browserAnswer. appState's list and folder are reset before and after every test, because that
 * state is global and would otherwise leak from one test into the next. The last test runs the
 * binary again inside a private mount namespace so that saves can fail on a full file system.
 */
#include "ui/settings_window.h"

#include "app/app_state.h"
#include "event_wait.h"
#include "modal_answers.h"
#include "platform/gbk_text.h"
#include "settings/settings_store.h"
#include "ui/folder_browser.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace tarnis {
namespace {

using testing::answerMessages;
using testing::child;
using testing::ShownMessage;

// Every object name and expected text in these tests is a UTF-8 literal turned into a QString
// here; strings going to or from the store pass through fromQString, toQString or the _gbk literal
// instead.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const emptyAddressText = "添加的下载地址(URL)不能为空！！";
const char* const badAddressText =
    "添加的下载(URL)地址不正确！！\r\n正确的下载地址格式(例)：\r\nhttp://";
const char* const emptyListText = "下载地址列表没有要删除的项目！";
const char* const noSelectionText = "下载地址列表未选中要删除的项目！";
const char* const okEmptyListText = "没有添加可下载的文件地址!!请重新设置，按F1查看帮助。";
const char* const okNoFolderText = "下载的文件保存到文件夹的路径不能为空！！按F1查看帮助。";

// A program directory of its own for every test, with a name that is not ASCII so that
// every path crossing between GBK and the file system is exercised.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(u("程序目录")));
        m_store = std::make_unique<SettingsStore>(fromQString(m_root.path() + u("/程序目录")));
        appState().urlList.clear();
        appState().saveFolder.clear();
        setFolderBrowser([this](const std::string& prompt) {
            m_prompts.push_back(prompt);
            return m_browserAnswer;
        });
    }

    // The browser lambda captures this, so it is removed here, before the fixture is destroyed,
    // and appState is reset for whatever runs next.
    void TearDown() override {
        setFolderBrowser({});
        appState().urlList.clear();
        appState().saveFolder.clear();
    }

    // Uses EXPECT rather than ASSERT because a function that returns a value cannot use ASSERT; a
    // window that never became active is still returned, and the test's later checks then fail.
    std::unique_ptr<SettingsWindow> openWindow() {
        auto window = std::make_unique<SettingsWindow>(*m_store);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(test::waitForActive(window.get()));
        return window;
    }

    // Returns the fixed text "<missing>" when the file cannot be opened, so a test can check that
    // a file was never written with a plain QByteArray comparison. The path is held as GBK bytes
    // and converted with toQString.
    static QByteArray fileBytes(const std::string& gbkPath) {
        QFile file(toQString(gbkPath));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }
    QByteArray listFile() const { return fileBytes(m_store->urlListFilePath()); }
    QByteArray settingsFile() const { return fileBytes(m_store->settingsFilePath()); }

    // Collects the list box's row texts in row order, for comparison against a QStringList.
    static QStringList items(const SettingsWindow& window) {
        auto& list = child<QListWidget>(window, "地址列表框");
        QStringList texts;
        for (int row = 0; row < list.count(); ++row)
            texts << list.item(row)->text();
        return texts;
    }

    static void click(const SettingsWindow& window, const char* button) {
        child<QPushButton>(window, button).click();
    }

    // An ASSERT_EQ in a void helper returns only from the helper, so a wrong message count skips
    // the field checks without ending the test. A "plain" message has the fixed title, no icon,
    // exactly one OK button, no owner, and application modality.
    static void expectPlainMessage(const std::vector<ShownMessage>& shown, const QString& text) {
        ASSERT_EQ(shown.size(), 1u) << text.toStdString();
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].title, u("信息："));
        EXPECT_EQ(shown[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(shown[0].buttonCount, 1);
        EXPECT_TRUE(shown[0].hasOkButton);
        EXPECT_FALSE(shown[0].hasOwner);
        EXPECT_EQ(shown[0].modality, Qt::ApplicationModal);
    }

    // Members are destroyed in reverse order, so m_store goes before the temporary root it points
    // into; QTemporaryDir then removes the whole tree.
    QTemporaryDir m_root;
    std::unique_ptr<SettingsStore> m_store;
    // Empty by default, so any Browse click that a test does not set up comes back as a cancelled
    // choice.
    std::string m_browserAnswer;
    std::vector<std::string> m_prompts;
};

// One row of the expected layout. place is the geometry relative to the window. A null text means
// the control's text is not checked; an empty text means it must be empty.
struct ControlLayout {
    const char* name;
    const char* kind;
    QRect place;
    const char* text;
};

TEST_F(SettingsWindowTest, WindowAndControlsHaveTheirPlacesSizesAndTexts) {
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), u("设置"));
    // The outer frame size is fixed, and the window is centred from it: on a 1920×1080 screen the
    // top left must be ((1920−432)/2, (1080−462)/2) = (744, 309).
    EXPECT_EQ(window->frameGeometry().size(), QSize(432, 462));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the frame is fixed";
    const QSize screen = window->screen()->geometry().size();
    EXPECT_EQ(window->frameGeometry().topLeft(),
              QPoint((screen.width() - 432) / 2, (screen.height() - 462) / 2));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->autoFillBackground());
    // The window must paint its own background with the style's standard window colour.
    EXPECT_EQ(window->palette().color(QPalette::Window),
              window->style()->standardPalette().color(QPalette::Window))
        << "the dialog face, not the main window's white";

    const ControlLayout layout[] = {
        {"标签1", "QLabel", {12, 9, 84, 15}, "下载地址列表："},
        {"地址列表框", "QListWidget", {10, 31, 406, 217}, nullptr},
        {"标签2", "QLabel", {13, 262, 104, 16}, "请输入下载地址："},
        {"添加地址框", "QLineEdit", {111, 260, 304, 21}, ""},
        {"添加", "QPushButton", {42, 293, 88, 24}, "添加"},
        {"删除", "QPushButton", {170, 293, 88, 24}, "删除"},
        {"清空", "QPushButton", {297, 293, 88, 24}, "清空"},
        {"标签4", "QLabel", {13, 336, 187, 16}, "下载的文件保存到文件夹的路径："},
        {"保存路径框", "QLineEdit", {12, 357, 339, 21}, ""},
        {"浏览", "QPushButton", {359, 355, 56, 24}, "浏览..."},
        {"确定", "QPushButton", {110, 396, 80, 24}, "确定"},
        {"取消", "QPushButton", {232, 396, 80, 24}, "取消"},
    };
    // SCOPED_TRACE adds the control's name to every failure inside the loop. ASSERT_NE ends the
    // whole test if a control is absent, since the checks after it would dereference null.
    for (const ControlLayout& control : layout) {
        SCOPED_TRACE(control.name);
        auto* widget = window->findChild<QWidget*>(u(control.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->inherits(control.kind));
        EXPECT_EQ(widget->geometry(), control.place);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled());
        // The list's entry has no text, so only its kind, place, visibility and enabled state are
        // checked.
        if (!control.text)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), u(control.text));
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), u(control.text));
            // No button may be default or auto-default; the Enter test further down depends on
            // this.
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), u(control.text));
        }
    }

    auto& list = child<QListWidget>(*window, "地址列表框");
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(child<QLineEdit>(*window, "保存路径框").isReadOnly());
    EXPECT_FALSE(child<QLineEdit>(*window, "添加地址框").isReadOnly());
    // QLineEdit's own default limit is 32767 characters, so the box must have been raised to at
    // least 1 << 20 = 1048576, which lets long pasted lists fit.
    EXPECT_GE(child<QLineEdit>(*window, "添加地址框").maxLength(), 1 << 20)
        << "the address box has no length limit of its own";
    // Only checks that a child object of this name exists.
    EXPECT_NE(window->findChild<QObject*>(u("汽球提示框1")), nullptr);
}

// The style sheet is application-wide. It is reset at the end of this test so that later tests lay
// out unstyled.
TEST_F(SettingsWindowTest, ControlsKeepTheirBoxesUnderAStyleSheetWithMinimumSizes) {
    // The program's skin gives push buttons a minimum width wider than the Browse button.
    qApp->setStyleSheet("QPushButton { min-width: 120px; padding: 3px 12px; }"
                        "QLineEdit { min-height: 40px; }");
    auto window = openWindow();
    // The expected geometries are the same as in the layout test, so a control's minimum size from
    // the sheet must not grow its box.
    const std::pair<const char*, QRect> boxes[] = {
        {"浏览", {359, 355, 56, 24}},       {"添加", {42, 293, 88, 24}},
        {"确定", {110, 396, 80, 24}},       {"添加地址框", {111, 260, 304, 21}},
        {"保存路径框", {12, 357, 339, 21}},
    };
    for (const auto& [name, box] : boxes)
        EXPECT_EQ(child<QWidget>(*window, name).geometry(), box) << name;
    qApp->setStyleSheet("QPushButton { min-width: 150px; }");
    // Lets the style change reach the widgets before the geometry is read again.
    test::handlePendingEvents();
    EXPECT_EQ(child<QWidget>(*window, "浏览").geometry(), QRect(359, 355, 56, 24))
        << "a later change of style keeps the box too";
    qApp->setStyleSheet(QString());
}

TEST_F(SettingsWindowTest, FocusStartsInTheListAndTabWalksTheControlsInOrder) {
    auto window = openWindow();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u("地址列表框"));

    // The last Tab wraps from Cancel back to the list, closing the cycle.
    const char* const expected[] = {"添加地址框", "添加", "删除", "清空",      "保存路径框",
                                    "浏览",       "确定", "取消", "地址列表框"};
    for (const char* name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u(name));
    }
}

// A message box takes the focus while it is shown. Afterwards the window's focus widget must be
// the button that raised it, both inside the window and, once the window is active again,
// application-wide.
TEST_F(SettingsWindowTest, FocusReturnsToTheLastControlAfterAMessageBox) {
    auto window = openWindow();
    auto& deleteButton = child<QPushButton>(*window, "删除");
    deleteButton.setFocus();
    const auto shown = answerMessages([&] { deleteButton.click(); });
    expectPlainMessage(shown, u(emptyListText));
    EXPECT_EQ(window->focusWidget(), &deleteButton);
    // The window manager hands activation back; the offscreen platform has none.
    window->activateWindow();
    ASSERT_TRUE(test::waitForActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), &deleteButton);
}

// The setup arms every control to react visibly if a key triggered it. A saved folder would let OK
// close the window, a browser answer would record a prompt, and an ftp address would make Add show
// a message. After the loop, all three of those effects must be absent.
TEST_F(SettingsWindowTest, EnterAndF1PressNothingWhereverTheFocusIs) {
    m_store->saveUrlList({"http://a/1.zip"});
    m_store->saveSaveFolder("/tmp");
    m_browserAnswer = "/tmp/other";
    auto window = openWindow();
    child<QLineEdit>(*window, "添加地址框").setText("ftp://not-an-address");
    const char* const focusable[] = {"地址列表框", "添加地址框", "添加", "删除", "清空",
                                     "保存路径框", "浏览",       "确定", "取消"};
    for (const char* name : focusable) {
        SCOPED_TRACE(name);
        auto& control = child<QWidget>(*window, name);
        control.setFocus();
        const auto shown = answerMessages([&] {
            QTest::keyClick(&control, Qt::Key_Return);
            // Keypad Enter is a separate key from Return, so it is sent on its own with
            // KeypadModifier.
            QTest::keyClick(&control, Qt::Key_Enter, Qt::KeypadModifier);
            QTest::keyClick(&control, Qt::Key_F1);
        });
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &control) << "Enter does not move the focus";
    }
    EXPECT_EQ(items(*window), QStringList{"http://a/1.zip"});
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_EQ(child<QLineEdit>(*window, "添加地址框").text(), "ftp://not-an-address");
}

TEST_F(SettingsWindowTest, EscAndTheCloseBoxCloseWithoutSaving) {
    m_store->saveUrlList({"http://a/1.zip"});
    const QByteArray listBefore = listFile();
    // Both the Escape key and the close box must reject. The Clear click before each must then
    // leave the list file and the emptied urlList exactly as they were.
    for (bool useEsc : {true, false}) {
        auto window = openWindow();
        click(*window, "清空");
        if (useEsc)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Rejected);
    }
    EXPECT_EQ(listFile(), listBefore);
    EXPECT_TRUE(appState().urlList.empty());
}

// urlList is set to something else first, to prove the window fills its list from the store's file
// and not from appState.
TEST_F(SettingsWindowTest, OpensWithWhatTheFilesHoldNotWithUrlList) {
    m_store->saveUrlList({"http://a/1.zip", "http://b/文件.zip"_gbk});
    m_store->saveSaveFolder(fromQString(u("/data/下载")));
    appState().urlList = {"http://elsewhere/x.zip"};
    auto window = openWindow();
    EXPECT_EQ(items(*window), (QStringList{"http://a/1.zip", u("http://b/文件.zip")}));
    EXPECT_EQ(child<QLineEdit>(*window, "保存路径框").text(), u("/data/下载"));
}

TEST_F(SettingsWindowTest, OpensEmptyWithoutSettingsFiles) {
    auto window = openWindow();
    EXPECT_TRUE(items(*window).isEmpty());
    EXPECT_TRUE(child<QLineEdit>(*window, "保存路径框").text().isEmpty());
    // With no folder, OK always stops at the folder message.
    child<QLineEdit>(*window, "添加地址框").setText("http://a/1.zip");
    click(*window, "添加");
    expectPlainMessage(answerMessages([&] { click(*window, "确定"); }), u(okNoFolderText));
    EXPECT_TRUE(window->isVisible());
}

// Read-only blocks typing, Backspace and Delete, yet the text can still be selected and copied to
// the system clipboard.
TEST_F(SettingsWindowTest, FolderBoxCanBeCopiedButNotTypedInto) {
    m_store->saveSaveFolder(fromQString(u("/data/下载")));
    auto window = openWindow();
    auto& box = child<QLineEdit>(*window, "保存路径框");
    box.setFocus();
    QTest::keyClicks(&box, "typed");
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(box.text(), u("/data/下载"));
    box.selectAll();
    EXPECT_EQ(box.selectedText(), u("/data/下载"));
    box.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("/data/下载"));
}

// message is compared by pointer against the text constants, so it must be one of them.
struct AddCase {
    const char* typed;
    const char* message; // nullptr: accepted
};

TEST_F(SettingsWindowTest, AddAcceptsExactlyTheTextsThatBeginWithHttpOrHttpsScheme) {
    const AddCase cases[] = {
        {"http://", nullptr},
        {"http://www.example.com/a.zip", nullptr},
        {"http://host/file.zip   ", nullptr}, // trailing blanks kept
        {"http://主机/文件.zip", nullptr},
        {"https://", nullptr},
        {"https://host/file.zip", nullptr},
        {"https://主机/文件.zip  ", nullptr},
        {"HTTP://host/file.zip", badAddressText},
        {"Http://host/file.zip", badAddressText},
        {"HTTPS://host/file.zip", badAddressText},
        {"httpS://host/file.zip", badAddressText},
        {" http://host/file.zip", badAddressText},
        {" https://host/file.zip", badAddressText},
        {"https:/host/file.zip", badAddressText},
        {"httpss://host/file.zip", badAddressText},
        {"ftp://host/file.zip", badAddressText},
        {"http:/", badAddressText},
        {"http:\\\\host/file.zip", badAddressText},
        {"文件http://host", badAddressText},
        {"", emptyAddressText},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh window per case starts with an empty list, so an accepted case must leave
        // exactly one item.
        auto window = openWindow();
        auto& box = child<QLineEdit>(*window, "添加地址框");
        box.setText(u(c.typed));
        const auto shown = answerMessages([&] { click(*window, "添加"); });
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u);
            // Pointer comparison works here because the cases table uses the same constant
            // objects.
            if (c.message == badAddressText) {
                EXPECT_TRUE(shown[0].text.startsWith(u(c.message)));
                EXPECT_GT(shown[0].text.size(), u(c.message).size()) << "an example follows";
                EXPECT_TRUE(shown[0].text.endsWith(".zip") || shown[0].text.contains('/'));
            } else {
                expectPlainMessage(shown, u(c.message));
            }
            // A refused address stays in the box for editing. An accepted one leaves the box
            // empty, as the else branch checks.
            EXPECT_EQ(box.text(), u(c.typed)) << "the box keeps what was typed";
            EXPECT_TRUE(items(*window).isEmpty());
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(items(*window), QStringList{u(c.typed)});
            EXPECT_TRUE(box.text().isEmpty());
        }
    }
}

TEST_F(SettingsWindowTest, BadAddressMessageIsPlainAndNamesAnExampleFile) {
    auto window = openWindow();
    child<QLineEdit>(*window, "添加地址框").setText("www.example.com/a.zip");
    const auto shown = answerMessages([&] { click(*window, "添加"); });
    ASSERT_EQ(shown.size(), 1u);
    const QString example = shown[0].text.mid(u(badAddressText).size() - 7);
    EXPECT_TRUE(example.startsWith("http://"));
    EXPECT_TRUE(QUrl(example).isValid());
    EXPECT_FALSE(QUrl(example).path().isEmpty());
    // Passing the shown text as the expected text makes this check only the plain-message fields:
    // title, icon, buttons, owner and modality.
    expectPlainMessage(shown, shown[0].text);
}

// Repeated and blank-padded addresses are kept as typed. The list file ends every line, the last
// one included, with CR LF and holds GBK bytes. urlList holds the same strings, and loadUrlLines
// must read the same list back.
TEST_F(SettingsWindowTest, DuplicatesAreAddedAndSavedInTheirOrderAsTyped) {
    m_store->saveSaveFolder("/tmp");
    auto window = openWindow();
    auto& box = child<QLineEdit>(*window, "添加地址框");
    for (const char* typed :
         {"http://a/1.zip", "http://b/2.zip  ", "http://a/1.zip", "http://c/文件.zip"}) {
        box.setText(u(typed));
        click(*window, "添加");
    }
    EXPECT_EQ(items(*window).size(), 4);
    click(*window, "确定");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    const std::string expected =
        "http://a/1.zip\r\nhttp://b/2.zip  \r\nhttp://a/1.zip\r\nhttp://c/文件.zip\r\n"_gbk;
    EXPECT_EQ(listFile(), QByteArray::fromStdString(expected));
    EXPECT_EQ(appState().urlList,
              (std::vector<std::string>{"http://a/1.zip", "http://b/2.zip  ", "http://a/1.zip",
                                        "http://c/文件.zip"_gbk}));
    // The settings file names the list file: a fresh store reads the same list back.
    EXPECT_EQ(m_store->loadUrlLines(), appState().urlList);
}

// With no rows, the empty-list message comes before any selection check. With rows but no
// selection, the no-selection message is shown and nothing is removed.
TEST_F(SettingsWindowTest, DeleteChecksEmptinessFirstThenTheSelection) {
    auto window = openWindow();
    expectPlainMessage(answerMessages([&] { click(*window, "删除"); }), u(emptyListText));

    auto& box = child<QLineEdit>(*window, "添加地址框");
    for (const char* typed : {"http://a/1", "http://b/2", "http://c/3"}) {
        box.setText(typed);
        click(*window, "添加");
    }
    expectPlainMessage(answerMessages([&] { click(*window, "删除"); }), u(noSelectionText));
    EXPECT_EQ(items(*window).size(), 3);

    auto& list = child<QListWidget>(*window, "地址列表框");
    list.setCurrentRow(1);
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_TRUE(answerMessages([&] { click(*window, "删除"); }).empty());
    EXPECT_EQ(items(*window), (QStringList{"http://a/1", "http://c/3"}));
    // After a row is deleted no neighbour becomes selected, so an immediate second Delete is
    // refused again.
    EXPECT_TRUE(list.selectedItems().isEmpty()) << "no neighbour is selected";

    expectPlainMessage(answerMessages([&] { click(*window, "删除"); }), u(noSelectionText));
    EXPECT_EQ(items(*window).size(), 2);
    // The list file is still missing because Add and Delete change only the window; only OK writes
    // the list.
    EXPECT_EQ(listFile(), "<missing>") << "nothing is saved before OK";
}

// OK with an empty list shows the empty-list message and keeps the window open. It must write
// neither file and leave urlList untouched.
TEST_F(SettingsWindowTest, ClearThenOkSavesNothing) {
    m_store->saveUrlList({"http://a/1.zip", "http://b/2.zip"});
    m_store->saveSaveFolder("/tmp");
    const QByteArray listBefore = listFile();
    const QByteArray settingsBefore = settingsFile();
    appState().urlList = {"http://keep/me.zip"};
    auto window = openWindow();
    click(*window, "清空");
    EXPECT_TRUE(items(*window).isEmpty());
    expectPlainMessage(answerMessages([&] { click(*window, "确定"); }), u(okEmptyListText));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(listFile(), listBefore);
    EXPECT_EQ(settingsFile(), settingsBefore);
    EXPECT_EQ(appState().urlList, std::vector<std::string>{"http://keep/me.zip"});
}

// The list check passes but the folder check fails. By then the list file and urlList have already
// been written, while the folder in appState stays empty. Cancel afterwards closes the window
// without rolling those writes back.
TEST_F(SettingsWindowTest, OkWithoutFolderSavesTheListKeepsTheWindowAndCancelDoesNotUndo) {
    m_store->saveUrlList({"http://old/1.zip"});
    appState().urlList = {"http://old/1.zip"};
    auto window = openWindow();
    child<QLineEdit>(*window, "添加地址框").setText("http://new/2.zip");
    click(*window, "添加");
    expectPlainMessage(answerMessages([&] { click(*window, "确定"); }), u(okNoFolderText));
    EXPECT_TRUE(window->isVisible());
    const QByteArray expected("http://old/1.zip\r\nhttp://new/2.zip\r\n");
    EXPECT_EQ(listFile(), expected);
    EXPECT_EQ(appState().urlList,
              (std::vector<std::string>{"http://old/1.zip", "http://new/2.zip"}));
    EXPECT_TRUE(appState().saveFolder.empty()) << "OK never writes the folder";

    click(*window, "取消");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(listFile(), expected);
    EXPECT_EQ(appState().urlList.size(), 2u);
}

// Browse saves the chosen folder to the settings file and appState at once, before OK. Cancel
// keeps it. The prompt is passed to the browser as GBK.
TEST_F(SettingsWindowTest, BrowseWritesTheFolderAtOnceAndCancelKeepsIt) {
    m_store->saveSaveFolder("/old/folder");
    m_browserAnswer = fromQString(u("/home/用户/下载"));
    auto window = openWindow();
    click(*window, "浏览");
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0], "请选择保存文件夹:"_gbk);
    EXPECT_EQ(child<QLineEdit>(*window, "保存路径框").text(), u("/home/用户/下载"));
    EXPECT_EQ(appState().saveFolder, m_browserAnswer);
    EXPECT_EQ(m_store->loadSaveFolder(), m_browserAnswer);
    EXPECT_TRUE(settingsFile().contains(QByteArray::fromStdString(m_browserAnswer)));

    click(*window, "取消");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(appState().saveFolder, m_browserAnswer);
    EXPECT_EQ(m_store->loadSaveFolder(), m_browserAnswer);
    EXPECT_EQ(listFile(), "<missing>") << "Browse writes no list";
}

// Two passes on one fixture: the first has no saved folder, the second has one. settingsBefore is
// taken in each pass and may be "<missing>" in the first. An empty browser answer must change
// neither the box, the file nor appState.
TEST_F(SettingsWindowTest, CancelledBrowseChangesNothing) {
    for (bool withFolder : {false, true}) {
        SCOPED_TRACE(withFolder);
        if (withFolder)
            m_store->saveSaveFolder("/old/folder");
        appState().saveFolder = withFolder ? "/old/folder" : "";
        const QByteArray settingsBefore = settingsFile();
        m_browserAnswer.clear();
        auto window = openWindow();
        click(*window, "浏览");
        EXPECT_EQ(child<QLineEdit>(*window, "保存路径框").text(),
                  withFolder ? QString("/old/folder") : QString());
        EXPECT_EQ(settingsFile(), settingsBefore);
        EXPECT_EQ(appState().saveFolder, withFolder ? "/old/folder" : "");
    }
}

// "/" must be stored unchanged, not trimmed to an empty path, which OK would refuse.
TEST_F(SettingsWindowTest, RootFolderIsStoredWithItsSeparator) {
    m_browserAnswer = "/";
    auto window = openWindow();
    click(*window, "浏览");
    EXPECT_EQ(child<QLineEdit>(*window, "保存路径框").text(), "/");
    EXPECT_EQ(appState().saveFolder, "/");
    EXPECT_EQ(m_store->loadSaveFolder(), "/");
    // A picked folder makes OK close the window.
    child<QLineEdit>(*window, "添加地址框").setText("http://a/1.zip");
    click(*window, "添加");
    EXPECT_TRUE(answerMessages([&] { click(*window, "确定"); }).empty());
    EXPECT_FALSE(window->isVisible());
}

// The inner scope destroys the first window before the second opens. The second shows only the
// file's content, since the first window's Add and Delete were cancelled.
TEST_F(SettingsWindowTest, ReopeningAfterCancelShowsTheListFile) {
    m_store->saveUrlList({"http://a/1.zip"});
    {
        auto window = openWindow();
        child<QLineEdit>(*window, "添加地址框").setText("http://b/2.zip");
        click(*window, "添加");
        child<QListWidget>(*window, "地址列表框").setCurrentRow(0);
        click(*window, "删除");
        EXPECT_EQ(items(*window), QStringList{"http://b/2.zip"});
        click(*window, "取消");
    }
    auto window = openWindow();
    EXPECT_EQ(items(*window), QStringList{"http://a/1.zip"});
    EXPECT_EQ(listFile(), "http://a/1.zip\r\n");
}

// OK writes the loaded item back exactly as it was read. The window must therefore keep every byte
// through its conversion to display text.
TEST_F(SettingsWindowTest, ListItemsGoBackToTheFileByteForByte) {
    // A GBK pair that Unicode knows, and one that the code page leaves unassigned.
    const std::string unusual = "http://h/\xB0\xA1\xFE\xFE.zip";
    m_store->saveUrlList({unusual});
    m_store->saveSaveFolder("/tmp");
    auto window = openWindow();
    click(*window, "确定");
    EXPECT_EQ(listFile(), QByteArray::fromStdString(unusual + "\r\n"));
    EXPECT_EQ(appState().urlList, std::vector<std::string>{unusual});
}

// runSettingsWindow is run twice. whileModal calls the first lambda once the modal window is up,
// then starts the second. Each opening must show the file's single address, even though the
// earlier opening cleared its list before Escape.
TEST_F(SettingsWindowTest, RunSettingsWindowIsModalAndBuiltAfreshEachTime) {
    m_store->saveUrlList({"http://a/1.zip"});
    QWidget mainWindow;
    mainWindow.setWindowTitle("main");
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(test::waitForActive(&mainWindow));

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        // The user clicks in the main window, which is active again.
        mainWindow.activateWindow();
        ASSERT_TRUE(test::waitForActive(&mainWindow));
        // QPointer turns null when the widget is deleted, which is how the test sees that the
        // window is destroyed on close.
        QPointer<QWidget> seen;
        const bool ran = testing::whileModal(
            [&](QWidget& modal) {
                seen = &modal;
                EXPECT_TRUE(modal.inherits("tarnis::SettingsWindow"));
                EXPECT_EQ(modal.windowModality(), Qt::ApplicationModal);
                EXPECT_EQ(QGuiApplication::modalWindow(), modal.windowHandle());
                ASSERT_NE(modal.windowHandle(), nullptr);
                // The main window is its transient parent at the window-system level, yet it has
                // no parent widget.
                EXPECT_EQ(modal.windowHandle()->transientParent(), mainWindow.windowHandle());
                EXPECT_EQ(modal.parentWidget(), nullptr);
                EXPECT_EQ(items(static_cast<SettingsWindow&>(modal)),
                          QStringList{"http://a/1.zip"});
                // Unconfirmed edits die with the window.
                child<QPushButton>(modal, "清空").click();
                QTest::keyClick(&modal, Qt::Key_Escape);
            },
            [&] { runSettingsWindow(*m_store); });
        EXPECT_TRUE(ran);
        EXPECT_TRUE(seen.isNull()) << "the window is destroyed when it closes";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// ---- Many addresses at once ----

QString countsText(int added, int refused) {
    return u("已添加 %1 个下载地址，有 %2 "
             "个地址不正确，没有添加！！\r\n正确的下载地址格式(例)：\r\nhttp://")
        .arg(added)
        .arg(refused);
}

// message is null for no message, "counts" for the count message, or one of the text constants,
// which are compared by pointer.
struct PasteCase {
    const char* pasted;
    QStringList items;        // what the list holds afterwards
    const char* message;      // nullptr: none; "counts": the count message
    int added, refused;       // for the count message
    const char* boxAfterward; // the address box's text afterwards
};

TEST_F(SettingsWindowTest, APastedListAddsEveryAddressLineInOrder) {
    const PasteCase cases[] = {
        {"http://a/1\r\nhttps://b/2\nhttp://c/3  \r\n\r\n",
         {"http://a/1", "https://b/2", "http://c/3  "},
         nullptr,
         0,
         0,
         ""},
        {"http://a/1\r\nftp://b/2\n\nhttps://c/3\r  http://d/4\nHTTP://e/5",
         {"http://a/1", "https://c/3"},
         "counts",
         2,
         3,
         "ftp://b/2\n  http://d/4\nHTTP://e/5"},
        {"ftp://a/1\nfile:///b", {}, "counts", 0, 2, "ftp://a/1\nfile:///b"},
        // One line, pasted with its line break: the designed rule for one address.
        {"https://a/1\r\n", {"https://a/1"}, nullptr, 0, 0, ""},
        {"ftp://a/1\n", {}, badAddressText, 0, 0, "ftp://a/1\n"},
        {"\r\n\n", {}, emptyAddressText, 0, 0, "\r\n\n"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.pasted);
        auto window = openWindow();
        auto& box = child<QLineEdit>(*window, "添加地址框");
        // Pasted the way a user pastes: from the clipboard with Ctrl+V.
        QGuiApplication::clipboard()->setText(u(c.pasted));
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(box.text(), u(c.pasted)) << "the box keeps the line breaks of a paste";
        const auto shown = answerMessages([&] { click(*window, "添加"); });
        EXPECT_EQ(items(*window), c.items);
        EXPECT_EQ(box.text(), u(c.boxAfterward));
        if (!c.message) {
            EXPECT_TRUE(shown.empty());
        } else if (std::string_view(c.message) == "counts") {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].text.startsWith(countsText(c.added, c.refused)))
                << shown[0].text.toStdString();
            expectPlainMessage(shown, shown[0].text);
        } else if (c.message == badAddressText) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].text.startsWith(u(badAddressText)));
        } else {
            expectPlainMessage(shown, u(c.message));
        }
    }
}

// Sends a drag over the list and a drop on it, as the platform does; answers whether the
// list took it.
bool dropOn(QListWidget& list, const QMimeData& data) {
    const QPointF point(20, 20);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    return move.isAccepted() && drop.isAccepted();
}

// The box holds text before the drops, to show that a drop neither adds it nor clears it.
TEST_F(SettingsWindowTest, DroppedLinksAndTextAreAddedLikeAPastedList) {
    m_store->saveUrlList({"http://old/0"});
    m_store->saveSaveFolder("/tmp");
    auto window = openWindow();
    auto& list = child<QListWidget>(*window, "地址列表框");
    auto& box = child<QLineEdit>(*window, "添加地址框");
    box.setText("http://typed/but/not/added");

    // Links from a browser: a uri-list (comments and CR LF per its format) beside plain text.
    QMimeData links;
    // The uri-list has a comment line and CR LF endings, and beside it a plain text that repeats
    // one link. The resulting items show that the links are taken from the uri-list, with the
    // comment skipped, no duplicate added and percent-escapes kept as they are.
    links.setData("text/uri-list",
                  "# dragged from a page\r\nhttps://a/1.zip\r\nhttp://b/%E6%96%87.zip\r\n");
    links.setText("https://a/1.zip");
    EXPECT_TRUE(answerMessages([&] { EXPECT_TRUE(dropOn(list, links)); }).empty());
    EXPECT_EQ(items(*window),
              (QStringList{"http://old/0", "https://a/1.zip", "http://b/%E6%96%87.zip"}));

    // Selected text of several lines, some of them no address.
    QMimeData text;
    // Three lines: "see also:" is refused and the two addresses go in, so the counts read 2 added
    // and 1 refused.
    text.setText(u("http://c/3\nsee also:\r\nhttps://d/文件.zip\n"));
    const auto shown = answerMessages([&] { EXPECT_TRUE(dropOn(list, text)); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(countsText(2, 1)));
    EXPECT_EQ(items(*window).mid(3), (QStringList{"http://c/3", u("https://d/文件.zip")}));

    // One line: the designed rule, message and all.
    QMimeData file;
    file.setData("text/uri-list", "file:///home/user/a.zip\r\n");
    const auto refused = answerMessages([&] { EXPECT_TRUE(dropOn(list, file)); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].text.startsWith(u(badAddressText)));

    // What carries no text is not taken at all.
    QMimeData picture;
    picture.setData("image/png", "not really a picture");
    EXPECT_FALSE(dropOn(list, picture));

    // Five items in all: the saved one, two links and two text lines. OK then puts all five in
    // urlList.
    EXPECT_EQ(items(*window).size(), 5);
    EXPECT_EQ(box.text(), "http://typed/but/not/added") << "a drop leaves the box alone";
    EXPECT_TRUE(answerMessages([&] { click(*window, "确定"); }).empty());
    EXPECT_EQ(appState().urlList.size(), 5u);
}

TEST_F(SettingsWindowTest, AnAddressCutOffByTheListShowsWholeAsATip) {
    const std::string longAddress =
        "https://downloads.example.com/releases/2024/very/long/path/to/the/archive/"
        "tarnis-1.0-full-setup-with-every-optional-component.zip";
    m_store->saveUrlList({"http://short/a.zip", longAddress});
    auto window = openWindow();
    auto& list = child<QListWidget>(*window, "地址列表框");
    // Hides any earlier tip and waits until it is gone, so a stale tip is not read. It then sends
    // a tooltip help event at the centre of the row and returns the tip's text, or an empty string
    // if no tip appeared.
    const auto tipAt = [&](int row) {
        QToolTip::hideText();
        EXPECT_TRUE(test::waitUntil([] { return !QToolTip::isVisible(); }));
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1), toQString(longAddress));
    EXPECT_EQ(tipAt(0), QString()) << "an address the list shows whole needs no tip";
    QToolTip::hideText();
}

// ---- The list shows no selection it does not have ----

TEST_F(SettingsWindowTest, NoRowLooksSelectedWhileNoneIs) {
    m_store->saveUrlList({"http://a/1.zip", "http://b/2.zip", "http://c/3.zip"});
    auto window = openWindow();
    auto& list = child<QListWidget>(*window, "地址列表框");
    ASSERT_EQ(QApplication::focusWidget(), &list);
    // The view takes the first row as current when it gets the focus; Delete still finds
    // nothing selected, so nothing may look selected.
    ASSERT_TRUE(list.selectedItems().isEmpty());
    const QImage opened = list.grab().toImage();
    const auto withoutCurrent = [&] {
        const QModelIndex current = list.currentIndex();
        list.selectionModel()->clearCurrentIndex();
        const QImage plain = list.grab().toImage();
        // The current index is restored with NoUpdate, so the grab does not change the selection.
        list.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        return plain;
    };
    EXPECT_EQ(opened, withoutCurrent());

    // A real selection shows, and after Delete the list is plain again.
    list.setCurrentRow(1);
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_NE(list.grab().toImage(), withoutCurrent()) << "a selection is drawn";
    EXPECT_TRUE(answerMessages([&] { click(*window, "删除"); }).empty());
    list.setFocus();
    // After a Delete, the focus puts a current row back. The list must still look like it has
    // none.
    ASSERT_TRUE(list.currentIndex().isValid());
    EXPECT_EQ(list.grab().toImage(), withoutCurrent());
}

// ---- What cannot be saved is said ----

// A control character in an address would end the list file's reading there (0x00, 0x1A)
// or hide in it; such an address is refused wherever it comes in, like any bad address.
TEST_F(SettingsWindowTest, AddressesWithControlCharactersAreRefusedWhereverTheyComeIn) {
    m_store->saveSaveFolder("/tmp");
    const QString withNul = u("http://a/1") + QChar(0) + u("2.zip");
    const QString withCtrlZ = u("http://a/3") + QChar(0x1A) + u("4.zip");
    const QString withTab = u("http://a/5\t6.zip");
    const QString withDelete = u("http://a/7") + QChar(0x7F) + u(".zip");
    auto window = openWindow();
    auto& box = child<QLineEdit>(*window, "添加地址框");
    auto& list = child<QListWidget>(*window, "地址列表框");

    // Typed (or pasted) into the address box, one address.
    for (const QString& address : {withNul, withCtrlZ, withTab, withDelete}) {
        box.setText(address);
        const auto shown = answerMessages([&] { click(*window, "添加"); });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.startsWith(u(badAddressText)));
    }
    // Pasted as a list: the good lines go in, the others stay in the box.
    box.setText(u("http://ok/1.zip\n") + withNul + u("\nhttp://ok/2.zip\n") + withCtrlZ);
    auto shown = answerMessages([&] { click(*window, "添加"); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(countsText(2, 2)));
    EXPECT_EQ(box.text(), withNul + u("\n") + withCtrlZ);
    // Dropped.
    QMimeData dropped;
    dropped.setText(withTab + u("\nhttp://ok/3.zip"));
    shown = answerMessages([&] { EXPECT_TRUE(dropOn(list, dropped)); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(countsText(1, 1)));

    const QStringList expected{"http://ok/1.zip", "http://ok/2.zip", "http://ok/3.zip"};
    EXPECT_EQ(items(*window), expected);
    EXPECT_TRUE(answerMessages([&] { click(*window, "确定"); }).empty());
    EXPECT_EQ(m_store->loadUrlLines(),
              (std::vector<std::string>{"http://ok/1.zip", "http://ok/2.zip", "http://ok/3.zip"}));
}

// The settings store on a file system that is full: a tmpfs of 64 KiB, filled up, in a
// mount namespace of the test's own (see in_private_mounts.sh). The test runs itself again
// in there; TARNIS_SMALL_DISK names the mounted folder inside.
class SettingsWindowFullDisk : public SettingsWindowTest {
protected:
    // Fills the file system until it takes no byte more; answers the filler's path.
    static std::string fillUp(const std::string& folder) {
        // Writes 4096-byte blocks until a write or a flush falls short. The flush is part of the
        // test because QFile buffers, and a buffered write can succeed with no room on disk. On 64
        // KiB that is at most 16 blocks.
        const std::string filler = folder + "/filler";
        QFile file(QString::fromStdString(filler));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (file.write(block) == block.size() && file.flush()) {
        }
        file.close();
        return filler;
    }

    // The same strerror text the window must append to its save-failure messages, read in the
    // local 8-bit encoding.
    static QString noSpace() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }
};

// The outer run sets TARNIS_SMALL_DISK to a new mount point. It starts the program named by
// TARNIS_PRIVATE_MOUNTS with a tmpfs mount command, this binary and a filter for this suite. The
// child sees the variable and takes the inner branch.
TEST_F(SettingsWindowFullDisk, ASaveThatFailsIsSaidAndTheWindowKeepsEverything) {
    const QByteArray disk = qgetenv("TARNIS_SMALL_DISK");
    if (disk.isEmpty()) {
        // Not inside yet: this test again, in a namespace with the small file system mounted.
        QTemporaryDir mountPoint;
        ASSERT_TRUE(mountPoint.isValid());
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNIS_SMALL_DISK"), mountPoint.path());
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(TARNIS_PRIVATE_MOUNTS),
                  {QStringLiteral("mount -t tmpfs -o size=64k,mode=0777 tmpfs '%1'")
                       .arg(mountPoint.path()),
                   QCoreApplication::applicationFilePath(),
                   QStringLiteral("--gtest_filter=SettingsWindowFullDisk.*")});
        ASSERT_TRUE(run.waitForFinished(2 * test::kEventBoundMs)) << "the run did not end";
        const QByteArray output = run.readAll();
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // A zero exit alone would also pass if the filter matched no test, so the output must
        // report exactly one passed test.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    const std::string folder = disk.toStdString();
    // The inner run uses a store on the small file system and does not use the fixture's m_store.
    // The old files are saved before the disk is filled, so that there is content for the failed
    // saves to leave unchanged.
    const SettingsStore store(folder);
    ASSERT_TRUE(store.saveUrlList({"http://old/1.zip"}).saved);
    ASSERT_TRUE(store.saveSaveFolder("/old/folder").saved);
    const QByteArray listBefore = fileBytes(store.urlListFilePath());
    const QByteArray settingsBefore = fileBytes(store.settingsFilePath());
    appState().urlList = {"http://old/1.zip"};
    appState().saveFolder = "/old/folder";
    const std::string filler = fillUp(folder);

    // Built directly, not with openWindow, because openWindow always uses m_store.
    auto window = std::make_unique<SettingsWindow>(store);
    window->show();
    ASSERT_TRUE(test::waitForActive(window.get()));
    auto& box = child<QLineEdit>(*window, "添加地址框");
    box.setText("http://new/2.zip");
    click(*window, "添加");
    // Set after the Add, so the box holds text that a failed OK must leave in place.
    box.setText("http://typed/but/not/added.zip");

    // OK: the list cannot be saved. The window says so and why, and stays open with every
    // item and the typed text; nothing changed on disk or in urlList.
    auto shown = answerMessages([&] { click(*window, "确定"); });
    expectPlainMessage(shown, u("下载地址列表没有保存！！\r\n") +
                                  toQString(store.urlListFilePath()) + u(": ") + noSpace());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(items(*window), (QStringList{"http://old/1.zip", "http://new/2.zip"}));
    EXPECT_EQ(box.text(), "http://typed/but/not/added.zip");
    EXPECT_EQ(fileBytes(store.urlListFilePath()), listBefore);
    EXPECT_EQ(fileBytes(store.settingsFilePath()), settingsBefore);
    EXPECT_EQ(appState().urlList, std::vector<std::string>{"http://old/1.zip"});

    // Browse: the folder cannot be saved either. It stays in the box, out of use.
    m_browserAnswer = "/new/folder";
    shown = answerMessages([&] { click(*window, "浏览"); });
    expectPlainMessage(shown, u("下载的文件保存到文件夹的路径没有保存！！\r\n") +
                                  toQString(store.settingsFilePath()) + u(": ") + noSpace());
    EXPECT_EQ(child<QLineEdit>(*window, "保存路径框").text(), "/new/folder");
    EXPECT_EQ(appState().saveFolder, "/old/folder");
    EXPECT_EQ(fileBytes(store.settingsFilePath()), settingsBefore);

    // Room again: OK saves the list and the folder that could not be saved, and closes.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(filler)));
    EXPECT_TRUE(answerMessages([&] { click(*window, "确定"); }).empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(fileBytes(store.urlListFilePath()), "http://old/1.zip\r\nhttp://new/2.zip\r\n");
    EXPECT_EQ(store.loadSaveFolder(), "/new/folder");
    EXPECT_EQ(appState().saveFolder, "/new/folder");
    EXPECT_EQ(store.loadUrlLines(),
              (std::vector<std::string>{"http://old/1.zip", "http://new/2.zip"}));
    EXPECT_EQ(appState().urlList, store.loadUrlLines());
}

} // namespace
} // namespace tarnis
