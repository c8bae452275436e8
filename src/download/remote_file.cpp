/*
 * Compares and keeps the validators that tell one version of a remote file from another, and
 * chooses what If-Range may carry to guard a resume. versionsDiffer only compares kinds both
 * answers carry, ifRangeValue prefers a strong ETag and falls back to a Last-Modified checked
 * against the answer's Date, and RemoteFile's learn, confirm and restart record, widen and forget
 * what a task knows of the file.
 */
#include "download/remote_file.h"

#include <curl/curl.h>

namespace tarnis {
namespace {

// Drops the weak marker so that W/"x" and "x" compare equal; a tag without the marker comes back
// unchanged.
std::string_view opaqueTag(std::string_view etag) {
    if (etag.starts_with("W/"))
        etag.remove_prefix(2);
    return etag;
}

bool isStrongTag(std::string_view etag) {
    return !etag.empty() && !etag.starts_with("W/");
}

} // namespace

bool versionsDiffer(const Validators& known, const Validators& answered) {
    // Example: a known "abc" and an answered W/"abc" give the same opaque tag, so the tags alone
    // show no change.
    if (!known.etag.empty() && !answered.etag.empty() &&
        opaqueTag(known.etag) != opaqueTag(answered.etag))
        return true;
    return !known.lastModified.empty() && !answered.lastModified.empty() &&
           known.lastModified != answered.lastModified;
}

std::string ifRangeValue(const Validators& validators) {
    if (isStrongTag(validators.etag))
        return validators.etag;
    // With a weak tag the file has one, and a date must not stand in for it.
    if (!validators.etag.empty() || validators.lastModified.empty() || validators.date.empty())
        return {};
    // curl_getdate gives -1 for a text it cannot read, which the check below turns into no guard;
    // Last-Modified and Date on the same second differ by 0 and also give none.
    const time_t modified = curl_getdate(validators.lastModified.c_str(), nullptr);
    const time_t date = curl_getdate(validators.date.c_str(), nullptr);
    if (modified < 0 || date < 0 || date - modified < 1)
        return {};
    return validators.lastModified;
}

void RemoteFile::learn(const WebAddress& from, std::int64_t statedTotal, bool ranges,
                       const Validators& answered) {
    address = from;
    known = true;
    total = statedTotal;
    acceptsRanges = ranges;
    validators = answered;
}

void RemoteFile::confirm(const Validators& answered) {
    // Only kinds not yet known are filled in; a known value is never overwritten, so a later
    // answer that differs from it still shows as a change.
    if (validators.etag.empty())
        validators.etag = answered.etag;
    if (validators.lastModified.empty()) {
        validators.lastModified = answered.lastModified;
        // The Date travels with the Last-Modified it came with, because ifRangeValue judges the
        // one by the other.
        validators.date = answered.date;
    }
}

bool RemoteFile::restart() {
    known = false;
    total = -1;
    acceptsRanges = false;
    validators = Validators{};
    // The version is forgotten even when no restart is left: with kMaxRestarts 2, the third call
    // returns false and leaves restarts at 2.
    if (restarts >= kMaxRestarts)
        return false;
    ++restarts;
    return true;
}

} // namespace tarnis
