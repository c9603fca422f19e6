// Reads the technical listing of 7-Zip ("l -slt") into one record per archive item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ziv::sevenzip {

struct ListedItem {
  std::string path;
  int64_t size = 0;
  int64_t packedSize = 0;
  uint32_t crc = 0;
  bool folder = false;
  bool encrypted = false;
  int64_t modified = 0;    // Windows file time (UTC), 0 when unknown
  int32_t attributes = 0;  // Windows attribute bits
};

std::vector<ListedItem> ParseTechnicalListing(std::string_view output);

// "2024-05-01 12:30:15.1234567" in local time to a Windows file time; 0 when unreadable.
int64_t LocalTimeTextToFileTime(std::string_view text);

}  // namespace ziv::sevenzip
