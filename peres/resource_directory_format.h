// The on-disk layout of a resource directory, shared by its readers and its builder.
#pragma once

#include <cstdint>

namespace ziv::rsrc {

// Set in an entry's name field, the name is a string; in its target, the target is a table.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;

}  // namespace ziv::rsrc
