#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class ElfSectionFind {
    Found,      // *data holds the section's bytes
    NoSection,  // a readable ELF file without that section
    NotElf,     // the file cannot be read as a 64-bit little-endian ELF file (*error says why)
};

// Reads the bytes of the named section from the ELF file at path, without running or mapping it.
// Every offset is checked against the file's size; a section over 100 MB is refused (NotElf).
ElfSectionFind FindElfSection(const std::string& path, std::string_view sectionName,
                              std::string* data, std::string* error);

// As FindElfSection, but false (with the reason in *error) unless the section was found.
bool ReadElfSection(const std::string& path, std::string_view sectionName, std::string* data,
                    std::string* error);

}  // namespace platform
