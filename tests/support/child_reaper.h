#pragma once

#include <vector>

namespace testing_support {

// Ends, when it goes, every process descended from this one, however the test ended: a failed
// assertion that returns before a test's own kill must not leave a child running (it would hold
// CTest's output open and turn a failure into a time-out). While it lives this process adopts
// the orphans of its descendants (a child subreaper), so a module whose console was killed is
// still found and reaped. Declare it before every object that owns a child process, so it goes
// after them.
class ChildReaper {
public:
    ChildReaper();
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // The pids of the processes descended from this one, at any depth, zombies included.
    static std::vector<int> Descendants();

private:
    int m_wasSubreaper = 0;
};

// True while the process runs (a zombie has ended).
bool ProcessRuns(int pid);

}  // namespace testing_support
