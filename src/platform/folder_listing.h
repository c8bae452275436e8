#pragma once

#include <string>
#include <vector>

namespace tarnis {

// The names (GBK) of the regular files directly in the GBK folder, sorted by their bytes;
// empty when the folder cannot be read.
std::vector<std::string> regularFileNames(const std::string& gbkFolder);

} // namespace tarnis
