#include "ui/help_file.h"

#include "platform/gbk_text.h"
#include "platform/native_path.h"
#include "platform/program_directory.h"

#include <sys/stat.h>

namespace tarnis {

std::string helpFilePathFor(const std::string& programFile) {
    const std::size_t slash = findLastAsciiChar(programFile, '/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = findLastAsciiChar(programFile, '.');
    // A dot that starts the name (".tarnis") marks a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        return programFile + ".hlp";
    return programFile.substr(0, dot + 1) + "hlp";
}

std::vector<std::string> helpFileCandidates(const std::string& programFile) {
    return {helpFilePathFor(programFile),
            installedDataDirectory(directoryOfProgramFile(programFile)) + "/tarnis.hlp"};
}

std::string findHelpFile(const std::string& programFile) {
    for (const std::string& candidate : helpFileCandidates(programFile)) {
        struct stat entry {};
        if (::stat(nativePath(candidate).c_str(), &entry) == 0 && S_ISREG(entry.st_mode))
            return candidate;
    }
    return {};
}

} // namespace tarnis
