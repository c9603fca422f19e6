/*
 * Holds the rows added to a new database's tables in a packed form until they are handed to libmsi
 * or written into the file. Each row is a run of 32-bit values in its table's values vector: a
 * text is 1 + its number in the shared pool, an integer carries a bias, and 0 is null. An
 * open-addressed hash of slots finds a row by its key columns, so Add refuses a repeated key and
 * Set finds the row to change. TakeRows converts the rows past handedOver back to cells and
 * advances handedOver; those rows keep blocking their keys but can no longer be changed by Set.
 */
#include "libs/msidbwrap/appended_rows.h"

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Stored integers carry a bias so that 0 stands for null.
constexpr uint32_t kShortBias = 0x8000;
constexpr uint32_t kLongBias = 0x80000000;

}  // namespace

// False for any stream column, and also for a schema with no columns at all.
bool AppendedRows::Holds(const TableSchema& schema) {
  for (const ColumnSchema& c : schema.columns) {
    if (c.IsStream()) return false;
  }
  return !schema.columns.empty();
}

std::size_t AppendedRows::Table::SlotOf(const uint32_t* key) const {
  // Mixes the key columns' stored values into one hash, then folds the high bits down so the mask
  // of the low bits below still depends on them.
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (std::size_t c : keyColumns) hash = (hash ^ key[c]) * 0x100000001B3ull;
  hash ^= hash >> 29;
  // The slot count is a power of two (64, then doubled by Index), so the mask picks a slot and the
  // probe wraps around; callers never call this with no slots, and the half-full rule ensures a
  // free slot ends the loop.
  const std::size_t mask = slots.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    // A free slot means no held row has this key; it is also where a new row with this key is
    // placed.
    if (slots[slot] == 0) return slot;
    const uint32_t* other = RowValues(slots[slot] - 1);
    bool same = true;
    // Only key columns are compared, so a probe needs correct values in those columns alone.
    for (std::size_t c : keyColumns) same = same && other[c] == key[c];
    if (same) return slot;
  }
}

// Grows before this row would make the table more than half full: 64 slots take rows 0 to 31, and
// the row with rowCount 32 gives 33 * 2 = 66 > 64, so the slots become 128 and every entry is
// placed again. The row's values must already be in values.
void AppendedRows::Table::Index(uint32_t row) {
  // At most half full, so that a search meets a free slot soon.
  if ((rowCount + 1) * 2 > slots.size()) {
    std::vector<uint32_t> old;
    old.swap(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t entry : old) {
      if (entry != 0) slots[SlotOf(RowValues(entry - 1))] = entry;
    }
  }
  slots[SlotOf(RowValues(row))] = row + 1;
}

// A missing or empty text and a missing integer give 0, null. Example: width 2 stores -1 as
// (0xFFFFFFFF + 0x8000) & 0xFFFF = 0x7FFF and 5 as 0x8005; width 4 stores 5 as 0x80000005. The
// biased forms of -0x8000 (width 2) and -0x80000000 (width 4) are 0, the null value.
uint32_t AppendedRows::Store(const ColumnSchema& column, const Cell& cell) {
  if (column.IsText()) {
    const auto* text = std::get_if<std::string>(&cell);
    if (text == nullptr || text->empty()) return 0;
    return texts_.Add(*text) + 1;
  }
  const auto* number = std::get_if<int32_t>(&cell);
  if (number == nullptr) return 0;
  const auto bits = static_cast<uint32_t>(*number);
  return column.Width() == 2 ? (bits + kShortBias) & 0xFFFF : bits + kLongBias;
}

// Reverses Store: for width 2, 0x7FFF - 0x8000 gives -1 again.
Cell AppendedRows::Load(const ColumnSchema& column, uint32_t value) const {
  if (value == 0) return Cell();
  if (column.IsText()) return Cell(std::string(texts_.Text(value - 1)));
  if (column.Width() == 2) {
    return Cell(static_cast<int32_t>(value) - static_cast<int32_t>(kShortBias));
  }
  return Cell(static_cast<int32_t>(value - kLongBias));
}

void AppendedRows::Add(const TableSchema& schema, const Row& row) {
  if (row.size() != schema.columns.size() || !Holds(schema)) {
    throw WrapError(MSIDBWRAP_E_INTERNAL,
                    "row of " + std::to_string(row.size()) + " values for table " + schema.name);
  }
  // The first row of a table name fixes that table's schema and key columns; later rows are stored
  // by the schema passed in.
  auto [it, created] = tables_.try_emplace(schema.name);
  Table& table = it->second;
  if (created) {
    table.schema = schema;
    for (std::size_t c = 0; c < schema.columns.size(); ++c) {
      if (schema.columns[c].key) table.keyColumns.push_back(c);
    }
  }
  // On any refusal the values are cut back to start, so a refused row leaves nothing behind and
  // rowCount is unchanged.
  const std::size_t start = table.values.size();
  for (std::size_t c = 0; c < row.size(); ++c) {
    const uint32_t value = Store(schema.columns[c], row[c]);
    if (value == 0 && !schema.columns[c].Nullable()) {
      table.values.resize(start);
      throw WrapError(MSIDBWRAP_E_DATABASE, "cannot insert into " + schema.name +
                                                ": no value for " + schema.columns[c].name);
    }
    table.values.push_back(value);
  }
  // Checked against every row, handed-over ones included; no slots yet means no row yet.
  if (!table.slots.empty() && table.slots[table.SlotOf(&table.values[start])] != 0) {
    table.values.resize(start);
    throw WrapError(MSIDBWRAP_E_DATABASE, "cannot insert into " + schema.name + ": repeated key");
  }
  // Index reads rowCount as the count before this row, so the increment follows it.
  table.Index(static_cast<uint32_t>(table.rowCount));
  ++table.rowCount;
}

bool AppendedRows::Set(const std::string& tableName, const Row& key, std::size_t column,
                       const Cell& value) {
  auto it = tables_.find(tableName);
  if (it == tables_.end()) return false;
  Table& table = it->second;
  const std::vector<ColumnSchema>& columns = table.schema.columns;
  // Key columns cannot be set: the slots are placed by their values.
  if (column >= columns.size() || columns[column].key || key.size() != table.keyColumns.size()) {
    throw WrapError(MSIDBWRAP_E_INTERNAL, "not a value column of " + tableName);
  }
  // The key values in a row of their own, as the index compares rows.
  std::vector<uint32_t> probe(columns.size(), 0);
  for (std::size_t k = 0; k < key.size(); ++k) {
    const ColumnSchema& c = columns[table.keyColumns[k]];
    if (c.IsText()) {
      // A text never stored cannot be the key of a held row.
      const auto* text = std::get_if<std::string>(&key[k]);
      if (text == nullptr || text->empty()) return false;
      // Find, not Add, so a lookup never adds a text to the pool.
      const uint32_t number = texts_.Find(*text);
      if (number == TextPool::kNone) return false;
      probe[table.keyColumns[k]] = number + 1;
    } else {
      // Integer keys get the same bias as in Add, so equal numbers compare equal.
      probe[table.keyColumns[k]] = Store(c, key[k]);
    }
  }
  const uint32_t entry = table.slots.empty() ? 0 : table.slots[table.SlotOf(probe.data())];
  // A row before handedOver is already with libmsi; changing its copy here would reach neither
  // libmsi nor the file.
  if (entry == 0 || entry - 1 < table.handedOver) return false;
  const uint32_t stored = Store(columns[column], value);
  if (stored == 0 && !columns[column].Nullable()) {
    throw WrapError(MSIDBWRAP_E_DATABASE,
                    "cannot update " + tableName + ": no value for " + columns[column].name);
  }
  table.values[(entry - 1) * columns.size() + column] = stored;
  return true;
}

std::vector<Row> AppendedRows::TakeRows(const std::string& tableName) {
  std::vector<Row> rows;
  auto it = tables_.find(tableName);
  if (it == tables_.end()) return rows;
  Table& table = it->second;
  const std::vector<ColumnSchema>& columns = table.schema.columns;
  // Only rows not yet handed over, each value turned back into a cell by Load.
  for (std::size_t r = table.handedOver; r < table.rowCount; ++r) {
    Row row;
    row.reserve(columns.size());
    const uint32_t* values = table.RowValues(r);
    for (std::size_t c = 0; c < columns.size(); ++c) row.push_back(Load(columns[c], values[c]));
    rows.push_back(std::move(row));
  }
  // A later call returns only rows added after this one; the values stay for the key checks.
  table.handedOver = table.rowCount;
  return rows;
}

bool AppendedRows::Empty() const {
  for (const auto& [name, table] : tables_) {
    if (table.rowCount > table.handedOver) return false;
  }
  return true;
}

std::vector<const TableSchema*> AppendedRows::Tables() const {
  std::vector<const TableSchema*> held;
  for (const auto& [name, table] : tables_) {
    if (table.rowCount > table.handedOver) held.push_back(&table.schema);
  }
  return held;
}

}  // namespace ziv::msidbwrap
