#pragma once

#include <string>
#include <vector>

namespace tarnis {

// What became of a save: whether it took place and, when not, why (GBK: the file, then the
// system's words).
struct SettingsSave {
    bool saved = false;
    std::string reason;
};

// The address list and the target folder that outlive a run. Every operation reads or
// writes the two files afresh: "ZELM.ini" (section "ZELM") and the address-list file it
// names, both in the settings directory (see settings_directory.h). Nothing is cached. A
// missing file loads as empty; a save that fails says so and changes nothing.
class SettingsStore {
public:
    // directory: the folder that holds ZELM.ini, GBK, without a trailing separator (empty
    // for the root). It need not exist yet: the first save creates it, private to the user.
    explicit SettingsStore(std::string directory);

    std::vector<std::string> loadUrlLines() const;
    // Writes ZELM.txt, then points the settings file at it; a list that cannot be written
    // leaves the key naming the list it named before.
    SettingsSave saveUrlList(const std::vector<std::string>& items) const;
    std::string loadSaveFolder() const;
    SettingsSave saveSaveFolder(const std::string& folder) const;

    // The folder that holds the settings file (GBK, no trailing separator; empty for the
    // root), where files that belong with the settings live too.
    const std::string& directory() const { return m_directory; }
    std::string settingsFilePath() const; // GBK
    std::string urlListFilePath() const;  // GBK, where saveUrlList writes

private:
    // Makes the settings directory before a save; when that fails, so does the save.
    SettingsSave ensureDirectory() const;

    std::string m_directory;
};

} // namespace tarnis
