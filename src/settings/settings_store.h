#pragma once

#include <string>
#include <vector>

namespace tarnis {

// The address list and the target folder that outlive a run. Every operation reads or
// writes the two files afresh: "ZELM.ini" (section "ZELM") and the address-list file it
// names, both in the settings directory (see settings_directory.h). Nothing is cached and
// no failure is reported.
class SettingsStore {
public:
    // directory: the folder that holds ZELM.ini, GBK, without a trailing separator (empty
    // for the root). It need not exist yet: the first save creates it, private to the user.
    explicit SettingsStore(std::string directory);

    std::vector<std::string> loadUrlLines() const;
    void saveUrlList(const std::vector<std::string>& items) const;
    std::string loadSaveFolder() const;
    void saveSaveFolder(const std::string& folder) const;

    // The folder that holds the settings file (GBK, no trailing separator; empty for the
    // root), where files that belong with the settings live too.
    const std::string& directory() const { return m_directory; }
    std::string settingsFilePath() const; // GBK
    std::string urlListFilePath() const;  // GBK, where saveUrlList writes

private:
    // Makes the settings directory before a save; when that fails, so does the save.
    void ensureDirectory() const;

    std::string m_directory;
};

} // namespace tarnis
