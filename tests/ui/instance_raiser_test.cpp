// A later start on the same settings folder, asking from a thread of the test as from a
// process of its own, while the running program's window goes on in the event loop.
#include "ui/instance_raiser.h"

#include "app/app_state.h"
#include "event_wait.h"
#include "fake_download_component.h"
#include "modal_box_answerer.h"
#include "platform/instance_claim.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnis {
namespace {

using test::waitUntil;

class InstanceRaiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        startUp(std::make_unique<test::FakeDownloadComponent>());
        m_main = std::make_unique<MainWindow>(folder(), folder() + "/tarnis");
        m_main->show();
        // Another program's window has the keyboard.
        m_other.setWindowTitle(QStringLiteral("another program"));
        m_other.show();
        m_other.activateWindow();
        ASSERT_TRUE(test::waitForActive(&m_other));
        ASSERT_EQ(m_claim.outcome(), ClaimOutcome::Claimed);
    }
    void TearDown() override {
        m_raiser.reset();
        m_main.reset();
        shutdown();
    }

    std::string folder() const { return fromQString(m_dir.path()); }

    // A later start on `startFolder`, on a thread, with the event loop running meanwhile.
    ClaimOutcome startAgain(const std::string& startFolder, const std::string& token) {
        auto start = std::async(std::launch::async,
                                [&] { return FolderClaim::claim(startFolder, token).outcome(); });
        EXPECT_TRUE(waitUntil(
            [&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            60000));
        return start.get();
    }

    QTemporaryDir m_dir;
    FolderClaim m_claim = FolderClaim::claim(fromQString(m_dir.path()), "");
    std::unique_ptr<MainWindow> m_main;
    QWidget m_other;
    std::unique_ptr<InstanceRaiser> m_raiser;
};

TEST_F(InstanceRaiserTest, ALaterStartBringsTheWindowToTheFront) {
    m_raiser = std::make_unique<InstanceRaiser>(m_claim, *m_main);
    EXPECT_EQ(startAgain(folder(), "token"), ClaimOutcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == m_main.get(); }, 60000));
    EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty()) << "the token was left behind";
    // Again, after the user turned away once more.
    m_other.activateWindow();
    ASSERT_TRUE(test::waitForActive(&m_other));
    EXPECT_EQ(startAgain(folder() + "/", ""), ClaimOutcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == m_main.get(); }, 60000));
}

TEST_F(InstanceRaiserTest, AnOpenModalWindowStaysInFront) {
    m_raiser = std::make_unique<InstanceRaiser>(m_claim, *m_main);
    // Modal to the main window only, so that the other window can still have the keyboard
    // here, as another program's would.
    QDialog settings(m_main.get());
    settings.setWindowModality(Qt::WindowModal);
    settings.show();
    m_other.activateWindow();
    ASSERT_TRUE(test::waitForActive(&m_other));
    EXPECT_EQ(startAgain(folder(), ""), ClaimOutcome::HandedOver);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &settings; }, 60000));
}

TEST_F(InstanceRaiserTest, WhatIsNoRequestRaisesNothingAndIsHungUpOn) {
    m_raiser = std::make_unique<InstanceRaiser>(m_claim, *m_main);
    const std::string name = claimName(m_claim.folder(), ::geteuid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int stranger = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(stranger, reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
              0);
    const char junk[] = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(stranger, junk, sizeof junk - 1, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof junk - 1));
    EXPECT_TRUE(waitUntil(
        [&] {
            pollfd entry{stranger, POLLIN, 0};
            return ::poll(&entry, 1, 0) == 1;
        },
        60000));
    char answer = 0;
    EXPECT_EQ(::recv(stranger, &answer, 1, 0), 0) << "hung up on without an answer";
    ::close(stranger);
    EXPECT_EQ(QApplication::activeWindow(), &m_other);
    // A start after it is answered as ever.
    EXPECT_EQ(startAgain(folder(), ""), ClaimOutcome::HandedOver);
}

} // namespace
} // namespace tarnis
