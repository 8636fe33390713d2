#include "tests/support/file_size_limit.h"

#include <csignal>
#include <sys/resource.h>

namespace testing_support {

ScopedFileSizeLimit::ScopedFileSizeLimit(std::size_t maxBytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldCurrent = limit.rlim_cur;
    // Without this the kernel ends the process instead of failing the write.
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = maxBytes;
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_oldCurrent;
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, m_oldHandler);
}

}  // namespace testing_support
