#pragma once

#include "temp_folder.h"

#include <string>
#include <vector>

namespace tarnis::test {

// A throw-away certificate authority made with the openssl tool, and server certificates it
// signed: one valid for 127.0.0.1 and localhost, one for another name only, and one for the
// right names that expired long ago. Files are PEM, removed with the object.
class TestCertificates {
public:
    struct Pair {
        std::string certificate;
        std::string key;
    };

    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // False when openssl is missing or failed; error() tells what it said.
    bool isReady() const { return m_ready; }
    const std::string& error() const { return m_error; }

    std::string caBundle() const { return m_dir.file("ca.pem"); }
    Pair valid() const { return pair("valid"); }
    Pair otherName() const { return pair("other-name"); }
    Pair expired() const { return pair("expired"); }

private:
    Pair pair(const std::string& name) const;
    bool run(const std::vector<std::string>& arguments);
    bool issue(const std::string& name, const std::string& altNames, const std::string& dates);

    TempFolder m_dir;
    bool m_ready = false;
    std::string m_error;
};

} // namespace tarnis::test
