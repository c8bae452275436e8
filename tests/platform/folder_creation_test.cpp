#include "platform/folder_creation.h"

#include "platform/gbk_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_TRUE(ensureFolder(m_folder.file("a/b/c"), 0700).exists);
    for (const char* made : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(modeOf(m_folder.file(made)), 0700u) << made;
}

TEST_F(EnsureFolder, TakesGbkPathsAndTrailingSeparators) {
    EXPECT_TRUE(ensureFolder(m_folder.path() + "/配置/"_gbk, 0700).exists);
    EXPECT_EQ(modeOf(m_folder.file("配置")), 0700u);
}

TEST_F(EnsureFolder, LeavesAnExistingFolderAsItIs) {
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0751), 0);
    EXPECT_TRUE(ensureFolder(m_folder.path(), 0700).exists);
    EXPECT_EQ(modeOf(m_folder.path()), 0751u);
    EXPECT_TRUE(ensureFolder("", 0700).exists) << "the root";
}

TEST_F(EnsureFolder, FailsThroughAFileAndMakesNothing) {
    m_folder.write("file", "keep");
    EXPECT_FALSE(ensureFolder(m_folder.file("file"), 0700).exists);
    EXPECT_FALSE(ensureFolder(m_folder.file("file/sub"), 0700).exists);
    EXPECT_EQ(m_folder.entries(), std::vector<std::string>{"file"});
    EXPECT_EQ(m_folder.read("file"), "keep");
}

bool isFolder(const std::string& nativePath) {
    struct stat entry {};
    return ::stat(nativePath.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

TEST(FolderCreation, FindsOrMakesTheFolderWithEveryMissingParent) {
    test::TempFolder root;
    ASSERT_EQ(::mkdir(root.file("there").c_str(), 0755), 0);
    struct Case {
        std::string gbkFolder;
        std::string madeFolder; // native path that must be a folder afterwards
    };
    const Case cases[] = {
        {"/", "/"},
        {root.file("there"), root.file("there")},
        {root.file("there/"), root.file("there")},
        {root.file("one"), root.file("one")},
        {root.file("a/b/c"), root.file("a/b/c")},
        {root.file("d/e//f/"), root.file("d/e/f")},
        {root.path() + "/" + "下载/文件夹"_gbk, root.path() + "/" + gbkToUtf8("下载/文件夹"_gbk)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbkFolder);
        const FolderCheck check = ensureFolder(c.gbkFolder);
        EXPECT_TRUE(check.exists);
        EXPECT_EQ(check.reason, "");
        EXPECT_TRUE(isFolder(c.madeFolder));
    }
}

TEST(FolderCreation, AFileInTheWayIsNamedInTheReasonAndKept) {
    test::TempFolder root;
    root.write("file", "keep");
    for (const std::string& folder : {root.file("file"), root.file("file/sub/deeper")}) {
        SCOPED_TRACE(folder);
        const FolderCheck check = ensureFolder(folder);
        EXPECT_FALSE(check.exists);
        EXPECT_EQ(check.reason.rfind("cannot create the folder " + folder + ": ", 0), 0u)
            << check.reason;
        EXPECT_GT(check.reason.size(), ("cannot create the folder " + folder + ": ").size())
            << "the system's reason follows";
    }
    EXPECT_EQ(root.read("file"), "keep");
}

// Permission bits bind only an unprivileged user, so under root the creation runs in a child
// that has given up root first.
TEST(FolderCreation, AFolderThatCannotBeWrittenIntoGivesAReason) {
    test::TempFolder root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.file("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(root.file("locked").c_str(), 0555), 0);
    const std::string wanted = root.file("locked/new/deeper");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        if (::access(root.file("locked").c_str(), X_OK) != 0 ||
            ::access(root.file("locked").c_str(), W_OK) == 0)
            ::_exit(3); // the folder must be reachable and truly locked to prove anything
        const FolderCheck check = ensureFolder(wanted);
        const bool namesIt =
            check.reason.rfind("cannot create the folder " + wanted + ": ", 0) == 0;
        ::_exit(!check.exists && namesIt ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: made or no reason, 2: could not drop root, 3: setup";
    EXPECT_FALSE(isFolder(root.file("locked/new")));
}

} // namespace
} // namespace tarnis
