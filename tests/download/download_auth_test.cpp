#include "download_fixture.h"

#include "nginx_server.h"

#include <algorithm>
#include <filesystem>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;

constexpr const char* kUser = "alice";
constexpr const char* kPassword = "s3cret";

// Logins against servers that ask for them: the address's user name and password go only
// to the host they were written for, only after it asks, in the strongest way it offers.
class DownloadAuthTest : public DownloadFixture {
protected:
    // The task for a path of `server` with user information in its address.
    DownloadTask taskWithLogin(const TestHttpServer& server, const std::string& path,
                               const std::string& userInfo) const {
        DownloadTask task = taskFor(path);
        task.url = "http://" + userInfo + "@127.0.0.1:" + std::to_string(server.port()) + path;
        return task;
    }

    static Route::Login login(bool basic, bool digest) {
        return Route::Login{kUser, kPassword, basic, digest};
    }

    void expectEndedWithoutFileFor(const std::string& reason) {
        EXPECT_EQ(recorder().taskEndedCount(), 1);
        EXPECT_TRUE(recorder().eventsOf(Event::TotalSize).empty());
        EXPECT_TRUE(folderNames().empty());
        ASSERT_FALSE(recorder().messages().empty());
        EXPECT_EQ(recorder().messages().back(), reason);
    }

    void expectNoPasswordInMessages() {
        for (const std::string& message : recorder().messages())
            EXPECT_EQ(message.find(kPassword), std::string::npos) << message;
    }
};

TEST_F(DownloadAuthTest, TheServerAsksFirstAndIsAnsweredInTheStrongestWayItOffers) {
    const struct {
        const char* path;
        bool basic;
        bool digest;
        const char* answeredWith;
    } cases[] = {
        {"/basic.bin", true, false, "Basic "},
        {"/digest.bin", false, true, "Digest "},
        {"/both.bin", true, true, "Digest "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Route route;
        route.body = patternedContent(50000, 3);
        route.login = login(c.basic, c.digest);
        m_server.addRoute(c.path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskWithLogin(m_server, c.path, "alice:s3cret")));

        EXPECT_EQ(saved(c.path + 1), route.body);
        const auto requests = m_server.requests(c.path);
        ASSERT_EQ(requests.size(), 2u);
        // Nothing goes in clear before the server asks for it.
        EXPECT_EQ(requests[0].header("authorization"), "");
        EXPECT_EQ(requests[1].header("authorization").rfind(c.answeredWith, 0), 0u)
            << requests[1].header("authorization");
        expectNoPasswordInMessages();
        std::filesystem::remove(m_dir.file(c.path + 1));
    }
}

TEST_F(DownloadAuthTest, ALoginThatFailsEndsTheTaskAfterOneAnswerPerScheme) {
    const struct {
        const char* path;
        Route::Login login;
        const char* userInfo; // empty: the address carries none
        int requests;
        const char* reason;
    } cases[] = {
        {"/wrong-basic", login(true, false), "alice:wrong", 2,
         "the server refused the user name and password"},
        {"/wrong-digest", login(false, true), "alice:wrong", 2,
         "the server refused the user name and password"},
        {"/wrong-both", login(true, true), "alice:wrong", 2,
         "the server refused the user name and password"},
        {"/wrong-user", login(false, true), "bob:s3cret", 2,
         "the server refused the user name and password"},
        {"/none", login(true, true), "", 1, "the server asks for a user name and password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Route route;
        route.body = "the file";
        route.login = c.login;
        m_server.addRoute(c.path, route);
        recorder().reset(m_component.get());
        DownloadTask task =
            *c.userInfo == '\0' ? taskFor(c.path) : taskWithLogin(m_server, c.path, c.userInfo);
        ASSERT_TRUE(download(task));
        expectEndedWithoutFileFor(std::string("3 Download failed: ") + c.reason +
                                  " (HTTP 401 Unauthorized from " + m_server.url(c.path) + ")");
        EXPECT_EQ(m_server.requestCount(c.path), c.requests);
        EXPECT_EQ(m_server.requests(c.path)[0].header("authorization"), "");
        expectNoPasswordInMessages();
    }
}

TEST_F(DownloadAuthTest, AServerThatKeepsAskingIsAnsweredABoundedNumberOfTimes) {
    // Each path answers every request with 401 and this challenge.
    const struct {
        const char* path;
        const char* challenge;
        const char* page;
        int requests;
        const char* reason;
    } cases[] = {
        {"/token", "Bearer realm=\"api\"", "use a token", 1,
         "the server asks for a kind of login this program cannot answer"},
        {"/basic-page", "Basic realm=\"x\"", "no", 2,
         "the server refused the user name and password"},
        {"/basic-no-page", "Basic realm=\"x\"", "", 2,
         "the server refused the user name and password"},
        // A nonce said to be stale is answered again, but not for ever.
        {"/stale", "Digest realm=\"x\", nonce=\"n\", qop=\"auth\", stale=true", "stale", 3,
         "the server refused the user name and password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Route route;
        route.status = 401;
        route.body = c.page;
        route.ranges = Route::Ranges::None;
        route.headers.push_back(std::string("WWW-Authenticate: ") + c.challenge);
        m_server.addRoute(c.path, route);
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskWithLogin(m_server, c.path, "alice:s3cret")));
        expectEndedWithoutFileFor(std::string("3 Download failed: ") + c.reason +
                                  " (HTTP 401 Unauthorized from " + m_server.url(c.path) + ")");
        ASSERT_EQ(m_server.requestCount(c.path), c.requests);
        EXPECT_EQ(m_server.requests(c.path)[0].header("authorization"), "");
    }
}

TEST_F(DownloadAuthTest, EveryConnectionOfATaskLogsInOnce) {
    Route route;
    route.body = patternedContent(4 * 1024 * 1024, 9);
    route.login = login(true, true);
    m_server.addRoute("/parts.bin", route);
    DownloadTask task = taskWithLogin(m_server, "/parts.bin", "alice:s3cret");
    task.connectionCount = 4;
    ASSERT_TRUE(download(task));
    EXPECT_EQ(saved("parts.bin"), route.body);
    const auto requests = m_server.requests("/parts.bin");
    const auto challenged = std::count_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.header("authorization").empty();
    });
    EXPECT_GE(recorder().eventsOf(Event::SegmentStarted).size(), 2u);
    // A connection asks once without credentials; after the answer it knows the login.
    EXPECT_LE(challenged, 4);
    EXPECT_GE(challenged, 1);
}

TEST_F(DownloadAuthTest, CredentialsNeverFollowARedirectToAnotherHost) {
    TestHttpServer other;
    Route target;
    target.body = "elsewhere";
    target.login = login(true, true);
    other.addRoute("/file.bin", target);
    Route redirect;
    redirect.status = 302;
    redirect.ranges = Route::Ranges::None;
    redirect.headers.push_back("Location: http://localhost:" + std::to_string(other.port()) +
                               "/file.bin");
    redirect.login = login(true, false);
    m_server.addRoute("/start.bin", redirect);

    ASSERT_TRUE(download(taskWithLogin(m_server, "/start.bin", "alice:s3cret")));
    EXPECT_EQ(m_server.requestCount("/start.bin"), 2) << "the first host asked and was answered";
    const auto requests = other.requests("/file.bin");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "");
    expectEndedWithoutFileFor(
        "3 Download failed: the server asks for a user name and password (HTTP 401 "
        "Unauthorized from http://localhost:" +
        std::to_string(other.port()) + "/file.bin)");
}

// nginx's own Basic login, on connections it keeps open across the 401.
class NginxAuthTest : public DownloadFixture {
protected:
    void SetUp() override {
        DownloadFixture::SetUp();
        m_content = patternedContent(3 * 1024 * 1024 + 7, 5);
        writeFileBytes(m_root.file("locked.bin"), m_content);
        writeFileBytes(m_config.file("users"), std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
        m_nginx = std::make_unique<NginxServer>(m_root.path(),
                                                "auth_basic \"tarnis\"; auth_basic_user_file " +
                                                    m_config.file("users") + ";");
        if (!m_nginx->isRunning())
            GTEST_SKIP() << "nginx did not start: " << m_nginx->errorLog();
    }

    DownloadTask nginxTask(const std::string& userInfo, int connections) const {
        DownloadTask task = taskFor("/locked.bin");
        task.url =
            "http://" + userInfo + "@127.0.0.1:" + std::to_string(m_nginx->port()) + "/locked.bin";
        task.connectionCount = connections;
        return task;
    }

    // The statuses nginx logged, in order.
    std::vector<std::string> statuses() const {
        std::vector<std::string> seen;
        for (const std::string& line : m_nginx->accessLog())
            seen.push_back(line.substr(line.rfind(' ') + 1));
        return seen;
    }

    TempFolder m_root;
    TempFolder m_config;
    std::string m_content;
    std::unique_ptr<NginxServer> m_nginx;
};

TEST_F(NginxAuthTest, TheRightLoginFetchesTheFileAfterOneChallenge) {
    ASSERT_TRUE(download(nginxTask("alice:s3cret", 1)));
    EXPECT_EQ(saved("locked.bin"), m_content);
    ASSERT_TRUE(m_nginx->waitForRequests(2));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"401", "200"}));
    EXPECT_EQ(m_nginx->connectionsSeen(), 1) << "the 401 and the answer share a connection";
}

TEST_F(NginxAuthTest, FourConnectionsShareTheLogin) {
    ASSERT_TRUE(download(nginxTask("alice:s3cret", 4)));
    EXPECT_EQ(saved("locked.bin"), m_content);
    const std::vector<std::string> seen = statuses();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "401") << "nothing goes in clear before nginx asks for it";
    EXPECT_LE(std::count(seen.begin(), seen.end(), "401"), 4);
}

TEST_F(NginxAuthTest, AWrongPasswordEndsAfterTwoRequests) {
    ASSERT_TRUE(download(nginxTask("alice:wrong", 1)));
    EXPECT_TRUE(folderNames().empty());
    EXPECT_EQ(recorder().messages().back(),
              "3 Download failed: the server refused the user name and password (HTTP 401 "
              "Unauthorized from " +
                  m_nginx->baseUrl() + "/locked.bin)");
    ASSERT_TRUE(m_nginx->waitForRequests(2));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"401", "401"}));
}

} // namespace
} // namespace tarnis::test
