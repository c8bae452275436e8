#pragma once

#include <string>

namespace tarnis {

// libcurl's global state is set up once per process, before the first handle is made and
// never from two threads at the same time.
void ensureCurlInitialised();

// Tests only: the CA certificates that https connections trust instead of the system's, so a
// test can run a server with a certificate of its own authority. Not a setting of the
// program, which always trusts what the system trusts. Empty restores that.
void setTestCaBundle(const std::string& path);
std::string testCaBundle();

} // namespace tarnis
