/*
 * Compares each table of the upgraded image with the same-named table of the target and records
 * new tables, inserts, modifications and deletes in a TransformWriter. Each upgraded row first
 * passes through Adjusted, so both the comparison and the written row already carry the patch's
 * sequence and attribute changes. Rows only the target holds become deletes. Only tables of the
 * upgraded image are visited, so a table that only the target holds gets no change.
 */
#include "libs/patchwiz/table_diff.h"

#include <algorithm>
#include <stdexcept>

namespace ziv::patchwiz {
namespace {

constexpr int32_t kFileAttributePatchAdded = 0x1000;
constexpr int32_t kFileAttributeNoncompressed = 0x2000;
constexpr int32_t kFileAttributeCompressed = 0x4000;

bool SameColumns(const Table& a, const Table& b) {
  if (a.columns.size() != b.columns.size()) return false;
  for (std::size_t i = 0; i < a.columns.size(); ++i) {
    if (a.columns[i].name != b.columns[i].name) return false;
    // Nullability and localisation may differ; the stored width and kind may not.
    const int mask = kTypeWidthMask | kTypeString | kTypeKey | kTypeValid;
    if ((a.columns[i].type & mask) != (b.columns[i].type & mask)) return false;
  }
  return true;
}

// The upgraded row as the patched target should hold it.
Row Adjusted(const Table& table, const Row& upgradedRow, const Row* targetRow,
             const std::map<std::string, PatchedFile>& patchedFiles) {
  Row row = upgradedRow;
  if (table.name == "File") {
    const int sequence = table.ColumnIndex("Sequence");
    const int attributes = table.ColumnIndex("Attributes");
    // The first cell is taken as the file key that patchedFiles is indexed by.
    auto patched = patchedFiles.find(row[0].bytes);
    if (patched != patchedFiles.end()) {
      if (sequence >= 0) row[sequence] = Value::Integer(patched->second.sequence);
      if (attributes >= 0) {
        // The file now comes from the patch's cabinet, whatever the image's source type.
        int32_t bits = row[attributes].IsNull() ? 0 : row[attributes].number;
        // Example: attributes 0x2000 become 0x4000, and 0x5000 when the file is added by the
        // patch.
        bits = (bits & ~kFileAttributeNoncompressed) | kFileAttributeCompressed;
        if (patched->second.added) bits |= kFileAttributePatchAdded;
        row[attributes] = Value::Integer(bits);
      }
    } else if (targetRow && sequence >= 0) {
      // Unpatched files keep the target's sequence, so a sequence that differs only because the
      // image was renumbered produces no modification.
      row[sequence] = (*targetRow)[sequence];
    }
  } else if (table.name == "Media" && targetRow) {
    const int last = table.ColumnIndex("LastSequence");
    if (last >= 0 && !(*targetRow)[last].IsNull() && !row[last].IsNull()) {
      // Example: LastSequence 12 in the upgraded row and 20 in the target gives 20; when either is
      // null the upgraded value stays.
      row[last] = Value::Integer(std::max(row[last].number, (*targetRow)[last].number));
    }
  }
  return row;
}

}  // namespace

void WriteDatabaseChanges(const DatabaseImage& target, const DatabaseImage& upgraded,
                          const std::map<std::string, PatchedFile>& patchedFiles,
                          TransformWriter& transform) {
  for (const auto& [name, table] : upgraded.tables) {
    if (IsSystemTable(name) || table.columns.empty()) continue;
    const Table* old = target.Find(name);
    if (!old) {
      transform.AddTable(table);
      for (const Row& row : table.rows)
        transform.InsertRow(table, Adjusted(table, row, nullptr, patchedFiles));
      continue;
    }
    if (!SameColumns(*old, table)) {
      throw std::runtime_error("the table " + name + " has other columns in the upgraded database");
    }
    std::map<std::string, const Row*> oldRows;
    // Target rows are indexed by key; with a duplicate key the last row wins.
    for (const Row& row : old->rows) oldRows[old->Key(row)] = &row;
    std::map<std::string, bool> seen;
    for (const Row& upgradedRow : table.rows) {
      const std::string key = table.Key(upgradedRow);
      seen[key] = true;
      auto it = oldRows.find(key);
      const Row row =
          Adjusted(table, upgradedRow, it == oldRows.end() ? nullptr : it->second, patchedFiles);
      if (it == oldRows.end()) {
        transform.InsertRow(table, row);
        continue;
      }
      std::vector<std::size_t> changed;
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        // Key columns are skipped since the key already matched; the adjusted row is compared, not
        // the raw upgraded one.
        if (!table.columns[i].IsKey() && !(row[i] == (*it->second)[i])) changed.push_back(i);
      }
      if (!changed.empty()) transform.ModifyRow(table, row, changed);
    }
    for (const Row& row : old->rows) {
      // Target rows whose key never appeared in the upgraded table become deletes, written with
      // the target's schema.
      if (!seen.count(old->Key(row))) transform.DeleteRow(*old, row);
    }
  }
}

}  // namespace ziv::patchwiz
