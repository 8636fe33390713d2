#include "platform/elf_section.h"

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::ElfSectionFind;
using platform::FindElfSection;
using platform::ReadElfSection;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFile;

// The length 24 is given explicitly because the literal holds NUL bytes, where a plain C-string
// constructor would stop.
const std::string kPayload("KVIC\0\x01 icon bytes \xff\x00 end", 24);

// A small ELF file made field by field, so each test can break exactly one thing in it:
// header, the payload, the name table, then the section headers (null, names, .kvicon).
struct MiniElf {
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> sections;
    std::string body;  // everything between the header and the section headers

    MiniElf() {
        // Offset 0 is the empty name, .shstrtab starts at 1 and .kvicon at 11 (1 + 9 characters +
        // NUL), which is why sh_name is 1 and 11 below; 19 bytes with the final NUL.
        const std::string names("\0.shstrtab\0.kvicon\0", 19);
        body = kPayload + names;
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = ELFCLASS64;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_ident[EI_VERSION] = EV_CURRENT;
        header.e_type = ET_EXEC;
        header.e_machine = EM_X86_64;
        header.e_version = EV_CURRENT;
        header.e_ehsize = sizeof(Elf64_Ehdr);
        header.e_shentsize = sizeof(Elf64_Shdr);
        // The section headers follow the body directly: 64 + 24 + 19 = 107 bytes into the file.
        header.e_shoff = sizeof(Elf64_Ehdr) + body.size();
        header.e_shnum = 3;
        header.e_shstrndx = 1;
        // Section 0 is left all zero as the ELF null section.
        sections.resize(3);
        Elf64_Shdr& nameTable = sections[1];
        nameTable.sh_name = 1;
        nameTable.sh_type = SHT_STRTAB;
        // The name table sits right after the payload, at 64 + 24 = 88.
        nameTable.sh_offset = sizeof(Elf64_Ehdr) + kPayload.size();
        nameTable.sh_size = names.size();
        Elf64_Shdr& icon = sections[2];
        icon.sh_name = 11;
        icon.sh_type = SHT_PROGBITS;
        icon.sh_offset = sizeof(Elf64_Ehdr);
        icon.sh_size = kPayload.size();
    }

    std::string Bytes() const {
        // The structs are copied in host byte order, which matches the ELFDATA2LSB mark on a
        // little-endian host.
        std::string out(reinterpret_cast<const char*>(&header), sizeof(header));
        out += body;
        for (const Elf64_Shdr& section : sections) {
            out.append(reinterpret_cast<const char*>(&section), sizeof(section));
        }
        return out;
    }
};

struct FindResult {
    ElfSectionFind found;
    std::string data;
    std::string error;
};

FindResult Find(const std::string& path, std::string_view name = ".kvicon") {
    FindResult result;
    result.found = FindElfSection(path, name, &result.data, &result.error);
    return result;
}

// Path of the running test binary, read from the /proc link; on failure the path is empty and the
// error code is dropped.
std::string SelfPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

TEST(ElfSection, ReadsTheNamedSectionBytesExactly) {
    TempDir dir;
    WriteFile(dir.path() + "mini", MiniElf().Bytes());
    const FindResult result = Find(dir.path() + "mini");
    ASSERT_EQ(result.found, ElfSectionFind::Found) << result.error;
    EXPECT_EQ(result.data, kPayload);
    // Any section can be asked for by name: the name table's first 10 bytes are its leading NUL
    // and .shstrtab.
    EXPECT_EQ(Find(dir.path() + "mini", ".shstrtab").data.substr(0, 10),
              std::string("\0.shstrtab", 10));
}

TEST(ElfSection, ReadsASectionObjcopyAddedToARealProgram) {
    TempDir dir;
    std::string blob;
    // 7 and 256 share no factor, so the 3000 bytes cycle through every byte value, NUL and 0xFF
    // included.
    for (int i = 0; i < 3000; ++i) {
        blob.push_back(static_cast<char>(i * 7 % 256));
    }
    WriteFile(dir.path() + "blob", blob);
    const std::string copy = dir.path() + "program";
    // The section is added with noload,readonly and no alloc flag, as kvport's icon section is
    // later expected to be.
    const auto added =
        RunCommand({"objcopy", "--add-section", ".kvicon=" + dir.path() + "blob",
                    "--set-section-flags", ".kvicon=noload,readonly", SelfPath(), copy});
    ASSERT_EQ(added.code, 0) << added.output;
    FindResult result = Find(copy);
    ASSERT_EQ(result.found, ElfSectionFind::Found) << result.error;
    EXPECT_EQ(result.data, blob);

    std::string data;
    std::string error;
    EXPECT_TRUE(ReadElfSection(copy, ".kvicon", &data, &error)) << error;
    EXPECT_EQ(data, blob);
    // A name that only starts like the wanted one is another section.
    EXPECT_EQ(Find(copy, ".kvico").found, ElfSectionFind::NoSection);
}

TEST(ElfSection, ProgramWithoutTheSectionHasNone) {
    // The test binary itself carries no .kvicon section.
    const FindResult result = Find(SelfPath());
    EXPECT_EQ(result.found, ElfSectionFind::NoSection) << result.error;
    EXPECT_TRUE(result.data.empty());
    // data starts non-empty to show that a failed read clears it.
    std::string data = "stale";
    std::string error;
    EXPECT_FALSE(ReadElfSection(SelfPath(), ".kvicon", &data, &error));
    EXPECT_EQ(error, "no section .kvicon");
    EXPECT_TRUE(data.empty());
}

// The flags column of readelf's line for a section; "?" when the section is not listed.
std::string SectionFlags(const std::string& path, const std::string& name) {
    // -W keeps each section on a single line, so its fields can be split on blanks.
    std::istringstream lines(RunCommand({"readelf", "-S", "-W", path}).output);
    std::string line;
    while (std::getline(lines, line)) {
        // Text after the first ']' drops the "[Nr]" column, which for numbers below 10 has a blank
        // inside it.
        std::istringstream words(
            line.substr(line.find(']') == std::string::npos ? 0 : line.find(']') + 1));
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        // name type address offset size entry-size [flags] link info align
        if (!fields.empty() && fields[0] == name) {
            // Ten fields means a flags column is present; a section without flags has nine fields,
            // and gives an empty string.
            return fields.size() == 10 ? fields[6] : "";
        }
    }
    return "?";
}

TEST(ElfSection, KvportCarriesItsIconsOutsideItsLoadedImage) {
    const std::string kvport = KV_PROGRAM_DIR "/kvport";
    if (!std::filesystem::exists(kvport)) {
        GTEST_SKIP() << kvport << " is not built";
    }
    const FindResult result = Find(kvport);
    if (result.found == ElfSectionFind::NoSection) {
        GTEST_SKIP() << "kvport has no .kvicon section yet: its CMakeLists.txt needs "
                        "kv_module_icon(kvport kvport)";
    }
    ASSERT_EQ(result.found, ElfSectionFind::Found) << result.error;
    // The section is expected to begin with the same KVIC mark as kPayload.
    EXPECT_EQ(result.data.substr(0, 4), "KVIC");
    // Not allocated: the section is never mapped when the module starts.
    EXPECT_EQ(SectionFlags(kvport, ".kvicon").find('A'), std::string::npos)
        << SectionFlags(kvport, ".kvicon");
}

struct BrokenCase {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // writes the file, returns its path
    ElfSectionFind expected;
};

// Builds a default MiniElf, applies one change, writes it as mini in dir and returns that path.
std::string WriteMini(const std::string& dir, const std::function<void(MiniElf&)>& change) {
    MiniElf elf;
    change(elf);
    WriteFile(dir + "mini", elf.Bytes());
    return dir + "mini";
}

TEST(ElfSection, DamagedOrForeignFilesAreRefusedWithoutCrashing) {
    const BrokenCase cases[] = {
        {"missing file", [](const std::string& dir) { return dir + "absent"; },
         ElfSectionFind::NotElf},
        {"directory", [](const std::string& dir) { return dir; }, ElfSectionFind::NotElf},
        {"empty file",
         [](const std::string& dir) {
             WriteFile(dir + "empty", "");
             return dir + "empty";
         },
         ElfSectionFind::NotElf},
        {"text file",
         [](const std::string& dir) {
             WriteFile(dir + "text", "#!/bin/sh\necho this is no program at all, only text\n");
             return dir + "text";
         },
         ElfSectionFind::NotElf},
        {"truncated copy of a real program",
         [](const std::string& dir) {
             // Half of a real program still has a valid header; only the file length fails the
             // later checks.
             const std::string whole = ReadFile(SelfPath());
             WriteFile(dir + "cut", whole.substr(0, whole.size() / 2));
             return dir + "cut";
         },
         ElfSectionFind::NotElf},
        {"header only",
         [](const std::string& dir) {
             // Only the 64-byte header is left, so e_shoff, which is 107, points past the end.
             WriteFile(dir + "head", MiniElf().Bytes().substr(0, sizeof(Elf64_Ehdr)));
             return dir + "head";
         },
         ElfSectionFind::NotElf},
        {"section headers beyond the end",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.header.e_shoff = 1 << 20; });
         },
         ElfSectionFind::NotElf},
        {"section header table size overflows",
         [](const std::string& dir) {
             // UINT64_MAX - 16 plus 3 × 64 bytes of headers wraps past zero, so this row only
             // fails if the reader checks offset plus size for overflow.
             return WriteMini(dir, [](MiniElf& e) { e.header.e_shoff = UINT64_MAX - 16; });
         },
         ElfSectionFind::NotElf},
        {"more section headers than the file holds",
         [](const std::string& dir) {
             // 60000 × 64 bytes of headers is far more than the 299-byte file holds.
             return WriteMini(dir, [](MiniElf& e) { e.header.e_shnum = 60000; });
         },
         ElfSectionFind::NotElf},
        {"32-bit class",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.header.e_ident[EI_CLASS] = ELFCLASS32; });
         },
         ElfSectionFind::NotElf},
        {"big-endian",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.header.e_ident[EI_DATA] = ELFDATA2MSB; });
         },
         ElfSectionFind::NotElf},
        {"odd section header size",
         [](const std::string& dir) {
             // 40 is the size of a 32-bit section header, not the 64 bytes this class needs.
             return WriteMini(dir, [](MiniElf& e) { e.header.e_shentsize = 40; });
         },
         ElfSectionFind::NotElf},
        {"name table index out of range",
         [](const std::string& dir) {
             // Only sections 0 to 2 exist.
             return WriteMini(dir, [](MiniElf& e) { e.header.e_shstrndx = 7; });
         },
         ElfSectionFind::NotElf},
        {"name table beyond the end",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.sections[1].sh_offset = UINT64_MAX - 4; });
         },
         ElfSectionFind::NotElf},
        {"section data beyond the end",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.sections[2].sh_offset = 1 << 20; });
         },
         ElfSectionFind::NotElf},
        {"section size overflows its offset",
         [](const std::string& dir) {
             // Offset 64 plus UINT64_MAX wraps around, so a sum-based bound check alone would
             // pass.
             return WriteMini(dir, [](MiniElf& e) { e.sections[2].sh_size = UINT64_MAX; });
         },
         ElfSectionFind::NotElf},
        {"name offset beyond the name table",
         [](const std::string& dir) {
             return WriteMini(dir, [](MiniElf& e) { e.sections[2].sh_name = 4000; });
         },
         ElfSectionFind::NoSection},
        {"name cut off by the end of the name table",
         [](const std::string& dir) {
             // At 18 bytes the table loses the NUL that ends .kvicon, so that name is not matched.
             return WriteMini(dir, [](MiniElf& e) { e.sections[1].sh_size -= 1; });
         },
         ElfSectionFind::NoSection},
        {"no section table at all",
         [](const std::string& dir) {
             // With no section table, the file is valid ELF with no sections at all.
             return WriteMini(dir, [](MiniElf& e) {
                 e.header.e_shoff = 0;
                 e.header.e_shnum = 0;
             });
         },
         ElfSectionFind::NoSection},
    };
    for (const BrokenCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh directory for each row keeps one row's files from being seen by the next.
        TempDir dir;
        const std::string path = row.make(dir.path());
        const FindResult result = Find(path);
        EXPECT_EQ(result.found, row.expected);
        EXPECT_TRUE(result.data.empty());
        if (row.expected == ElfSectionFind::NotElf) {
            EXPECT_FALSE(result.error.empty());
        }
        std::string data;
        // ReadElfSection must also take a null error pointer.
        EXPECT_FALSE(ReadElfSection(path, ".kvicon", &data, nullptr));
    }
}

TEST(ElfSection, FollowsExtendedSectionNumbering) {
    // Files with very many sections keep the count and the name-table index in section 0.
    TempDir dir;
    // With e_shnum 0 and e_shstrndx SHN_XINDEX, the count 3 and the name-table index 1 are read
    // from section 0's sh_size and sh_link.
    const std::string path = WriteMini(dir.path(), [](MiniElf& e) {
        e.header.e_shnum = 0;
        e.header.e_shstrndx = SHN_XINDEX;
        e.sections[0].sh_size = 3;
        e.sections[0].sh_link = 1;
    });
    const FindResult result = Find(path);
    ASSERT_EQ(result.found, ElfSectionFind::Found) << result.error;
    EXPECT_EQ(result.data, kPayload);
}

TEST(ElfSection, SectionWithoutFileBytesIsFoundEmpty) {
    TempDir dir;
    const std::string path = WriteMini(dir.path(), [](MiniElf& e) {
        e.sections[2].sh_type = SHT_NOBITS;
        e.sections[2].sh_offset = 1 << 30;  // ignored: such a section takes no room in the file
    });
    const FindResult result = Find(path);
    EXPECT_EQ(result.found, ElfSectionFind::Found) << result.error;
    EXPECT_TRUE(result.data.empty());
}

}  // namespace
