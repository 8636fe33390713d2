// The ELF section reader on any file: found, not found or refused, never a read outside the file.

#include "fuzz/fuzz_support.h"

#include "platform/elf_section.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool iconSection = input.ConsumeBool();
    const std::string name = iconSection ? ".kvicon" : input.ConsumeRandomLengthString(16);
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const std::string path = fuzz::ScratchDir() + "program";
    fuzz::WriteWholeFile(path, bytes);
    std::string section;
    std::string error;
    const platform::ElfSectionFind found = platform::FindElfSection(path, name, &section, &error);
    if (found == platform::ElfSectionFind::Found) {
        // The section's bytes come from the file.
        FUZZ_CHECK(section.size() <= bytes.size(), name);
        FUZZ_CHECK(section.empty() || bytes.find(section) != std::string::npos, name);
    }
    if (found == platform::ElfSectionFind::NotElf) {
        FUZZ_CHECK(!error.empty(), name);
    }
    return 0;
}
