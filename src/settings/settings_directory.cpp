#include "settings/settings_directory.h"

#include "platform/gbk_text.h"
#include "platform/native_path.h"
#include "platform/program_directory.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarnis {
namespace {

bool exists(const std::string& nativePath) {
    struct stat entry {};
    return ::stat(nativePath.c_str(), &entry) == 0;
}

bool isFolder(const std::string& nativePath) {
    struct stat entry {};
    return ::stat(nativePath.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

// Asked of the kernel for the effective user, so a read-only mount counts as well as the
// permission bits (root passes the bits, but not a read-only mount).
bool mayCreateFilesIn(const std::string& nativePath) {
    return ::faccessat(AT_FDCWD, nativePath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// An absolute folder without its trailing separators, so that a name can follow a '/'
// (the root becomes the empty text); nothing for a value that is unset or relative.
std::optional<std::string> absoluteFolder(const char* value) {
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    std::string path = value;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// $HOME, or the home folder of the user's account when the variable is missing.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

} // namespace

SettingsPlace chooseSettingsPlace(const ProgramFolderFacts& facts) {
    if (facts.holdsSettingsFile)
        return SettingsPlace::BesideProgram;
    if (facts.isInstalled)
        return SettingsPlace::UserConfigFolder;
    return facts.isWritable ? SettingsPlace::BesideProgram : SettingsPlace::UserConfigFolder;
}

std::string userSettingsDirectory(const char* xdgConfigHome, const char* home) {
    // Relative values are invalid by the base directory rules and are ignored.
    if (const auto configHome = absoluteFolder(xdgConfigHome))
        return utf8ToGbk(*configHome + "/tarnis");
    if (const auto homePath = absoluteFolder(home))
        return utf8ToGbk(*homePath + "/.config/tarnis");
    return {};
}

std::string settingsDirectoryFor(const std::string& programDirectory) {
    const std::string folder = programDirectory.empty() ? "/" : nativePath(programDirectory);
    ProgramFolderFacts facts;
    facts.holdsSettingsFile = exists(nativePath(programDirectory + "/ZELM.ini"));
    facts.isInstalled = isFolder(nativePath(installedDataDirectory(programDirectory)));
    facts.isWritable = mayCreateFilesIn(folder);
    if (chooseSettingsPlace(facts) == SettingsPlace::BesideProgram)
        return programDirectory;
    const std::string home = homeFolder();
    const std::string userFolder = userSettingsDirectory(std::getenv("XDG_CONFIG_HOME"),
                                                         home.empty() ? nullptr : home.c_str());
    // With no home at all there is nowhere else to go.
    return userFolder.empty() ? programDirectory : userFolder;
}

} // namespace tarnis
