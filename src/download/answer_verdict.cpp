#include "download/answer_verdict.h"

#include "download/content_range.h"

#include <algorithm>
#include <charconv>
#include <curl/curl.h>

namespace tarnis {
namespace {

AnswerJudgement verdict(Verdict kind, std::string reason) {
    AnswerJudgement judgement;
    judgement.verdict = kind;
    judgement.reason = std::move(reason);
    return judgement;
}

AnswerJudgement accepted(const AnswerHead& head, std::int64_t total, std::int64_t first,
                         std::int64_t end) {
    AnswerJudgement judgement;
    judgement.verdict = Verdict::Accept;
    judgement.total = total;
    judgement.first = first;
    judgement.end = end;
    judgement.validators = head.validators;
    judgement.acceptsRanges = head.acceptsRanges || head.status == 206;
    return judgement;
}

AnswerJudgement fileChanged() {
    return verdict(Verdict::Restart, "the file changed on the server");
}

// 416 to a request for bytes from P on: "bytes */N" with N == P says the file ends exactly
// where the task has got, which is how a server answers a resume of a complete file.
AnswerJudgement judgeRefusedRange(const AnswerRequest& request, const AnswerHead& head) {
    const std::optional<std::int64_t> size = parseUnsatisfiedRange(head.contentRange);
    if (request.learning) {
        // Some servers answer a range of an empty file like this.
        if (size == 0) {
            AnswerJudgement empty = accepted(head, 0, 0, 0);
            empty.acceptsRanges = true;
            return empty;
        }
        return verdict(Verdict::Fatal, "the server answered with an error");
    }
    if (versionsDiffer(request.file.validators, head.validators))
        return fileChanged();
    if (size && *size == request.from) {
        AnswerJudgement whole = verdict(Verdict::Whole, "the file ends where it has got");
        whole.wholeSize = *size;
        return whole;
    }
    if (request.othersCanTakeOver)
        return verdict(Verdict::Retire, "the server refuses the range");
    return fileChanged();
}

AnswerJudgement judgeStatus(const AnswerRequest& request, const AnswerHead& head, std::time_t now) {
    if (isTransientStatus(head.status)) {
        // A server that allows one connection per client answers the extra ones like this.
        if (request.othersCanTakeOver && (head.status == 429 || head.status == 503))
            return verdict(Verdict::Retire, "the server refuses another connection");
        AnswerJudgement judgement = verdict(Verdict::Retry, "the server is busy");
        judgement.serverError = true;
        judgement.retryAfter = parseRetryAfter(head.retryAfter, now);
        return judgement;
    }
    if (head.status == 416)
        return judgeRefusedRange(request, head);
    return verdict(Verdict::Fatal, "the server answered with an error");
}

// The first answer of a file: whatever it is, it tells the task what the file is. A 206 is
// taken even when no range was asked for, as long as it starts the file; only a size it
// states counts as the file's size.
AnswerJudgement learnFile(const AnswerHead& head) {
    if (head.status == 206) {
        const std::optional<ContentRange> range = parseContentRange(head.contentRange);
        if (!range || range->first != 0)
            return verdict(Verdict::Retry, "the server sent an unusable Content-Range");
        AnswerJudgement judgement = accepted(head, range->total, 0, range->last + 1);
        judgement.splittable = range->total >= 0;
        return judgement;
    }
    // It ignored the range asked for, or none was asked: one connection fetches it all.
    return accepted(head, head.contentLength, 0, head.contentLength);
}

AnswerJudgement judgePart(const AnswerRequest& request, const AnswerHead& head) {
    const RemoteFile& file = request.file;
    if (versionsDiffer(file.validators, head.validators))
        return fileChanged();
    if (head.status == 206) {
        const std::optional<ContentRange> range = parseContentRange(head.contentRange);
        if (!range)
            return verdict(Verdict::Retry, "the server sent an unusable Content-Range");
        if (file.sized() && range->total >= 0 && range->total != file.total)
            return fileChanged();
        if (range->first != request.from)
            return verdict(Verdict::Retry, "the server sent a part other than the one asked for");
        // A part said to run past the file's end, its total left unsaid, is not the file the
        // task knows: no byte of it is taken on trust.
        if (file.sized() && range->last >= file.total)
            return verdict(Verdict::Retry, "the server sent a part past the end of the file");
        // A shorter part than asked is valid: the rest is asked for next.
        const std::int64_t total = file.sized() ? file.total : range->total;
        return accepted(head, total, range->first, range->last + 1);
    }

    // A whole answer.
    if (file.sized()) {
        if (head.contentLength >= 0 && head.contentLength != file.total)
            return fileChanged();
        if (request.ranged && request.othersCanTakeOver)
            return verdict(Verdict::Retire, "the server ignores byte ranges");
        // The same file again: what is already on disk is passed over, not written twice.
        return accepted(head, file.total, 0, file.total);
    }
    // Without a size nothing shows whether it is the same file: it is written again from
    // its start, never spliced onto what an earlier answer left.
    return accepted(head, head.contentLength, 0, head.contentLength);
}

} // namespace

bool isTransientStatus(long status) {
    switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        return false;
    }
}

std::optional<std::chrono::seconds> parseRetryAfter(const std::string& value, std::time_t now) {
    if (value.empty())
        return std::nullopt;
    const long long longest = kLongestRetryAfter.count();
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        long long seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error == std::errc::result_out_of_range || seconds > longest)
            return kLongestRetryAfter;
        return std::chrono::seconds(seconds);
    }
    const std::time_t when = curl_getdate(value.c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    if (when <= now)
        return std::chrono::seconds(0);
    // Unsigned, the difference of two times cannot overflow, whatever the clock says.
    const auto ahead = static_cast<unsigned long long>(when) - static_cast<unsigned long long>(now);
    return std::chrono::seconds(
        static_cast<long long>(std::min(ahead, static_cast<unsigned long long>(longest))));
}

AnswerJudgement judgeAnswer(const AnswerRequest& request, const AnswerHead& head, std::time_t now) {
    if (head.status != 200 && head.status != 206)
        return judgeStatus(request, head, now);
    return request.learning ? learnFile(head) : judgePart(request, head);
}

Verdict judgeTransferError(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
        return Verdict::Fatal;
    default:
        return Verdict::Retry;
    }
}

} // namespace tarnis
