#pragma once

#include "checks/ftp/ftp_limits.h"
#include "modulekit/CheckEngine.h"

#include <cstdint>
#include <string>

class CFtpTaskRecord;

// Downloads a task's file over FTP and, when asked, uploads it again under a test name beside
// it and deletes that copy.
class CFtpCheck : public CCheckEngine {
public:
    // Outcomes of FtpProbe.
    static constexpr int kSucceeded = 0;
    static constexpr int kTransferFailed = -1;
    static constexpr int kUnknownHost = -2;
    static constexpr int kBadUrl = -3;
    static constexpr int kPutFailed = -9;
    static constexpr int kDeleteFailed = -10;
    // The user id or password holds what would end a command (IsSendableCredential).
    static constexpr int kUnsendableLogin = -11;
    // The download reached the size limit or the free-space reserve; its file is gone.
    static constexpr int kDownloadStopped = -12;

    // 5 s after every failed transfer, the last one included.
    static constexpr std::uint32_t kRetryPauseMs = 5000;

    // Sets the record's result text and, unless cancelled, its result code; keeps the last
    // downloaded file in work/<task>.flg.
    void RunCheck(CFtpTaskRecord& record);

    // The size limit and free-space reserve of a download (kFtpDownloadMaxBytes and
    // kFtpFreeReserveBytes unless set); tests make them small or large.
    void SetDownloadLimits(std::uint64_t maxBytes, std::uint64_t freeReserveBytes);

    // One attempt on one connection. host comes in as the task's server (the connection goes
    // there) and leaves as the URL's host, or its dotted address once resolved; port comes in as
    // the task's port and leaves as the one used. user empty: anonymous login; a login that
    // cannot be sent is refused before any connection. Returns one of the outcomes above, with
    // the error text of a failed upload or delete.
    int FtpProbe(std::string& host, int& port, const std::string& url, bool passive, bool putTest,
                 bool delTest, const std::string& user, const std::string& password,
                 std::string& error, const std::string& localPath);

    // The result line of a failed check after count attempts, with the outcome's error text.
    static std::string FailureText(int result, std::int64_t count, const std::string& server,
                                   const std::string& port, const std::string& portSuffix,
                                   const std::string& error);
    // Splits url: port becomes the URL's (21 when it names none) unless that is 80; remotePath
    // is the path with its query, escapes undone. False with error set when the URL is unusable.
    static bool CrackFtpUrl(const std::string& url, int& port, std::string& host,
                            std::string& remotePath, std::string& error);
    // The folders of remotePath, each with its "/", then the first 8 hexadecimal digits of the
    // MD5 of the file name and ".txt": "pub/dir/1a2b3c4d.txt" for "/pub/dir/file.zip".
    static std::string MakePutTestName(const std::string& remotePath);
    // Where the upload test stores its file: the put-test name in the download's own folder,
    // whatever folder the login starts in ("/pub/dir/1a2b3c4d.txt").
    static std::string PutTestPath(const std::string& remotePath);
    // work/<task>.flg; for a task name that is no file name or too long for one, a name made
    // from its digest.
    static std::string TransferFilePath(const std::string& taskName);

private:
    std::uint64_t m_downloadMaxBytes = kFtpDownloadMaxBytes;
    std::uint64_t m_freeReserveBytes = kFtpFreeReserveBytes;
};
