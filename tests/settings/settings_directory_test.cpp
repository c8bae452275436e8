#include "settings/settings_directory.h"

#include "platform/gbk_text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnis {
namespace {

using test::TempFolder;

// ---- The decision ----

struct PlaceCase {
    bool holdsSettingsFile;
    bool isInstalled;
    bool isWritable;
    SettingsPlace expected;
};

TEST(ChooseSettingsPlace, FollowsTheSettingsFileThenTheInstallThenWriteAccess) {
    using enum SettingsPlace;
    const PlaceCase cases[] = {
        // A settings file beside the program is used wherever the program is.
        {true, false, false, BesideProgram},
        {true, false, true, BesideProgram},
        {true, true, false, BesideProgram},
        {true, true, true, BesideProgram},
        // An installed program never writes beside itself, even when it could.
        {false, true, true, UserConfigFolder},
        {false, true, false, UserConfigFolder},
        // A build or a portable copy keeps its settings when it can.
        {false, false, true, BesideProgram},
        {false, false, false, UserConfigFolder},
    };
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(chooseSettingsPlace({c.holdsSettingsFile, c.isInstalled, c.isWritable}),
                  c.expected)
            << "settings file " << c.holdsSettingsFile << ", installed " << c.isInstalled
            << ", writable " << c.isWritable;
    }
}

struct UserFolderCase {
    const char* xdgConfigHome; // null: unset
    const char* home;          // null: unset
    std::string expected;      // GBK
};

TEST(UserSettingsDirectory, FollowsTheBaseDirectoryRules) {
    const UserFolderCase cases[] = {
        {"/home/u/.cfg", "/home/u", "/home/u/.cfg/tarnis"},
        {"/home/u/.cfg/", "/home/u", "/home/u/.cfg/tarnis"},
        {nullptr, "/home/u", "/home/u/.config/tarnis"},
        {"", "/home/u", "/home/u/.config/tarnis"},
        // A relative value is invalid and ignored.
        {"cfg", "/home/u", "/home/u/.config/tarnis"},
        {nullptr, "/home/u//", "/home/u/.config/tarnis"},
        {nullptr, "/", "/.config/tarnis"},
        {"/", "/home/u", "/tarnis"},
        // The environment speaks UTF-8, the program GBK.
        {nullptr, "/home/用户", "/home/用户/.config/tarnis"_gbk},
        // Nowhere to go.
        {nullptr, nullptr, ""},
        {"relative", "also/relative", ""},
    };
    for (const UserFolderCase& c : cases) {
        EXPECT_EQ(userSettingsDirectory(c.xdgConfigHome, c.home), c.expected)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " "
            << (c.home ? c.home : "(unset)");
    }
}

// ---- The decision on real folders ----

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class SettingsDirectoryFor : public testing::Test {
protected:
    SettingsDirectoryFor() : m_configHome("XDG_CONFIG_HOME", m_folder.file("config").c_str()) {
        // Other users may look in, as in any real home or /usr.
        ::chmod(m_folder.path().c_str(), 0755);
    }

    // A folder of the test's tree, made with `mode`.
    std::string folder(const std::string& name, mode_t mode = 0755) const {
        const std::string path = m_folder.file(name);
        EXPECT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        return path;
    }

    std::string userFolder() const { return m_folder.file("config/tarnis"); }

    TempFolder m_folder;
    ScopedVariable m_configHome;
};

TEST_F(SettingsDirectoryFor, AWritableFolderKeepsTheSettingsBesideTheProgram) {
    const std::string program = folder("portable");
    EXPECT_EQ(settingsDirectoryFor(program), program);
}

TEST_F(SettingsDirectoryFor, AnInstalledProgramUsesTheUserFolderThoughItCouldWrite) {
    folder("usr");
    const std::string bin = folder("usr/bin");
    folder("usr/share");
    folder("usr/share/tarnis");
    ASSERT_EQ(::access(bin.c_str(), W_OK), 0);
    EXPECT_EQ(settingsDirectoryFor(bin), userFolder());
    // Nothing is made by choosing: the store makes the folder on its first save.
    EXPECT_EQ(::access(userFolder().c_str(), F_OK), -1);
}

TEST_F(SettingsDirectoryFor, ASettingsFileBesideAnInstalledProgramIsUsed) {
    folder("usr");
    const std::string bin = folder("usr/bin");
    folder("usr/share");
    folder("usr/share/tarnis");
    m_folder.write("usr/bin/ZELM.ini", "[ZELM]\r\n");
    EXPECT_EQ(settingsDirectoryFor(bin), bin);
}

TEST_F(SettingsDirectoryFor, WithoutXdgConfigHomeTheUserFolderIsInTheHomeFolder) {
    const ScopedVariable unset("XDG_CONFIG_HOME", nullptr);
    const ScopedVariable home("HOME", m_folder.file("home").c_str());
    folder("usr");
    const std::string bin = folder("usr/bin");
    folder("usr/share");
    folder("usr/share/tarnis");
    EXPECT_EQ(settingsDirectoryFor(bin), m_folder.file("home/.config/tarnis"));
}

// CI runs as root, whom permission bits do not stop, so the unwritable folder is tried by a
// child that has given up root first (a user that owns nothing here).
class UnprivilegedChild : public SettingsDirectoryFor {
protected:
    // settingsDirectoryFor(program) as the child sees it; nothing when the child failed.
    std::optional<std::string> askAsAnotherUser(const std::string& program) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return std::nullopt;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            // The folder must truly be closed to this user to prove anything.
            if (::access(program.c_str(), W_OK) == 0)
                ::_exit(3);
            const std::string answer = settingsDirectoryFor(program);
            const bool sent = ::write(pipeEnds[1], answer.data(), answer.size()) ==
                              static_cast<ssize_t>(answer.size());
            ::_exit(sent ? 0 : 4);
        }
        ::close(pipeEnds[1]);
        std::string answer;
        char buffer[256];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "child status " << status
                          << " (2: could not drop root, 3: folder writable, 4: pipe)";
            return std::nullopt;
        }
        return answer;
    }
};

TEST_F(UnprivilegedChild, AFolderTheUserCannotWriteSendsTheSettingsToTheUserFolder) {
    const std::string program = folder("readonly", 0555);
    EXPECT_EQ(askAsAnotherUser(program), userFolder());
}

TEST_F(UnprivilegedChild, ASettingsFileInAFolderTheUserCannotWriteIsStillUsed) {
    const std::string program = folder("readonly");
    m_folder.write("readonly/ZELM.ini", "[ZELM]\r\n");
    ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    EXPECT_EQ(askAsAnotherUser(program), program);
}

} // namespace
} // namespace tarnis
