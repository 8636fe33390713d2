/*
 * Shared constants for the task data: the file name, the key each task entry is stored under and
 * the integer codes kept under CheckResult. Being inline constexpr views in a header, every module
 * that includes it reads and writes the same spellings, and no definition file is needed.
 */
#pragma once

// File and key names of the task data, spelled exactly as the files hold them.

#include <string_view>

inline constexpr std::string_view kTaskDataFile = "korvanet.kvd";

inline constexpr std::string_view kKeyEnableTask = "EnableTask";
inline constexpr std::string_view kKeyCategory = "Category";
inline constexpr std::string_view kKeyServer = "Server";
inline constexpr std::string_view kKeyPort = "Port";
inline constexpr std::string_view kKeyInterval = "Interval";
inline constexpr std::string_view kKeyRetryCount = "RetryCount";
inline constexpr std::string_view kKeyTimeOut = "TimeOut";
// Holds one of the kResult codes declared below.
inline constexpr std::string_view kKeyCheckResult = "CheckResult";
// Spelled so on disk.
inline constexpr std::string_view kKeyResultDescription = "ReusltDescription";
inline constexpr std::string_view kKeyLastExecDT = "LastExecDT";
inline constexpr std::string_view kKeyTroubleAction = "TroubleAction";
inline constexpr std::string_view kKeyCurrentAction = "CurrentAction";
inline constexpr std::string_view kKeyOtherAccount = "OtherAccount";
inline constexpr std::string_view kKeyOtherAlarm = "OtherAlarm";
inline constexpr std::string_view kKeyOtherProgram = "OtherProgram";
inline constexpr std::string_view kKeyDescription = "Description";
inline constexpr std::string_view kKeyTaskPassword = "TaskPassword";

// Result codes kept in CheckResult.
inline constexpr int kResultFailure = 0;
inline constexpr int kResultSuccess = 1;
inline constexpr int kResultWarning = 2;
inline constexpr int kResultNone = 3;
