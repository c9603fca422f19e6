/*
 * Wraps libmsi's C objects for the merge code. GObject pointers are owned through unique_ptr
 * deleters, query parameters and results travel as Rows of typed Cells, and every libmsi failure
 * becomes a MergeError that carries the library's message. Each statement goes through Run, which
 * prepares it and executes it with a record built from the parameters; Select then fetches rows,
 * while Execute just closes the query. A writable Database keeps its changes in a side file that
 * Commit writes and renames over the original, and that the destructor deletes if it is still
 * there.
 */
#include "libs/mergemod/msi_access.h"

#include <gio/gio.h>
#include <libmsi.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace ziv::mergemod {
namespace {

// Deleter that lets unique_ptr own GObject-based libmsi types: dropping the owner releases one
// reference, and a null pointer is skipped.
template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
using QueryPtr = std::unique_ptr<LibmsiQuery, Unref<LibmsiQuery>>;
using RecordPtr = std::unique_ptr<LibmsiRecord, Unref<LibmsiRecord>>;

// Takes ownership of error and frees it after copying its message into the text, so callers must
// not free it again; a null error leaves only the given text.
[[noreturn]] void Fail(const std::string& what, GError* error) {
  std::string text = what;
  if (error != nullptr) {
    text += ": " + std::string(error->message != nullptr ? error->message : "");
    g_error_free(error);
  }
  throw MergeError(text);
}

// An empty parameter list gives a null record, which Run passes on as "no parameters". Cells are
// 0-based and record fields are 1-based, so cell i fills field i + 1; null cells are left unset.
RecordPtr MakeRecord(const Row& params) {
  if (params.empty()) return nullptr;
  RecordPtr record(libmsi_record_new(static_cast<guint>(params.size())));
  for (guint i = 0; i < params.size(); ++i) {
    const Cell& cell = params[i];
    switch (cell.kind) {
      case Cell::Kind::kNull:
        break;
      case Cell::Kind::kInteger:
        libmsi_record_set_int(record.get(), i + 1, cell.integer);
        break;
      case Cell::Kind::kText:
        libmsi_record_set_string(record.get(), i + 1, cell.bytes.c_str());
        break;
      case Cell::Kind::kStream: {
        // The memory stream reads from its own g_memdup2 copy of the bytes and frees that copy
        // with g_free; this function releases its own reference to the stream after the record has
        // been given it.
        GInputStream* input =
            g_memory_input_stream_new_from_data(g_memdup2(cell.bytes.data(), cell.bytes.size()),
                                                static_cast<gssize>(cell.bytes.size()), g_free);
        GError* error = nullptr;
        const gboolean set = libmsi_record_set_stream(record.get(), i + 1, input, cell.bytes.size(),
                                                      nullptr, &error);
        g_object_unref(input);
        if (!set) Fail("cannot hold a stream", error);
        break;
      }
    }
  }
  return record;
}

// Reads the field's whole stream into memory in 64 KiB chunks until a read returns zero bytes. A
// field without a stream gives an empty string, and a read error releases the stream before
// raising.
std::string ReadStream(LibmsiRecord* record, guint field) {
  std::string bytes;
  GInputStream* input = libmsi_record_get_stream(record, field);
  if (input == nullptr) return bytes;
  char buffer[65536];
  for (;;) {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(input, buffer, sizeof buffer, nullptr, &error);
    if (got < 0) {
      g_object_unref(input);
      Fail("cannot read a stream", error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(input);
  return bytes;
}

// libmsi may leave an error set even when it returns a query, so the error is freed before the
// same variable is reused for the execute call. The returned query is already executed and ready
// to fetch or close.
QueryPtr Run(LibmsiDatabase* db, const std::string& sql, const Row& params) {
  GError* error = nullptr;
  QueryPtr query(libmsi_query_new(db, sql.c_str(), &error));
  if (!query) Fail("the database refuses " + sql, error);
  if (error != nullptr) g_error_free(error);
  RecordPtr record = MakeRecord(params);
  if (!libmsi_query_execute(query.get(), record.get(), &error))
    Fail("the database refuses " + sql, error);
  return query;
}

// Turns the 1-based fields of libmsi's column-info record into a 0-based list, giving an empty
// string for a field without text; used for both column names and type texts.
std::vector<std::string> ColumnInfo(LibmsiQuery* query, LibmsiColInfo kind) {
  GError* error = nullptr;
  RecordPtr info(libmsi_query_get_column_info(query, kind, &error));
  if (!info) Fail("cannot read the columns", error);
  std::vector<std::string> out;
  for (guint i = 1; i <= libmsi_record_get_field_count(info.get()); ++i) {
    gchar* text = libmsi_record_get_string(info.get(), i);
    out.emplace_back(text != nullptr ? text : "");
    g_free(text);
  }
  return out;
}

}  // namespace

std::string Cell::Show() const {
  switch (kind) {
    case Kind::kNull:
      return "";
    case Kind::kInteger:
      return std::to_string(integer);
    case Kind::kText:
      return bytes;
    case Kind::kStream:
      return "[stream of " + std::to_string(bytes.size()) + " bytes]";
  }
  return "";
}

int TableSchema::Column(const std::string& column) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == column) return static_cast<int>(i);
  }
  return -1;
}

// Type texts that start with v, V, o or O mark stream columns, the same letters that Select and
// CreateTable test; an empty type is not a stream. i must be below types.size().
bool TableSchema::IsStream(std::size_t i) const {
  return !types[i].empty() &&
         (types[i][0] == 'v' || types[i][0] == 'V' || types[i][0] == 'O' || types[i][0] == 'o');
}

// Example: keys {0, 2} over the row ("Comp1", "x", 3) give "Comp1/3"; a null key value shows as
// empty text.
std::string TableSchema::KeyText(const Row& row) const {
  std::string text;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) text += "/";
    text += row[keys[k]].Show();
  }
  return text;
}

std::string Quoted(const std::string& name) {
  // Names come from the module; a backquote inside one would end the quoting.
  if (name.find('`') != std::string::npos)
    throw MergeError("the name " + name + " holds a backquote");
  return "`" + name + "`";
}

Database::Database(const std::string& path, bool readOnly) : path_(path) {
  GError* error = nullptr;
  // Changes go to a file beside the database, which replaces it only once written whole.
  if (!readOnly) writePath_ = path + ".merging~";
  // A read-only open passes no output path; otherwise libmsi opens the file transacted and writes
  // each commit to writePath_.
  db_ = libmsi_database_new(path.c_str(),
                            readOnly ? LIBMSI_DB_FLAGS_READONLY : LIBMSI_DB_FLAGS_TRANSACT,
                            readOnly ? nullptr : writePath_.c_str(), &error);
  if (db_ == nullptr) Fail("cannot open " + path, error);
  if (error != nullptr) g_error_free(error);
}

// The side file is still present only when no Commit renamed it over the database, so removing it
// here keeps uncommitted changes away from path_.
Database::~Database() {
  if (db_ != nullptr) g_object_unref(db_);
  if (!writePath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(writePath_, ignored);
  }
}

bool Database::HasTable(const std::string& table) {
  return !Select("SELECT `Name` FROM `_Tables` WHERE `Name` = ?", {Cell::Text(table)}).empty();
}

std::vector<std::string> Database::Tables() {
  std::vector<std::string> names;
  for (const Row& row : Select("SELECT `Name` FROM `_Tables`")) names.push_back(row[0].bytes);
  return names;
}

TableSchema Database::Schema(const std::string& table) {
  TableSchema schema;
  schema.name = table;
  // Column names and types come from the column info of an unfiltered SELECT *; the query is
  // closed without any rows being fetched.
  QueryPtr query = Run(db_, "SELECT * FROM " + Quoted(table), {});
  schema.columns = ColumnInfo(query.get(), LIBMSI_COL_INFO_NAMES);
  schema.types = ColumnInfo(query.get(), LIBMSI_COL_INFO_TYPES);
  libmsi_query_close(query.get(), nullptr);
  GError* error = nullptr;
  RecordPtr keys(libmsi_database_get_primary_keys(db_, table.c_str(), &error));
  if (!keys) Fail("cannot read the keys of " + table, error);
  // Primary-key names are mapped to column indices, and a name that matches no column is skipped;
  // a table left without any key raises, because merging looks rows up by key.
  for (guint i = 1; i <= libmsi_record_get_field_count(keys.get()); ++i) {
    gchar* name = libmsi_record_get_string(keys.get(), i);
    const int column = schema.Column(name != nullptr ? name : "");
    g_free(name);
    if (column >= 0) schema.keys.push_back(static_cast<std::size_t>(column));
  }
  if (schema.keys.empty()) throw MergeError("the table " + table + " has no primary key");
  return schema;
}

std::vector<Row> Database::Select(const std::string& sql, const Row& params) {
  QueryPtr query = Run(db_, sql, params);
  const std::vector<std::string> types = ColumnInfo(query.get(), LIBMSI_COL_INFO_TYPES);
  std::vector<Row> rows;
  for (;;) {
    GError* error = nullptr;
    RecordPtr record(libmsi_query_fetch(query.get(), &error));
    if (!record) {
      if (error != nullptr) Fail("cannot read " + sql, error);
      break;
    }
    Row row;
    for (guint i = 1; i <= types.size(); ++i) {
      const char kind = types[i - 1].empty() ? 's' : types[i - 1][0];
      if (kind == 'v' || kind == 'V' || kind == 'O' || kind == 'o') {
        row.push_back(Cell{Cell::Kind::kStream, 0, ReadStream(record.get(), i)});
        // A stream field that yields no bytes and is null becomes a null cell; an empty stream in
        // a non-null field stays a stream cell with no bytes.
        if (row.back().bytes.empty() && libmsi_record_is_null(record.get(), i)) row.back() = Cell{};
      } else if (libmsi_record_is_null(record.get(), i)) {
        row.emplace_back();
      } else if (kind == 'i' || kind == 'I') {
        row.push_back(Cell::Integer(libmsi_record_get_int(record.get(), i)));
      } else {
        gchar* text = libmsi_record_get_string(record.get(), i);
        // Cell::Text turns an empty string into a null cell, so empty text and null read back the
        // same.
        row.push_back(Cell::Text(text != nullptr ? text : ""));
        g_free(text);
      }
    }
    rows.push_back(std::move(row));
  }
  libmsi_query_close(query.get(), nullptr);
  return rows;
}

void Database::Execute(const std::string& sql, const Row& params) {
  QueryPtr query = Run(db_, sql, params);
  libmsi_query_close(query.get(), nullptr);
}

void Database::CreateTable(const TableSchema& schema) {
  std::string sql = "CREATE TABLE " + Quoted(schema.name) + " (";
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    const std::string& type = schema.types[i];
    if (type.empty()) throw MergeError("the column " + schema.columns[i] + " has no type");
    const char kind = type[0];
    // Example: "s72" gives kind 's' and size 72, declared CHAR(72) NOT NULL; "L0" gives LONGCHAR
    // LOCALIZABLE; "I2" gives SHORT and "i4" gives LONG NOT NULL. A one-letter type has size 0.
    const int size = type.size() > 1 ? std::atoi(type.c_str() + 1) : 0;
    std::string declared;
    switch (kind) {
      case 's':
      case 'S':
      case 'l':
      case 'L':
        declared = size == 0 ? "LONGCHAR" : "CHAR(" + std::to_string(size) + ")";
        break;
      case 'i':
      case 'I':
        declared = size == 4 ? "LONG" : "SHORT";
        break;
      case 'v':
      case 'V':
      case 'o':
      case 'O':
        declared = "OBJECT";
        break;
      default:
        throw MergeError("the column " + schema.columns[i] + " has the unknown type " + type);
    }
    // Lower-case type letters mark columns that may not be null, and upper-case letters allow
    // null.
    if (std::islower(static_cast<unsigned char>(kind))) declared += " NOT NULL";
    if (kind == 'l' || kind == 'L') declared += " LOCALIZABLE";
    sql += (i > 0 ? ", " : "") + Quoted(schema.columns[i]) + " " + declared;
  }
  sql += " PRIMARY KEY ";
  for (std::size_t k = 0; k < schema.keys.size(); ++k) {
    sql += (k > 0 ? ", " : "") + Quoted(schema.columns[schema.keys[k]]);
  }
  sql += ")";
  Execute(sql);
}

// The row must hold one cell per schema column, in column order, because cell i fills the i-th
// question mark.
void Database::Insert(const TableSchema& schema, const Row& row) {
  std::string columns;
  std::string marks;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    columns += (i > 0 ? ", " : "") + Quoted(schema.columns[i]);
    marks += i > 0 ? ", ?" : "?";
  }
  Execute("INSERT INTO " + Quoted(schema.name) + " (" + columns + ") VALUES (" + marks + ")", row);
}

void Database::Commit() {
  std::error_code ignored;
  // The stale side file is removed first, so the check after the commit sees only a file that this
  // commit wrote.
  std::filesystem::remove(writePath_, ignored);
  GError* error = nullptr;
  const gboolean written = libmsi_database_commit(db_, &error);
  // libmsi may report success without having written the file: the file itself tells.
  if (!written || !std::filesystem::is_regular_file(writePath_, ignored)) {
    std::filesystem::remove(writePath_, ignored);
    Fail("cannot write " + path_, error);
  }
  if (error != nullptr) g_error_free(error);
  std::error_code renamed;
  // The written file replaces path_; if the rename fails, the side file is removed and path_ is
  // left as it was.
  std::filesystem::rename(writePath_, path_, renamed);
  if (renamed) {
    std::filesystem::remove(writePath_, ignored);
    throw MergeError("cannot replace " + path_ + ": " + renamed.message());
  }
}

}  // namespace ziv::mergemod
