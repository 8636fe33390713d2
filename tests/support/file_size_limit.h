#pragma once

#include <cstddef>

namespace testing_support {

// While it lives, no file of this process may grow beyond maxBytes: writes past it fail with
// EFBIG. It makes writes fail even for root, who writes through permissions.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(std::size_t maxBytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    unsigned long m_oldCurrent = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

}  // namespace testing_support
