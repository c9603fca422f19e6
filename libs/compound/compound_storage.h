// Compound files (the container of installer databases, transforms and patches) as a tree
// of storages and streams, read and written whole through libgsf. libmsi writes databases
// but not the sub-storages a patch carries; this is where those are written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ziv::compound {

using ClassId = std::array<uint8_t, 16>;

// {000C1082-0000-0000-C000-000000000046} and its relatives, in stored byte order.
ClassId InstallerClassId(uint8_t kind);
inline constexpr uint8_t kTransformClass = 0x82;
inline constexpr uint8_t kDatabaseClass = 0x84;
inline constexpr uint8_t kPatchClass = 0x86;

struct StorageNode {
  std::string name;  // UTF-8; stream names of databases are in their encoded form
  bool isStorage = false;
  ClassId classId{};
  std::vector<uint8_t> data;          // streams only
  std::vector<StorageNode> children;  // storages only

  const StorageNode* Child(const std::string& childName) const;
};

// Raise std::runtime_error with the reason when the file cannot be read or written.
StorageNode ReadCompoundFile(const std::string& path);
void WriteCompoundFile(const std::string& path, const StorageNode& root);

}  // namespace ziv::compound
