#pragma once

#include "download/answer_verdict.h"
#include "download/connection_pool.h"
#include "download/download_component.h"
#include "download/download_task.h"
#include "download/http_connection.h"
#include "download/local_file.h"
#include "download/piece_planner.h"
#include "download/task_events.h"
#include "download/task_progress.h"
#include "download/web_address.h"
#include "download/write_buffer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef void CURLM;

namespace tarnis {

// Everything a task needs, copied out of the caller's record when the task is accepted.
struct DownloadRequest {
    WebAddress address;
    std::string folder;    // UTF-8 path of the target folder
    std::string folderGbk; // the same, as the caller wrote it, ending in '/' unless empty
    std::string fixedName; // UTF-8 file name when the caller gave a full path
    std::int32_t connectionCount = 1;
    std::int32_t speedLimit = 0;
    std::int32_t connectTimeout = 20000;
    std::int32_t sendTimeout = 20000;
    std::int32_t receiveTimeout = 20000;
    std::int32_t receiveBlockSize = 20480;
    std::string referer; // UTF-8; sent unless a request leaves https for http
    std::string proxy;   // UTF-8 host:port or empty
    EventCallback eventCallback = nullptr;
    MessageCallback messageCallback = nullptr;
    NetworkOptions options;
    std::int32_t taskId = 0;
};

// One task from its first request to TaskEnded: a libcurl multi handle driving the task's
// connections on the calling thread, the parts they fetch, their retries and the file.
class DownloadJob final : private ConnectionListener {
public:
    DownloadJob(DownloadRequest request, std::shared_ptr<TaskProgress> progress,
                std::shared_ptr<TaskSlot> slot, std::shared_ptr<ConnectionPool> pool);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Runs the task to its end and delivers TaskEnded last.
    void run();

private:
    using Clock = std::chrono::steady_clock;
    enum class LinkState {
        Idle,    // holds no request; takes work from the loop
        Running, // a request is in flight
        Waiting, // waits to try again
        Parked,  // nothing left to take for now
        Retired, // gave up; its part went back to the pool
        Finished,
    };
    enum class Abort { None, PartReached, Retry, Retire, Fatal, Restart, Superseded, Stopped };
    enum class Start { Attempt, Continuation, Redirect };

    // One request of a link, followed through its redirects.
    struct Attempt {
        WebAddress address; // where the request goes
        bool learning = false;
        bool ranged = false;
        std::int64_t from = 0;
        std::string referer;
        int redirects = 0;
        std::string redirectTo;
        bool accepted = false;
        bool progressed = false;
        std::int64_t newAfter = 0;     // bytes past this position are new to the task
        std::int64_t skip = 0;         // bytes of a whole answer that are already on disk
        std::int64_t answerEnd = -1;   // where the accepted body ends in the file
        std::int64_t answerTotal = -1; // the file size the accepted answer names
        Abort abort = Abort::None;
        std::string abortText;
        std::optional<std::chrono::seconds> retryAfter;
        // 401s of this request that libcurl answers with the address's credentials, and the
        // status text of the one it is answering now (empty when none): the next answer
        // tells whether the login was taken.
        int loginsAnswered = 0;
        std::string loginAsked;
    };

    // A connection and what the task knows of it.
    struct Link {
        std::unique_ptr<HttpConnection> http;
        std::unique_ptr<WriteBuffer> buffer;
        LinkState state = LinkState::Idle;
        int piece = -1;
        std::int64_t reached = 0; // the position the events report
        int failuresInRow = 0;    // attempts without progress, one after another
        Clock::time_point retryAt;
        bool segmentAnnounced = false;
        Attempt attempt;
    };

    // Answers, in job_answers.cpp.
    bool onResponseHeaders(HttpConnection& connection) override;
    bool onBody(HttpConnection& connection, const char* data, std::size_t size) override;
    bool judgeResponse(Link& link, const AnswerJudgement& judgement, const AnswerHead& head);
    bool answerLogin(Link& link, const std::string& statusText);
    bool learnFile(Link& link, const AnswerJudgement& judgement);
    bool acceptPart(Link& link, const AnswerJudgement& judgement);
    bool prepareLocalFile(Link& link, std::int64_t total);
    void supersedeOthers(const Link& keeper, bool insideCallback);
    bool reject(Link& link, Abort kind, std::string reason);
    AnswerHead headOf(const HttpConnection& connection) const;

    // Connections and the loop, in download_job.cpp; requests and their ends, in
    // job_attempts.cpp.
    Link& linkOf(const HttpConnection& connection);
    Link& addLink();
    void schedule(Clock::time_point now);
    void startRequest(Link& link, const WebAddress& target, Start kind);
    void endTransfer(Link& link);
    void onTransferDone(Link& link, int result);
    void followRedirect(Link& link);
    void onAttemptFailed(Link& link, const std::string& reason);
    void onPieceDone(Link& link);
    void retire(Link& link, const std::string& reason, bool announce);
    void restartFresh(Link& link, const std::string& reason);
    void checkSilence(Link& link, Clock::time_point now);
    void failTask(const std::string& reason);
    // Whether the link may give up and leave its part to the others.
    bool canRetire(const Link& link) const;
    bool anyLinkLive() const;
    bool anyLinkWantsWork(const Link& besides) const;
    std::string refererFor(const WebAddress& from, const WebAddress& target) const;
    std::chrono::milliseconds retryWait(const std::optional<std::chrono::seconds>& wish) const;
    void finish();

    DownloadRequest m_request;
    std::shared_ptr<TaskProgress> m_progress;
    std::shared_ptr<TaskSlot> m_slot;
    std::shared_ptr<ConnectionPool> m_pool;
    TaskEvents m_events;
    ConnectionSettings m_connectionSettings;
    CURLM* m_multi = nullptr;
    std::vector<std::unique_ptr<Link>> m_links;
    PiecePlanner m_plan;

    // What the task knows of the file. Planned: the parts are laid out for the file's
    // present version; a restart (the file changed) clears it until the file is learnt again.
    bool m_planned = false;
    bool m_fileCreated = false;
    bool m_unsized = false;
    std::int64_t m_total = -1;
    WebAddress m_fileAddress; // the final address once redirects have been followed
    std::string m_validator;  // strong ETag or Last-Modified of the file's first answer
    bool m_acceptsRanges = false;
    std::string m_sentReferer;
    // How far a file without a size ever got: fetching it again from its start is not
    // progress until it gets further.
    std::int64_t m_unsizedReached = 0;

    std::string m_localPath; // GBK, once the file is made
    std::unique_ptr<LocalFolder> m_folder;
    LocalFile m_file;
    bool m_failed = false;
};

} // namespace tarnis
