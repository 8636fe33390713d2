// The URL table of the FTP task: what the check and the dialog accept, and the upload test's
// names.

#include "checks/ftp/FtpCheck.h"
#include "common/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
    const char* url;
    bool usable;
    const char* host;
    int port;  // the task's port is 80 going in
    const char* remotePath;
};

TEST(FtpUrl, CrackTakesFtpUrlsNamingAFileAndRefusesTheRest) {
    const UrlCase cases[] = {
        {"ftp://files.example.test/pub/a.zip", true, "files.example.test", 21, "/pub/a.zip"},
        {"FTP://h/a.zip", true, "h", 21, "/a.zip"},
        {"ftp://h:2121/a.zip", true, "h", 2121, "/a.zip"},
        {"ftp://h:80/a.zip", true, "h", 80, "/a.zip"},  // 80 keeps the task's port
        {"ftp://user:pw@h/a.zip", true, "h", 21, "/a.zip"},
        {"ftp://h/dir/my%20file.txt", true, "h", 21, "/dir/my file.txt"},
        {"ftp://h/a.zip?x=1", true, "h", 21, "/a.zip?x=1"},
        {"ftp://h//twice/a", true, "h", 21, "//twice/a"},
        {"ftp://h/100%/a", true, "h", 21, "/100%/a"},
        {"ftp://h/pub/", false, "", 80, ""},
        {"ftp://h/", false, "", 80, ""},
        {"ftp://h", false, "", 80, ""},
        {"ftp://", false, "", 80, ""},
        {"ftp:///a.zip", false, "", 80, ""},
        {"http://h/a.zip", false, "", 80, ""},
        {"ftps://h/a.zip", false, "", 80, ""},
        {"h/a.zip", false, "", 80, ""},
        {"ftp://h:0/a.zip", false, "", 80, ""},
        {"ftp://h:65536/a.zip", false, "", 80, ""},
        {"ftp://h:x/a.zip", false, "", 80, ""},
        // An escaped line break would end RETR and send a command of the URL's own.
        {"ftp://h/a%0D%0ADELE%20b", false, "", 80, ""},
        {"ftp://h/a%00b", false, "", 80, ""},
        // What RETR would name is a folder, however the "/" got to its end.
        {"ftp://h/pub%2F", false, "", 80, ""},
        {"ftp://h/a.zip?x=/", false, "", 80, ""},
        {"ftp://h/a.zip#/", false, "", 80, ""},
        // The path alone says whether a file is named; a query or fragment names none.
        {"ftp://127.0.0.1:1?x.txt", false, "", 80, ""},
        {"ftp://h?x.txt", false, "", 80, ""},
        {"ftp://h/pub/?x", false, "", 80, ""},
        {"ftp://h/pub/#x", false, "", 80, ""},
        {"ftp://h/pub%2F?x", false, "", 80, ""},
        {"ftp://h/pub%2Fa.zip", true, "h", 21, "/pub/a.zip"},
    };
    for (const UrlCase& row : cases) {
        SCOPED_TRACE(row.url);
        int port = 80;
        std::string host = "untouched";
        std::string remotePath = "old";
        std::string error = "old";
        EXPECT_EQ(CFtpCheck::CrackFtpUrl(row.url, port, host, remotePath, error), row.usable);
        EXPECT_EQ(port, row.port);
        if (row.usable) {
            EXPECT_EQ(host, row.host);
            EXPECT_EQ(remotePath, row.remotePath);
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(remotePath, "");
            EXPECT_EQ(error, "URLの書式が間違っています。");
        }
    }
}

struct NameCase {
    const char* remotePath;
    std::string name;
    std::string path;
};

TEST(FtpUrl, PutTestNameHashesTheFileNameAndKeepsItsFolders) {
    const std::string zip = Md5Hex("file.zip").substr(0, 8) + ".txt";
    const NameCase cases[] = {
        {"/pub/dir/file.zip", "pub/dir/" + zip, "/pub/dir/" + zip},
        {"/file.zip", zip, "/" + zip},
        {"pub/file.zip", "pub/" + zip, "pub/" + zip},
        {"/a//file.zip", "a//" + zip, "/a//" + zip},
    };
    for (const NameCase& row : cases) {
        SCOPED_TRACE(row.remotePath);
        EXPECT_EQ(CFtpCheck::MakePutTestName(row.remotePath), row.name);
        EXPECT_EQ(CFtpCheck::PutTestPath(row.remotePath), row.path);
    }
    EXPECT_EQ(Md5Hex("file.zip").substr(0, 8).find_first_not_of("0123456789abcdef"),
              std::string::npos);
}

}  // namespace
