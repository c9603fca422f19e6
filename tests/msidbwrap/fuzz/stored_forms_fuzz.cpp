// Arbitrary bytes as a string pool and its data, and as a table stream: damaged forms are
// refused with WrapError, and whatever reads back is written and read again alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/msidbwrap/table_stream.h"
#include "libs/msidbwrap/wrap_error.h"

using namespace ziv::msidbwrap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  // First byte: the column kinds (two bits each) and the string width; second: where the
  // pool ends and its data begins.
  const uint8_t shape = bytes[0];
  const std::size_t split = std::min<std::size_t>(size - 2, (bytes[1] * (size - 2)) / 255);
  const std::vector<uint8_t> pool(bytes + 2, bytes + 2 + split);
  const std::vector<uint8_t> data(bytes + 2 + split, bytes + size);
  try {
    const StoredStrings strings = DecodeStrings(pool, data);
    std::vector<uint8_t> pool2, data2;
    EncodeStrings(strings, pool2, data2);
    const StoredStrings again = DecodeStrings(pool2, data2);
    if (again.texts != strings.texts || again.codepage != strings.codepage) __builtin_trap();
  } catch (const WrapError&) {
  }

  const uint32_t kinds[] = {kColumnText | kColumnValid | 0x400 | 72, kColumnValid | 2,
                            kColumnValid | 4, kColumnText | kColumnValid};
  std::vector<StoredColumn> columns;
  for (int c = 0; c < 3; ++c) columns.push_back({kinds[(shape >> (2 * c)) & 3]});
  const unsigned stringBytes = (shape & 0x80) != 0 ? 3 : 2;
  const std::vector<uint8_t> stream(bytes + 2, bytes + size);
  try {
    const StoredRows rows = DecodeTable(stream, columns, stringBytes, "T");
    if (EncodeTable(rows, columns, stringBytes) != stream) __builtin_trap();
  } catch (const WrapError&) {
  }
  return 0;
}
