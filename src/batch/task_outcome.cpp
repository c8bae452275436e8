#include "batch/task_outcome.h"

#include "platform/file_size.h"
#include "platform/folder_listing.h"

#include <algorithm>
#include <iterator>

namespace tarnis {

bool taskSaved(const TaskFacts& facts) {
    if (!facts.totalSize || !facts.endValue || facts.lastTextWasError)
        return false;
    return *facts.totalSize <= 0 || *facts.endValue == *facts.totalSize;
}

std::string newFileIn(const std::string& folder, const std::vector<std::string>& before,
                      std::int64_t bytes) {
    const std::vector<std::string> after = regularFileNames(folder);
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    if (added.size() == 1)
        return prefix + added.front();
    std::string found;
    for (const std::string& name : added) {
        if (fileSizeOf(prefix + name) != bytes)
            continue;
        if (!found.empty())
            return {};
        found = prefix + name;
    }
    return found;
}

} // namespace tarnis
