/*
 * Collects row changes in the order they are made and turns them into a transform storage. The
 * storage holds a string pool, one stream per table with a mask and the encoded cells of each
 * change, one stream per binary cell, and a summary stream. Build interns every text before
 * encoding any cell, because a string reference is two or three bytes wide depending on how many
 * distinct texts there are. A new table is described by rows added to _Tables and _Columns, which
 * go through the same encoding as ordinary changes. Texts reach the output in the database's code
 * page through ToCodepage.
 */
#include "libs/patchwiz/transform_writer.h"

#include <glib.h>

#include <stdexcept>

#include "libs/compound/stream_names.h"

namespace ziv::patchwiz {
namespace {

constexpr uint32_t kLongReferenceFlag = 0x80000000;

const std::vector<Column>& TablesColumns() {
  static const std::vector<Column> columns = {{"Name", kTypeValid | kTypeString | kTypeKey | 64}};
  return columns;
}
const std::vector<Column>& ColumnsColumns() {
  static const std::vector<Column> columns = {{"Table", kTypeValid | kTypeString | kTypeKey | 64},
                                              {"Number", kTypeValid | kTypeKey | 2},
                                              {"Name", kTypeValid | kTypeString | 64},
                                              {"Type", kTypeValid | 2}};
  return columns;
}

// Interned texts in code-page bytes; id 0 is the null text.
class StringPool {
 public:
  explicit StringPool(int codepage) : codepage_(codepage) {}
  // Empty text maps to id 0; other ids are 1-based positions in entries_, so the first distinct
  // text gets 1 and a repeat returns its existing id. The reference count stops at 0xFFFF, the
  // most its 16-bit field holds.
  uint32_t Id(const std::string& utf8) {
    if (utf8.empty()) return 0;
    const std::string bytes = ToCodepage(utf8, codepage_);
    auto [it, added] = ids_.try_emplace(bytes, static_cast<uint32_t>(entries_.size() + 1));
    if (added) entries_.push_back({bytes, 0});
    auto& refs = entries_[it->second - 1].refs;
    if (refs < 0xFFFF) ++refs;
    return it->second;
  }
  // From 0xFFFF entries on, ids no longer fit in two bytes, so cells use three-byte references and
  // the header carries kLongReferenceFlag.
  [[nodiscard]] bool LongReferences() const { return entries_.size() >= 0xFFFF; }
  void Write(std::vector<uint8_t>& pool, std::vector<uint8_t>& data) const {
    // The header's low half is the code page and its high half holds the long-reference flag,
    // written as two 16-bit words.
    const uint32_t header =
        static_cast<uint32_t>(codepage_) | (LongReferences() ? kLongReferenceFlag : 0);
    Put(pool, header & 0xFFFF);
    Put(pool, header >> 16);
    for (const Entry& entry : entries_) {
      const std::size_t length = entry.bytes.size();
      if (length > 0xFFFF) {
        // A long text takes two slots: a zero length with its count, then the length.
        Put(pool, 0);
        Put(pool, entry.refs);
        Put(pool, static_cast<uint16_t>(length & 0xFFFF));
        Put(pool, static_cast<uint16_t>(length >> 16));
      } else {
        Put(pool, static_cast<uint16_t>(length));
        Put(pool, entry.refs);
      }
      // Texts are concatenated without separators; their boundaries come only from the lengths in
      // the pool, in id order.
      data.insert(data.end(), entry.bytes.begin(), entry.bytes.end());
    }
  }

 private:
  struct Entry {
    std::string bytes;
    uint16_t refs;
  };
  static void Put(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  int codepage_;
  std::map<std::string, uint32_t> ids_;
  std::vector<Entry> entries_;
};

void PutBytes(std::vector<uint8_t>& out, uint32_t v, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Names a binary cell's stream after the table and the row's key values joined with dots, integers
// in decimal: key "Icon" in table Binary gives "Binary.Icon".
std::string BinaryStreamName(const std::string& table, const std::vector<Column>& columns,
                             const Row& row) {
  std::string name = table;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].IsKey()) continue;
    const Value& v = row[i];
    name += '.';
    name += v.kind == Value::Kind::kInteger ? std::to_string(v.number) : v.bytes;
  }
  return name;
}

// Whole-row changes carry every column; partial ones carry the key columns plus those whose bit is
// set, so a delete (mask 0) carries only keys.
bool Present(const std::vector<Column>& columns, std::size_t i, uint16_t mask, bool full) {
  if (full) return true;
  return columns[i].IsKey() || (i < 16 && (mask & (1u << i)) != 0);
}

}  // namespace

std::string ToCodepage(const std::string& text, int codepage) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII and UTF-8 (65001) need no conversion, so a database without a code page still
  // accepts ASCII text.
  if (ascii || codepage == 65001) return text;
  if (codepage == 0) {
    throw std::runtime_error("the text \"" + text +
                             "\" needs a code page and the database has none");
  }
  const std::string target = "CP" + std::to_string(codepage);
  gsize written = 0;
  GError* error = nullptr;
  // The target encoding is named "CP" plus the number, e.g. "CP1252".
  gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), target.c_str(),
                               "UTF-8", nullptr, &written, &error);
  if (!converted) {
    if (error) g_error_free(error);
    throw std::runtime_error("the text \"" + text + "\" cannot be written in code page " +
                             std::to_string(codepage));
  }
  std::string out(converted, written);
  g_free(converted);
  return out;
}

void TransformWriter::Add(const Table& schema, const Row& row, uint16_t mask, bool full) {
  changes_.push_back({schema.name, schema.columns, row, mask, full});
}

void TransformWriter::AddTable(const Table& schema) {
  Table tables{"_Tables", TablesColumns(), {}};
  // A new table is one _Tables row plus one _Columns row per column, numbered from 1.
  Add(tables, {Value::Text(schema.name)}, 0, true);
  Table columns{"_Columns", ColumnsColumns(), {}};
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    Add(columns,
        {Value::Text(schema.name), Value::Integer(static_cast<int32_t>(i + 1)),
         Value::Text(schema.columns[i].name), Value::Integer(schema.columns[i].type)},
        0, true);
  }
}

void TransformWriter::InsertRow(const Table& schema, const Row& row) { Add(schema, row, 0, true); }

void TransformWriter::ModifyRow(const Table& schema, const Row& row,
                                const std::vector<std::size_t>& changed) {
  uint16_t mask = 0;
  bool full = false;
  for (std::size_t i : changed) {
    // The partial mask has one bit for each of the first 16 columns; a change beyond them needs
    // the whole-row form. Example: changed {1, 3} gives mask 0x000A.
    if (i >= 16)
      full = true;
    else
      mask = static_cast<uint16_t>(mask | (1u << i));
  }
  // Bit 0 marks a whole row, so a changed first column needs the whole-row form too.
  if (mask & 1) full = true;
  Add(schema, row, full ? 0 : mask, full);
}

// A delete is a partial change with no bits set, so only its key cells are written.
void TransformWriter::DeleteRow(const Table& schema, const Row& row) { Add(schema, row, 0, false); }

StorageNode TransformWriter::Build(const std::map<uint32_t, SummaryValue>& summary) const {
  StringPool pool(codepage_);
  // Texts are interned in a first pass, since their ids' width depends on the pool's size.
  for (const Change& change : changes_) {
    for (std::size_t i = 0; i < change.columns.size(); ++i) {
      if (Present(change.columns, i, change.mask, change.full) && change.columns[i].IsString() &&
          change.row[i].kind == Value::Kind::kText) {
        pool.Id(change.row[i].bytes);
      }
    }
  }
  // The reference width is fixed for the whole transform once the pool's size is known.
  const int refBytes = pool.LongReferences() ? 3 : 2;

  StorageNode root;
  root.isStorage = true;
  root.classId = InstallerClassId(kTransformClass);
  std::map<std::string, std::vector<uint8_t>> tableStreams;
  std::vector<StorageNode> binaryStreams;
  std::vector<std::string> order;
  for (const Change& change : changes_) {
    if (!tableStreams.count(change.table)) order.push_back(change.table);
    std::vector<uint8_t>& out = tableStreams[change.table];
    // Whole-row changes get mask 1 with the column count in the high byte: 5 columns gives 0x0501.
    const uint16_t mask =
        change.full ? static_cast<uint16_t>((change.columns.size() << 8) | 1) : change.mask;
    PutBytes(out, mask, 2);
    for (std::size_t i = 0; i < change.columns.size(); ++i) {
      if (!Present(change.columns, i, change.mask, change.full)) continue;
      const Column& column = change.columns[i];
      const Value& value = change.row[i];
      if (column.IsBinary()) {
        // The table stream gets a zero placeholder; the cell's bytes go to their own stream named
        // after the row's key.
        PutBytes(out, 0, 2);
        StorageNode stream;
        stream.name =
            EncodeStreamName(BinaryStreamName(change.table, change.columns, change.row), false);
        stream.data.assign(value.bytes.begin(), value.bytes.end());
        binaryStreams.push_back(std::move(stream));
      } else if (column.IsString()) {
        // Every text reaching here was interned in the first pass, so Id returns the id already
        // assigned; a null text writes 0.
        PutBytes(out, value.kind == Value::Kind::kText ? pool.Id(value.bytes) : 0, refBytes);
      } else if (column.IntegerWidth() == 2) {
        // Two-byte integers are offset by 0x8000 so that 0 can mean null: 5 becomes 0x8005, -1
        // becomes 0x7FFF.
        PutBytes(out, value.IsNull() ? 0 : static_cast<uint32_t>(value.number + 0x8000) & 0xFFFF,
                 2);
      } else {
        // Four-byte integers flip the sign bit: 5 becomes 0x80000005, -1 becomes 0x7FFFFFFF; null
        // is 0.
        PutBytes(out, value.IsNull() ? 0 : static_cast<uint32_t>(value.number) ^ 0x80000000u, 4);
      }
    }
  }

  StorageNode summaryStream;
  summaryStream.name = kSummaryStreamName;
  std::map<uint32_t, SummaryValue> encoded;
  for (const auto& [id, value] : summary) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      // Summary texts fall back to code page 1252 when the database has none.
      encoded[id] = ToCodepage(*text, codepage_ == 0 ? 1252 : codepage_);
    } else {
      encoded[id] = value;
    }
  }
  const std::vector<uint8_t> summaryBytes = BuildSummaryStream(encoded);
  summaryStream.data = summaryBytes;
  root.children.push_back(std::move(summaryStream));

  StorageNode poolStream, dataStream;
  poolStream.name = EncodeStreamName("_StringPool", true);
  dataStream.name = EncodeStreamName("_StringData", true);
  pool.Write(poolStream.data, dataStream.data);
  root.children.push_back(std::move(poolStream));
  root.children.push_back(std::move(dataStream));
  // Table streams follow the order in which each table's first change was recorded.
  for (const std::string& table : order) {
    StorageNode stream;
    stream.name = EncodeStreamName(table, true);
    stream.data = std::move(tableStreams[table]);
    root.children.push_back(std::move(stream));
  }
  for (StorageNode& stream : binaryStreams) root.children.push_back(std::move(stream));
  return root;
}

}  // namespace ziv::patchwiz
