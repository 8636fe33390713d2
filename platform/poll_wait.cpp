#include "platform/poll_wait.h"

#include "platform/stop_signal.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace platform {

int WaitFor(int fd, short events, const Deadline& deadline) {
    const bool catching = CatchingStopSignals();
    for (;;) {
        if (catching && StopRequested()) {
            errno = EINTR;
            return -1;
        }
        // A process that ends on a stop signal waits in slices, so a signal that came just
        // before poll began is still seen soon.
        const int left = deadline.LeftMs();
        pollfd entry{fd, events, 0};
        const int result =
            poll(&entry, 1, catching ? std::min(left, static_cast<int>(kStopCheckMs)) : left);
        if (result > 0) {
            return 1;
        }
        if (result == 0) {
            if (!catching || deadline.LeftMs() == 0) {
                return 0;
            }
            continue;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace platform
