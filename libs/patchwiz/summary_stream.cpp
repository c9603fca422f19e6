/*
 * Serializes a map of summary properties into a property set stream that holds one section. The
 * stream is a fixed header, the section's format id and offset, then the section: its size, its
 * property count, an index of id/offset pairs, and the typed values. The index is reserved as
 * zeros and filled in as each value is appended. The section size is patched once all values are
 * written.
 */
#include "libs/patchwiz/summary_stream.h"

namespace ziv::patchwiz {
namespace {

constexpr uint16_t kVtI2 = 2;
constexpr uint16_t kVtI4 = 3;
constexpr uint16_t kVtLpstr = 30;
constexpr uint8_t kSummaryFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                          0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that were already reserved, so at + 3 must lie inside out.
void Set32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildSummaryStream(const std::map<uint32_t, SummaryValue>& properties) {
  std::vector<uint8_t> out;
  Put16(out, 0xFFFE);            // byte order
  Put16(out, 0);                 // format
  Put32(out, 0x00020005);        // the writing system: Windows, version 5.2
  out.insert(out.end(), 16, 0);  // class id
  Put32(out, 1);                 // sections
  out.insert(out.end(), std::begin(kSummaryFormatId), std::end(kSummaryFormatId));
  // The header is 2+2+4+16+4 bytes and the format id plus this field add 20 more, so the section
  // starts at byte 48, right after this field.
  Put32(out, 48);  // the section's offset

  const std::size_t section = out.size();
  Put32(out, 0);  // section size, set below
  Put32(out, static_cast<uint32_t>(properties.size()));
  const std::size_t index = out.size();
  out.insert(out.end(), properties.size() * 8, 0);

  std::size_t n = 0;
  for (const auto& [id, value] : properties) {
    Set32(out, index + n * 8, id);
    // Offsets count from the section's start, not the stream's; the map's order keeps the index
    // sorted by property id.
    Set32(out, index + n * 8 + 4, static_cast<uint32_t>(out.size() - section));
    if (const auto* s = std::get_if<ShortValue>(&value)) {
      Put32(out, kVtI2);
      Put16(out, static_cast<uint16_t>(s->value));
      Put16(out, 0);
    } else if (const auto* i = std::get_if<int32_t>(&value)) {
      Put32(out, kVtI4);
      Put32(out, static_cast<uint32_t>(*i));
    } else {
      const std::string& text = std::get<std::string>(value);
      Put32(out, kVtLpstr);
      // The count includes the terminating zero and the value is padded to a multiple of four:
      // "ab" takes 4 type, 4 count, 3 text and 1 pad byte.
      Put32(out, static_cast<uint32_t>(text.size() + 1));
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
      while (out.size() % 4 != 0) out.push_back(0);
    }
    ++n;
  }
  Set32(out, section, static_cast<uint32_t>(out.size() - section));
  return out;
}

}  // namespace ziv::patchwiz
