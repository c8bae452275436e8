#include "download/answer_verdict.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace tarnis {
namespace {

constexpr std::time_t kNow = 1'800'000'000;

Validators etag(std::string tag) {
    Validators validators;
    validators.etag = std::move(tag);
    return validators;
}

Validators modified(std::string date) {
    Validators validators;
    validators.lastModified = std::move(date);
    return validators;
}

AnswerRequest firstRequest(bool ranged = false) {
    AnswerRequest request;
    request.learning = true;
    request.ranged = ranged;
    return request;
}

// A later request of a 1000-byte file known by the validator "v1", for bytes from `from` on.
AnswerRequest partRequest(std::int64_t from, bool others = false) {
    AnswerRequest request;
    request.learning = false;
    request.from = from;
    request.ranged = true;
    request.file.known = true;
    request.file.total = 1000;
    request.file.acceptsRanges = true;
    request.file.validators = etag("\"v1\"");
    request.othersCanTakeOver = others;
    return request;
}

// The same for a file whose size no answer stated.
AnswerRequest unsizedPartRequest(std::int64_t from) {
    AnswerRequest request = partRequest(from);
    request.file.total = -1;
    request.file.validators = Validators{};
    return request;
}

AnswerHead head(long status, std::string contentRange = "", std::int64_t length = -1,
                Validators validators = etag("\"v1\"")) {
    AnswerHead answer;
    answer.status = status;
    answer.contentRange = std::move(contentRange);
    answer.contentLength = length;
    answer.validators = std::move(validators);
    return answer;
}

const char* name(Verdict verdict) {
    switch (verdict) {
    case Verdict::Accept:
        return "Accept";
    case Verdict::Retry:
        return "Retry";
    case Verdict::Retire:
        return "Retire";
    case Verdict::Fatal:
        return "Fatal";
    case Verdict::Restart:
        return "Restart";
    case Verdict::Whole:
        return "Whole";
    }
    return "?";
}

TEST(AnswerVerdictTest, StatusesDecideBetweenRetryRetireAndTheEnd) {
    const struct {
        long status;
        bool learning;
        bool others;
        Verdict expected;
    } cases[] = {
        // Transient: asked again, or left to the other connections where there are some.
        {408, true, false, Verdict::Retry},
        {429, true, false, Verdict::Retry},
        {500, true, false, Verdict::Retry},
        {502, true, false, Verdict::Retry},
        {503, true, false, Verdict::Retry},
        {504, true, false, Verdict::Retry},
        {503, false, true, Verdict::Retire},
        {429, false, true, Verdict::Retire},
        {503, false, false, Verdict::Retry},
        {500, false, true, Verdict::Retry},
        // Permanent: one attempt is all.
        {400, true, false, Verdict::Fatal},
        {401, true, false, Verdict::Fatal},
        {403, true, false, Verdict::Fatal},
        {404, true, false, Verdict::Fatal},
        {410, true, false, Verdict::Fatal},
        {451, true, false, Verdict::Fatal},
        {501, true, false, Verdict::Fatal},
        {505, true, false, Verdict::Fatal},
        {304, true, false, Verdict::Fatal},
        {404, false, true, Verdict::Fatal},
        // A refused range without a size: another connection takes over, or the file changed.
        {416, false, true, Verdict::Retire},
        {416, false, false, Verdict::Restart},
        {416, true, false, Verdict::Fatal},
    };
    for (const auto& c : cases) {
        AnswerRequest request = c.learning ? firstRequest() : partRequest(500, c.others);
        const AnswerJudgement judgement = judgeAnswer(request, head(c.status), kNow);
        EXPECT_STREQ(name(judgement.verdict), name(c.expected))
            << c.status << (c.learning ? " first" : " later") << (c.others ? " with others" : "");
        if (judgement.verdict != Verdict::Accept) {
            EXPECT_FALSE(judgement.reason.empty()) << c.status;
        }
        // Only a server's own error makes the waits grow; a refused range is no such thing.
        EXPECT_EQ(judgement.serverError, judgement.verdict == Verdict::Retry) << c.status;
    }
}

TEST(AnswerVerdictTest, FirstAnswersTeachTheFile) {
    const struct {
        const char* what;
        AnswerHead answer;
        Verdict verdict;
        std::int64_t total;
        std::int64_t end;
        bool splittable;
    } cases[] = {
        {"whole, sized", head(200, "", 1000), Verdict::Accept, 1000, 1000, false},
        {"whole, no size (chunked or closed)", head(200), Verdict::Accept, -1, -1, false},
        {"ranged from 0", head(206, "bytes 0-999/1000"), Verdict::Accept, 1000, 1000, true},
        {"ranged and capped", head(206, "bytes 0-262143/4000000"), Verdict::Accept, 4000000, 262144,
         true},
        // The end of this answer is not the end of the file: nobody stated one.
        {"ranged, total unknown", head(206, "bytes 0-99/*"), Verdict::Accept, -1, 100, false},
        {"ranged from elsewhere", head(206, "bytes 5-99/100"), Verdict::Retry, -1, -1, false},
        {"ranged, unreadable", head(206, "bytes x/y"), Verdict::Retry, -1, -1, false},
        {"ranged, no header", head(206), Verdict::Retry, -1, -1, false},
        {"empty file refused as a range", head(416, "bytes */0"), Verdict::Accept, 0, 0, false},
    };
    for (const bool ranged : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ranged ? ", Range sent" : ", no Range sent"));
            const AnswerJudgement judgement = judgeAnswer(firstRequest(ranged), c.answer, kNow);
            EXPECT_STREQ(name(judgement.verdict), name(c.verdict));
            if (c.verdict != Verdict::Accept)
                continue;
            EXPECT_EQ(judgement.total, c.total);
            EXPECT_EQ(judgement.first, 0);
            EXPECT_EQ(judgement.end, c.end);
            EXPECT_EQ(judgement.splittable, c.splittable);
            EXPECT_EQ(judgement.validators.etag, "\"v1\"");
        }
    }
}

TEST(AnswerVerdictTest, LaterAnswersAreCheckedAgainstTheRequestAndTheFile) {
    const struct {
        const char* what;
        AnswerRequest request;
        AnswerHead answer;
        Verdict verdict;
        std::int64_t first;
        std::int64_t end;
    } cases[] = {
        {"the part asked for", partRequest(500), head(206, "bytes 500-999/1000"), Verdict::Accept,
         500, 1000},
        {"a shorter part, capped by the server", partRequest(500), head(206, "bytes 500-755/1000"),
         Verdict::Accept, 500, 756},
        {"another part", partRequest(500), head(206, "bytes 400-999/1000"), Verdict::Retry, 0, 0},
        {"another total", partRequest(500), head(206, "bytes 500-1199/1200"), Verdict::Restart, 0,
         0},
        {"a part past the end of the file", partRequest(500), head(206, "bytes 500-1199/*"),
         Verdict::Retry, 0, 0},
        {"a part to the end of the file, its total unsaid", partRequest(500),
         head(206, "bytes 500-999/*"), Verdict::Accept, 500, 1000},
        {"another validator on a part", partRequest(500),
         head(206, "bytes 500-999/1000", -1, etag("\"v2\"")), Verdict::Restart, 0, 0},
        {"the whole file again, unchanged", partRequest(500), head(200, "", 1000), Verdict::Accept,
         0, 1000},
        {"the whole file again, without validators", partRequest(500),
         head(200, "", 1000, Validators{}), Verdict::Accept, 0, 1000},
        {"the whole file, changed (If-Range did its work)", partRequest(500),
         head(200, "", 1000, etag("\"v2\"")), Verdict::Restart, 0, 0},
        {"the whole file, another size", partRequest(500), head(200, "", 1500), Verdict::Restart, 0,
         0},
        {"the whole file to an extra connection", partRequest(500, true), head(200, "", 1000),
         Verdict::Retire, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AnswerJudgement judgement = judgeAnswer(c.request, c.answer, kNow);
        EXPECT_STREQ(name(judgement.verdict), name(c.verdict));
        if (c.verdict == Verdict::Accept) {
            EXPECT_EQ(judgement.first, c.first);
            EXPECT_EQ(judgement.end, c.end);
            EXPECT_EQ(judgement.total, 1000);
        }
    }
}

TEST(AnswerVerdictTest, ARefusedRangeProvesTheEndOnlyWhereTheRequestBegan) {
    const struct {
        const char* what;
        AnswerRequest request;
        AnswerHead answer;
        Verdict verdict;
        std::int64_t wholeSize;
    } cases[] = {
        // A 200 announced 100010 bytes and sent 100000: the resume from there is refused with
        // the true size, so the file is whole (curl and wget read it so too).
        {"ends where the request began", partRequest(100000), head(416, "bytes */100000"),
         Verdict::Whole, 100000},
        {"the same without a validator", partRequest(100000),
         head(416, "bytes */100000", -1, Validators{}), Verdict::Whole, 100000},
        {"a file without a size ends there", unsizedPartRequest(300),
         head(416, "bytes */300", -1, Validators{}), Verdict::Whole, 300},
        {"shorter than what is here", partRequest(500), head(416, "bytes */400"), Verdict::Restart,
         -1},
        {"longer than what is here", partRequest(500), head(416, "bytes */700"), Verdict::Restart,
         -1},
        {"no size named", partRequest(500), head(416), Verdict::Restart, -1},
        {"another version", partRequest(500), head(416, "bytes */500", -1, etag("\"v2\"")),
         Verdict::Restart, -1},
        {"another connection may take the part", partRequest(500, true), head(416, "bytes */400"),
         Verdict::Retire, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AnswerJudgement judgement = judgeAnswer(c.request, c.answer, kNow);
        EXPECT_STREQ(name(judgement.verdict), name(c.verdict));
        if (c.verdict == Verdict::Whole) {
            EXPECT_EQ(judgement.wholeSize, c.wholeSize);
        }
    }
}

TEST(AnswerVerdictTest, AFileWithoutSizeGoesOnWhereTheServerSaysSo) {
    const AnswerRequest request = unsizedPartRequest(300);
    // A part of a file whose size nobody stated: more may follow.
    const AnswerJudgement part = judgeAnswer(request, head(206, "bytes 300-999/*"), kNow);
    EXPECT_EQ(part.verdict, Verdict::Accept);
    EXPECT_EQ(part.first, 300);
    EXPECT_EQ(part.end, 1000);
    EXPECT_EQ(part.total, -1);
    // A part that states the size at last.
    const AnswerJudgement sized = judgeAnswer(request, head(206, "bytes 300-999/5000"), kNow);
    EXPECT_EQ(sized.verdict, Verdict::Accept);
    EXPECT_EQ(sized.total, 5000);
    // A whole answer is written again from byte 0; it runs to its own end.
    const AnswerJudgement whole = judgeAnswer(request, head(200), kNow);
    EXPECT_EQ(whole.verdict, Verdict::Accept);
    EXPECT_EQ(whole.first, 0);
    EXPECT_EQ(whole.end, -1);
    EXPECT_EQ(whole.total, -1);
}

TEST(AnswerVerdictTest, ValidatorsAreComparedByKind) {
    AnswerRequest known = partRequest(500);
    known.file.validators = modified("Tue, 01 Dec 2026 10:00:00 GMT");
    const struct {
        const char* what;
        Validators answered;
        Verdict verdict;
    } cases[] = {
        {"a Last-Modified first, an ETag now", etag("\"v9\""), Verdict::Accept},
        {"the same Last-Modified", modified("Tue, 01 Dec 2026 10:00:00 GMT"), Verdict::Accept},
        {"another Last-Modified", modified("Tue, 01 Dec 2026 10:00:01 GMT"), Verdict::Restart},
        {"none at all", Validators{}, Verdict::Accept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AnswerJudgement judgement =
            judgeAnswer(known, head(206, "bytes 500-999/1000", -1, c.answered), kNow);
        EXPECT_STREQ(name(judgement.verdict), name(c.verdict));
    }
}

TEST(AnswerVerdictTest, RetryAfterInSecondsOrAsADate) {
    AnswerHead busy = head(503);
    const struct {
        const char* value;
        std::optional<long> seconds;
    } cases[] = {
        {"", std::nullopt},
        {"7", 7},
        {"0", 0},
        {"-3", std::nullopt},
        {"soon", std::nullopt},
        {"7 ", std::nullopt},
        {"Fri, 15 Jan 2027 08:00:30 GMT", 1'800'000'030 - kNow},
        {"Fri, 15 Jan 2027 07:00:00 GMT", 0}, // already past
        // Waits beyond a day are a day; a number too long to read is no less a long wait.
        {"86400", 86400},
        {"86401", 86400},
        {"99999999999999999", 86400},
        {"99999999999999999999999999", 86400},
        {"-99999999999999999999999999", std::nullopt},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 86400},
        {"+7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        busy.retryAfter = c.value;
        const AnswerJudgement judgement = judgeAnswer(firstRequest(), busy, kNow);
        ASSERT_EQ(judgement.verdict, Verdict::Retry);
        ASSERT_EQ(judgement.retryAfter.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_EQ(judgement.retryAfter->count(), *c.seconds);
            // The job waits in milliseconds.
            EXPECT_EQ(std::chrono::milliseconds(*judgement.retryAfter).count(), *c.seconds * 1000);
        }
    }
}

TEST(AnswerVerdictTest, TransferErrorsThatNeverGetBetterEndTheTask) {
    const struct {
        CURLcode code;
        Verdict expected;
    } cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, Verdict::Fatal}, // wrong name, expired, unknown CA
        {CURLE_SSL_CACERT_BADFILE, Verdict::Fatal},
        {CURLE_SSL_CERTPROBLEM, Verdict::Fatal},
        {CURLE_SSL_ISSUER_ERROR, Verdict::Fatal},
        {CURLE_SSL_PINNEDPUBKEYNOTMATCH, Verdict::Fatal},
        {CURLE_UNSUPPORTED_PROTOCOL, Verdict::Fatal},
        {CURLE_URL_MALFORMAT, Verdict::Fatal},
        {CURLE_TOO_MANY_REDIRECTS, Verdict::Fatal},
        {CURLE_COULDNT_CONNECT, Verdict::Retry},
        {CURLE_COULDNT_RESOLVE_HOST, Verdict::Retry},
        {CURLE_OPERATION_TIMEDOUT, Verdict::Retry},
        {CURLE_PARTIAL_FILE, Verdict::Retry},
        {CURLE_RECV_ERROR, Verdict::Retry},
        {CURLE_SEND_ERROR, Verdict::Retry},
        {CURLE_GOT_NOTHING, Verdict::Retry},
        {CURLE_SSL_CONNECT_ERROR, Verdict::Retry}, // a handshake cut off may pass
        {CURLE_HTTP2_STREAM, Verdict::Retry},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(name(judgeTransferError(c.code)), name(c.expected))
            << curl_easy_strerror(c.code);
}

} // namespace
} // namespace tarnis
