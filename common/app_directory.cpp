#include "common/app_directory.h"

#include "platform/app_path.h"

std::string GetAppDirectory() { return platform::ExecutableDirectory(); }
