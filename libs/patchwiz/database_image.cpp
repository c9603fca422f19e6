/*
 * Loads an installer database through libmsi into an in-memory DatabaseImage. It takes every table
 * named in _Columns with its columns and all rows, the summary template and word count, and the
 * code page read straight from the stored _StringPool stream. Unref drops a GObject reference at
 * scope exit, while Take and ErrorText copy and then free GLib strings and errors. Table and
 * DatabaseImage then offer lookups over the loaded data.
 */
#include "libs/patchwiz/database_image.h"

#include <gio/gio.h>
#include <libmsi.h>

#include <stdexcept>

#include "libs/compound/compound_storage.h"
#include "libs/compound/stream_names.h"

namespace ziv::patchwiz {

using namespace ziv::compound;
namespace {

// A scope guard: the reference is dropped when the scope ends, also when an exception leaves it,
// and a null object is ignored.
struct Unref {
  gpointer object;
  ~Unref() {
    if (object) g_object_unref(object);
  }
};

// Takes ownership of a GLib-allocated string, copies it and frees it. A null string gives an empty
// result.
std::string Take(gchar* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Takes ownership of the error and frees it. A null error yields a fixed text.
std::string ErrorText(GError* error) {
  std::string text = error ? error->message : "unknown reason";
  if (error) g_error_free(error);
  return text;
}

// The caller owns the returned records and must unref each one. ReadDatabaseImage does so with
// Unref. A fetch error ends the loop and is dropped, so the rows read up to that point are still
// returned.
std::vector<LibmsiRecord*> Fetch(LibmsiDatabase* db, const std::string& sql) {
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), &error);
  if (!query) throw std::runtime_error("the query " + sql + " failed: " + ErrorText(error));
  Unref guard{query};
  if (!libmsi_query_execute(query, nullptr, &error)) {
    throw std::runtime_error("the query " + sql + " failed: " + ErrorText(error));
  }
  std::vector<LibmsiRecord*> records;
  while (LibmsiRecord* record = libmsi_query_fetch(query, &error)) records.push_back(record);
  if (error) g_error_free(error);
  libmsi_query_close(query, nullptr);
  return records;
}

// Reads the whole field in 64 KiB chunks. A field with no stream gives an empty string, and a read
// error throws.
std::string ReadStream(LibmsiRecord* record, unsigned field) {
  GInputStream* in = libmsi_record_get_stream(record, field);
  if (!in) return {};
  Unref guard{in};
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const gssize got = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
    if (got < 0) throw std::runtime_error("a stream of the database cannot be read");
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Opens the compound file directly, outside libmsi, and reads the pool header: the low 31 bits of
// its first four little-endian bytes, the same layout DecodeStrings uses. A missing or short pool
// gives 0.
int StoredCodepage(const std::string& path) {
  const StorageNode root = ReadCompoundFile(path);
  const StorageNode* pool = root.Child(EncodeStreamName("_StringPool", true));
  if (!pool || pool->data.size() < 4) return 0;
  const auto& d = pool->data;
  return static_cast<int>((d[0] | (d[1] << 8) | (d[2] << 16) | ((d[3] & 0x7F) << 24)));
}

}  // namespace

int Table::ColumnIndex(const std::string& columnName) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == columnName) return static_cast<int>(i);
  }
  return -1;
}

// Joins the key columns' values, integers as decimal text, each followed by 0x1f, so the keys
// ("a","bc") and ("ab","c") stay distinct. Columns past the end of the row are skipped.
std::string Table::Key(const Row& row) const {
  std::string key;
  for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    if (!columns[i].IsKey()) continue;
    const Value& v = row[i];
    key += v.kind == Value::Kind::kInteger ? std::to_string(v.number) : v.bytes;
    key += '\x1f';
  }
  return key;
}

const Table* DatabaseImage::Find(const std::string& table) const {
  auto it = tables.find(table);
  return it == tables.end() ? nullptr : &it->second;
}

// Matches the first column exactly and returns the second column's text from the first matching
// row. A missing table or a missing name gives an empty string.
std::string DatabaseImage::Property(const std::string& name) const {
  const Table* table = Find("Property");
  if (!table || table->columns.size() < 2) return {};
  for (const Row& row : table->rows) {
    if (row[0].bytes == name) return row[1].bytes;
  }
  return {};
}

// The match is exact and case-sensitive on the names listed.
bool IsSystemTable(const std::string& table) {
  return table == "_Tables" || table == "_Columns" || table == "_Streams" || table == "_Storages" ||
         table == "_StringPool" || table == "_StringData" || table == "_ForceCodepage" ||
         table == "_SummaryInformation";
}

DatabaseImage ReadDatabaseImage(const std::string& path) {
  DatabaseImage image;
  image.path = path;
  GError* error = nullptr;
  LibmsiDatabase* db = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
  if (!db)
    throw std::runtime_error("the database " + path + " cannot be opened: " + ErrorText(error));
  Unref dbGuard{db};

  // Only _Columns decides which tables are loaded. Column numbers are 1-based and each table's
  // vector grows to the highest number seen, so the rows may arrive in any order.
  for (LibmsiRecord* record :
       Fetch(db, "SELECT `Table`, `Number`, `Name`, `Type` FROM `_Columns`")) {
    Unref guard{record};
    const std::string tableName = Take(libmsi_record_get_string(record, 1));
    Table& table = image.tables[tableName];
    table.name = tableName;
    const int number = libmsi_record_get_int(record, 2);
    // The 1 to 255 bound keeps the resize and the number - 1 index within range.
    if (number < 1 || number > 255)
      throw std::runtime_error("the table " + tableName + " has a bad column");
    if (table.columns.size() < static_cast<std::size_t>(number)) table.columns.resize(number);
    table.columns[number - 1] =
        Column{Take(libmsi_record_get_string(record, 3)), libmsi_record_get_int(record, 4)};
  }
  for (auto& [name, table] : image.tables) {
    for (LibmsiRecord* record : Fetch(db, "SELECT * FROM `" + name + "`")) {
      Unref guard{record};
      // Every row keeps one slot per column, and null fields stay as default Values.
      Row row(table.columns.size());
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const auto field = static_cast<unsigned>(i + 1);
        const Column& column = table.columns[i];
        if (libmsi_record_is_null(record, field)) continue;
        // Stream columns are read whole into kBinary bytes. The other columns become text or
        // integers according to the column's type.
        if (column.IsBinary()) {
          row[i] = Value{Value::Kind::kBinary, 0, ReadStream(record, field)};
        } else if (column.IsString()) {
          row[i] = Value::Text(Take(libmsi_record_get_string(record, field)));
        } else {
          row[i] = Value::Integer(libmsi_record_get_int(record, field));
        }
      }
      table.rows.push_back(std::move(row));
    }
  }

  // Summary information is optional: when it cannot be opened, the error is freed and the image
  // keeps its default template and word count. The word count comes from the
  // LIBMSI_PROPERTY_SOURCE property.
  LibmsiSummaryInfo* summary = libmsi_summary_info_new(db, 0, &error);
  if (summary) {
    Unref guard{summary};
    const gchar* text = libmsi_summary_info_get_string(summary, LIBMSI_PROPERTY_TEMPLATE, nullptr);
    image.summaryTemplate = text ? text : "";
    image.wordCount = libmsi_summary_info_get_int(summary, LIBMSI_PROPERTY_SOURCE, nullptr);
  } else if (error) {
    g_error_free(error);
  }
  // The code page is read through a second, separate open of the file.
  image.codepage = StoredCodepage(path);
  return image;
}

}  // namespace ziv::patchwiz
