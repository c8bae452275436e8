#pragma once

#include <gtest/gtest.h>

namespace tarnis::test {

// Whether the tools the install script brings (tools/install-deps.sh --test) must be there:
// under CI=true they must, and a test that would go without one fails instead of skipping,
// so a run cannot pass without testing. A developer's machine may lack them.
bool toolsAreRequired();

} // namespace tarnis::test

// Ends the running test for want of a tool or a service: a skip where tools may be missing,
// a failure under CI=true. Use at the top level of a test body or SetUp, like GTEST_SKIP.
#define TARNIS_WITHOUT_TOOL(reason)                                                                \
    do {                                                                                           \
        if (::tarnis::test::toolsAreRequired())                                                    \
            GTEST_FAIL() << (reason) << " (CI=true: tools/install-deps.sh --test brings it)";      \
        else                                                                                       \
            GTEST_SKIP() << (reason);                                                              \
    } while (false)
