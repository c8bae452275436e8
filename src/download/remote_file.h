#pragma once

#include "download/web_address.h"

#include <cstdint>
#include <string>

namespace tarnis {

// The validators one answer carries, kept by kind: an ETag is only ever compared with an
// ETag and a Last-Modified with a Last-Modified, so a server that sends one kind first and
// both later does not look like a changed file.
struct Validators {
    std::string etag;         // as sent; a weak one keeps its "W/"
    std::string lastModified; // as sent
    std::string date;         // the answer's Date, which tells whether Last-Modified is strong

    bool empty() const { return etag.empty() && lastModified.empty(); }
};

// Whether an answer belongs to another version of the file than the known one: a validator
// of a kind both carry differs. ETags compare weakly (W/"x" and "x" are the same tag): a
// different tag always means a different version, the same weak tag may still hide one, and
// only a strong tag ever guards a resume.
bool versionsDiffer(const Validators& known, const Validators& answered);

// What If-Range may carry to guard a resume: a strong ETag, else a Last-Modified that is a
// strong validator because the answer's Date is at least a second after it (a file changed
// twice within its last second would otherwise pass); empty when there is neither.
std::string ifRangeValue(const Validators& validators);

// What a task knows about the file on the server: the final address, the size an answer
// stated, its validators and whether it is served in ranges, learnt from the first answer of
// the file's version and checked against every later answer. When the file changes, the
// task forgets the version and starts again from byte 0, at most kMaxRestarts times: a
// server that contradicts itself on every answer must not be asked for ever.
struct RemoteFile {
    static constexpr int kMaxRestarts = 2;

    WebAddress address;      // where the file was found, after redirects
    bool known = false;      // an answer of the present version was accepted
    std::int64_t total = -1; // the size an answer stated; -1 while none did
    bool acceptsRanges = false;
    Validators validators;
    int restarts = 0;

    bool sized() const { return total >= 0; }

    // The first accepted answer of a version tells what the file is.
    void learn(const WebAddress& from, std::int64_t statedTotal, bool ranges,
               const Validators& answered);
    // A later answer of the same version: validators it carries of a kind not yet known are
    // kept, so the next answer is checked against them too.
    void confirm(const Validators& answered);
    // The file changed: the version is forgotten and the restart counted. False when the
    // restarts are used up and the task must end.
    bool restart();
};

} // namespace tarnis
