// Implementation notes: the console reads a module's icons from its program file, and the file
// may be anything the operator's category table names: truncated, a script, a FIFO, or crafted.
// So only regular files are read, nothing is mapped, each header is read with pread at an offset
// first checked against the size fstat gave, and sums are formed so they cannot overflow. Names
// are compared by reading just the wanted length from the name table, so a huge or unterminated
// name table costs nothing. Extended section numbering (count or name-table index too large for
// the ELF header) is followed through section 0, as the ELF format defines it.

#include "platform/elf_section.h"

#include "platform/system_error.h"

#include <bit>
#include <cstdint>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

static_assert(std::endian::native == std::endian::little, "ELF headers are read in place");

constexpr uint64_t kMaxSectionBytes = 100ull * 1024 * 1024;

class ReadOnlyFile {
public:
    ~ReadOnlyFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }

    bool Open(const std::string& path, std::string* error) {
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0) {
            StoreSystemError(error, LastSystemError());
            return false;
        }
        struct stat info {};
        if (fstat(m_fd, &info) != 0) {
            StoreSystemError(error, LastSystemError());
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            *error = "not a regular file";
            return false;
        }
        m_size = static_cast<uint64_t>(info.st_size);
        return true;
    }

    uint64_t size() const { return m_size; }

    // True when [offset, offset + length) lies inside the file.
    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }

    // Reads exactly length bytes at offset, which the caller has checked with Holds.
    bool ReadAt(uint64_t offset, void* buffer, size_t length) const {
        char* out = static_cast<char*>(buffer);
        while (length > 0) {
            const ssize_t got = pread(m_fd, out, length, static_cast<off_t>(offset));
            if (got < 0 && LastSystemError() == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            out += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

bool ReadSectionHeader(const ReadOnlyFile& file, const Elf64_Ehdr& header, uint64_t count,
                       uint64_t index, Elf64_Shdr* section) {
    if (index >= count) {
        return false;
    }
    const uint64_t offset = header.e_shoff + index * sizeof(Elf64_Shdr);
    return file.ReadAt(offset, section, sizeof(Elf64_Shdr));
}

ElfSectionFind Refuse(std::string* error, const char* why) {
    *error = why;
    return ElfSectionFind::NotElf;
}

}  // namespace

ElfSectionFind FindElfSection(const std::string& path, std::string_view sectionName,
                              std::string* data, std::string* error) {
    std::string ignored;
    if (error == nullptr) {
        error = &ignored;
    }
    data->clear();
    ReadOnlyFile file;
    if (!file.Open(path, error)) {
        return ElfSectionFind::NotElf;
    }
    Elf64_Ehdr header{};
    if (!file.Holds(0, sizeof(header)) || !file.ReadAt(0, &header, sizeof(header))) {
        return Refuse(error, "too short for an ELF header");
    }
    if (header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
        header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3) {
        return Refuse(error, "not an ELF file");
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return Refuse(error, "not a 64-bit little-endian ELF file");
    }
    if (header.e_shoff == 0) {
        return ElfSectionFind::NoSection;  // stripped of its section table: nothing named
    }
    if (header.e_shentsize != sizeof(Elf64_Shdr)) {
        return Refuse(error, "unexpected section header size");
    }
    if (!file.Holds(header.e_shoff, sizeof(Elf64_Shdr))) {
        return Refuse(error, "section headers lie beyond the end of the file");
    }
    Elf64_Shdr first{};
    if (!file.ReadAt(header.e_shoff, &first, sizeof(first))) {
        return Refuse(error, "cannot read the section headers");
    }
    const uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // Dividing keeps count * size from overflowing.
    if ((file.size() - header.e_shoff) / sizeof(Elf64_Shdr) < count) {
        return Refuse(error, "section headers lie beyond the end of the file");
    }
    Elf64_Shdr names{};
    if (!ReadSectionHeader(file, header, count, namesIndex, &names) ||
        names.sh_type != SHT_STRTAB || !file.Holds(names.sh_offset, names.sh_size)) {
        return Refuse(error, "no readable section name table");
    }
    std::string candidate(sectionName.size() + 1, '\0');
    for (uint64_t index = 1; index < count; ++index) {
        Elf64_Shdr section{};
        if (!ReadSectionHeader(file, header, count, index, &section)) {
            return Refuse(error, "cannot read the section headers");
        }
        // The name plus its terminating zero must lie inside the name table.
        if (section.sh_name >= names.sh_size ||
            names.sh_size - section.sh_name < candidate.size() ||
            !file.ReadAt(names.sh_offset + section.sh_name, candidate.data(), candidate.size())) {
            continue;
        }
        if (candidate.back() != '\0' ||
            std::string_view(candidate.data(), sectionName.size()) != sectionName) {
            continue;
        }
        if (section.sh_type == SHT_NOBITS) {
            return ElfSectionFind::Found;  // takes no room in the file: no bytes
        }
        if (section.sh_size > kMaxSectionBytes) {
            return Refuse(error, "section too large");
        }
        if (!file.Holds(section.sh_offset, section.sh_size)) {
            return Refuse(error, "section lies beyond the end of the file");
        }
        data->resize(section.sh_size);
        if (!file.ReadAt(section.sh_offset, data->data(), data->size())) {
            data->clear();
            return Refuse(error, "cannot read the section");
        }
        return ElfSectionFind::Found;
    }
    return ElfSectionFind::NoSection;
}

bool ReadElfSection(const std::string& path, std::string_view sectionName, std::string* data,
                    std::string* error) {
    std::string reason;
    switch (FindElfSection(path, sectionName, data, &reason)) {
        case ElfSectionFind::Found:
            return true;
        case ElfSectionFind::NoSection:
            reason = "no section " + std::string(sectionName);
            break;
        case ElfSectionFind::NotElf:
            break;
    }
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

}  // namespace platform
