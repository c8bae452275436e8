/*
 * Makes a unique folder for a test under $TMPDIR, or /tmp when that is unset or empty, and removes
 * it with its contents on destruction. Files in it are read and written whole through the free
 * path-based functions, which also serve any other path.
 */
#include "temp_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnis::test {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarnis-test-XXXXXX";
    // mkdtemp swaps the six X for a unique suffix and creates the folder; on failure the
    // constructor throws.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // Removal errors are ignored so destruction never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempFolder::file(std::string_view name) const {
    return m_path + "/" + std::string(name);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const {
    writeFileBytes(file(name), bytes);
}

std::optional<std::string> TempFolder::read(std::string_view name) const {
    return readFileBytes(file(name));
}

std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no fixed order, hence the sort.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> readFileBytes(const std::string& nativePath) {
    std::ifstream in(nativePath, std::ios::binary);
    // nullopt only when opening fails; an empty file gives an empty string.
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& nativePath, std::string_view bytes) {
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Any existing file is truncated first; a failed open or write throws.
    if (!out)
        throw std::runtime_error("cannot write test file " + nativePath);
}

std::string patternedContent(std::size_t size, unsigned seed) {
    std::string content(size, '\0');
    // The same size and seed always give the same bytes; each byte is the top eight bits of a
    // 32-bit state after one multiply-add step.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        content[i] = static_cast<char>(state >> 24);
    }
    return content;
}

} // namespace tarnis::test
