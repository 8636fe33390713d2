// Preloaded (LD_PRELOAD) into a program by the tests: fsync and fdatasync fail with EIO on every
// descriptor whose path holds the text of $KV_FAIL_FSYNC, as they do when the disk fails under
// a write; every other call goes to the C library.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool MustFail(int descriptor) {
    const char* wanted = std::getenv("KV_FAIL_FSYNC");
    if (wanted == nullptr || *wanted == '\0') {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    const ssize_t size = readlink(link, target, sizeof target - 1);
    if (size < 0) {
        return false;
    }
    target[size] = '\0';
    return std::strstr(target, wanted) != nullptr;
}

int Forward(const char* name, int descriptor) {
    using Sync = int (*)(int);
    const auto real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, name));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(descriptor);
}

int Sync(const char* name, int descriptor) {
    if (MustFail(descriptor)) {
        errno = EIO;
        return -1;
    }
    return Forward(name, descriptor);
}

}  // namespace

extern "C" int fsync(int descriptor) { return Sync("fsync", descriptor); }

extern "C" int fdatasync(int descriptor) { return Sync("fdatasync", descriptor); }
