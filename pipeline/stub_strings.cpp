/*
 * Builds the stub's localized messages. KeptStubLines walks the translation map and the
 * translation side by side and keeps the lines marked STUB. WriteStubStrings places the 21 kept
 * lines by their identifiers into string-table blocks 1, 2 and 5 of the stub and commits them in
 * one resource update.
 */
#include "pipeline/stub_strings.h"

#include "peres/resource_update.h"
#include "peres/string_table.h"
#include "platform/text_file.h"

namespace ziv {

namespace {

constexpr std::string_view kStubMark = "STUB";
// The string-table blocks the stub's messages live in.
constexpr std::array<std::uint16_t, 3> kStubBlocks = {1, 2, 5};
constexpr std::uint16_t kUsEnglish = 1033;

}  // namespace

std::vector<std::string> KeptStubLines(const std::vector<std::string>& mapLines,
                                       const std::vector<std::string>& translationLines) {
  std::vector<std::string> kept;
  for (std::size_t step = 0; step < mapLines.size(); ++step) {
    if (mapLines[step] != kStubMark) continue;
    kept.push_back(step < translationLines.size() ? translationLines[step] : std::string());
  }
  return kept;
}

bool WriteStubStrings(const std::string& stubPath, const std::string& mapPath,
                      const std::string& translationPath) {
  const std::vector<std::string> kept =
      KeptStubLines(ReadTextLines(mapPath), ReadTextLines(translationPath));
  if (kept.size() != kStubStringCount) return false;

  std::array<StringBlockTexts, kStubBlocks.size()> blocks{};
  for (std::size_t line = 0; line < kept.size(); ++line) {
    const int id = kStubStringIds[line];
    for (std::size_t b = 0; b < kStubBlocks.size(); ++b) {
      // Block n holds string ids (n-1)*16 to (n-1)*16+15. For example, id 69 falls in block 5 (64
      // to 79) at slot 5, and id 22 falls in block 2 (16 to 31) at slot 6.
      const int first = (kStubBlocks[b] - 1) * 16;
      if (id >= first && id < first + 16) blocks[b][id - first] = kept[line];
    }
  }
  ResourceUpdate update(stubPath);
  for (std::size_t b = 0; b < kStubBlocks.size(); ++b) {
    WriteStringTableBlock(update, kStubBlocks[b], blocks[b]);
  }
  // Nothing reaches the stub file until this commit, after all three blocks are written.
  update.Commit();
  return true;
}

}  // namespace ziv
