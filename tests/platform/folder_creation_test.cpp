#include "platform/folder_creation.h"

#include "platform/gbk_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnis {
namespace {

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
        const FolderCheck check = ensureFolderExists(c.gbkFolder);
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
        const FolderCheck check = ensureFolderExists(folder);
        EXPECT_FALSE(check.exists);
        EXPECT_EQ(check.reason.rfind("cannot create the folder " + folder + ": ", 0), 0u)
            << check.reason;
        EXPECT_GT(check.reason.size(), ("cannot create the folder " + folder + ": ").size())
            << "the system's reason follows";
    }
    EXPECT_EQ(root.read("file"), "keep");
    EXPECT_EQ(ensureFolderExists("").exists, false);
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
        const FolderCheck check = ensureFolderExists(wanted);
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
