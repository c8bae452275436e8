#pragma once

#include "download/answer_verdict.h"
#include "download/connection_pool.h"
#include "download/download_component.h"
#include "download/download_task.h"
#include "download/http_connection.h"
#include "download/piece_planner.h"
#include "download/remote_file.h"
#include "download/target_file.h"
#include "download/task_events.h"
#include "download/task_file_guard.h"
#include "download/task_progress.h"
#include "download/web_address.h"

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
//
// How it reads: the loop (download_job.cpp) sleeps until libcurl, a retry or a silence is
// due, or a stop wakes it. A connection's requests go out from job_requests.cpp. Its
// answer is judged as its head arrives and its body written as it comes (job_answers.cpp).
// Once a transfer is over, what the connection does next is decided and applied in one
// place (job_steps.cpp). What the task knows of the file on the server is m_remote; the file
// on disk is m_file; the parts are m_plan.
class DownloadJob final : private ConnectionListener {
public:
    DownloadJob(DownloadRequest request, std::shared_ptr<TaskProgress> progress,
                std::shared_ptr<TaskSlot> slot, std::shared_ptr<ConnectionPool> pool,
                std::shared_ptr<TaskFileGuard> fileGuard);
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
    enum class Start {
        Attempt,      // a new attempt of the connection (ConnectionStarted is raised)
        Continuation, // the same attempt goes on with another request
        Redirect,
        Afresh, // the same request again, on a new connection
    };

    // What a connection does once its transfer is over.
    struct NextStep {
        enum class Kind {
            None,           // superseded or stopped: nothing to do
            TakeNextPart,   // its part is complete: the loop hands out the next one
            AskForRest,     // the answer ended where it said, short of the part: ask on, free
            EndFile,        // a whole answer without a size ended cleanly: the file ends there
            FollowRedirect, // to the attempt's redirectTo
            AskAfresh,      // a kept connection failed before any answer: once on a new one
            Retry,          // after the wait; counts unless the attempt brought new bytes
            Retire,         // this connection stops; its part goes back to the others
            Restart,        // the file changed: again from byte 0, counted
            EndWhole,       // the server says the file ends where the task has got
            FailTask,
        };
        NextStep() = default;
        explicit NextStep(Kind kind, std::string reason = {})
            : kind(kind), reason(std::move(reason)) {}

        Kind kind = Kind::None;
        std::string reason;
        bool serverError = false;
        std::optional<std::chrono::seconds> retryAfter;
        std::int64_t size = -1; // EndWhole: the file's size
    };

    // One request of a connection, followed through its redirects.
    struct Attempt {
        WebAddress address; // where the request goes
        bool learning = false;
        bool ranged = false;
        bool afresh = false; // on a new connection after a kept one failed
        std::int64_t from = 0;
        std::string referer;
        int redirects = 0;
        std::string redirectTo;
        bool accepted = false;
        bool progressed = false;
        std::int64_t newAfter = 0;   // bytes past this position are new to the task
        std::int64_t skip = 0;       // bytes of a whole answer that are already on disk
        std::int64_t answerEnd = -1; // where the accepted body ends; -1: where the answer ends
        // Set when a callback already knows how the attempt ends; otherwise read from the
        // transfer's result once it is over.
        std::optional<NextStep> decided;
        // 401s of this request that libcurl answers with the address's credentials, and the
        // status text of the one it is answering now (empty when none): the next answer
        // tells whether the login was taken.
        int loginsAnswered = 0;
        std::string loginAsked;
    };

    // A connection and what the task knows of it.
    struct Link {
        std::unique_ptr<HttpConnection> http;
        LinkState state = LinkState::Idle; // changed by moveTo only
        int piece = -1;
        std::int64_t reached = 0; // the position the events report
        int failuresInRow = 0;    // attempts without progress, one after another
        int serverErrorsInRow = 0;
        Clock::time_point retryAt;
        bool segmentAnnounced = false;
        Attempt attempt;
    };

    // The loop and the task's end, in download_job.cpp.
    void moveTo(Link& link, LinkState state);
    // The link's transfer is over: it leaves the multi handle and its bytes go to disk.
    void endTransfer(Link& link);
    void schedule(Clock::time_point now);
    Clock::time_point nextDeadline(Clock::time_point now) const;
    std::chrono::milliseconds silenceLimit(const Link& link) const;
    bool silent(const Link& link, Clock::time_point now) const;
    void endAllConnections();
    void failTask(const std::string& reason);
    void finish();
    Link& linkOf(const HttpConnection& connection);
    Link& addLink();
    bool anyLinkLive() const;
    bool anyLinkWantsWork(const Link& besides) const;
    // Whether the link may give up and leave its part to the others.
    bool canRetire(const Link& link) const;

    // Requests, in job_requests.cpp.
    void startRequest(Link& link, WebAddress target, Start kind);
    std::string refererFor(const WebAddress& from, const WebAddress& target) const;

    // Answers, in job_answers.cpp.
    bool onResponseHeaders(HttpConnection& connection) override;
    bool onBody(HttpConnection& connection, const char* data, std::size_t size) override;
    bool answerLogin(Link& link, const std::string& statusText);
    bool learnFile(Link& link, const AnswerJudgement& judgement);
    bool acceptPart(Link& link, const AnswerJudgement& judgement);
    bool makeFile(Link& link, std::int64_t size);
    bool decide(Link& link, NextStep step);
    AnswerHead headOf(const HttpConnection& connection) const;

    // What a connection does once its transfer is over, in job_steps.cpp.
    void onTransferDone(Link& link, int result);
    NextStep stepAfter(const Link& link, int result) const;
    void take(Link& link, const NextStep& step);
    void followRedirect(Link& link);
    void retry(Link& link, const NextStep& step);
    void retire(Link& link, const std::string& reason);
    void restartFile(Link& link, const std::string& reason);
    void endWhole(Link& link, std::int64_t size);
    void supersedeOthers(const Link& keeper);
    std::chrono::milliseconds retryWait(const Link& link, const NextStep& step) const;

    DownloadRequest m_request;
    std::shared_ptr<TaskProgress> m_progress;
    std::shared_ptr<TaskSlot> m_slot;
    std::shared_ptr<ConnectionPool> m_pool;
    TaskEvents m_events;
    ConnectionSettings m_connectionSettings;
    CURLM* m_multi = nullptr;
    std::vector<std::unique_ptr<Link>> m_links;

    RemoteFile m_remote;
    // The parts are laid out for the file's present version; a restart clears them until
    // the file is learnt again.
    bool m_planned = false;
    PiecePlanner m_plan;
    TargetFile m_file;
    std::string m_sentReferer;
    std::int64_t m_announcedTotal = -1; // the size TotalSize last delivered
    // How far a file without a size ever got: fetching it again from its start is not
    // progress until it gets further.
    std::int64_t m_unsizedReached = 0;
    bool m_failed = false;
};

} // namespace tarnis
