// Edits of a committed database given by its path (the vel* calls), made on the kept copy
// of it when there is one.
#pragma once

#include <string>

namespace ziv::msidbwrap {

class KeptDatabase;

void SetDatabaseProperty(KeptDatabase& kept, const std::string& path, const std::string& name,
                         const std::string& value);
void DropDatabaseTable(KeptDatabase& kept, const std::string& path, const std::string& table);
void AddDatabaseBinary(KeptDatabase& kept, const std::string& path, const std::string& filePath,
                       const std::string& name);
void RemoveNullFileVersions(KeptDatabase& kept, const std::string& path);

}  // namespace ziv::msidbwrap
