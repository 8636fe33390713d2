#pragma once

#include <string>

namespace testing_support {

// While it lives, the file at path is append-only, as `chattr +a` makes it: it may grow but not
// be rewritten, renamed, removed or have its mode changed. Its attributes are put back on
// destruction, so the file and its folder can be removed.
class ScopedAppendOnlyFile {
public:
    explicit ScopedAppendOnlyFile(const std::string& path);
    ~ScopedAppendOnlyFile();
    ScopedAppendOnlyFile(const ScopedAppendOnlyFile&) = delete;
    ScopedAppendOnlyFile& operator=(const ScopedAppendOnlyFile&) = delete;

    // False (with the reason, to skip on) when the attribute could not be set: not root, or a
    // file system without it.
    bool active() const { return m_active; }
    const std::string& reason() const { return m_reason; }

private:
    int m_fd = -1;
    int m_oldFlags = 0;
    bool m_active = false;
    std::string m_reason;
};

}  // namespace testing_support
