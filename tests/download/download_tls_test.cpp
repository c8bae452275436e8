#include "download_fixture.h"

#include "download/curl_setup.h"
#include "nginx_server.h"
#include "test_certificates.h"

#include <memory>

namespace tarnis::test {
namespace {

using Event = DownloadEvent;

// https against nginx with certificates of a throw-away authority that only these tests
// trust.
class DownloadTlsTest : public DownloadFixture {
protected:
    static void SetUpTestSuite() { s_certificates = new TestCertificates; }
    static void TearDownTestSuite() {
        delete s_certificates;
        s_certificates = nullptr;
    }

    void SetUp() override {
        DownloadFixture::SetUp();
        ASSERT_TRUE(s_certificates->isReady()) << s_certificates->error();
        setTestCaBundle(s_certificates->caBundle());
        m_content = patternedContent(3 * 1024 * 1024 + 11, 70);
        writeFileBytes(m_root.file("served.bin"), m_content);
    }

    void TearDown() override {
        DownloadFixture::TearDown();
        setTestCaBundle("");
    }

    std::unique_ptr<NginxServer> startNginx(const TestCertificates::Pair& pair, bool http2,
                                            const std::string& serverConfig = "",
                                            const std::string& locationConfig = "") {
        NginxOptions options;
        options.locationConfig = locationConfig;
        options.certificate = pair.certificate;
        options.key = pair.key;
        options.http2 = http2;
        options.serverConfig = serverConfig;
        auto nginx = std::make_unique<NginxServer>(m_root.path(), options);
        EXPECT_TRUE(nginx->isRunning()) << nginx->errorLog();
        return nginx;
    }

    DownloadTask taskAt(const NginxServer& nginx, const std::string& path,
                        int connections = 1) const {
        DownloadTask task = taskFor(path);
        task.url = nginx.baseUrl() + path;
        task.connectionCount = connections;
        return task;
    }

    static TestCertificates* s_certificates;
    TempFolder m_root;
    std::string m_content;
};

TestCertificates* DownloadTlsTest::s_certificates = nullptr;

TEST_F(DownloadTlsTest, HttpsDownloadsAreWholeOverHttp1AndHttp2) {
    for (const bool http2 : {false, true}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        TempFolder folder;
        const auto nginx = startNginx(s_certificates->valid(), http2);
        recorder().reset(m_component.get());
        DownloadTask task = taskAt(*nginx, "/served.bin");
        task.savePath = folder.path() + "/";
        ASSERT_TRUE(download(task));
        EXPECT_EQ(readFileBytes(folder.file("served.bin")), m_content);
        EXPECT_EQ(recorder().events().back().value, static_cast<std::int64_t>(m_content.size()));
    }
}

TEST_F(DownloadTlsTest, SeveralConnectionsAreSeveralTcpConnections) {
    // libcurl would multiplex HTTP/2 streams over one connection; splitting a file gains
    // only when each part has a connection of its own. The rate limit keeps every part busy
    // while the others start.
    for (const bool http2 : {false, true}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        TempFolder folder;
        const auto nginx = startNginx(s_certificates->valid(), http2, "", "limit_rate 4m;");
        m_component = makeDownloadComponent();
        recorder().reset(m_component.get());
        DownloadTask task = taskAt(*nginx, "/served.bin", 4);
        task.savePath = folder.path() + "/";
        ASSERT_TRUE(download(task));
        EXPECT_EQ(readFileBytes(folder.file("served.bin")), m_content);
        // nginx logs a request whose stream was reset only once its connection closes.
        m_component.reset();
        EXPECT_TRUE(nginx->waitForRequests(4)) << "requests seen: " << nginx->accessLog().size();
        EXPECT_GE(nginx->connectionsSeen(), 4);
    }
}

TEST_F(DownloadTlsTest, CertificatesThatDoNotProveTheServerEndTheTaskAtOnce) {
    const struct {
        const char* what;
        TestCertificates::Pair pair;
        bool trustTestAuthority;
        const char* reasonHas;
    } cases[] = {
        {"another name", s_certificates->otherName(), true, "name"},
        {"expired", s_certificates->expired(), true, "expired"},
        {"unknown authority", s_certificates->valid(), false, "certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto nginx = startNginx(c.pair, false);
        setTestCaBundle(c.trustTestAuthority ? s_certificates->caBundle() : "");
        m_component = makeDownloadComponent();
        recorder().reset(m_component.get());
        ASSERT_TRUE(download(taskAt(*nginx, "/served.bin")));
        EXPECT_TRUE(folderNames().empty());
        EXPECT_TRUE(recorder().eventsOf(Event::TotalSize).empty());
        // Asking again would not help: one attempt, no retries.
        EXPECT_EQ(recorder().eventsOf(Event::ConnectionStarted).size(), 1u);
        EXPECT_TRUE(nginx->accessLog().empty()) << "no request may pass an unproven server";
        const std::string last = recorder().messages().back();
        EXPECT_EQ(last.rfind("3 Download failed: ", 0), 0u) << last;
        EXPECT_NE(last.find(c.reasonHas), std::string::npos) << last;
    }
}

TEST_F(DownloadTlsTest, RedirectsBetweenHttpAndHttpsAreFollowedWithoutLeakingTheReferer) {
    // http -> https is followed.
    const auto secure = startNginx(s_certificates->valid(), false,
                                   "    location = /down/leave.bin { return 301 " +
                                       m_server.url("/plain/leave.bin") + "; }\n");
    m_server.addRedirect("/up/start.bin", secure->baseUrl() + "/served.bin");
    ASSERT_TRUE(download(taskFor("/up/start.bin")));
    EXPECT_EQ(saved("served.bin"), m_content);

    // https -> http is followed too, as wget and curl do, but the https address does not go
    // out in clear as Referer.
    m_server.addFile("/plain/leave.bin", "in clear");
    recorder().reset(m_component.get());
    ASSERT_TRUE(download(taskAt(*secure, "/down/leave.bin")));
    EXPECT_EQ(saved("leave.bin"), "in clear");
    const auto requests = m_server.requests("/plain/leave.bin");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("referer"), "");
}

TEST_F(DownloadTlsTest, ABatchFromOneHostUsesOneConnectionAndOneHandshake) {
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        writeFileBytes(m_root.file("small" + std::to_string(i) + ".bin"),
                       patternedContent(16 * 1024, 80 + i));
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "https" : "http");
        TempFolder folder;
        auto nginx = tls ? startNginx(s_certificates->valid(), false)
                         : std::make_unique<NginxServer>(m_root.path());
        ASSERT_TRUE(nginx->isRunning());
        m_component = makeDownloadComponent();
        for (int i = 0; i < kFiles; ++i) {
            recorder().reset(m_component.get());
            DownloadTask task = taskAt(*nginx, "/small" + std::to_string(i) + ".bin");
            task.savePath = folder.path() + "/";
            ASSERT_TRUE(download(task));
        }
        // nginx may log the last request a moment after its answer has arrived.
        ASSERT_TRUE(nginx->waitForRequests(kFiles));
        ASSERT_EQ(static_cast<int>(nginx->accessLog().size()), kFiles);
        EXPECT_EQ(nginx->connectionsSeen(), 1);
        if (tls) {
            EXPECT_EQ(nginx->fullHandshakesSeen(), 1);
        }
    }
}

} // namespace
} // namespace tarnis::test
