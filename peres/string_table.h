// String-table blocks: 16 counted UTF-16 strings per block, block n holding the
// string identifiers (n - 1) * 16 to (n - 1) * 16 + 15.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ziv {

class ResourceUpdate;

using StringBlockTexts = std::array<std::string, 16>;

// The block's resource data; PeFormatError when it would exceed the 65536-byte
// block buffer (translations of ordinary length never come near it).
std::vector<uint8_t> BuildStringTableBlock(const StringBlockTexts& texts);

// Writes the block as string table `block`, language 1033, into the update.
void WriteStringTableBlock(ResourceUpdate& update, uint16_t block, const StringBlockTexts& texts);

// The 16 strings of a block's data; PeFormatError when the counts overrun it.
std::array<std::u16string, 16> ParseStringTableBlock(std::span<const uint8_t> data);

}  // namespace ziv
