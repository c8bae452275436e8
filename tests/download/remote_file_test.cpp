#include "download/remote_file.h"

#include <gtest/gtest.h>

namespace tarnis {
namespace {

Validators of(std::string etag, std::string lastModified = "", std::string date = "") {
    return Validators{std::move(etag), std::move(lastModified), std::move(date)};
}

TEST(RemoteFileTest, VersionsDifferOnlyWhereAKindBothCarryDiffers) {
    const struct {
        const char* what;
        Validators known;
        Validators answered;
        bool differ;
    } cases[] = {
        {"same tag", of("\"a\""), of("\"a\""), false},
        {"other tag", of("\"a\""), of("\"b\""), true},
        {"weak and strong of one tag", of("W/\"a\""), of("\"a\""), false},
        {"weak tags that differ", of("W/\"a\""), of("W/\"b\""), true},
        {"a date first, a tag later", of("", "Mon, 07 Dec 2026 10:00:00 GMT"), of("\"a\""), false},
        {"a tag first, a date later", of("\"a\""), of("", "Mon, 07 Dec 2026 10:00:00 GMT"), false},
        {"same date", of("", "Mon, 07 Dec 2026 10:00:00 GMT"),
         of("", "Mon, 07 Dec 2026 10:00:00 GMT"), false},
        {"other date", of("", "Mon, 07 Dec 2026 10:00:00 GMT"),
         of("", "Mon, 07 Dec 2026 10:00:01 GMT"), true},
        {"same tag, other date", of("\"a\"", "Mon, 07 Dec 2026 10:00:00 GMT"),
         of("\"a\"", "Mon, 07 Dec 2026 11:00:00 GMT"), true},
        {"nothing known", of(""), of("\"a\"", "Mon, 07 Dec 2026 10:00:00 GMT"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionsDiffer(c.known, c.answered), c.differ) << c.what;
}

TEST(RemoteFileTest, IfRangeCarriesOnlyAStrongValidator) {
    const struct {
        const char* what;
        Validators validators;
        const char* ifRange;
    } cases[] = {
        {"a strong tag", of("\"a\"", "Mon, 07 Dec 2026 10:00:00 GMT"), "\"a\""},
        {"a weak tag, never a date instead",
         of("W/\"a\"", "Mon, 07 Dec 2026 10:00:00 GMT", "Mon, 07 Dec 2026 12:00:00 GMT"), ""},
        {"a date older than the answer",
         of("", "Mon, 07 Dec 2026 10:00:00 GMT", "Mon, 07 Dec 2026 10:00:01 GMT"),
         "Mon, 07 Dec 2026 10:00:00 GMT"},
        // Changed twice within that second, the file would keep its date.
        {"a date of the answer's own second",
         of("", "Mon, 07 Dec 2026 10:00:00 GMT", "Mon, 07 Dec 2026 10:00:00 GMT"), ""},
        {"a date without the answer's", of("", "Mon, 07 Dec 2026 10:00:00 GMT"), ""},
        {"an unreadable date", of("", "yesterday", "Mon, 07 Dec 2026 10:00:00 GMT"), ""},
        {"nothing", of(""), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ifRangeValue(c.validators), c.ifRange) << c.what;
}

TEST(RemoteFileTest, LaterAnswersAddKindsNotYetKnownAndRestartsAreCounted) {
    RemoteFile file;
    file.learn(WebAddress{}, 1000, true, of("", "Mon, 07 Dec 2026 10:00:00 GMT"));
    EXPECT_TRUE(file.known);
    EXPECT_TRUE(file.sized());
    file.confirm(of("\"a\"", "Mon, 07 Dec 2026 10:00:00 GMT"));
    EXPECT_EQ(file.validators.etag, "\"a\"");
    EXPECT_TRUE(versionsDiffer(file.validators, of("\"b\"")))
        << "the tag learnt later guards the next answers";

    for (int restart = 1; restart <= RemoteFile::kMaxRestarts; ++restart) {
        EXPECT_TRUE(file.restart()) << restart;
        EXPECT_FALSE(file.known);
        EXPECT_FALSE(file.sized());
        EXPECT_TRUE(file.validators.empty());
        file.learn(WebAddress{}, 2000, false, of("\"c\""));
    }
    EXPECT_FALSE(file.restart()) << "the restarts are used up";
    EXPECT_EQ(file.restarts, RemoteFile::kMaxRestarts);
}

} // namespace
} // namespace tarnis
