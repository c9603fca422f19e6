#include "libs/msidbwrap/appended_rows.h"

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Stored integers carry a bias so that 0 stands for null.
constexpr uint32_t kShortBias = 0x8000;
constexpr uint32_t kLongBias = 0x80000000;

void AppendKeyValue(std::string& key, uint32_t value) {
  for (int k = 0; k < 4; ++k) key += static_cast<char>(value >> (8 * k));
}

}  // namespace

bool AppendedRows::Holds(const TableSchema& schema) {
  for (const ColumnSchema& c : schema.columns) {
    if (c.IsStream()) return false;
  }
  return !schema.columns.empty();
}

uint32_t AppendedRows::Store(const ColumnSchema& column, const Cell& cell) {
  if (column.IsText()) {
    const auto* text = std::get_if<std::string>(&cell);
    if (text == nullptr || text->empty()) return 0;
    if (auto it = textIndex_.find(*text); it != textIndex_.end()) return it->second + 1;
    const auto index = static_cast<uint32_t>(texts_.size());
    texts_.push_back(*text);
    textIndex_.emplace(texts_.back(), index);
    return index + 1;
  }
  const auto* number = std::get_if<int32_t>(&cell);
  if (number == nullptr) return 0;
  const auto bits = static_cast<uint32_t>(*number);
  return column.Width() == 2 ? (bits + kShortBias) & 0xFFFF : bits + kLongBias;
}

Cell AppendedRows::Load(const ColumnSchema& column, uint32_t value) const {
  if (value == 0) return Cell();
  if (column.IsText()) return Cell(texts_[value - 1]);
  if (column.Width() == 2) return Cell(static_cast<int32_t>(value) - static_cast<int32_t>(kShortBias));
  return Cell(static_cast<int32_t>(value - kLongBias));
}

std::string AppendedRows::KeyOf(const TableSchema& schema, const uint32_t* row) {
  std::string key;
  for (std::size_t c = 0; c < schema.columns.size(); ++c) {
    if (schema.columns[c].key) AppendKeyValue(key, row[c]);
  }
  return key;
}

void AppendedRows::Add(const TableSchema& schema, const Row& row) {
  if (row.size() != schema.columns.size() || !Holds(schema)) {
    throw WrapError(MSIDBWRAP_E_INTERNAL, "row of " + std::to_string(row.size()) +
                                              " values for table " + schema.name);
  }
  auto [it, created] = tables_.try_emplace(schema.name);
  Table& table = it->second;
  if (created) table.schema = schema;
  std::vector<uint32_t> values(row.size());
  for (std::size_t c = 0; c < row.size(); ++c) {
    values[c] = Store(schema.columns[c], row[c]);
    if (values[c] == 0 && !schema.columns[c].Nullable()) {
      throw WrapError(MSIDBWRAP_E_DATABASE, "cannot insert into " + schema.name + ": no value for " +
                                                schema.columns[c].name);
    }
  }
  const auto index = static_cast<uint32_t>(table.rowCount);
  if (!table.rowByKey.emplace(KeyOf(schema, values.data()), index).second) {
    throw WrapError(MSIDBWRAP_E_DATABASE, "cannot insert into " + schema.name + ": repeated key");
  }
  table.values.insert(table.values.end(), values.begin(), values.end());
  ++table.rowCount;
}

bool AppendedRows::Set(const std::string& tableName, const Row& key, std::size_t column,
                       const Cell& value) {
  auto it = tables_.find(tableName);
  if (it == tables_.end()) return false;
  Table& table = it->second;
  const std::vector<ColumnSchema>& columns = table.schema.columns;
  if (column >= columns.size() || columns[column].key) {
    throw WrapError(MSIDBWRAP_E_INTERNAL, "not a value column of " + tableName);
  }
  std::string keyValues;
  std::size_t next = 0;
  for (const ColumnSchema& c : columns) {
    if (!c.key) continue;
    if (next >= key.size()) return false;
    const Cell& cell = key[next++];
    uint32_t stored = 0;
    if (c.IsText()) {
      // A text never stored cannot be the key of a held row.
      const auto* text = std::get_if<std::string>(&cell);
      if (text != nullptr && !text->empty()) {
        auto found = textIndex_.find(*text);
        if (found == textIndex_.end()) return false;
        stored = found->second + 1;
      }
    } else {
      stored = Store(c, cell);
    }
    AppendKeyValue(keyValues, stored);
  }
  auto row = table.rowByKey.find(keyValues);
  if (row == table.rowByKey.end() || row->second == kHandedOver) return false;
  const uint32_t stored = Store(columns[column], value);
  if (stored == 0 && !columns[column].Nullable()) {
    throw WrapError(MSIDBWRAP_E_DATABASE,
                    "cannot update " + tableName + ": no value for " + columns[column].name);
  }
  table.values[row->second * columns.size() + column] = stored;
  return true;
}

std::vector<Row> AppendedRows::TakeRows(const std::string& tableName) {
  std::vector<Row> rows;
  auto it = tables_.find(tableName);
  if (it == tables_.end()) return rows;
  Table& table = it->second;
  const std::vector<ColumnSchema>& columns = table.schema.columns;
  rows.reserve(table.rowCount);
  for (std::size_t r = 0; r < table.rowCount; ++r) {
    Row row;
    row.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      row.push_back(Load(columns[c], table.values[r * columns.size() + c]));
    }
    rows.push_back(std::move(row));
  }
  for (auto& [key, index] : table.rowByKey) index = kHandedOver;
  table.values.clear();
  table.values.shrink_to_fit();
  table.rowCount = 0;
  return rows;
}

bool AppendedRows::Empty() const {
  for (const auto& [name, table] : tables_) {
    if (table.rowCount > 0) return false;
  }
  return true;
}

std::vector<const TableSchema*> AppendedRows::Tables() const {
  std::vector<const TableSchema*> held;
  for (const auto& [name, table] : tables_) {
    if (table.rowCount > 0) held.push_back(&table.schema);
  }
  return held;
}

}  // namespace ziv::msidbwrap
