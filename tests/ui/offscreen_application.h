#pragma once

namespace tarnis::test {

// Runs the registered tests inside an application on the offscreen platform (unless the
// environment names another), with the program's own font, as main() sets it up. For test
// binaries whose main first prepares the process (a session bus, say). Answers the tests'
// exit code.
int runTestsInApplication(int argc, char** argv);

} // namespace tarnis::test
