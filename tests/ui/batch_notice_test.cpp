// The notice at the end of a batch, against a session bus of the test's own with a fake
// desktop notification service on it.
#include "batch_notice_fixture.h"
#include "event_wait.h"
#include "fake_notification_service.h"
#include "offscreen_application.h"
#include "session_bus.h"
#include "ui/desktop_notice.h"

#include <cstdio>
#include <cstdlib>

namespace tarnis::test {
namespace {

QString busAddress() {
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(BatchNoticeTest, TheDesktopIsToldWhenTheUserIsElsewhere) {
    FakeNotificationService service(busAddress());
    ASSERT_TRUE(service.isServing());
    const std::vector<QString> messages = runBatch(true);
    EXPECT_EQ(messages, std::vector<QString>{endMessage()});
    ASSERT_TRUE(waitUntil([&] { return !service.notices().empty(); }));
    ASSERT_EQ(service.notices().size(), 1u);
    const ReceivedNotice& notice = service.notices().front();
    EXPECT_EQ(notice.appName, QStringLiteral("Tarnis"));
    // The icon and the desktop entry installed under the application's id; the hint is a
    // string, as the notification services read it.
    EXPECT_EQ(notice.appIcon.toStdString(), "org.tarnis.Tarnis");
    const QVariant desktopEntry = notice.hints.value(QStringLiteral("desktop-entry"));
    EXPECT_STREQ(desktopEntry.typeName(), "QString");
    EXPECT_EQ(desktopEntry.toString().toStdString(), "org.tarnis.Tarnis");
    EXPECT_EQ(notice.summary, QStringLiteral("下载完毕!"));
    EXPECT_EQ(notice.body, QStringLiteral("已保存 1 个文件，失败 1 个。"));
    EXPECT_EQ(notice.replacesId, 0u);
    EXPECT_TRUE(notice.actions.isEmpty());
    EXPECT_EQ(notice.expireTimeout, -1);
}

TEST_F(BatchNoticeTest, NoNoticeWhileAWindowOfTheProgramIsActive) {
    FakeNotificationService service(busAddress());
    ASSERT_TRUE(service.isServing());
    const std::vector<QString> messages = runBatch(false);
    EXPECT_EQ(messages, std::vector<QString>{endMessage()});
    // A notice sent now arrives after any the batch's end had sent on the same connection.
    showDesktopNotice(QStringLiteral("probe"), QString());
    ASSERT_TRUE(waitUntil([&] { return !service.notices().empty(); }));
    ASSERT_EQ(service.notices().size(), 1u);
    EXPECT_EQ(service.notices().front().summary, QStringLiteral("probe"));
}

} // namespace
} // namespace tarnis::test

int main(int argc, char** argv) {
    // The bus comes before the application and goes after it.
    tarnis::test::SessionBus bus;
    if (bus.address().empty()) {
        std::fprintf(stderr, "dbus-daemon could not be started (tools/install-deps.sh --test)\n");
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    return tarnis::test::runTestsInApplication(argc, argv);
}
