// Edits of a committed database given by its path (the vel* calls).
#pragma once

#include <string>

namespace ziv::msidbwrap {

void SetDatabaseProperty(const std::string& path, const std::string& name,
                         const std::string& value);
void DropDatabaseTable(const std::string& path, const std::string& table);
void AddDatabaseBinary(const std::string& path, const std::string& filePath,
                       const std::string& name);
void RemoveNullFileVersions(const std::string& path);

}  // namespace ziv::msidbwrap
