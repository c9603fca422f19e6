// Writes a database transform: its string pool, one stream of row changes per table and
// the streams of binary cells, as the installer reads them when it applies the transform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/compound/compound_storage.h"
#include "libs/patchwiz/database_image.h"
#include "libs/patchwiz/summary_stream.h"

namespace ziv::patchwiz {

using namespace ziv::compound;

class TransformWriter {
 public:
  // codepage: the code page of the database the transform applies to.
  explicit TransformWriter(int codepage) : codepage_(codepage) {}

  // A table the target does not have: its _Tables and _Columns rows.
  void AddTable(const Table& schema);
  void InsertRow(const Table& schema, const Row& row);
  // changed: indices of the columns whose values change.
  void ModifyRow(const Table& schema, const Row& row, const std::vector<std::size_t>& changed);
  void DeleteRow(const Table& schema, const Row& row);

  [[nodiscard]] bool Empty() const { return changes_.empty(); }

  // The transform as a storage of its own; summary texts are UTF-8. Raises
  // std::runtime_error when a text cannot be written in the code page.
  StorageNode Build(const std::map<uint32_t, SummaryValue>& summary) const;

 private:
  struct Change {
    std::string table;
    std::vector<Column> columns;
    Row row;
    uint16_t mask = 0;
    bool full = false;
  };
  void Add(const Table& schema, const Row& row, uint16_t mask, bool full);

  int codepage_;
  std::vector<Change> changes_;
};

// UTF-8 to the bytes of a code page; raises std::runtime_error naming the text when the
// code page cannot hold it.
std::string ToCodepage(const std::string& text, int codepage);

}  // namespace ziv::patchwiz
