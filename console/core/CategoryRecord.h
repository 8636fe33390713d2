#pragma once

#include <cstdint>
#include <string>

// One installed check category as the console reads it from the settings key.
class CCategoryRecord {
public:
    std::uint32_t m_categoryId = 0;
    std::string m_categoryName;
    std::string m_moduleName;  // program file, relative to the program directory
    std::string m_moduleVersion;
};
