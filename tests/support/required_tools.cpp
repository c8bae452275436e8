/*
 * True only when CI is set to exactly "true" or "1"; any other value, or none, gives false.
 */
#include "required_tools.h"

#include <cstdlib>
#include <string_view>

namespace tarnis::test {

bool toolsAreRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && (std::string_view(ci) == "true" || std::string_view(ci) == "1");
}

} // namespace tarnis::test
