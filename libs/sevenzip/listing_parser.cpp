/*
 * Parses 7-Zip's technical listing, a block of "key = value" lines per item after a dashed
 * separator, into ListedItem records. It also converts the listing's local-time timestamps to
 * Windows file times. Numbers, hex checksums and attribute letters are read by small helpers that
 * stop at the first character they do not expect instead of failing, so an odd value yields a
 * partial number rather than an error.
 */
#include "libs/sevenzip/listing_parser.h"

#include <cctype>
#include <ctime>

namespace ziv::sevenzip {

namespace {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in 100 ns units
constexpr int64_t kFileTimeTicksPerSecond = 10000000;

// Reads leading decimal digits and stops at the first other character; empty or non-numeric text
// gives 0.
int64_t ToNumber(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Works like ToNumber for hex digits of either case: "1A2b" gives 0x1A2B.
uint32_t HexToNumber(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                                  : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// "DA -rw-r--r--": Windows letters first, then the POSIX mode.
int32_t WindowsAttributes(std::string_view text) {
  // Only letters before the first space count, so the POSIX mode cannot set bits: "DA -rw-r--r--"
  // gives 0x10 | 0x20 = 0x30.
  int32_t bits = 0;
  for (char c : text) {
    if (c == ' ') break;
    switch (c) {
      case 'R':
        bits |= 0x01;
        break;
      case 'H':
        bits |= 0x02;
        break;
      case 'S':
        bits |= 0x04;
        break;
      case 'D':
        bits |= 0x10;
        break;
      case 'A':
        bits |= 0x20;
        break;
      default:
        break;
    }
  }
  return bits;
}

}  // namespace

int64_t LocalTimeTextToFileTime(std::string_view text) {
  // YYYY-MM-DD HH:MM:SS[.fraction]
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return 0;
  }
  // Fields are read at the fixed positions checked above; tm_isdst -1 lets mktime decide whether
  // daylight saving applied, so seconds come out as UTC.
  std::tm parts{};
  parts.tm_year = static_cast<int>(ToNumber(text.substr(0, 4))) - 1900;
  parts.tm_mon = static_cast<int>(ToNumber(text.substr(5, 2))) - 1;
  parts.tm_mday = static_cast<int>(ToNumber(text.substr(8, 2)));
  parts.tm_hour = static_cast<int>(ToNumber(text.substr(11, 2)));
  parts.tm_min = static_cast<int>(ToNumber(text.substr(14, 2)));
  parts.tm_sec = static_cast<int>(ToNumber(text.substr(17, 2)));
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  // mktime returns -1 on failure; here that result always gives 0, the value for an unknown time.
  if (seconds == static_cast<std::time_t>(-1)) return 0;
  int64_t ticks = 0;
  // The fraction needs at least one digit; up to seven are read and scaled to 100 ns ticks: ".5"
  // gives 5000000 ticks, ".1234567" gives 1234567.
  if (text.size() > 20 && text[19] == '.') {
    std::string_view fraction = text.substr(20, 7);
    int64_t scale = 1;
    for (std::size_t i = fraction.size(); i < 7; ++i) scale *= 10;
    ticks = ToNumber(fraction) * scale;
  }
  return kFileTimeUnixEpoch + static_cast<int64_t>(seconds) * kFileTimeTicksPerSecond + ticks;
}

std::vector<ListedItem> ParseTechnicalListing(std::string_view output) {
  std::vector<ListedItem> items;
  // The archive's own properties come first; the items follow the line of dashes.
  const std::size_t marker = output.find("\n----------\n");
  if (marker == std::string_view::npos) return items;
  // The marker is 12 characters long, so parsing resumes on the line after the dashes.
  output.remove_prefix(marker + 12);

  ListedItem* current = nullptr;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    // A CRLF line end would otherwise leave a CR in the values.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::size_t equals = line.find(" = ");
    if (equals == std::string_view::npos) {
      // A blank line ends an item; any other line ends the listing (summary, errors).
      if (line.empty()) {
        current = nullptr;
        continue;
      }
      break;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 3);
    // Each Path line opens a new item; properties before the first Path have no item and are
    // ignored.
    if (key == "Path") {
      items.push_back(ListedItem{});
      // current is taken from back() after every push_back, so growing the vector never leaves it
      // pointing at a moved item.
      current = &items.back();
      current->path = std::string(value);
      continue;
    }
    if (current == nullptr) continue;
    if (key == "Size") {
      current->size = ToNumber(value);
    } else if (key == "Packed Size") {
      current->packedSize = ToNumber(value);
    } else if (key == "CRC") {
      current->crc = HexToNumber(value);
    } else if (key == "Folder") {
      current->folder = value == "+";
    } else if (key == "Encrypted") {
      current->encrypted = value == "+";
    } else if (key == "Modified") {
      current->modified = LocalTimeTextToFileTime(value);
    } else if (key == "Attributes") {
      current->attributes = WindowsAttributes(value);
      // A directory attribute marks the item as a folder even when no Folder line said so.
      if (current->attributes & 0x10) current->folder = true;
    }
  }
  return items;
}

}  // namespace ziv::sevenzip
