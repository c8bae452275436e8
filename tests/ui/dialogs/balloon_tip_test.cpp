/*
 * Checks the balloon tips that SettingsWindow attaches: which controls carry which text, how
 * attaching again to the same area replaces the text, the delays before a tip shows and before it
 * hides, its lines, font and colours, and how leaving, clicking or a control without a tip stop
 * it. The fixture opens the window over a temporary store and looks up the BalloonTip object by
 * name, along with its show timer, whose activity tells whether a tip is still to come. TipMoments
 * filters application events to time the tip window's first show and hide as they happen.
 */
#include "ui/balloon_tip.h"

#include "event_wait.h"
#include "modal_answers.h"
#include "platform/gbk_text.h"
#include "settings/settings_store.h"
#include "ui/settings_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarnis {
namespace {

using test::waitUntil;
using testing::child;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A synthetic enter event is sent straight to the control instead of moving the real cursor; the
// local point is also passed as the second position, and the global one is mapped from the
// control.
void pointerEnters(QWidget& target, QPoint where = QPoint(5, 5)) {
    QEnterEvent enter(where, where, target.mapToGlobal(where));
    QApplication::sendEvent(&target, &enter);
}

void pointerLeaves(QWidget& target) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&target, &leave);
}

// Notes the moment the window's tip appears and disappears, as the events happen, so the
// delays are measured however late the test itself gets to look.
class TipMoments : public QObject {
public:
    // Filtering on the application sees events for every object, including tip windows created
    // after this point.
    TipMoments(const QWidget& owner, const QElapsedTimer& clock) : m_owner(owner), m_clock(clock) {
        qApp->installEventFilter(this);
    }
    ~TipMoments() override { qApp->removeEventFilter(this); }

    qint64 shownAt = -1;
    qint64 hiddenAt = -1;

protected:
    // Only the first show and the first hide after it are kept, so later tips cannot overwrite the
    // measured moments; returning false lets every event go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* tip = qobject_cast<QWidget*>(watched);
        // Only tooltip-type windows whose parent is the watched window count.
        if (tip && tip->windowType() == Qt::ToolTip && tip->parentWidget() == &m_owner) {
            if (event->type() == QEvent::Show && shownAt < 0)
                shownAt = m_clock.elapsed();
            else if (event->type() == QEvent::Hide && shownAt >= 0 && hiddenAt < 0)
                hiddenAt = m_clock.elapsed();
        }
        return false;
    }

private:
    const QWidget& m_owner;
    const QElapsedTimer& m_clock;
};

class BalloonTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The window stores its URL list and folder through m_store, backed by the temporary
        // directory.
        m_window = std::make_unique<SettingsWindow>(m_store);
        m_window->show();
        ASSERT_TRUE(test::waitForExposed(m_window.get()));
        m_tips = m_window->findChild<BalloonTip*>(u("汽球提示框1"));
        ASSERT_NE(m_tips, nullptr);
        m_tipDue = m_tips->findChild<QTimer*>(QStringLiteral("showTimer"));
        ASSERT_NE(m_tipDue, nullptr);
    }

    // Whether a tip is still to come: only the control's show timer brings one.
    bool tipDue() const { return m_tipDue->isActive(); }

    QTemporaryDir m_dir;
    // m_dir is declared first, so it is built before m_store reads its path; swapping the two
    // declarations would hand the store a path from an unbuilt directory.
    SettingsStore m_store{m_dir.path().toStdString()};
    std::unique_ptr<SettingsWindow> m_window;
    BalloonTip* m_tips = nullptr;
    QTimer* m_tipDue = nullptr;
};

TEST_F(BalloonTipTest, SettingsWindowAttachesItsFourTips) {
    const std::string addressTip = m_tips->tipText(child<QLineEdit>(*m_window, "添加地址框"));
    const std::string prefix = "输入要下载的文件地址(URL)\r\n例:\r\nhttp://"_gbk;
    EXPECT_EQ(addressTip.substr(0, prefix.size()), prefix);
    EXPECT_GT(addressTip.size(), prefix.size()) << "an example address follows";
    // No line break follows the prefix, so the example address is a single line.
    EXPECT_EQ(addressTip.find_first_of("\r\n", prefix.size()), std::string::npos);
    EXPECT_EQ(m_tips->tipText(child<QPushButton>(*m_window, "添加")),
              "将输入的下载地址添加到下载地址列表"_gbk);
    EXPECT_EQ(m_tips->tipText(child<QPushButton>(*m_window, "删除")),
              "删除下载地址列表中选中的一行"_gbk);
    EXPECT_EQ(m_tips->tipText(child<QPushButton>(*m_window, "清空")), "清空下载地址列表"_gbk);
    // Controls without a tip return an empty text.
    for (const char* untipped : {"地址列表框", "确定", "取消", "浏览", "保存路径框"})
        EXPECT_TRUE(m_tips->tipText(child<QWidget>(*m_window, untipped)).empty()) << untipped;
}

TEST_F(BalloonTipTest, AttachingAgainReplacesTheTextOfThatArea) {
    auto& button = child<QPushButton>(*m_window, "确定");
    attachTip(*m_tips, button, "first", -1);
    // The half rectangle is a separate area, so it survives the whole-control text being replaced
    // by the next call.
    attachTip(*m_tips, button, "left half", -1, QRect(0, 0, 40, 24));
    attachTip(*m_tips, button, "second", -1);
    EXPECT_EQ(m_tips->tipText(button), "second");
    EXPECT_EQ(m_tips->tipText(button, QRect(0, 0, 40, 24)), "left half");
}

TEST_F(BalloonTipTest, TipShowsAfterTheRestDelayAndHidesAfterItsTime) {
    auto& box = child<QLineEdit>(*m_window, "添加地址框");
    QElapsedTimer clock;
    clock.start();
    const TipMoments moments(*m_window, clock);
    pointerEnters(box);
    EXPECT_EQ(m_tips->visibleTip(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return m_tips->visibleTip() != nullptr; }));
    // 20 ms of slack allows for timer granularity; the moment was stamped when the show event
    // arrived.
    EXPECT_GE(moments.shownAt, BalloonTip::showDelayMs - 20) << "not before the pointer rested";
    QWidget* tip = m_tips->visibleTip();

    // Broken into lines at CR LF, drawn black on pale yellow inside a black frame.
    const QStringList lines = m_tips->visibleTipText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], u("输入要下载的文件地址(URL)"));
    EXPECT_EQ(lines[1], u("例:"));
    EXPECT_TRUE(lines[2].startsWith("http://"));
    EXPECT_FALSE(m_tips->visibleTipText().contains('\r'));
    EXPECT_TRUE(tip->isWindow());
    EXPECT_EQ(tip->windowType(), Qt::ToolTip);
    const QFontInfo font(tip->font());
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(font.family() == "Verdana" || font.family() == "DejaVu Sans")
        << font.family().toStdString();
    const QImage picture = tip->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const int w = picture.width();
    const int h = picture.height();
    EXPECT_GT(h, 2 * QFontMetrics(tip->font()).height()) << "three lines tall";
    // Edge pixels, corners and midpoints of the top and left sides, must belong to the black
    // frame.
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                          QPoint(w / 2, 0), QPoint(0, h / 2)})
        EXPECT_EQ(picture.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
    // Just inside the frame, at both opposite corners, is the pale yellow fill (255, 255, 225).
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(255, 255, 225));
    EXPECT_EQ(picture.pixelColor(w - 2, h - 2), QColor(255, 255, 225));

    // The tip hides on its own after its time, with the pointer still on the control.
    ASSERT_TRUE(waitUntil([&] { return m_tips->visibleTip() == nullptr; }));
    EXPECT_GE(moments.hiddenAt - moments.shownAt, BalloonTip::hideDelayMs - 20)
        << "shown for its whole time";

    // Once hidden it stays hidden while the pointer stays on the control.
    EXPECT_FALSE(tipDue());
}

TEST_F(BalloonTipTest, LeavingOrClickingHidesTheTipAtOnce) {
    auto& button = child<QPushButton>(*m_window, "清空");
    pointerEnters(button);
    ASSERT_TRUE(waitUntil([&] { return m_tips->visibleTip() != nullptr; }));
    EXPECT_EQ(m_tips->visibleTipText(), u("清空下载地址列表"));
    pointerLeaves(button);
    EXPECT_EQ(m_tips->visibleTip(), nullptr);

    // A pointer that leaves before the delay shows nothing: no tip is due any more.
    pointerEnters(button);
    // Entering starts the show timer at once; leaving stops it, so nothing appears later.
    EXPECT_TRUE(tipDue());
    pointerLeaves(button);
    EXPECT_FALSE(tipDue());
    EXPECT_EQ(m_tips->visibleTip(), nullptr);

    pointerEnters(button);
    ASSERT_TRUE(waitUntil([&] { return m_tips->visibleTip() != nullptr; }));
    // A press hides the tip and cancels any tip still due; the release follows so the button is
    // not left held down.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_tips->visibleTip(), nullptr);
    EXPECT_FALSE(tipDue());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(BalloonTipTest, ControlWithoutTipShowsNothing) {
    auto& list = child<QWidget>(*m_window, "地址列表框");
    // Entering a control without a tip does not even start the show timer.
    pointerEnters(list);
    EXPECT_FALSE(tipDue());
    EXPECT_EQ(m_tips->visibleTip(), nullptr);
}

} // namespace
} // namespace tarnis
