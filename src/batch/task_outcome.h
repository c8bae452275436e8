#pragma once

#include "app/task_report.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnis {

// Whether a finished task left a complete file: it made one (TotalSize came), its end
// reports all of the announced size, and it did not end on an error. A size the server did
// not announce (0) leaves only the last status text to go by.
bool taskSaved(const TaskFacts& facts);

// The file a finished task saved when no tick saw its name (a small file can come and go
// between two ticks): the one regular file of the folder that was not there before, or, if
// others appeared meanwhile, the only new one of the saved size. Empty when it is not clear.
std::string newFileIn(const std::string& folder, const std::vector<std::string>& before,
                      std::int64_t bytes);

} // namespace tarnis
