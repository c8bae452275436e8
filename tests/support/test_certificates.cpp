/*
 * Builds a throw-away certificate authority and three server certificates by running the openssl
 * command line in a temporary folder. The constructor writes the CA's config, empty database and
 * serial file, makes a self-signed CA, then issues each certificate through issue, which makes a
 * key and a request and has the CA sign it. Every command goes through run with the folder as its
 * working directory, so all file names are relative; the first failure stops the chain and leaves
 * that command's output in m_error.
 */
#include "test_certificates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment, handed unchanged to each openssl child.
extern char** environ;

namespace tarnis::test {
namespace {

// What `openssl ca` needs to sign with chosen dates.
constexpr const char* kCaConfig = "[ ca ]\n"
                                  "default_ca = test_ca\n"
                                  "[ test_ca ]\n"
                                  "database = index.txt\n"
                                  "new_certs_dir = .\n"
                                  "serial = serial.txt\n"
                                  "default_md = sha256\n"
                                  "policy = any\n"
                                  "unique_subject = no\n"
                                  "[ any ]\n"
                                  "commonName = supplied\n";

} // namespace

TestCertificates::TestCertificates() {
    writeFileBytes(m_dir.file("ca.cnf"), kCaConfig);
    // openssl ca needs its database and serial files to exist before it signs.
    writeFileBytes(m_dir.file("index.txt"), "");
    writeFileBytes(m_dir.file("serial.txt"), "1000\n");
    // The && chain stops at the first failing command, so m_ready is true only when every command
    // succeeded.
    m_ready = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                   "-days", "3650", "-subj", "/CN=Tarnis Test CA"}) &&
              issue("valid", "DNS:localhost,IP:127.0.0.1", "-days 30") &&
              issue("other-name", "DNS:other.example", "-days 30") &&
              issue("expired", "DNS:localhost,IP:127.0.0.1",
                    "-startdate 20200101000000Z -enddate 20210101000000Z");
}

TestCertificates::Pair TestCertificates::pair(const std::string& name) const {
    return Pair{m_dir.file(name + ".pem"), m_dir.file(name + ".key")};
}

bool TestCertificates::issue(const std::string& name, const std::string& altNames,
                             const std::string& dates) {
    // The names a client checks come from this extension file; every certificate's subject is the
    // same CN.
    writeFileBytes(m_dir.file(name + ".ext"), "subjectAltName=" + altNames + "\n");
    std::vector<std::string> sign = {"openssl",     "ca",       "-batch",      "-config",
                                     "ca.cnf",      "-cert",    "ca.pem",      "-keyfile",
                                     "ca.key",      "-in",      name + ".csr", "-out",
                                     name + ".pem", "-extfile", name + ".ext"};
    std::size_t start = 0;
    // Splits the dates at blanks into separate arguments, e.g. "-days 30" becomes "-days" and
    // "30"; an empty string adds none.
    while (start < dates.size()) {
        const std::size_t blank = dates.find(' ', start);
        sign.push_back(dates.substr(start, blank - start));
        start = blank == std::string::npos ? dates.size() : blank + 1;
    }
    // The key and request come first, since signing reads the .csr file.
    return run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                "/CN=localhost"}) &&
           run(sign);
}

bool TestCertificates::run(const std::vector<std::string>& arguments) {
    // A copy, because argv needs writable char pointers into strings that live until the spawn
    // returns.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string log = m_dir.file("openssl.log");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child, not this process, changes into the folder, so the test's own working directory
    // stays put.
    posix_spawn_file_actions_addchdir_np(&actions, m_dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Each run truncates the log, so m_error holds only the failing command's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A spawn failure, an abnormal end or a nonzero exit all count as failure; waitpid is reached
    // only after a successful spawn.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        // E.g. "openssl ca failed: " followed by what openssl printed.
        m_error = arguments[0] + " " + arguments[1] + " failed: " + readFileBytes(log).value_or("");
        return false;
    }
    return true;
}

} // namespace tarnis::test
