#include "settings/settings_store.h"

#include "platform/atomic_file.h"
#include "platform/file_reading.h"
#include "platform/folder_creation.h"
#include "platform/gbk_text.h"
#include "platform/ini_profile.h"
#include "settings/url_list_file.h"

#include <cstring>

namespace tarnis {
namespace {

std::string sectionName() {
    return "ZELM"_gbk;
}

std::string listFileKey() {
    return "下载文件地址路径"_gbk;
}

std::string saveFolderKey() {
    return "保存下载文件夹路径"_gbk;
}

SettingsSave notSaved(const std::string& gbkPath, int error) {
    // The system's words come in the locale's encoding, which the program takes to be UTF-8.
    return {false, gbkPath + ": " + utf8ToGbk(std::strerror(error))};
}

} // namespace

SettingsStore::SettingsStore(std::string directory) : m_directory(std::move(directory)) {}

SettingsSave SettingsStore::ensureDirectory() const {
    // Only the user reads the addresses and folders kept here.
    const FolderCheck folder = ensureFolder(m_directory, 0700);
    if (!folder.exists)
        return notSaved(m_directory.empty() ? "/" : m_directory, folder.error);
    return {true, {}};
}

std::string SettingsStore::settingsFilePath() const {
    return m_directory + "/ZELM.ini";
}

std::string SettingsStore::urlListFilePath() const {
    return m_directory + "/ZELM.txt";
}

std::vector<std::string> SettingsStore::loadUrlLines() const {
    std::string listFile = readProfileString(sectionName(), listFileKey(), settingsFilePath());
    if (listFile.empty())
        return {};
    // The program runs in the settings directory, so a relative name means one there;
    // joining it here gives the same file without depending on the current
    // directory of whoever uses the store.
    if (listFile.front() != '/')
        listFile = m_directory + "/" + listFile;

    UrlListReader reader;
    const ReadStatus status = readRegularFileInChunks(listFile, [&reader](std::string_view chunk) {
        reader.feed(chunk);
        return !reader.ended();
    });
    if (status != ReadStatus::Ok)
        return {};
    return reader.finish();
}

SettingsSave SettingsStore::saveUrlList(const std::vector<std::string>& items) const {
    const std::string listFile = urlListFilePath();
    if (SettingsSave folder = ensureDirectory(); !folder.saved)
        return folder;
    // A list that cannot be written leaves the old file whole, and the key keeps naming the
    // list it named: pointed here, it would name a list that was never written.
    if (const SaveOutcome list = saveFileAtomically(listFile, joinUrlList(items)); !list)
        return notSaved(listFile, list.error);
    // A key that names this file already stays as it is; rewriting it could only fail.
    if (readProfileString(sectionName(), listFileKey(), settingsFilePath()) == listFile)
        return {true, {}};
    if (const SaveOutcome key =
            writeProfileString(sectionName(), listFileKey(), listFile, settingsFilePath());
        !key)
        return notSaved(settingsFilePath(), key.error);
    return {true, {}};
}

std::string SettingsStore::loadSaveFolder() const {
    return readProfileString(sectionName(), saveFolderKey(), settingsFilePath());
}

SettingsSave SettingsStore::saveSaveFolder(const std::string& folder) const {
    if (SettingsSave made = ensureDirectory(); !made.saved)
        return made;
    if (const SaveOutcome saved =
            writeProfileString(sectionName(), saveFolderKey(), folder, settingsFilePath());
        !saved)
        return notSaved(settingsFilePath(), saved.error);
    return {true, {}};
}

} // namespace tarnis
