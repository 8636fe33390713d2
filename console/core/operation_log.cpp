#include "console/core/operation_log.h"

// Implementation notes
// - Other consoles and log viewers may hold the day's file open. Each line goes out in one
//   write to a descriptor opened for appending, so concurrent appenders never split or
//   overwrite a line; a write cut short by a full disk is taken back, or the next line would be
//   glued to its fragment.
// - A new day's file must start with the header, even when two writers find it missing at once:
//   the header and the first line are written to a private temporary file that is then
//   hard-linked to the day's name. The link fails if the name exists, so exactly one file wins
//   and whoever lost appends its line to the winner's file.
// - The day is taken when the line is written, not when the run ended.

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/core/CategoryTable.h"
#include "console/core/DateTime.h"
#include "console/core/TaskRecord.h"
#include "platform/file.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogFolder = "log";
constexpr std::string_view kLogExtension = ".kvl";
constexpr std::string_view kTempMarker = ".kvtmp-";
constexpr int kMaxTempTries = 16;

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

bool FailSystem(std::string* error, int errorNumber) {
    return Fail(error, platform::SystemErrorText(errorNumber));
}

// Writes text with one write call through a stream opened with mode; 0 or the error number.
int WriteWhole(const std::string& path, const char* mode, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) {
        return errno;
    }
    std::vector<char> buffer(text.size() + 1);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    int failure = 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        failure = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file) != 0 && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    return failure;
}

// Drawn afresh each time: a generator's state would be shared by forked processes.
std::string TempName(const std::string& path) {
    std::random_device source;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", source(), source());
    return path + std::string(kTempMarker) + suffix;
}

enum class CreateResult { Created, Exists, Failed };

// Makes the file appear holding text, or finds that it exists already.
CreateResult CreateWithContent(const std::string& path, std::string_view text, std::string* error) {
    std::string temp = TempName(path);
    // "x": never write into another writer's temporary file; "e": no child inherits it.
    for (int tries = 1;; ++tries) {
        const int failure = WriteWhole(temp, "wbxe", text);
        if (failure == 0) {
            break;
        }
        if (failure != EEXIST || tries == kMaxTempTries) {
            // A write that failed part-way (a full disk) must not leave its file behind.
            if (failure != EEXIST) {
                std::error_code ignored;
                fs::remove(temp, ignored);
            }
            FailSystem(error, failure);
            return CreateResult::Failed;
        }
        temp = TempName(path);
    }
    std::error_code linkError;
    fs::create_hard_link(temp, path, linkError);
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (!linkError) {
        return CreateResult::Created;
    }
    if (linkError == std::errc::file_exists) {
        return CreateResult::Exists;
    }
    // A file system without hard links: an exclusive create, which a rival can only beat to
    // the first line in the moment between creating and writing.
    const int failure = WriteWhole(path, "wbxe", text);
    if (failure == 0) {
        return CreateResult::Created;
    }
    if (failure == EEXIST) {
        return CreateResult::Exists;
    }
    FailSystem(error, failure);
    return CreateResult::Failed;
}

}  // namespace

std::string LogHeaderLine() {
    return "\x11日時\t\x11タスク名\t\x11カテゴリ\t\x11サーバー\t\x13ポート\t\x12結果\t"
           "\x13実行時間\t\x11詳細";
}

std::string LogLine(const CTaskRecord& record, const CCategoryTable& categories) {
    return record.ResultText(true) + record.LastExecText() + "\t" + record.m_taskName + "\t" +
           record.CategoryNameText(categories) + "\t" + record.m_server + "\t" + record.PortText() +
           "\t" + record.ResultText(false) + "\t" + record.ExecTimeText() + "\t" +
           record.DetailText();
}

bool LogResultAllows(std::uint32_t logResult, int checkResult) {
    std::uint32_t bit = 8;  // no result, or one not known
    if (checkResult == 0) {
        bit = 4;
    } else if (checkResult == 1) {
        bit = 1;
    } else if (checkResult == 2) {
        bit = 2;
    }
    return (logResult & bit) != 0;
}

std::string LogFilePath(const DateTime& day) {
    if (!day.IsValid()) {
        return std::string();
    }
    return GetAppDirectory() + std::string(kLogFolder) + "/" + day.Format("%Y-%m-%d") +
           std::string(kLogExtension);
}

bool WriteLogLine(const CTaskRecord& record, const CCategoryTable& categories, std::string* error) {
    return WriteLogLine(record, categories, DateTime::Now(), error);
}

bool LogLineFor(const CTaskRecord& record, const CCategoryTable& categories,
                const DateTime& writeTime, std::string* path, std::string* line) {
    if (record.m_taskName.empty() ||
        !LogResultAllows(ReadRegDword("LogResult", kLogResultAll), record.m_checkResult)) {
        return false;
    }
    *path = LogFilePath(writeTime);
    *line = LogLine(record, categories) + "\n";
    return true;
}

bool AppendLogLine(const std::string& path, const std::string& line, std::string* error) {
    if (path.empty()) {
        return Fail(error, "the local date is unknown");
    }
    std::error_code ignored;
    if (!fs::exists(path, ignored)) {
        fs::create_directories(GetAppDirectory() + std::string(kLogFolder), ignored);
        switch (CreateWithContent(path, LogHeaderLine() + "\n" + line, error)) {
            case CreateResult::Created:
                return true;
            case CreateResult::Failed:
                return false;
            case CreateResult::Exists:
                break;
        }
    }
    const int failure = platform::AppendWhole(path, line);
    return failure == 0 || FailSystem(error, failure);
}

bool WriteLogLine(const CTaskRecord& record, const CCategoryTable& categories,
                  const DateTime& writeTime, std::string* error) {
    std::string path;
    std::string line;
    if (!LogLineFor(record, categories, writeTime, &path, &line)) {
        return true;
    }
    return AppendLogLine(path, line, error);
}
