#pragma once

// The module's entry in the category table of the settings key.

#include "modulekit/module_identity.h"

#include <string>
#include <string_view>

// Adds the module's entry, or overwrites it in place when its id is already there.
void RegisterCategory(const ModuleIdentity& identity);
// Removes the module's first entry and moves the later ones down; no count at all when empty.
void UnregisterCategory(const ModuleIdentity& identity);
// True when the value existed in the settings key and was deleted.
bool DeleteRegValue(std::string_view name);

// Value names of entry n of the table.
std::string CategoryIdValue(int n);
std::string CategoryNameValue(int n);
std::string ModuleNameValue(int n);
std::string ModuleVersionValue(int n);
inline constexpr std::string_view kCategoryCount = "CategoryCount";
