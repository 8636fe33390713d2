#pragma once

#include <string>

// Stores a run's outcome in the task's section of the task data file under the data-write lock:
// the result text (line breaks removed, also from resultText itself), then the result code.
// False when nothing could be written; the lock is free again on every path.
bool WriteTaskResult(const std::string& taskName, std::string& resultText, int checkResult);
