#include "platform/folder_creation.h"

#include "platform/gbk_text.h"
#include "platform/native_path.h"

#include <filesystem>
#include <system_error>

namespace tarnis {

FolderCheck ensureFolderExists(const std::string& gbkFolder) {
    const std::filesystem::path folder(nativePath(gbkFolder));
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return {true, {}};
    if (folder.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        // A trailing separator names the same folder; the creation walks the path without it.
        std::filesystem::create_directories(folder.has_filename() ? folder : folder.parent_path(),
                                            error);
        if (!error && std::filesystem::is_directory(folder, error))
            return {true, {}};
        if (!error)
            error = std::make_error_code(std::errc::not_a_directory);
    }
    // The system's words come in the locale's encoding, which the program takes to be UTF-8
    // as it does for paths.
    return {false, "cannot create the folder " + gbkFolder + ": " + utf8ToGbk(error.message())};
}

} // namespace tarnis
