#include "platform/atomic_file.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnis {
namespace {

using test::TempFolder;
using Entries = std::vector<std::string>;

TEST(AtomicFile, CreatesAndReplacesWholly) {
    TempFolder folder;
    const std::string path = folder.file("list.txt");
    ASSERT_TRUE(saveFileAtomically(path, "a long first content\r\n"));
    EXPECT_EQ(folder.read("list.txt"), "a long first content\r\n");
    ASSERT_TRUE(saveFileAtomically(path, "short"));
    EXPECT_EQ(folder.read("list.txt"), "short");
    ASSERT_TRUE(saveFileAtomically(path, ""));
    EXPECT_EQ(folder.read("list.txt"), "");
    EXPECT_EQ(folder.entries(), Entries{"list.txt"}) << "no temporary file is left behind";
}

TEST(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
    TempFolder folder;
    folder.write("settings", "old");
    ASSERT_EQ(::chmod(folder.file("settings").c_str(), 0640), 0);
    ASSERT_TRUE(saveFileAtomically(folder.file("settings"), "new"));
    struct stat entry {};
    ASSERT_EQ(::stat(folder.file("settings").c_str(), &entry), 0);
    EXPECT_EQ(entry.st_mode & 0777, 0640u);
}

TEST(AtomicFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    TempFolder folder;
    folder.write("real", "old");
    ASSERT_EQ(::symlink(folder.file("real").c_str(), folder.file("link").c_str()), 0);
    ASSERT_TRUE(saveFileAtomically(folder.file("link"), "new"));
    EXPECT_EQ(folder.read("real"), "new");
    struct stat entry {};
    ASSERT_EQ(::lstat(folder.file("link").c_str(), &entry), 0);
    EXPECT_TRUE(S_ISLNK(entry.st_mode));
    EXPECT_EQ(folder.entries(), (Entries{"link", "real"}));
}

// Runs as root in CI, where permission bits stop nothing: a path that runs through a regular
// file, or a folder standing where the file should be, cannot be written by anyone.
TEST(AtomicFile, FailsWithoutTouchingAnythingWhenThePlaceCannotHoldAFile) {
    TempFolder folder;
    folder.write("plain", "keep");
    ASSERT_EQ(::mkdir(folder.file("dir").c_str(), 0755), 0);
    folder.write("dir/inside", "x");

    // Each failure says why, in the system's terms.
    const std::pair<std::string, int> cases[] = {
        {folder.file("plain/ZELM.txt"), ENOTDIR},
        {folder.file("dir"), EISDIR},
        {"", ENOENT},
    };
    for (const auto& [path, error] : cases) {
        const SaveOutcome outcome = saveFileAtomically(path, "new");
        EXPECT_FALSE(outcome.saved) << path;
        EXPECT_EQ(outcome.error, error) << path;
    }

    EXPECT_EQ(folder.read("plain"), "keep");
    EXPECT_EQ(folder.read("dir/inside"), "x");
    EXPECT_EQ(folder.entries(), (Entries{"dir", "plain"}));
}

// A full disk, made real with a file-size limit (which binds root too): the write of the
// new content fails part way, and the old file must still be there, whole.
TEST(AtomicFile, AFailedWriteKeepsThePreviousFileWhole) {
    TempFolder folder;
    const std::string old = "http://127.0.0.1/one\r\nhttp://127.0.0.1/two\r\n";
    folder.write("ZELM.txt", old);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveOutcome outcome =
        saveFileAtomically(folder.file("ZELM.txt"), std::string(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(folder.read("ZELM.txt"), old);
    EXPECT_EQ(folder.entries(), Entries{"ZELM.txt"});
}

// Permission bits bind only an unprivileged user, so under root the save runs in a child
// that has given up root first.
TEST(AtomicFile, AReadOnlyFileKeepsItsContent) {
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0); // only the file itself is locked
    folder.write("locked", "keep");
    ASSERT_EQ(::chmod(folder.file("locked").c_str(), 0444), 0);
    const std::string path = folder.file("locked");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        if (::access(path.c_str(), R_OK) != 0) // the folder must be reachable to prove anything
            ::_exit(3);
        ::_exit(saveFileAtomically(path, "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the save went through, 2: could not drop root, 3: file not reachable";
    EXPECT_EQ(folder.read("locked"), "keep");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"locked"});
}

// A save that dies half way (here the file-size limit kills it, as a crash or a power cut
// would) leaves its temporary file behind. That file held the private content with the
// final mode from its creation on, and the next save clears it away.
TEST(AtomicFile, ACrashLeavesAPrivateTemporaryFileThatTheNextSaveRemoves) {
    TempFolder folder;
    folder.write("ZELM.txt", "old");
    ASSERT_EQ(::chmod(folder.file("ZELM.txt").c_str(), 0600), 0);
    const std::string path = folder.file("ZELM.txt");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(022);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        saveFileAtomically(path, std::string(64 * 1024, 's'));
        ::_exit(0); // not reached: the write past the limit ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to die half way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    const Entries left = folder.entries();
    ASSERT_EQ(left.size(), 2u) << "a temporary file stays after the crash";
    const std::string leftover = left[0] == "ZELM.txt" ? left[1] : left[0];
    EXPECT_EQ(leftover.rfind(".ZELM.txt.tmp-", 0), 0u) << leftover;
    struct stat entry {};
    ASSERT_EQ(::stat(folder.file(leftover).c_str(), &entry), 0);
    EXPECT_EQ(entry.st_mode & 07777, 0600u) << "never readable by others, even half written";
    EXPECT_EQ(folder.read("ZELM.txt"), "old");

    ASSERT_TRUE(saveFileAtomically(path, "new"));
    EXPECT_EQ(folder.read("ZELM.txt"), "new");
    EXPECT_EQ(folder.entries(), Entries{"ZELM.txt"}) << "the leftover is gone";
}

// A temporary file that another process is writing at this moment is no leftover: it is
// locked, and stays. Those of other files stay too.
TEST(AtomicFile, TemporaryFilesInUseOrOfOtherFilesStay) {
    TempFolder folder;
    folder.write(".ZELM.txt.tmp-99999-0", "being written");
    folder.write(".ZELM.ini.tmp-99999-0", "another file's");
    const int held = ::open(folder.file(".ZELM.txt.tmp-99999-0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(saveFileAtomically(folder.file("ZELM.txt"), "new"));
    ::close(held);
    EXPECT_EQ(folder.entries(),
              (Entries{".ZELM.ini.tmp-99999-0", ".ZELM.txt.tmp-99999-0", "ZELM.txt"}));
}

} // namespace
} // namespace tarnis
