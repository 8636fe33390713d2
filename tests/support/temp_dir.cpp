/*
 * Creates a uniquely named scratch directory under $TMPDIR, or /tmp when that is unset or empty,
 * records it with a trailing slash and deletes the whole tree on destruction; ReadFile and
 * WriteFile move whole files as raw bytes.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kvt-XXXXXX";
    // On failure m_path stays empty, so path() returns an empty string and the destructor deletes
    // nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    // mkdtemp creates the directory with mode 0700.
    chmod(pattern.c_str(), 0755);
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace testing_support
