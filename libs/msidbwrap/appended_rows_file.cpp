// Writing held rows into a database file that libmsi has written: every table is read in
// its stored form, the held rows are added, the texts are numbered again in text order
// and the string pool and every table stream are written anew.
#include <gsf/gsf-msole-utils.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "libs/compound/compound_storage.h"
#include "libs/compound/stream_names.h"
#include "libs/msidbwrap/appended_rows.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/table_stream.h"
#include "platform/text_pool.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Every failure to write the file ends here with MSIDBWRAP_E_COMMIT_FAILED and the path.
[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
  throw WrapError(MSIDBWRAP_E_COMMIT_FAILED, "cannot write " + path + ": " + why);
}

// Converts texts between UTF-8 and the database's code page as libmsi does.
class CodepageText {
 public:
  CodepageText(uint32_t codepage, bool toCodepage) {
    // Code page 0 takes gsf's default Windows code page.
    const int page = codepage != 0 ? static_cast<int>(codepage) : gsf_msole_iconv_win_codepage();
    converter_ = toCodepage ? gsf_msole_iconv_open_codepage_for_export(page)
                            : gsf_msole_iconv_open_for_import(page);
    // (GIConv)-1 is iconv's value for a converter that cannot be opened.
    if (converter_ == reinterpret_cast<GIConv>(-1)) {
      throw WrapError(MSIDBWRAP_E_INTERNAL, "no converter for code page " + std::to_string(page));
    }
    // Where the code page writes ASCII as ASCII, ASCII texts need no converter.
    std::string ascii;
    // The characters 1 to 0x7F are converted once; if they come back unchanged, later ASCII texts
    // skip iconv entirely.
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    asciiSame_ = Convert(ascii) == ascii;
  }
  ~CodepageText() { g_iconv_close(converter_); }
  CodepageText(const CodepageText&) = delete;
  CodepageText& operator=(const CodepageText&) = delete;

  std::string operator()(std::string_view text) const {
    return IsAscii(text) && asciiSame_ ? std::string(text) : Convert(text);
  }
  // The text in the target form: the text itself when no conversion changes it, else the
  // converted text, kept in scratch.
  std::string_view View(std::string_view text, std::string& scratch) const {
    if (IsAscii(text) && asciiSame_) return text;
    scratch = Convert(text);
    return scratch;
  }

 private:
  // A text the converter cannot represent raises MSIDBWRAP_E_INVALID_ARGUMENT; the buffer glib
  // allocates is copied and freed.
  std::string Convert(std::string_view text) const {
    gsize written = 0;
    gchar* converted = g_convert_with_iconv(text.data(), static_cast<gssize>(text.size()),
                                            converter_, nullptr, &written, nullptr);
    if (converted == nullptr) {
      throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT,
                      "text not representable in the database's code page: " + std::string(text));
    }
    std::string result(converted, written);
    g_free(converted);
    return result;
  }

  static bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }

  GIConv converter_;
  bool asciiSame_ = false;
};

// A table in its file form: column types as stored and one run of values per row, texts as numbers
// in the string pool.
struct StoredTable {
  std::string name;
  std::vector<StoredColumn> columns;
  StoredRows rows;
};

const std::vector<StoredColumn>& TablesColumns() {
  // _Tables has a single key text column, the table name.
  static const std::vector<StoredColumn> columns{{kColumnText | kColumnKey | kColumnValid | 64}};
  return columns;
}

const std::vector<StoredColumn>& ColumnsColumns() {
  // _Columns as it is read below: table name (key text), column number (key, 2 bytes), column name
  // (text) and column type (2 bytes).
  static const std::vector<StoredColumn> columns{{kColumnText | kColumnKey | kColumnValid | 64},
                                                 {kColumnKey | kColumnValid | 2},
                                                 {kColumnText | kColumnValid | 64},
                                                 {kColumnValid | 2}};
  return columns;
}

// The pointer goes into root.children, so it stays valid only until that vector changes.
std::vector<uint8_t>* StreamOf(compound::StorageNode& root, const std::string& name) {
  for (compound::StorageNode& child : root.children) {
    if (!child.isStorage && child.name == name) return &child.data;
  }
  return nullptr;
}

// Rows in the order libmsi keeps them: by their key values as stored, column by column.
void SortByKeys(StoredTable& table) {
  const std::size_t width = table.columns.size();
  std::vector<std::size_t> keys;
  for (std::size_t c = 0; c < width; ++c) {
    if (table.columns[c].IsKey()) keys.push_back(c);
  }
  std::vector<uint32_t>& values = table.rows.values;
  std::vector<uint32_t> order(table.rows.count);
  std::iota(order.begin(), order.end(), 0);
  const auto less = [&](uint32_t a, uint32_t b) {
    for (std::size_t c : keys) {
      if (values[a * width + c] != values[b * width + c])
        return values[a * width + c] < values[b * width + c];
    }
    return false;
  };
  std::stable_sort(order.begin(), order.end(), less);
  // Two neighbours of which neither is less have equal keys; with no key columns there is no
  // check.
  for (std::size_t i = 1; i < order.size() && !keys.empty(); ++i) {
    if (!less(order[i - 1], order[i])) {
      throw WrapError(MSIDBWRAP_E_DATABASE, "cannot insert into " + table.name + ": repeated key");
    }
  }
  std::vector<uint32_t> sorted;
  sorted.reserve(values.size());
  for (const uint32_t r : order) {
    sorted.insert(sorted.end(), values.begin() + static_cast<std::ptrdiff_t>(r * width),
                  values.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
  }
  values.swap(sorted);
}

// A text column matches only a stored text column; an integer column matches a non-text,
// non-stream column of the same width; any other column matches nothing.
bool SameKind(const ColumnSchema& ours, const StoredColumn& stored) {
  if (ours.IsText()) return stored.IsText();
  if (ours.IsInteger()) {
    return !stored.IsText() && !stored.IsStream() &&
           stored.Width(2) == static_cast<unsigned>(ours.Width());
  }
  return false;
}

// The database libmsi wrote: its texts and every table in their stored form; the streams
// they came from are taken out of root.
struct StoredDatabase {
  StoredStrings strings;
  std::vector<StoredTable> tables;  // _Tables, _Columns, then the tables _Tables names
  // Table name to its position in tables, for the tables _Tables names, not for _Tables and
  // _Columns.
  std::map<std::string, std::size_t> tableIndex;
};

StoredDatabase TakeStoredTables(compound::StorageNode& root, const std::string& path) {
  std::vector<uint8_t>* poolStream =
      StreamOf(root, compound::EncodeStreamName("_StringPool", true));
  std::vector<uint8_t>* dataStream =
      StreamOf(root, compound::EncodeStreamName("_StringData", true));
  std::vector<uint8_t>* tablesStream = StreamOf(root, compound::EncodeStreamName("_Tables", true));
  std::vector<uint8_t>* columnsStream =
      StreamOf(root, compound::EncodeStreamName("_Columns", true));
  // Without these four streams the file is refused as no installer database.
  if (poolStream == nullptr || dataStream == nullptr || tablesStream == nullptr ||
      columnsStream == nullptr) {
    CannotWrite(path, "not an installer database");
  }
  StoredDatabase stored;
  stored.strings = DecodeStrings(*poolStream, *dataStream);
  const StoredStrings& old = stored.strings;
  // The byte width of string numbers in the old tables, taken from the old pool.
  const unsigned oldBytes = old.StringBytes();
  // A string number of 0, past the pool or naming an empty entry means the file is damaged.
  const auto oldText = [&](uint32_t number) -> const std::string& {
    if (number == 0 || number > old.texts.size() || old.texts[number - 1].empty()) {
      throw WrapError(MSIDBWRAP_E_DATABASE,
                      "damaged database: unknown string " + std::to_string(number) + " in " + path);
    }
    return old.texts[number - 1];
  };
  std::vector<StoredTable>& tables = stored.tables;
  tables.push_back({"_Tables", TablesColumns(),
                    DecodeTable(*tablesStream, TablesColumns(), oldBytes, "_Tables")});
  tables.push_back({"_Columns", ColumnsColumns(),
                    DecodeTable(*columnsStream, ColumnsColumns(), oldBytes, "_Columns")});
  std::map<std::string, std::vector<std::pair<uint32_t, StoredColumn>>> columnsOf;
  {
    const StoredRows& rows = tables[1].rows;
    for (std::size_t r = 0; r < rows.count; ++r) {
      const uint32_t* row = &rows.values[r * 4];
      // Each _Columns row has four values; its type loses the 0x8000 bias of 2-byte integers and
      // the columns are grouped by table name.
      columnsOf[oldText(row[0])].push_back({row[1], StoredColumn{row[3] - 0x8000}});
    }
  }
  for (std::size_t r = 0; r < tables[0].rows.count; ++r) {
    const std::string& name = oldText(tables[0].rows.values[r]);
    auto& numbered = columnsOf[name];
    // Sorted by column number, so the columns stand in the order their values are stored.
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    StoredTable table{name, {}, {}};
    for (const auto& [number, column] : numbered) table.columns.push_back(column);
    const std::vector<uint8_t>* stream = StreamOf(root, compound::EncodeStreamName(name, true));
    // A table without a stream keeps zero rows.
    if (stream != nullptr) table.rows = DecodeTable(*stream, table.columns, oldBytes, name);
    stored.tableIndex[name] = tables.size();
    tables.push_back(std::move(table));
  }

  std::vector<std::string> taken;
  taken.push_back(compound::EncodeStreamName("_StringPool", true));
  taken.push_back(compound::EncodeStreamName("_StringData", true));
  for (const StoredTable& table : tables)
    taken.push_back(compound::EncodeStreamName(table.name, true));
  // Only the streams rewritten below are removed; storages and all other streams stay in root.
  std::erase_if(root.children, [&](const compound::StorageNode& child) {
    return !child.isStorage && std::find(taken.begin(), taken.end(), child.name) != taken.end();
  });
  return stored;
}

// Adds the pool of the texts in their new order and every table's stream to root.
void PutStoredTables(compound::StorageNode& root, uint32_t codepage, const TextPool& all,
                     const std::vector<uint32_t>& order, const std::vector<uint32_t>& references,
                     std::vector<StoredTable>& tables) {
  // As libmsi decides: three-byte string numbers once there are 65535 numbers or more.
  const bool longReferences = all.Size() + 1 > 0xFFFF;
  // The new pool: texts in the order given, each with its count of references.
  compound::StorageNode pool;
  pool.name = compound::EncodeStreamName("_StringPool", true);
  compound::StorageNode data;
  data.name = compound::EncodeStreamName("_StringData", true);
  {
    // The block ends the writer's and converter's lifetimes before pool and data are moved into
    // root.
    const CodepageText toCodepage(codepage, true);
    StringPoolWriter writer(codepage, longReferences, pool.data, data.data);
    std::string scratch;
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Position i gets number i + 1, so references[i + 1] counts its uses; counts above 0xFFFF
      // are written as 0xFFFF, so a text used 70000 times is recorded as 65535.
      writer.Add(toCodepage.View(all.Text(order[i]), scratch),
                 static_cast<uint16_t>(std::min<uint32_t>(references[i + 1], 0xFFFF)));
    }
  }
  root.children.push_back(std::move(pool));
  root.children.push_back(std::move(data));
  // String numbers in every table take as many bytes as the pool now needs.
  const unsigned bytes = longReferences ? 3 : 2;
  for (StoredTable& table : tables) {
    // Sorting after renumbering also catches a held row whose key repeats one libmsi wrote.
    SortByKeys(table);
    // libmsi leaves out the streams of empty tables, all but _Tables.
    if (table.rows.count == 0 && table.name != "_Tables") continue;
    compound::StorageNode stream;
    stream.name = compound::EncodeStreamName(table.name, true);
    stream.data = EncodeTable(table.rows, table.columns, bytes);
    // The values are dropped once encoded, so each table's rows are freed as the loop moves on.
    table.rows = StoredRows{};
    root.children.push_back(std::move(stream));
  }
}

}  // namespace

void AppendedRows::WriteInto(const std::string& path) const {
  compound::StorageNode root;
  try {
    // A file that cannot be read as a compound file fails as a commit.
    root = compound::ReadCompoundFile(path);
  } catch (const std::runtime_error& e) {
    CannotWrite(path, e.what());
  }
  StoredDatabase stored = TakeStoredTables(root, path);
  const StoredStrings& old = stored.strings;
  std::vector<StoredTable>& tables = stored.tables;

  // Every text once, numbered again in text order: libmsi then reads the pool back by
  // appending to its sorted index instead of moving it for each text. Texts no row refers
  // to any more are left out, as libmsi leaves them out.
  std::vector<bool> oldUsed(old.texts.size() + 1, false);
  // Old numbers used by any text column; a number past the pool marks nothing here and is refused
  // by renumber.
  for (const StoredTable& table : tables) {
    const std::size_t width = table.columns.size();
    for (std::size_t c = 0; c < width; ++c) {
      if (!table.columns[c].IsText()) continue;
      for (std::size_t r = 0; r < table.rows.count; ++r) {
        const uint32_t value = table.rows.values[r * width + c];
        if (value < oldUsed.size()) oldUsed[value] = true;
      }
    }
  }
  // Old texts are turned into UTF-8 so they sort together with the held texts.
  const CodepageText toUtf8(old.codepage, false);
  TextPool all;
  std::vector<uint32_t> oldToAll(old.texts.size() + 1, 0);  // 1 + number in all
  for (std::size_t n = 0; n < old.texts.size(); ++n) {
    if (old.texts[n].empty() || !oldUsed[n + 1]) continue;
    // oldToAll keeps 1 + the text's number in all, and 0 for texts no row uses.
    oldToAll[n + 1] = all.Add(toUtf8(old.texts[n])) + 1;
  }
  // The pool is shared with others writing the database: only texts of held rows go in.
  std::vector<uint32_t> ourToAll(texts_.Size() + 1, 0);
  // Only rows not handed over: the others already reached the file through libmsi.
  for (const auto& [name, held] : tables_) {
    const std::size_t width = held.schema.columns.size();
    for (std::size_t c = 0; c < width; ++c) {
      if (!held.schema.columns[c].IsText()) continue;
      for (std::size_t r = held.handedOver; r < held.rowCount; ++r) {
        const uint32_t value = held.values[r * width + c];
        if (value != 0 && ourToAll[value] == 0)
          ourToAll[value] = all.Add(texts_.Text(value - 1)) + 1;
      }
    }
  }
  std::vector<uint32_t> order(all.Size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts by the bytes of the UTF-8 texts.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return all.Text(a) < all.Text(b); });
  std::vector<uint32_t> numberOf(all.Size() + 1, 0);  // 1 + number in all -> new number
  // Example: all holds "b" as 0 and "a" as 1, so order is [1, 0], numberOf[2] = 1 and numberOf[1]
  // = 2.
  for (std::size_t i = 0; i < order.size(); ++i) {
    numberOf[order[i] + 1] = static_cast<uint32_t>(i + 1);
  }

  std::vector<uint32_t> references(all.Size() + 1, 0);  // by new number
  // Replaces the old or held numbers from firstRow on with the new ones and counts each use; 0
  // stays null, and a number with no mapping means a damaged table.
  const auto renumber = [&](StoredTable& table, std::size_t firstRow,
                            const std::vector<uint32_t>& toAll) {
    const std::size_t width = table.columns.size();
    for (std::size_t c = 0; c < width; ++c) {
      if (!table.columns[c].IsText()) continue;
      for (std::size_t r = firstRow; r < table.rows.count; ++r) {
        uint32_t& value = table.rows.values[r * width + c];
        if (value == 0) continue;
        if (value >= toAll.size() || toAll[value] == 0) {
          throw WrapError(MSIDBWRAP_E_DATABASE,
                          "damaged database: unknown string in table " + table.name);
        }
        value = numberOf[toAll[value]];
        ++references[value];
      }
    }
  };
  // Every stored table, _Tables and _Columns included, since their names are texts too.
  for (StoredTable& table : tables) renumber(table, 0, oldToAll);
  for (const auto& [name, held] : tables_) {
    if (held.rowCount == held.handedOver) continue;
    auto found = stored.tableIndex.find(name);
    // libmsi must have created each table that has pending rows, with as many columns and of the
    // same kinds.
    if (found == stored.tableIndex.end()) CannotWrite(path, "no table " + name + " for its rows");
    StoredTable& table = tables[found->second];
    if (table.columns.size() != held.schema.columns.size()) {
      CannotWrite(path, "the table " + name + " has other columns than its rows");
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (!SameKind(held.schema.columns[c], table.columns[c])) {
        CannotWrite(path, "the column " + std::string(held.schema.columns[c].name) + " of " + name +
                              " has another type");
      }
    }
    // Held rows go after the stored ones, and only they are renumbered through ourToAll.
    const std::size_t firstRow = table.rows.count;
    const auto heldFrom = static_cast<std::ptrdiff_t>(held.handedOver * held.schema.columns.size());
    table.rows.values.insert(table.rows.values.end(), held.values.begin() + heldFrom,
                             held.values.end());
    table.rows.count += held.rowCount - held.handedOver;
    renumber(table, firstRow, ourToAll);
  }

  PutStoredTables(root, old.codepage, all, order, references, tables);

  // The whole file is written to a temporary name first, so path is replaced only by a complete
  // file; on failure the temporary is removed.
  const std::string temporary = path + ".rows~";
  try {
    compound::WriteCompoundFile(temporary, root);
  } catch (const std::runtime_error& e) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    CannotWrite(path, e.what());
  }
  std::error_code ec;
  // On a failed rename the temporary is removed and path keeps its old contents.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    CannotWrite(path, ec.message());
  }
}

}  // namespace ziv::msidbwrap
