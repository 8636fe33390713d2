/*
 * Tests the profile layer for files of key=value lines grouped under bracketed section headers.
 * ReadProfileString and ReadProfileSection read through a cache that must notice changes made by
 * other processes. WriteProfileString, DeleteProfileKey, DeleteProfileSection, EditProfile and
 * EditProfileSection rewrite the file through a temporary file whose name holds ".kvtmp-", and
 * must leave no such file behind. ProfileDocument is the parsed form they share, and several cases
 * require the piecewise and section-only paths to give byte for byte what the whole parsed
 * document gives. Concurrency cases fork writers with StartChild and check that no update is lost
 * and no reader sees a torn file.
 */
#include "platform/profile.h"

#include "platform/file_pieces.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::DeleteProfileKey;
using platform::DeleteProfileSection;
using platform::EditProfile;
using platform::LoadProfile;
using platform::ProfileDocument;
using platform::ReadProfileSectionNames;
using platform::ReadProfileString;
using platform::WriteProfileString;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A value no file holds, so a result equal to it shows the default came back rather than an empty
// or found value.
constexpr char kDefault[] = "<default>";

// Runs body in a child process; the child's exit code is body's result.
pid_t StartChild(const std::function<int()>& body) {
    // The child leaves through _exit with body's result, so it never returns into the test runner
    // or runs exit-time handlers. The parent gets the pid, or −1 when fork fails.
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    return pid;
}

// The exit code, or -1 for a child that did not exit normally.
int WaitChild(pid_t pid) {
    int status = 0;
    // Fails on a waitpid error or a death by signal. So a killed child reads as −1, and a normal
    // exit reads as its code from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Kills and reaps a child that outlives its test, so a failed assertion never leaves it running.
class ChildGuard {
public:
    // Takes ownership of a pid from StartChild. Copying is deleted so the child is killed and
    // reaped once.
    explicit ChildGuard(pid_t pid) : m_pid(pid) {}
    ~ChildGuard() {
        // m_pid is −1 after KillNow, so a child already handled is not killed again.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            WaitChild(m_pid);
        }
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    // Kills the child now; true when it had not ended by itself.
    bool KillNow() {
        // True only when the kill was sent and the wait shows a death by signal. A child that had
        // already exited is still a zombie, so kill succeeds but WaitChild returns its exit code,
        // and the result is false.
        const bool killed = kill(m_pid, SIGKILL) == 0 && WaitChild(m_pid) == -1;
        m_pid = -1;
        return killed;
    }

private:
    pid_t m_pid;
};

// Collects leftover temporary files of profile writes, found by ".kvtmp-" in the name. Most write
// tests require none to remain.
std::vector<std::string> TempFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".kvtmp-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// A read case: the file text, the section and key asked for, and the expected result, kDefault
// when the default must come back.
struct ReadCase {
    const char* name;
    std::string text;
    std::string section;
    std::string key;
    std::string expected;
};

// Names match trimmed and regardless of case. The value is the rest of the line after the first
// '=', trimmed, and one enclosing pair of quotes is dropped only when both ends are quotes, so
// x=""q"" reads as "q" while a lone opening quote is kept. The first section and the first key of
// a name win. A header's name runs to its last ']', so "[a]b] tail" names section a]b.
TEST(ProfileRead, FollowsTheStoredFileRules) {
    const ReadCase cases[] = {
        {"missing key reads default", "[A]\nx=1\n", "A", "y", kDefault},
        {"missing section reads default", "[A]\nx=1\n", "B", "x", kDefault},
        {"empty value reads empty, not default", "[A]\nx=\n", "A", "x", ""},
        {"blank value reads empty", "[A]\nx=  \t\n", "A", "x", ""},
        {"section name case ignored", "[Task One]\nx=1\n", "tASK oNE", "x", "1"},
        {"key name case ignored", "[A]\nServer=h\n", "A", "SERVER", "h"},
        {"blanks around names and value trimmed", " [ A ] \n \t x \t= \t v w \t\n", "A", "x",
         "v w"},
        {"quoted value loses its quotes", "[A]\nx=\" padded \"\n", "A", "x", " padded "},
        {"only one pair of quotes removed", "[A]\nx=\"\"q\"\"\n", "A", "x", "\"q\""},
        {"lone quote kept", "[A]\nx=\"open\n", "A", "x", "\"open"},
        {"single quote character kept", "[A]\nx=\"\n", "A", "x", "\""},
        {"empty quotes read empty", "[A]\nx=\"\"\n", "A", "x", ""},
        {"inner quotes kept", "[A]\nx=a \"b\" c\n", "A", "x", "a \"b\" c"},
        {"key split at first equals", "[A]\nx=a=b=c\n", "A", "x", "a=b=c"},
        {"section with brackets", "[a[b]c]\nx=1\n", "a[b]c", "x", "1"},
        {"section name ends at the last bracket", "[a]b] tail\nx=1\n", "a]b", "x", "1"},
        {"section with equals", "[k=v]\nx=1\n", "k=v", "x", "1"},
        {"duplicate section: first wins", "[A]\nx=1\n[B]\n[a]\nx=2\ny=3\n", "A", "x", "1"},
        {"duplicate section: keys of the second unseen", "[A]\nx=1\n[a]\ny=3\n", "A", "y",
         kDefault},
        {"duplicate key: first wins", "[A]\nx=1\nX=2\n", "A", "x", "1"},
        {"CR LF line ends", "[A]\r\nx=1\r\ny=2\r\n", "A", "y", "2"},
        {"no final newline", "[A]\nx=last", "A", "x", "last"},
        {"key before any section never matches", "x=1\n[A]\n", "A", "x", kDefault},
        {"line without equals ignored", "[A]\nx\nx=2\n", "A", "x", "2"},
        {"comment line never matches", "[A]\n;x=1\nx=2\n", "A", "x", "2"},
        {"empty section name opens a section of its own", "[A]\n[ ]\nx=1\n", "A", "x", kDefault},
        {"bracket without close is junk, not a header", "[A]\n[B\nx=1\n", "A", "x", "1"},
        {"binary junk around keys", std::string("[A]\n\x01\xff\x00junk\nx=\xfe\x00v\n", 18), "A",
         "x", std::string("\xfe\x00v", 3)},
        {"NUL inside a section name", std::string("[a\0", 3) + "b]\nx=1\n", std::string("a\0b", 3),
         "x", "1"},
        {"CR before CR LF belongs to the line end", "[A]\r\nx=v\r\r\n", "A", "x", "v"},
        {"Japanese names", "[監視タスク]\n説明=サーバー\n", "監視タスク", "説明", "サーバー"},
    };
    TempDir dir;
    int index = 0;
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case gets its own file, so nothing cached for an earlier case can answer a later
        // one.
        const std::string path = dir.path() + "case" + std::to_string(index++) + ".ini";
        WriteFile(path, row.text);
        EXPECT_EQ(ReadProfileString(path, row.section, row.key, kDefault), row.expected);
    }
}

// The buffer size counts a terminating byte, so a size of 3 keeps two bytes, "df"; the default is
// cut like a found value.
TEST(ProfileRead, MissingFileReadsDefault) {
    TempDir dir;
    EXPECT_EQ(ReadProfileString(dir.path() + "absent.ini", "A", "x", "dflt"), "dflt");
    EXPECT_EQ(ReadProfileString(dir.path() + "absent.ini", "A", "x", "dflt", 3), "df");
    EXPECT_TRUE(ReadProfileSectionNames(dir.path() + "absent.ini").empty());
    // A folder in place of the file reads as missing too.
    EXPECT_EQ(ReadProfileString(dir.path(), "A", "x", "dflt"), "dflt");
}

// A buffer of size n keeps at most n − 1 bytes, cut back to the last whole UTF-8 character; size 0
// keeps everything. With 7 the limit is 6 bytes, exactly "監視". With 18 it is 17 bytes: five
// characters (15 bytes) plus two bytes of the sixth, which are dropped, giving "監視サーバ".
TEST(ProfileRead, BufferKeepsWholeUtf8CharactersOnly) {
    // Each of these characters takes three bytes.
    const std::string text = "監視サーバー";
    struct Row {
        std::size_t bufferSize;
        std::string expected;
    };
    const Row rows[] = {
        {0, text},          {1, ""},    {2, ""},     {3, ""},
        {4, "監"},          {6, "監"},  {7, "監視"}, {10, "監視サ"},
        {18, "監視サーバ"}, {19, text}, {100, text},
    };
    TempDir dir;
    const std::string path = dir.path() + "jp.ini";
    WriteFile(path, "[A]\nx=" + text + "\nmixed=ab監\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bufferSize);
        EXPECT_EQ(ReadProfileString(path, "A", "x", "", row.bufferSize), row.expected);
    }
    // "ab監" takes 5 bytes. Size 5 allows 4, which would split 監, so only "ab" remains; size 6
    // allows all 5.
    EXPECT_EQ(ReadProfileString(path, "A", "mixed", "", 5), "ab");
    EXPECT_EQ(ReadProfileString(path, "A", "mixed", "", 6), "ab監");
    // The default goes through the same buffer.
    EXPECT_EQ(ReadProfileString(path, "A", "none", "既定値", 5), "既");
    // Invalid UTF-8 is cut per byte and never overruns.
    WriteFile(path, "[A]\nx=\xff\xfe\xe7\x9b\n");
    // Bytes that start no valid character are counted one by one, so size 3 keeps \xff\xfe. With
    // room for all four bytes, the broken tail \xe7\x9b is kept as it is.
    EXPECT_EQ(ReadProfileString(path, "A", "x", "", 3), "\xff\xfe");
    EXPECT_EQ(ReadProfileString(path, "A", "x", "", 512), "\xff\xfe\xe7\x9b");
}

TEST(ProfileRead, TenMegabyteValueRoundTrips) {
    TempDir dir;
    const std::string path = dir.path() + "big.ini";
    std::string value(10 * 1024 * 1024, 'v');
    // Letters placed every 997 bytes make the value uneven, so a shifted or truncated copy fails
    // the comparison.
    for (std::size_t i = 0; i < value.size(); i += 997) {
        value[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_TRUE(WriteProfileString(path, "Big", "Value", value));
    // Writing "After" behind the big value checks that the line following it survives.
    ASSERT_TRUE(WriteProfileString(path, "Big", "After", "1"));
    EXPECT_EQ(ReadProfileString(path, "Big", "Value", ""), value);
    EXPECT_EQ(ReadProfileString(path, "Big", "After", ""), "1");
    // With buffer 65535 the read keeps 65534 bytes; they are all ASCII, so nothing is cut back.
    EXPECT_EQ(ReadProfileString(path, "Big", "Value", "", 65535).size(), 65534u);
}

// Names come in file order, once per name regardless of case, in the spelling first seen. [ZETA]
// repeats Zeta and is dropped, the blank header [ ] gives no name, and x=0 before any header is
// ignored.
TEST(ProfileRead, SectionNamesInFileOrderOncePerName) {
    TempDir dir;
    const std::string path = dir.path() + "names.ini";
    WriteFile(path, "x=0\n[Zeta]\n[alpha]\n[ ]\n[ZETA]\n[a=b]\n");
    EXPECT_EQ(ReadProfileSectionNames(path), (std::vector<std::string>{"Zeta", "alpha", "a=b"}));
}

// A fixed seed makes every round reproducible. Each entry Entries reports must be found by Find
// with the same value, whatever junk the text holds. The edits then set a value holding CR LF and
// delete it again, since "a"/"A" and "A"/"a" name the same section and key regardless of case.
// Finally they add a key under a bracketed section name, and the serialized text must parse back
// to itself.
TEST(ProfileDocument, RandomBytesParseAndRewriteStably) {
    std::mt19937 random(20240607);
    const char alphabet[] = {'[', ']', '=', '\r', '\n',   ' ',    '\t',   '"',
                             ';', 'a', 'A', '\0', '\xe7', '\x9b', '\xa3', '\xff'};
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 400, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        SCOPED_TRACE(round);
        ProfileDocument document = ProfileDocument::Parse(text);
        for (const std::string& name : document.SectionNames()) {
            for (const auto& [key, value] : document.Entries(name)) {
                ASSERT_NE(document.Find(name, key), nullptr);
                EXPECT_EQ(*document.Find(name, key), value);
            }
        }
        document.Set("a", "A", "x\r\ny");
        document.DeleteKey("A", "a");
        document.Set("[a]", "k", "v");
        const std::string once = document.Serialize();
        ProfileDocument again = ProfileDocument::Parse(once);
        EXPECT_EQ(again.Serialize(), once);
        ASSERT_NE(again.Find("[a]", "k"), nullptr);
        EXPECT_EQ(*again.Find("[a]", "k"), "v");
        EXPECT_EQ(again.Find("a", "a"), nullptr);
    }
}

// A write case: the file before, the write to run on its path, and the exact bytes expected after.
struct WriteCase {
    const char* name;
    std::string before;
    std::function<bool(const std::string&)> write;
    std::string after;
};

// Writes change as little as they can. A replaced value loses its old trailing comment, because
// the whole rest of the line is the value. A new key goes after the section's last key line,
// before its trailing blank and comment lines. A delete that finds nothing leaves a CR LF file
// byte for byte, but a file that is rewritten gets LF line ends and a final line end throughout.
TEST(ProfileWrite, ChangesOnlyWhatItMust) {
    const WriteCase cases[] = {
        {"replace in place keeps comments and other lines",
         "; top\n[A]\nx=1 ; old\n junk line\ny=2\n\n[B]\nx=3\n",
         [](const std::string& p) { return WriteProfileString(p, "a", "X", "new"); },
         "; top\n[A]\nx=new\n junk line\ny=2\n\n[B]\nx=3\n"},
        {"new key after the last key, before trailing blanks and comments",
         "[A]\nx=1\n\n; about B\n[B]\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "y", "2"); },
         "[A]\nx=1\ny=2\n\n; about B\n[B]\n"},
        {"new key in a section without keys goes after its header", "[A]\n\n[B]\nx=1\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "y", "2"); },
         "[A]\ny=2\n\n[B]\nx=1\n"},
        {"new section at the end", "[A]\nx=1",
         [](const std::string& p) { return WriteProfileString(p, "B", "y", "2"); },
         "[A]\nx=1\n[B]\ny=2\n"},
        {"names trimmed when written", "",
         [](const std::string& p) { return WriteProfileString(p, " S ", "\tk ", " v "); },
         "[S]\nk= v \n"},
        {"section with brackets and equals", "",
         [](const std::string& p) { return WriteProfileString(p, "[a]=b]", "k", "v"); },
         "[[a]=b]]\nk=v\n"},
        {"empty value stored as empty", "[A]\nx=1\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", ""); }, "[A]\nx=\n"},
        {"line breaks dropped from the value", "",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "a\r\nb\nc"); },
         "[A]\nx=abc\n"},
        {"CR LF file rewritten with LF", "[A]\r\nx=1\r\n[B]\r\ny=2",
         [](const std::string& p) { return WriteProfileString(p, "B", "y", "3"); },
         "[A]\nx=1\n[B]\ny=3\n"},
        {"first of duplicate keys replaced", "[A]\nx=1\nX=2\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "9"); },
         "[A]\nx=9\nX=2\n"},
        {"first of duplicate sections written", "[A]\nx=1\n[a]\nx=2\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "y", "3"); },
         "[A]\nx=1\ny=3\n[a]\nx=2\n"},
        {"key keeps its stored spelling", "[A]\nServer=a\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "SERVER", "b"); },
         "[A]\nServer=b\n"},
        {"lines before the first section kept", "junk=1\n\xff\n[A]\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "junk", "2"); },
         "junk=1\n\xff\n[A]\njunk=2\n"},
        {"delete key removes every copy in the section", "[A]\nx=1\ny=2\nX=3\n[B]\nx=4\n",
         [](const std::string& p) { return DeleteProfileKey(p, "A", "x"); },
         "[A]\ny=2\n[B]\nx=4\n"},
        {"delete missing key changes nothing", "[A]\r\nx=1\r\n",
         [](const std::string& p) { return DeleteProfileKey(p, "A", "zz"); }, "[A]\r\nx=1\r\n"},
        {"delete section removes its lines and its duplicates",
         "[A]\nx=1\n;c\n[B]\ny=2\n[a]\nz=3\n",
         [](const std::string& p) { return DeleteProfileSection(p, "A"); }, "[B]\ny=2\n"},
        {"edit that declines leaves the file untouched", "[A]\r\nx=1",
         [](const std::string& p) {
             // The edit declines by returning false, so its Set must not reach the file, and
             // EditProfile still reports success.
             return EditProfile(p, [](ProfileDocument& d) {
                 d.Set("A", "x", "2");
                 return false;
             });
         },
         "[A]\r\nx=1"},
    };
    TempDir dir;
    int index = 0;
    for (const WriteCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path() + "w" + std::to_string(index++) + ".ini";
        WriteFile(path, row.before);
        EXPECT_TRUE(row.write(path));
        EXPECT_EQ(ReadFile(path), row.after);
    }
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// Reads and writes that find their section by scanning the bytes: where the section lies in the
// file, what lies around it and how its lines end.
TEST(ProfileSections, ReadWhereverTheSectionLies) {
    // A header counts only at a line start after blanks and tabs. So "[B]" inside a value, or
    // after a CR at a line start, opens no section. A header on the file's last line gives a
    // section without keys.
    const ReadCase cases[] = {
        {"section at the very start", "[A]\nx=1\n[B]\nx=2\n", "A", "x", "1"},
        {"section at the very end without a final line end", "[A]\nx=1\n[B]\nx=2", "B", "x", "2"},
        {"header is the last line", "[A]\nx=1\n[B]", "B", "x", kDefault},
        {"keys split by comments and blank lines", "[A]\n\n; one\nx=1\n\n;two\n\n y = 2 \n[B]\n",
         "A", "y", "2"},
        {"duplicate section far apart: first read",
         "[A]\nx=1\n" + std::string(1000, ';') + "\n[B]\n[a]\nx=2\n", "A", "x", "1"},
        {"key only in the second duplicate stays unseen", "[A]\n[B]\ny=0\n[a]\ny=2\n", "A", "y",
         kDefault},
        {"CR LF file, last section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "B", "y", "2"},
        {"CR LF file without a final line end", "[A]\r\nx=1\r\n[B]\r\ny=2", "B", "y", "2"},
        {"indented header after a blank line", "[A]\nx=1\n\n \t[B]\t\nx=2\n", "B", "x", "2"},
        {"bracket inside a value is no header", "[A]\nx=[B]\n[B]\nx=2\n", "B", "x", "2"},
        {"bracket after a CR at a line start is no header", "[A]\n\r[B]\nx=1\n", "B", "x",
         kDefault},
    };
    TempDir dir;
    int index = 0;
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path() + "s" + std::to_string(index++) + ".ini";
        WriteFile(path, row.text);
        EXPECT_EQ(ReadProfileString(path, row.section, row.key, kDefault), row.expected);
        // Each case is also answered by a parsed ProfileDocument, which must agree with the file
        // read; a missing value is mapped to kDefault so both share the expected column.
        const ProfileDocument document = ProfileDocument::Parse(row.text);
        const std::optional<std::string_view> value = document.Value(row.section, row.key);
        EXPECT_EQ(value ? std::string(*value) : kDefault, row.expected);
    }
}

// The section read straight from the file, piece by piece: the same answers as a whole read,
// wherever the section lies against the pieces the file is read in.
TEST(ProfileSections, SectionReadFromTheFileMatchesTheWholeRead) {
    // A filler section over 300 KiB long, which the row using it names longer than a piece of the
    // file read.
    const std::string filler = "[F]\nv=" + std::string(300 * 1024, 'f') + "\n";
    struct Row {
        const char* name;
        std::string text;
        std::string section;
    };
    const Row rows[] = {
        {"first section", "[A]\nx=1\ny=2\n[B]\nx=3\n", "a"},
        {"last section without a final line end", "[A]\nx=1\n[B]\nx=3\nY = \" 4 \"", "B"},
        {"split by comments and blank lines", "[A]\n;c\n\nx=1\n\n;d\nx=2\ny=3\n[B]\n", "A"},
        {"first of duplicates only", "[A]\nx=1\n[B]\n[a]\nx=2\nz=3\n", "A"},
        {"CR LF line ends", "[A]\r\nx=1\r\n[B]\r\nx=3\r\ny=\r\n", "B"},
        {"after a filler longer than a piece", filler + "[A]\nx=1\n[B]\n", "A"},
        {"header across a piece boundary",
         "[F]\nv=" + std::string(256 * 1024 - 8, 'f') + "\n[A]\nx=1\n", "A"},
        {"ten-megabyte value", "[A]\nv=" + std::string(10 * 1024 * 1024, 'v') + "\nx=1\n[B]\n",
         "A"},
        {"missing section", filler + "[A]\nx=1\n", "C"},
    };
    TempDir dir;
    const std::string path = dir.path() + "section.ini";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(path, row.text);
        std::vector<std::pair<std::string, std::string>> whole;
        // The expected answer: every entry of the first section with that name, taken from the
        // whole parsed text.
        ProfileDocument::Parse(row.text).ForEachEntry(
            row.section,
            [&](std::string_view key, std::string_view value) { whole.emplace_back(key, value); });
        std::vector<std::pair<std::string, std::string>> piecewise;
        EXPECT_TRUE(platform::ReadProfileSection(path, row.section,
                                                 [&](std::string_view key, std::string_view value) {
                                                     piecewise.emplace_back(key, value);
                                                 }));
        // Sizes are compared first and then the vectors with ==, so a mismatch never prints the 10
        // MB value in full.
        EXPECT_EQ(piecewise.size(), whole.size());
        EXPECT_TRUE(piecewise == whole);
    }
    // A missing file reads as an empty section and succeeds, while a folder in its place fails.
    // Neither calls the callback.
    std::size_t calls = 0;
    EXPECT_TRUE(platform::ReadProfileSection(dir.path() + "absent.ini", "A",
                                             [&](std::string_view, std::string_view) { ++calls; }));
    EXPECT_FALSE(platform::ReadProfileSection(
        dir.path(), "A", [&](std::string_view, std::string_view) { ++calls; }));
    EXPECT_EQ(calls, 0u);
}

// The alphabet favours line ends and structural characters, so random text forms many headers,
// keys, duplicates and stray CRs. The names asked for include padded and bracketed ones.
TEST(ProfileSections, SectionReadFromTheFileMatchesTheWholeReadOnRandomBytes) {
    std::mt19937 random(20261212);
    const char alphabet[] = {'[', ']', '=', '\r', '\n', '\n', ' ', '\t', ';', 'a', 'A', 'b', '\0'};
    TempDir dir;
    const std::string path = dir.path() + "random.ini";
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 200, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        SCOPED_TRACE(round);
        WriteFile(path, text);
        const ProfileDocument document = ProfileDocument::Parse(text);
        for (const char* section : {"a", "A", "b", " a ", "[a]", "a]b"}) {
            std::vector<std::pair<std::string, std::string>> whole;
            document.ForEachEntry(section, [&](std::string_view key, std::string_view value) {
                whole.emplace_back(key, value);
            });
            std::vector<std::pair<std::string, std::string>> piecewise;
            ASSERT_TRUE(platform::ReadProfileSection(
                path, section, [&](std::string_view key, std::string_view value) {
                    piecewise.emplace_back(key, value);
                }));
            EXPECT_TRUE(piecewise == whole) << section;
        }
    }
}

// Bytes outside the written section are copied unchanged, down to a byte order mark, NUL bytes and
// odd spacing; the lengths are given because the literals hold NULs. Deleting a section and
// writing it again in one edit puts it at the file's end.
TEST(ProfileSections, WritesTouchOnlyTheirSection) {
    const std::string big(10 * 1024 * 1024, 'b');
    const WriteCase cases[] = {
        {"section at the very start", "[A]\nx=1\n[B]\ny=2\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "9"); },
         "[A]\nx=9\n[B]\ny=2\n"},
        {"section at the very end without a final line end", "[A]\nx=1\n[B]\ny=2",
         [](const std::string& p) { return WriteProfileString(p, "B", "z", "3"); },
         "[A]\nx=1\n[B]\ny=2\nz=3\n"},
        {"header without a line end at the end", "[A]\nx=1\n[B]",
         [](const std::string& p) { return WriteProfileString(p, "B", "z", "3"); },
         "[A]\nx=1\n[B]\nz=3\n"},
        {"other section's missing final line end mended", "[A]\nx=1\n[B]\ny=2",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "9"); },
         "[A]\nx=9\n[B]\ny=2\n"},
        {"keys split by comments and blank lines", "[A]\n\n; one\nx=1\n\n;two\ny=2\n\n; B\n[B]\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "z", "3"); },
         "[A]\n\n; one\nx=1\n\n;two\ny=2\nz=3\n\n; B\n[B]\n"},
        {"replaced key between comments", "[A]\n;c1\nx=1\n;c2\n[B]\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "2"); },
         "[A]\n;c1\nx=2\n;c2\n[B]\n"},
        {"duplicate sections: the first written, the second kept as it was",
         "[A]\nx=1\n[B]\n y = 0 \n[a]\nx=2\n",
         [](const std::string& p) { return WriteProfileString(p, "a", "x", "7"); },
         "[A]\nx=7\n[B]\n y = 0 \n[a]\nx=2\n"},
        {"duplicate sections: key deleted from the first only", "[A]\nx=1\ny=1\n[a]\nx=2\n",
         [](const std::string& p) { return DeleteProfileKey(p, "A", "x"); },
         "[A]\ny=1\n[a]\nx=2\n"},
        {"CR LF file: every line end becomes LF", "; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "3"); },
         "; top\n[A]\nx=3\n\n[B]\ny=2\n"},
        {"untouched bytes kept byte for byte",
         std::string("\xef\xbb\xbf; bom\n [ A ] tail\n\tx = \"q\" \n\x01\x00junk\n[B]\nk=v\n", 46),
         [](const std::string& p) { return WriteProfileString(p, "B", "k", "w"); },
         std::string("\xef\xbb\xbf; bom\n [ A ] tail\n\tx = \"q\" \n\x01\x00junk\n[B]\nk=w\n", 46)},
        {"section deleted between others", "[A]\nx=1\n[B]\ny=2\n;b\n[C]\nz=3\n",
         [](const std::string& p) { return DeleteProfileSection(p, "b"); }, "[A]\nx=1\n[C]\nz=3\n"},
        {"deleted then written again goes to the end", "[A]\nx=1\n[B]\ny=2\n",
         [](const std::string& p) {
             return EditProfile(p, [](ProfileDocument& d) {
                 d.DeleteSection("A");
                 d.Set("A", "x", "2");
                 return true;
             });
         },
         "[B]\ny=2\n[A]\nx=2\n"},
        {"10 MB value before the written section kept", "[Big]\nv=" + big + "\n[A]\nx=1\n",
         [](const std::string& p) { return WriteProfileString(p, "A", "x", "2"); },
         "[Big]\nv=" + big + "\n[A]\nx=2\n"},
        {"10 MB value written between sections", "[A]\nx=1\n[Big]\nv=\n[C]\nz=3\n",
         [big](const std::string& p) { return WriteProfileString(p, "Big", "v", big); },
         "[A]\nx=1\n[Big]\nv=" + big + "\n[C]\nz=3\n"},
    };
    TempDir dir;
    int index = 0;
    for (const WriteCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path() + "sw" + std::to_string(index++) + ".ini";
        WriteFile(path, row.before);
        // Half the rows write right after a read, when the cache holds the file.
        if (index % 2 == 0) {
            ReadProfileString(path, "A", "x", "");
        }
        EXPECT_TRUE(row.write(path));
        const std::string after = ReadFile(path);
        // Sizes are compared first, then == with a 200-byte excerpt, so a wrong 10 MB result is
        // not printed whole.
        EXPECT_EQ(after.size(), row.after.size());
        EXPECT_TRUE(after == row.after) << after.substr(0, 200);
        // Every written file must parse and serialize back to the same bytes.
        EXPECT_EQ(ProfileDocument::Parse(after).Serialize(), after);
    }
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// A write right after a read must start from the file as it is now, not as the reader saw it.
TEST(ProfileSections, WriteAfterAnotherProcessChangedTheReadFile) {
    TempDir dir;
    const std::string path = dir.path() + "stale.ini";
    WriteFile(path, "[A]\nx=1\n[B]\ny=1\n");
    // The read caches y=1. The change to y=2 is made by another process, so this one learns of it
    // only from the file, and the following write of A must keep y=2.
    ASSERT_EQ(ReadProfileString(path, "B", "y", ""), "1");
    ASSERT_EQ(
        WaitChild(StartChild([&] { return WriteProfileString(path, "B", "y", "2") ? 0 : 1; })), 0);
    ASSERT_TRUE(WriteProfileString(path, "A", "x", "3"));
    EXPECT_EQ(ReadFile(path), "[A]\nx=3\n[B]\ny=2\n");
}

// A case for EditProfileSection: the file before, the section the edit is limited to, and the edit
// applied both ways.
struct SectionEditCase {
    const char* name;
    std::string before;
    std::string section;
    std::function<bool(ProfileDocument&)> edit;
};

// The edit of one section gives, byte for byte, what the same edit of the whole document gives,
// whether it copies the other bytes around the section or falls back to the whole document.
TEST(ProfileSections, SectionEditWritesWhatTheWholeDocumentEditWrites) {
    // Sets x in A and reports a change.
    const auto setX = [](ProfileDocument& d) {
        d.Set("A", "x", "9");
        return true;
    };
    const std::string longLine(200 * 1024, 'l');  // longer than a read's buffer
    // Every value is bracketed, like "k=[v12]", so a scan for headers meets thousands of bracketed
    // texts that open no section.
    std::string manySections;
    for (int i = 0; i < 3000; ++i) {
        manySections += "[s" + std::to_string(i) + "]\nk=[v" + std::to_string(i) + "]\n";
    }
    const SectionEditCase cases[] = {
        {"section at the very start", "[A]\nx=1\n[B]\ny=2\n", "A", setX},
        {"section at the very end", "[B]\ny=2\n[A]\nx=1\n", "A", setX},
        {"section in the middle with trailing comment", "[B]\n[A]\nx=1\n; c\n\n[C]\n", "A", setX},
        {"only section, header alone", "[A]\n", "A", setX},
        {"lines before the first header", "; top\nk=v\n[A]\nx=1\n", "A", setX},
        {"duplicate sections: the first edited", "[a]\nx=1\n[B]\n[A]\nx=2\n", "A", setX},
        {"name matched trimmed and without case", " [ a ] \nx=1\n[B]\n", " a ", setX},
        {"empty header and bracketed values before", "[]\nx=0\n[B]\nv=[A]\n [A]x\n[A]\nx=1\n", "A",
         setX},
        {"CR LF file (whole document)", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "A", setX},
        {"CR outside the section (whole document)", "[A]\nx=1\n[B]\ny=2\r\n", "A", setX},
        {"no final line end (whole document)", "[A]\nx=1\n[B]\ny=2", "A", setX},
        {"section last without a final line end (whole document)", "[B]\n[A]\nx=1", "A", setX},
        {"missing section (whole document)", "[B]\ny=2\n", "A", setX},
        {"missing file (whole document)", "", "A", setX},
        {"long line before the section", "[L]\nv=" + longLine + "\n[A]\nx=1\n[C]\n", "A", setX},
        {"section among thousands", manySections + "[A]\nx=1\n" + manySections, "A", setX},
        {"section after thousands, at the end", manySections + "[A]\nx=1\n", "A", setX},
        {"key deleted", "[A]\nx=1\ny=2\n[B]\n", "A",
         [](ProfileDocument& d) {
             d.DeleteKey("A", "x");
             return true;
         }},
        {"edit that changes nothing", "[A]\nx=1\n[B]\n", "A",
         [](ProfileDocument& d) { return d.Find("A", "x") == nullptr; }},
        {"edit of another section too (whole document)", "[A]\nx=1\n[B]\ny=2\n", "A",
         [](ProfileDocument& d) {
             d.Set("A", "x", "9");
             d.Set("B", "y", "8");
             d.Set("C", "z", "7");
             return true;
         }},
        {"section deleted (every one of the name, whole document)", "[A]\nx=1\n[B]\n[a]\n", "A",
         [](ProfileDocument& d) {
             d.DeleteSection("A");
             return true;
         }},
    };
    TempDir dir;
    int index = 0;
    for (const SectionEditCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string wholePath = dir.path() + "whole" + std::to_string(index) + ".ini";
        const std::string sectionPath = dir.path() + "part" + std::to_string(index) + ".ini";
        ++index;
        // The "missing file" row writes nothing, so both ways start without a file and must create
        // the same one.
        if (!row.before.empty()) {
            WriteFile(wholePath, row.before);
            WriteFile(sectionPath, row.before);
        }
        ASSERT_TRUE(EditProfile(wholePath, row.edit));
        struct stat before {};
        // The inode is noted before the section edit. A file that is replaced becomes a new file
        // with a new inode, so an unchanged inode shows the file was left in place.
        const bool existed = stat(sectionPath.c_str(), &before) == 0;
        ASSERT_TRUE(platform::EditProfileSection(sectionPath, row.section, row.edit));
        // Either both ways leave a file behind or neither does.
        ASSERT_EQ(std::filesystem::exists(sectionPath), std::filesystem::exists(wholePath));
        if (std::filesystem::exists(wholePath)) {
            const std::string expected = ReadFile(wholePath);
            const std::string got = ReadFile(sectionPath);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected) << got.substr(0, 200);
        }
        // A file the edit left as it was is not replaced.
        struct stat after {};
        // Rows whose edit declines or changes nothing, such as "edit that changes nothing" (x
        // exists, so it returns false), must keep the very same file.
        if (existed && ReadFile(sectionPath) == row.before) {
            ASSERT_EQ(stat(sectionPath.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    // No case, in either way, may leave a temporary file.
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// Each round writes the same text to two files and applies one set-and-delete edit by both ways,
// for each of three section names. The results must match byte for byte.
TEST(ProfileSections, SectionEditMatchesTheWholeDocumentEditOnRandomBytes) {
    std::mt19937 random(20261213);
    const char alphabet[] = {'[', ']', '=', '\r', '\n', '\n', '\n', ' ', '\t', ';', 'a', 'A', 'b'};
    TempDir dir;
    const std::string wholePath = dir.path() + "whole.ini";
    const std::string sectionPath = dir.path() + "part.ini";
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 200, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        // Half the rounds in plain LF text, which takes the copying way.
        if (round % 2 == 0) {
            std::erase(text, '\r');
            text += '\n';
        }
        SCOPED_TRACE(round);
        for (const char* section : {"a", "b", " A "}) {
            WriteFile(wholePath, text);
            WriteFile(sectionPath, text);
            const auto edit = [&](ProfileDocument& d) {
                d.Set(section, "a", "v");
                d.DeleteKey(section, "b");
                return true;
            };
            ASSERT_TRUE(EditProfile(wholePath, edit));
            ASSERT_TRUE(platform::EditProfileSection(sectionPath, section, edit));
            EXPECT_EQ(ReadFile(sectionPath), ReadFile(wholePath)) << section;
        }
    }
}

// A range of a file that ends before the range does fails the write: the file was cut meanwhile,
// and a short copy must not take the original's place.
TEST(ProfileWrite, CopiedRangeBeyondTheFileEndFailsAndKeepsTheOriginal) {
    // A piece is either literal text or a range of an open descriptor, given as offset and length.
    // Offset 4, length 4 of "[A]\nx=1\n" is "x=1\n", so the first write yields "; head\nx=1\n". A
    // length of 100 reaches past the 8-byte source, so the second write must fail with an error
    // and keep the target's old text.
    TempDir dir;
    const std::string source = dir.path() + "source.ini";
    const std::string target = dir.path() + "target.ini";
    WriteFile(source, "[A]\nx=1\n");
    WriteFile(target, "[T]\nkept=1\n");
    const int descriptor = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    std::string error;
    EXPECT_TRUE(platform::WriteFilePiecesWithMode(
        target, {platform::FilePiece{"; head\n"}, platform::FilePiece{{}, descriptor, 4, 4}}, 0600,
        &error))
        << error;
    EXPECT_EQ(ReadFile(target), "; head\nx=1\n");
    // The target is reset so the failed write below can be shown to leave it as it was.
    WriteFile(target, "[T]\nkept=1\n");
    EXPECT_FALSE(platform::WriteFilePiecesWithMode(
        target, {platform::FilePiece{"; head\n"}, platform::FilePiece{{}, descriptor, 4, 100}},
        0600, &error));
    EXPECT_FALSE(error.empty());
    close(descriptor);
    EXPECT_EQ(ReadFile(target), "[T]\nkept=1\n");
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// ForEachEntry reports every key line in file order, duplicates such as x and X included, with the
// value's quotes removed. Entries keeps one entry per name, the first.
TEST(ProfileSections, EntriesAndValuesOfChangedAndUnchangedSections) {
    ProfileDocument document = ProfileDocument::Parse("[A]\nx=1\n;c\nX=2\ny = \" 3 \"\n[B]\nz=4\n");
    std::vector<std::pair<std::string, std::string>> seen;
    document.ForEachEntry(
        "a", [&](std::string_view key, std::string_view value) { seen.emplace_back(key, value); });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"x", "1"}, {"X", "2"}, {"y", " 3 "}}));
    EXPECT_EQ(document.Entries("A"),
              (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", " 3 "}}));
    const std::string* found = document.Find("A", "y");
    ASSERT_NE(found, nullptr);
    // Find returns the same stored string for any spelling of the names.
    EXPECT_EQ(found, document.Find("a", "Y")) << "one copy per value";
    document.Set("A", "y", "5");
    EXPECT_EQ(document.Value("A", "y"), std::optional<std::string_view>("5"));
    EXPECT_EQ(document.Value("A", "x"), std::optional<std::string_view>("1"));
    EXPECT_EQ(document.Value("B", "z"), std::optional<std::string_view>("4"));
    EXPECT_EQ(document.Value("C", "z"), std::nullopt);
    EXPECT_EQ(document.Serialize(), "[A]\nx=1\n;c\nX=2\ny=5\n[B]\nz=4\n");
    // The copy is independent: deleting B from the original leaves the copy's text whole.
    const ProfileDocument copy = document;
    document.DeleteSection("B");
    EXPECT_EQ(copy.Serialize(), "[A]\nx=1\n;c\nX=2\ny=5\n[B]\nz=4\n");
    EXPECT_EQ(document.Serialize(), "[A]\nx=1\n;c\nX=2\ny=5\n");
    EXPECT_EQ(document.SectionNames(), std::vector<std::string>{"A"});
}

// Names that could not be read back as written are refused: empty or blank names, names holding CR
// or LF, keys holding '=', and keys that would start a header or a comment line. Each refusal
// fails with an error text, the delete functions refuse the same names, and the file stays as it
// was.
TEST(ProfileWrite, RefusesNamesItCannotStore) {
    struct Row {
        const char* name;
        const char* section;
        const char* key;
    };
    const Row rows[] = {
        {"empty key", "A", ""},
        {"blank key", "A", "  "},
        {"key with equals", "A", "a=b"},
        {"key with LF", "A", "a\nb"},
        {"key with CR", "A", "a\r"},
        {"key opening a header", "A", "[x]"},
        {"key looking like a comment", "A", ";x"},
        {"empty section", "", "k"},
        {"blank section", " \t", "k"},
        {"section with LF", "A\nB", "k"},
        {"section with CR", "A\r", "k"},
    };
    TempDir dir;
    const std::string path = dir.path() + "refuse.ini";
    WriteFile(path, "[A]\nk=1\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(WriteProfileString(path, row.section, row.key, "v", &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(DeleteProfileKey(path, row.section, row.key));
    }
    EXPECT_FALSE(DeleteProfileSection(path, ""));
    EXPECT_EQ(ReadFile(path), "[A]\nk=1\n");
}

// Deleting from a missing file succeeds and must not create it.
TEST(ProfileWrite, DeletingFromMissingFileCreatesNothing) {
    TempDir dir;
    const std::string path = dir.path() + "none.ini";
    EXPECT_TRUE(DeleteProfileKey(path, "A", "x"));
    EXPECT_TRUE(DeleteProfileSection(path, "A"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ProfileWrite, NewFileIsPrivateAndTheOwnersModeKept) {
    TempDir dir;
    const std::string fresh = dir.path() + "fresh.ini";
    // With umask 0 the new file's mode comes from the writer alone, and it must be 0600; umask is
    // restored right after the write.
    const mode_t oldMask = umask(0);
    ASSERT_TRUE(WriteProfileString(fresh, "A", "Password", "x"));
    umask(oldMask);
    struct stat status {};
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // The owner's own bits are kept (the group's and others' go: see the test below).
    const std::string runnable = dir.path() + "runnable.ini";
    // A mode with the owner's execute bit, which a rewrite must keep.
    WriteFile(runnable, "[A]\n");
    ASSERT_EQ(chmod(runnable.c_str(), 0700), 0);
    ASSERT_TRUE(WriteProfileString(runnable, "A", "x", "1"));
    ASSERT_EQ(stat(runnable.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// The error text carries the system's message: a plain file used as a folder gives "Not a
// directory", a missing folder "No such file".
TEST(ProfileWrite, UnwritablePlaceFailsWithSystemText) {
    TempDir dir;
    WriteFile(dir.path() + "plain", "not a folder");
    std::string error;
    EXPECT_FALSE(WriteProfileString(dir.path() + "plain/x.ini", "A", "x", "1", &error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_FALSE(WriteProfileString(dir.path() + "no/such/x.ini", "A", "x", "1", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// A file size limit makes the temporary file's write fail the way a full disk does.
TEST(ProfileWrite, FailedWriteKeepsOriginalAndLeavesNoTempFile) {
    TempDir dir;
    const std::string path = dir.path() + "full.ini";
    WriteFile(path, "[A]\nx=old\n");
    // Only in the child, SIGXFSZ is ignored, so passing the 4096-byte limit makes the write fail
    // with an error instead of killing the process; the 100000-byte value cannot fit. The child
    // returns 0 when the write failed with "too large" in its text, 1 when it succeeded, and 2 for
    // another error.
    const pid_t child = StartChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        if (WriteProfileString(path, "A", "x", std::string(100000, 'n'), &error)) {
            return 1;
        }
        return error.find("too large") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_EQ(ReadFile(path), "[A]\nx=old\n");
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// The lock holder's profile write with the fsync shim preloaded: fsync fails with EIO on every
// file whose path holds failOn.
testing_support::CommandResult WriteWithFailingFsync(const std::string& failOn,
                                                     const std::string& path,
                                                     const std::string& value) {
    // An instrumented helper would otherwise refuse a library loaded ahead of its sanitizer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Keeps any sanitizer options already set and adds the one switch.
    const std::string sanitizerOptions =
        std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    // The shim is loaded through env, so it affects only the helper process; the helper's exit
    // code and output come back in the result.
    return testing_support::RunCommand(
        {"env", std::string("LD_PRELOAD=") + KV_FAIL_FSYNC, "KV_FAIL_FSYNC=" + failOn,
         "ASAN_OPTIONS=" + sanitizerOptions, KV_LOCK_HOLDER, "write", path, "A", "x", value});
}

// A fsync failure case: the text present before the write, or none.
struct SyncFailureCase {
    const char* name;
    std::optional<std::string> original;  // nullopt: no file before the write
};

// An I/O error on flushing the temporary file: the new text may not be on the disk, so the write
// must fail and never put that file in the original's place.
TEST(ProfileWrite, FailedFsyncOfTheTemporaryFileFailsTheWriteAndKeepsTheOriginal) {
    const SyncFailureCase cases[] = {
        {"existing file", std::string("[A]\nx=old\n; kept\n")},
        {"missing file", std::nullopt},
    };
    for (const SyncFailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.path() + "synced.ini";
        if (row.original) {
            WriteFile(path, *row.original);
        }
        // Only the temporary file's path holds ".kvtmp-", so only its fsync fails. The helper must
        // exit 1, report the I/O error, keep the original or its absence, and remove its temporary
        // file.
        const testing_support::CommandResult failed = WriteWithFailingFsync(".kvtmp-", path, "new");
        EXPECT_EQ(failed.code, 1) << failed.output;
        EXPECT_NE(failed.output.find("Input/output error"), std::string::npos) << failed.output;
        if (row.original) {
            EXPECT_EQ(ReadFile(path), *row.original);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        EXPECT_TRUE(TempFilesIn(dir.path()).empty());

        // With the shim failing other files only, the same write goes through.
        const testing_support::CommandResult passed =
            WriteWithFailingFsync("/no-such-folder/", path, "new");
        EXPECT_EQ(passed.code, 0) << passed.output;
        EXPECT_EQ(ReadProfileString(path, "A", "x", kDefault), "new");
    }
}

// Six writer processes each write 40 keys: even ones into the shared Common section, odd ones into
// their own section. A seventh adds five keys in section Whole<round> each round, and on every
// round r with r % 3 == 2 it deletes Whole<r − 1>, so Whole1, Whole4 … Whole28 end up deleted. A
// missing key at the end means one rewrite overwrote another's update.
TEST(ProfileConcurrency, NoWriterLosesAnotherProcesssUpdate) {
    constexpr int kKeyWriters = 6;
    constexpr int kKeysEach = 40;
    constexpr int kSectionRounds = 30;
    TempDir dir;
    const std::string path = dir.path() + "shared.kvd";
    WriteFile(path, "; kept\n[Common]\nStart=1\n");
    std::vector<pid_t> children;
    for (int writer = 0; writer < kKeyWriters; ++writer) {
        children.push_back(StartChild([&, writer] {
            for (int i = 0; i < kKeysEach; ++i) {
                const std::string key = "W" + std::to_string(writer) + "K" + std::to_string(i);
                // Half the keys land in one shared section, half in the writer's own.
                const std::string section = i % 2 == 0 ? "Common" : "Own" + std::to_string(writer);
                if (!WriteProfileString(path, section, key, std::to_string(i * 7))) {
                    return 1;
                }
            }
            return 0;
        }));
    }
    children.push_back(StartChild([&] {
        for (int round = 0; round < kSectionRounds; ++round) {
            const std::string section = "Whole" + std::to_string(round);
            const bool ok = EditProfile(path, [&](ProfileDocument& document) {
                for (int k = 0; k < 5; ++k) {
                    document.Set(section, "K" + std::to_string(k), std::to_string(round));
                }
                return true;
            });
            if (!ok || (round % 3 == 2 &&
                        !DeleteProfileSection(path, "Whole" + std::to_string(round - 1)))) {
                return 1;
            }
        }
        return 0;
    }));
    for (pid_t child : children) {
        EXPECT_EQ(WaitChild(child), 0);
    }
    const std::string text = ReadFile(path);
    // The text before the first added line must survive unchanged at the file's start.
    EXPECT_EQ(text.rfind("; kept\n[Common]\nStart=1\n", 0), 0u);
    for (int writer = 0; writer < kKeyWriters; ++writer) {
        for (int i = 0; i < kKeysEach; ++i) {
            const std::string key = "W" + std::to_string(writer) + "K" + std::to_string(i);
            const std::string section = i % 2 == 0 ? "Common" : "Own" + std::to_string(writer);
            EXPECT_EQ(ReadProfileString(path, section, key, kDefault), std::to_string(i * 7))
                << key;
        }
    }
    for (int round = 0; round < kSectionRounds; ++round) {
        const std::string section = "Whole" + std::to_string(round);
        const bool deleted = round % 3 == 1;
        EXPECT_EQ(ReadProfileString(path, section, "K4", kDefault),
                  deleted ? kDefault : std::to_string(round))
            << section;
    }
    // The final file must be stable under parse and serialize, with no temporary file left.
    EXPECT_EQ(ProfileDocument::Parse(text).Serialize(), text);
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
}

// The writer is killed at an arbitrary point of its work; the file it was changing must stay
// whole for every reader. The temporary file of the killed writer may remain until the next
// write, which removes it.
TEST(ProfileConcurrency, KilledWriterNeverLeavesTornFile) {
    TempDir dir;
    const std::string path = dir.path() + "torn.kvd";
    // Large enough that a write spends real time in the temporary file.
    WriteFile(path, "[Head]\nFiller=" + std::string(1 << 21, 'f') + "\n[Data]\n[Tail]\nEnd=yes\n");
    // The pipe signals once the writer has finished four writes; the readings below start only
    // then.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ChildGuard writer(StartChild([&] {
        // The child keeps only the write end.
        close(pipeEnds[0]);
        for (int i = 0;; ++i) {
            WriteProfileString(path, "Data", "K" + std::to_string(i), std::to_string(i));
            if (i == 3) {
                const char ready = 'r';
                if (write(pipeEnds[1], &ready, 1) != 1) {
                    return 1;
                }
            }
        }
    }));
    // The parent keeps only the read end. If the writer dies before writing, read returns 0 and
    // the assertion fails instead of blocking.
    close(pipeEnds[1]);
    char ready = 0;
    ASSERT_EQ(read(pipeEnds[0], &ready, 1), 1);
    close(pipeEnds[0]);

    std::size_t lastCount = 0;
    for (int reading = 0; reading < 40; ++reading) {
        const std::string text = ReadFile(path);
        const ProfileDocument document = ProfileDocument::Parse(text);
        // Each reading must parse with the last section present and the 2 MiB filler complete. The
        // number of Data keys may only grow, since each write adds one key.
        ASSERT_NE(document.Find("Tail", "End"), nullptr) << "torn at reading " << reading;
        ASSERT_EQ(document.Find("Head", "Filler")->size(), std::size_t{1} << 21);
        const std::size_t count = document.Entries("Data").size();
        EXPECT_GE(count, lastCount);
        lastCount = count;
        ASSERT_EQ(ReadProfileString(path, "Tail", "End", kDefault), "yes");
    }
    // The writer loops forever, so KillNow must find it still running.
    EXPECT_TRUE(writer.KillNow());

    const std::string text = ReadFile(path);
    const ProfileDocument afterKill = ProfileDocument::Parse(text);
    ASSERT_NE(afterKill.Find("Tail", "End"), nullptr);
    const std::size_t keys = afterKill.Entries("Data").size();
    EXPECT_GE(keys, lastCount);
    // Checked right after the kill: the file still parses whole and holds every key seen before.
    EXPECT_LE(TempFilesIn(dir.path()).size(), 1u);

    // Adding one key afterwards must give exactly one more Data entry.
    ASSERT_TRUE(WriteProfileString(path, "Data", "AfterKill", "1"));
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
    EXPECT_EQ(LoadProfile(path)->Entries("Data").size(), keys + 1);
}

TEST(ProfileCache, SeesChangeMadeByAnotherProcess) {
    TempDir dir;
    const std::string path = dir.path() + "cache.ini";
    ASSERT_TRUE(WriteProfileString(path, "A", "x", "1"));
    ASSERT_EQ(ReadProfileString(path, "A", "x", ""), "1");
    // LoadProfile must return the same object while the file is unchanged.
    const auto before = LoadProfile(path);
    EXPECT_EQ(LoadProfile(path), before) << "an unchanged file is parsed once";
    // Each new value is written by a child process, so this process's cache can learn of it only
    // from the file.
    for (const char* value : {"2", "3", "4"}) {
        // Same size each time: only the file's identity and times tell the change.
        EXPECT_EQ(WaitChild(StartChild(
                      [&] { return WriteProfileString(path, "A", "x", value) ? 0 : 1; })),
                  0);
        EXPECT_EQ(ReadProfileString(path, "A", "x", ""), value);
    }
    // A change made in place, not through a rename, is seen as well.
    WriteFile(path, "[A]\nx=in place, longer\n");
    EXPECT_EQ(ReadProfileString(path, "A", "x", ""), "in place, longer");
    std::filesystem::remove(path);
    // After removal the read falls back to the default.
    EXPECT_EQ(ReadProfileString(path, "A", "x", "gone"), "gone");
}

// Four reader threads read 50 sections while this thread rewrites them 100 times; a reader must
// never see a missing or empty value. The last write to T0 is round 100, since 100 % 50 = 0, so T0
// ends as "100".
TEST(ProfileCache, ThreadsReadWhileAnotherWrites) {
    TempDir dir;
    const std::string path = dir.path() + "threads.ini";
    for (int task = 0; task < 50; ++task) {
        ASSERT_TRUE(WriteProfileString(path, "T" + std::to_string(task), "CheckResult", "0"));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                for (int task = 0; task < 50; ++task) {
                    const std::string value = ReadProfileString(path, "T" + std::to_string(task),
                                                                "CheckResult", kDefault, 512);
                    if (value == kDefault || value.empty()) {
                        ++badReads;
                    }
                }
            }
        });
    }
    for (int round = 1; round <= 100; ++round) {
        ASSERT_TRUE(WriteProfileString(path, "T" + std::to_string(round % 50), "CheckResult",
                                       std::to_string(round)));
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(badReads, 0);
    EXPECT_EQ(ReadProfileString(path, "T0", "CheckResult", ""), "100");
}

}  // namespace

namespace {

// The permission bits of the file, or −1 when stat fails.
int ModeBits(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The write must reach the target through a relative link and leave the link itself a symlink, not
// a regular file put in its place.
TEST(ProfileWrite, ALinkedFileIsWrittenThroughItsLinkWhichStays) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() + "real");
    const std::string target = dir.path() + "real/korvanet.kvd";
    WriteFile(target, "[web]\nServer=a\n");
    const std::string link = dir.path() + "korvanet.kvd";
    std::filesystem::create_symlink("real/korvanet.kvd", link);
    ASSERT_TRUE(WriteProfileString(link, "web", "CheckResult", "1"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[web]\nServer=a\nCheckResult=1\n");
    EXPECT_EQ(ReadProfileString(link, "web", "CheckResult", ""), "1");
    // No temporary file was left beside the link or the target.
    for (const char* folder : {"", "real/"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() + folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".kvtmp-"), std::string::npos);
        }
    }
}

// A write that renames a new file over the old one needs only a writable folder. So this checks
// that the file's own read-only mode stops the write, leaving its text and its mode 0444 as they
// were.
TEST(ProfileWrite, AReadOnlyFileIsNotRewrittenEvenByItsOwnerOrRoot) {
    TempDir dir;
    const std::string path = dir.path() + "korvanet.kvd";
    WriteFile(path, "[web]\nServer=a\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(WriteProfileString(path, "web", "CheckResult", "1", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(path), "[web]\nServer=a\n");
    EXPECT_EQ(ModeBits(path), 0444);
}

// After a rewrite a 0644 file ends up 0600: the group's and others' read bits are dropped.
TEST(ProfileWrite, ARewrittenFileKeepsOnlyItsOwnersPermissions) {
    TempDir dir;
    const std::string path = dir.path() + "korvanet.kvs";
    WriteFile(path, "[mail.example]\nPassword=x\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_TRUE(WriteProfileString(path, "mail.example", "Port", "25"));
    EXPECT_EQ(ModeBits(path), 0600);
}

}  // namespace
