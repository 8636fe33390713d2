#pragma once

// Names of the objects the programs coordinate through; every program must spell them alike.

#include <string_view>

inline constexpr std::string_view kInstanceMutex = "hPrevKorvaneInstance";
inline constexpr std::string_view kStopAllMutex = "JIJWURIMZOGHQQRZXTGCYBKZXBZVUPJPILMYMHYEPJENO";
inline constexpr std::string_view kExecuteTaskSemaphore =
    "ISSWCGYKLCNRDPIXGTMVZQKTAJDBUIUDFRHNXGRKGENXJRRZ";
inline constexpr std::string_view kWriteDataSemaphore =
    "BMMQSQACNSJHYKRLZULEYXFJCIWZIHKMQAZFMJPVFX";
inline constexpr std::string_view kResolverSemaphore = "EXXHVKBRYZXECQGSJSGSUWRWARPNAFOCPGLJ";
