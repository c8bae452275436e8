#include "download/content_range.h"
#include "download/file_naming.h"
#include "download/web_address.h"
#include "platform/gbk_text.h"

#include <gtest/gtest.h>

namespace tarnis {
namespace {

TEST(WebAddressTest, AcceptsOnlyWebAddressesWithAPathAfterTheHost) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"http://example.com/file.zip", true},
        {"HTTPS://example.com/", true},
        {"http://127.0.0.1:8080/a/b?x=1", true},
        {"http://[::1]:8080/x", true},
        {"http://alice:s3cret@host/x", true},
        {"http://\xE4\xB8\xAD\xE6\x96\x87.example/x", true}, // an international name
        {"http://example.com", false},
        {"http://example.com?x=/y", false},
        {"http:///file", false},
        {"ftp://example.com/file", false},
        {"file:///etc/passwd", false},
        {"example.com/file", false},
        {"", false},
        {"http://127.0.0.1:99999/x", false}, // no such port
        {"http://[::1/x", false},            // an address literal left open
        {"http://h/a\rX-Injected: yes/", false},
        {"http://h/a\nb", false},
        {"http://h/a\tb", false},
        {"http://h/a\x7f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebAddress::fromUserText(c.url).has_value(), c.accepted) << c.url;
}

TEST(WebAddressTest, DerivedTextsCarryNoCredentialsOrFragment) {
    const struct {
        const char* url;
        const char* request;
        const char* display;
        const char* referer;
        const char* segment;
    } cases[] = {
        {"http://alice:s3cret@host/dir/f.bin#frag", "http://alice:s3cret@host/dir/f.bin",
         "http://host/dir/f.bin", "http://host/dir/", "f.bin"},
        {"https://h:8443/a/b/c.zip?x=a/b#top", "https://h:8443/a/b/c.zip?x=a/b",
         "https://h:8443/a/b/c.zip?x=a/b", "https://h:8443/a/b/", "c.zip"},
        {"http://h/dir/my%20file+name.zip", "http://h/dir/my%20file+name.zip",
         "http://h/dir/my%20file+name.zip", "http://h/dir/", "my file name.zip"},
        {"http://h/dir/", "http://h/dir/", "http://h/dir/", "http://h/dir/", ""},
        {"http://h/a%2Fb", "http://h/a%2Fb", "http://h/a%2Fb", "http://h/", "a/b"},
        // Blanks and non-ASCII bytes are encoded; a '%' that starts no escape is sent as %25.
        {"http://h/a b\xE4\xB8\xAD%zz%4", "http://h/a%20b%E4%B8%AD%25zz%254",
         "http://h/a%20b%E4%B8%AD%25zz%254", "http://h/", "a b\xE4\xB8\xAD%zz%4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<WebAddress> address = WebAddress::fromUserText(c.url);
        ASSERT_TRUE(address);
        EXPECT_EQ(address->requestUrl(), c.request);
        EXPECT_EQ(address->displayUrl(), c.display);
        EXPECT_EQ(address->defaultReferer(), c.referer);
        EXPECT_EQ(address->lastPathSegment(), c.segment);
    }
}

TEST(WebAddressTest, RedirectTargetsResolveAndStayOnTheWeb) {
    const WebAddress base = *WebAddress::fromUserText("http://alice:pw@h/dir/start.bin?q=1");
    const struct {
        const char* location;
        const char* request; // empty: refused
    } cases[] = {
        {"/real/final.bin", "http://alice:pw@h/real/final.bin"},
        {"next.bin", "http://alice:pw@h/dir/next.bin"},
        {"../up.bin", "http://alice:pw@h/up.bin"},
        {"https://other.example/x.bin", "https://other.example/x.bin"},
        {"//cdn.example/y z.bin", "http://cdn.example/y%20z.bin"},
        {"file:///etc/passwd", ""},
        {"ftp://h/x", ""},
        {"http://h/a\r\nSet-Cookie: x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::optional<WebAddress> target = base.resolve(c.location);
        EXPECT_EQ(target ? target->requestUrl() : "", c.request) << c.location;
    }
    const auto other = base.resolve("https://bob:pw@other.example/x.bin");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isHttps());
    EXPECT_EQ(other->host(), "other.example");
    EXPECT_EQ(other->withoutCredentials().requestUrl(), "https://other.example/x.bin");
}

TEST(WebAddressTest, ProxyAddressGetsThePortItNeeds) {
    EXPECT_EQ(proxyAddress("proxy.local"), "proxy.local:80");
    EXPECT_EQ(proxyAddress("proxy.local:3128"), "proxy.local:3128");
    EXPECT_EQ(proxyAddress("[::1]"), "[::1]:80");
}

TEST(FileNamingTest, ContentDispositionForms) {
    const struct {
        const char* header;
        const char* name;
    } cases[] = {
        {"attachment; filename=\"report 2024.pdf\"", "report 2024.pdf"},
        {"attachment; filename=plain.txt", "plain.txt"},
        {"attachment; filename=plain.txt; size=10", "plain.txt"},
        {"attachment; filename=\"a\\\"b.txt\"", "a\"b.txt"},
        {"attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
        {"attachment; filename=\"fallback.txt\"; filename*=utf-8''real.txt", "real.txt"},
        {"attachment; filename*=iso-8859-1''caf%E9.txt", "caf\xC3\xA9.txt"},
        {"inline", ""},
        {"attachment; filename=\"\"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNameFromContentDisposition(c.header), c.name) << c.header;
}

TEST(FileNamingTest, NetworkNamesAreMadeSafe) {
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\System32\\evil.exe", "evil.exe"},
        {".profile", "profile"},
        {"...", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"dir/", ""},
        {std::string("a\0b\x01\x7f.txt", 9), "ab.txt"},
        // Characters that reorder or hide what a name shows are dropped.
        {"invoice\xE2\x80\xAE"
         "fdp.exe",
         "invoicefdp.exe"}, // right-to-left override
        {"a\xE2\x81\xA6"
         "b\xE2\x81\xA9"
         "c\xE2\x80\x8F.txt",
         "abc.txt"}, // isolates, RLM
        {"\xD8\x9C"
         "x\xE2\x80\x8B"
         "y\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF.txt",
         "xy.txt"},
        {"c1\xC2\x85\xC2\x9F"
         "ctl.txt",
         "c1ctl.txt"},
        {"\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"}, // kept

        {"  spaced.txt  ", "spaced.txt"},
        {". .hidden", "hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeFileName(c.name), c.safe) << c.name;
}

TEST(FileNamingTest, BytesThatOnlyLookLikeUtf8AreReadAsGbk) {
    const struct {
        std::string name;
        std::string utf8;
    } cases[] = {
        {"\xE0\x95\xBC.txt", gbkToUtf8("\xE0\x95\xBC.txt")}, // overlong
        {"a\xE0\x80\xAF"
         "b.txt",
         gbkToUtf8("a\xE0\x80\xAF"
                   "b.txt")},                                        // an overlong '/'
        {"\xED\xA0\x80.txt", gbkToUtf8("\xED\xA0\x80.txt")},         // a surrogate
        {"\xF4\x90\x80\x80.txt", gbkToUtf8("\xF4\x90\x80\x80.txt")}, // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameBytesAsUtf8(c.name), c.utf8) << c.name;
        EXPECT_NE(nameBytesAsUtf8(c.name), c.name) << c.name;
    }
}

TEST(FileNamingTest, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string stem;
    for (int i = 0; i < 200; ++i)
        stem += "\xE4\xB8\xAD"; // 600 bytes of one three-byte character
    const std::string safe = safeFileName(stem + ".tar.gz");
    EXPECT_LE(safe.size(), 240u);
    EXPECT_TRUE(safe.ends_with(".gz"));
    EXPECT_EQ((safe.size() - 3) % 3, 0u) << "a character was cut in half";
}

TEST(FileNamingTest, ChoosesServerNameThenAddressThenIndex) {
    EXPECT_EQ(chooseDownloadName("attachment; filename=\"../x.bin\"", "y.bin"), "x.bin");
    EXPECT_EQ(chooseDownloadName("attachment; filename=\"..\"", "y.bin"), "y.bin");
    EXPECT_EQ(
        chooseDownloadName("", WebAddress::fromUserText("http://h/dir/a+b%2Ec")->lastPathSegment()),
        "a b.c");
    EXPECT_EQ(chooseDownloadName("", ""), "index.html");
    EXPECT_EQ(chooseDownloadName("", ".."), "index.html");
    EXPECT_EQ(chooseDownloadName("", "invoice\xE2\x80\xAE"
                                     "fdp.exe"),
              "invoicefdp.exe");
    // A name the server sends in GBK comes out as the same characters in UTF-8.
    EXPECT_EQ(chooseDownloadName("attachment; filename=\"\xD6\xD0.txt\"", "x"), "\xE4\xB8\xAD.txt");
}

TEST(FileNamingTest, NumberedNames) {
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"name.ext", "name(1).ext"},
        {"name(1).ext", "name(2).ext"},
        {"archive.tar.gz", "archive(1).tar.gz"},
        {"noext", "noext(1)"},
        {"noext(9)", "noext(10)"},
        {"name(x).ext", "name(x)(1).ext"},
        {"name(98).ext", "name(99).ext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextNumberedName(c.name).value_or("<none>"), c.next) << c.name;
    EXPECT_FALSE(nextNumberedName("name(99).ext").has_value());
}

TEST(ContentRangeTest, ParsesOnlyWellFormedRanges) {
    const auto range = parseContentRange("bytes 100-199/1000");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 100);
    EXPECT_EQ(range->last, 199);
    EXPECT_EQ(range->total, 1000);
    EXPECT_EQ(parseContentRange("bytes 0-9/*")->total, -1);
    EXPECT_EQ(parseContentRange("bytes 0-4294967299/8589934592")->last, 4294967299);
    // The position after the last byte must be a number too.
    EXPECT_EQ(parseContentRange("bytes 0-9223372036854775806/*")->last, 9223372036854775806);
    for (const char* bad : {"", "bytes */1000", "bytes 10-5/100", "bytes 0-100/100", "items 0-1/2",
                            "bytes 0-1/2x", "bytes -1-2/3", "bytes 0-9223372036854775807/*"})
        EXPECT_FALSE(parseContentRange(bad)) << bad;
}

} // namespace
} // namespace tarnis
