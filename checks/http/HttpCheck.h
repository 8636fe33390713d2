#pragma once

#include "modulekit/CheckEngine.h"

#include <cstdint>
#include <string>

class CHttpTaskRecord;

// Fetches a task's page by GET or POST and classifies the answer by its status code.
class CHttpCheck : public CCheckEngine {
public:
    // Outcomes of HttpProbe other than a status code.
    static constexpr int kRequestFailed = -1;
    static constexpr int kUnknownHost = -2;
    static constexpr int kBadUrl = -3;
    static constexpr int kTimedOut = -4;
    static constexpr int kWorkerFailed = -5;
    // The user id or password is not IsSendableCredential; nothing was sent.
    static constexpr int kUnsendableLogin = -6;

    // 5 s between attempts that failed or timed out; none after the last.
    static constexpr std::uint32_t kRetryPauseMs = 5000;
    static constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

    // Sets the record's result text and, unless cancelled, its result code; keeps the last
    // answer in work/<task>.hlg.
    void RunCheck(CHttpTaskRecord& record);

    // One request. host comes in as the task's server and leaves as the URL's host, or its
    // dotted address once resolved; port comes in as the task's port and leaves as the one
    // used (outside 1..65535 the request fails). user and password empty: no login; either of
    // them not sendable: kUnsendableLogin, before any lookup or connection. Returns the status
    // code (1 and above) or one of the outcomes above; response gets the head and body, or the
    // error text.
    int HttpProbe(std::string& host, int& port, const std::string& url, bool post,
                  const std::string& postBody, const std::string& user, const std::string& password,
                  int timeOutMs, std::string& response, std::string& statusLine);

    // Splits url: port becomes the URL's when it names one other than its scheme's default;
    // object is path and query (never the fragment); referrer is scheme, host and path.
    // False with error set when the URL is unusable.
    static bool CrackHttpUrl(const std::string& url, int& port, int& secure, std::string& host,
                             std::string& object, std::string& referrer, std::string& error);
    // Replaces work/<task>.hlg by the response with its carriage returns removed (a name too
    // long for a file name gives the digest's, TaskWorkFileName). Task names that are not file
    // names write nothing; file errors are ignored.
    static void WriteResponseLog(const std::string& taskName, const std::string& response);
    // The status of a response text: the value of the three characters after the first blank
    // of its first line, -1 when that reads 0.
    static int StatusOf(const std::string& statusLine);
};
