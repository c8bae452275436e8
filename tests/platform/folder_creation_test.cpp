#include "platform/folder_creation.h"

#include "platform/gbk_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tarnis {
namespace {

using test::TempFolder;

mode_t modeOf(const std::string& path) {
    struct stat entry {};
    return ::stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) ? entry.st_mode & 07777 : 0;
}

class EnsureFolder : public testing::Test {
protected:
    EnsureFolder() : m_oldMask(::umask(022)) {}
    ~EnsureFolder() override { ::umask(m_oldMask); }

    TempFolder m_folder;

private:
    mode_t m_oldMask;
};

TEST_F(EnsureFolder, MakesEveryMissingFolderWithTheMode) {
    EXPECT_TRUE(ensureFolder(m_folder.file("a/b/c"), 0700));
    for (const char* made : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(m_folder.file(made)), 0700u) << made;
}

TEST_F(EnsureFolder, TakesGbkPathsAndTrailingSeparators) {
    EXPECT_TRUE(ensureFolder(m_folder.path() + "/配置/"_gbk, 0700));
    EXPECT_EQ(modeOf(m_folder.file("配置")), 0700u);
}

TEST_F(EnsureFolder, LeavesAnExistingFolderAsItIs) {
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0751), 0);
    EXPECT_TRUE(ensureFolder(m_folder.path(), 0700));
    EXPECT_EQ(modeOf(m_folder.path()), 0751u);
    EXPECT_TRUE(ensureFolder("", 0700)) << "the root";
}

TEST_F(EnsureFolder, FailsThroughAFileAndMakesNothing) {
    m_folder.write("file", "keep");
    EXPECT_FALSE(ensureFolder(m_folder.file("file"), 0700));
    EXPECT_FALSE(ensureFolder(m_folder.file("file/sub"), 0700));
    EXPECT_EQ(m_folder.entries(), std::vector<std::string>{"file"});
    EXPECT_EQ(m_folder.read("file"), "keep");
}

} // namespace
} // namespace tarnis
