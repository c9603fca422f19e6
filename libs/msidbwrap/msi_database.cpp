/*
 * Puts a libmsi database behind calls that take Rows of cells and report failures as WrapError.
 * Create and OpenForEdit open the database so that libmsi writes to a side path. Commit saves the
 * summary information and closes the cached insert queries. It then lets libmsi write the side
 * file, adds the rows that AppendedRows still holds, and renames the result over the final path.
 * Appended rows stay outside libmsi until a statement names their table or Libmsi lends the
 * handle; HandOverNamedIn and HandOver then insert them through the per-table prepared inserts.
 * Once SetCodepage has run, CheckTexts vets every stored text against that code page.
 */
#include "libs/msidbwrap/msi_database.h"

#include <libmsi.h>

#include <filesystem>
#include <utility>

#include "libs/msidbwrap/appended_rows.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Adds the GError's message to what when there is one, frees the GError, and throws; a null error
// gives just what.
[[noreturn]] void Fail(uint32_t code, const std::string& what, GError* error) {
  std::string message = what;
  if (error != nullptr) {
    message += ": ";
    message += error->message;
    g_error_free(error);
  }
  throw WrapError(code, message);
}

// Drops the record's reference when a RecordPtr goes out of scope.
struct RecordDeleter {
  void operator()(LibmsiRecord* r) const { g_object_unref(r); }
};
using RecordPtr = std::unique_ptr<LibmsiRecord, RecordDeleter>;

// Closes the query before dropping it; Release and Commit also call this on the raw cached insert
// queries.
struct QueryDeleter {
  void operator()(LibmsiQuery* q) const {
    libmsi_query_close(q, nullptr);
    g_object_unref(q);
  }
};
using QueryPtr = std::unique_ptr<LibmsiQuery, QueryDeleter>;

// Record fields are 1-based, so cell i goes to field i + 1. Empty text and monostate leave the
// field unset, which stores null: {"", 5} gives field 1 null and field 2 the integer 5.
RecordPtr MakeRecord(const Row& row) {
  RecordPtr record(libmsi_record_new(static_cast<guint>(row.size())));
  for (std::size_t i = 0; i < row.size(); ++i) {
    const guint field = static_cast<guint>(i + 1);
    if (const auto* text = std::get_if<std::string>(&row[i])) {
      if (!text->empty()) libmsi_record_set_string(record.get(), field, text->c_str());
    } else if (const auto* number = std::get_if<int32_t>(&row[i])) {
      libmsi_record_set_int(record.get(), field, *number);
    }
  }
  return record;
}

// A statement libmsi cannot parse becomes DATABASE, with the SQL in the message.
QueryPtr Prepare(LibmsiDatabase* db, const std::string& sql) {
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), &error);
  if (query == nullptr) Fail(MSIDBWRAP_E_DATABASE, "cannot prepare " + sql, error);
  return QueryPtr(query);
}

// Without parameters the query runs with no record; otherwise MakeRecord binds them, and the
// record lives only until the execution returns.
void Run(LibmsiQuery* query, const Row& params, const std::string& what) {
  GError* error = nullptr;
  gboolean ok;
  if (params.empty()) {
    ok = libmsi_query_execute(query, nullptr, &error);
  } else {
    RecordPtr record = MakeRecord(params);
    ok = libmsi_query_execute(query, record.get(), &error);
  }
  if (!ok) Fail(MSIDBWRAP_E_DATABASE, what, error);
}

}  // namespace

MsiDatabase::MsiDatabase(LibmsiDatabase* db, std::string finalPath, std::string writePath)
    : db_(db),
      appended_(std::make_unique<AppendedRows>()),
      finalPath_(std::move(finalPath)),
      writePath_(std::move(writePath)) {}

MsiDatabase MsiDatabase::Create(const std::string& path) {
  GError* error = nullptr;
  // libmsi writes beside the target; Commit renames this file to path only after a complete write.
  const std::string writePath = path + ".writing~";
  LibmsiDatabase* db =
      libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_CREATE, writePath.c_str(), &error);
  if (db == nullptr) Fail(MSIDBWRAP_E_OPEN_FAILED, "cannot create " + path, error);
  return MsiDatabase(db, path, writePath);
}

MsiDatabase MsiDatabase::OpenForEdit(const std::string& path) {
  GError* error = nullptr;
  const std::string writePath = path + ".writing~";
  LibmsiDatabase* db =
      libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_TRANSACT, writePath.c_str(), &error);
  if (db == nullptr) Fail(MSIDBWRAP_E_OPEN_FAILED, "cannot open " + path, error);
  return MsiDatabase(db, path, writePath);
}

// The moved-from pointers are nulled so its destructor releases nothing twice; inserts_ is cleared
// because a moved-from map need not be empty.
MsiDatabase::MsiDatabase(MsiDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      codepage_(other.codepage_),
      toCodepage_(std::exchange(other.toCodepage_, nullptr)),
      summary_(std::exchange(other.summary_, nullptr)),
      inserts_(std::move(other.inserts_)),
      appended_(std::move(other.appended_)),
      finalPath_(std::move(other.finalPath_)),
      writePath_(std::move(other.writePath_)) {
  other.inserts_.clear();
}

MsiDatabase& MsiDatabase::operator=(MsiDatabase&& other) noexcept {
  if (this != &other) {
    // This object's own queries, summary, database and converter are released before it takes the
    // other's.
    Release();
    db_ = std::exchange(other.db_, nullptr);
    codepage_ = other.codepage_;
    toCodepage_ = std::exchange(other.toCodepage_, nullptr);
    summary_ = std::exchange(other.summary_, nullptr);
    inserts_ = std::move(other.inserts_);
    other.inserts_.clear();
    appended_ = std::move(other.appended_);
    finalPath_ = std::move(other.finalPath_);
    writePath_ = std::move(other.writePath_);
  }
  return *this;
}

MsiDatabase::~MsiDatabase() { Release(); }

void MsiDatabase::Release() {
  // The cached queries are closed before the database reference is dropped. Every pointer is
  // reset, so a second Release, as in the destructor after a move, does nothing.
  for (auto& [table, query] : inserts_) QueryDeleter()(query);
  inserts_.clear();
  if (summary_ != nullptr) g_object_unref(summary_);
  summary_ = nullptr;
  if (db_ != nullptr) g_object_unref(db_);
  db_ = nullptr;
  if (toCodepage_ != nullptr) g_iconv_close(static_cast<GIConv>(toCodepage_));
  toCodepage_ = nullptr;
}

// Keeps the database, the cached inserts and the appended rows; with no converter, CheckTexts
// accepts any text from here on.
void MsiDatabase::ForgetWriterState() {
  if (summary_ != nullptr) g_object_unref(summary_);
  summary_ = nullptr;
  if (toCodepage_ != nullptr) g_iconv_close(static_cast<GIConv>(toCodepage_));
  toCodepage_ = nullptr;
  codepage_ = 0;
}

void MsiDatabase::SetCodepage(int codepage) {
  // The converter name is "CP" plus the number, e.g. "CP1252" for 1252; an unknown name makes
  // g_iconv_open return -1 cast to GIConv.
  GIConv converter = g_iconv_open(("CP" + std::to_string(codepage)).c_str(), "UTF-8");
  if (converter == reinterpret_cast<GIConv>(-1)) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "unknown code page " + std::to_string(codepage));
  }
  // libmsi takes the code page only as an imported _ForceCodepage table file.
  gchar* folder = g_dir_make_tmp("msidbwrap-XXXXXX", nullptr);
  // The converter is closed on each failure path so that it does not leak.
  if (folder == nullptr) {
    g_iconv_close(converter);
    throw WrapError(MSIDBWRAP_E_INTERNAL, "no temporary folder for the code page");
  }
  const std::string idt = std::string(folder) + "/_ForceCodepage.idt";
  g_free(folder);
  // Two blank header lines, then the code page and the table name separated by a tab, with CRLF
  // line ends: "\r\n\r\n1252\t_ForceCodepage\r\n".
  const std::string content = "\r\n\r\n" + std::to_string(codepage) + "\t_ForceCodepage\r\n";
  GError* error = nullptr;
  const bool written = g_file_set_contents(idt.c_str(), content.data(),
                                           static_cast<gssize>(content.size()), nullptr);
  // When the file could not be written, the import is skipped and error stays null, so Fail
  // reports no libmsi message.
  const bool imported = written && libmsi_database_import(db_, idt.c_str(), &error);
  std::error_code ec;
  // The temporary folder is removed whether or not the import worked; a failed removal is ignored.
  std::filesystem::remove_all(std::filesystem::path(idt).parent_path(), ec);
  if (!imported) {
    g_iconv_close(converter);
    Fail(MSIDBWRAP_E_DATABASE, "cannot set code page " + std::to_string(codepage), error);
  }
  // The old converter is replaced only after a successful import, so a failure keeps the previous
  // code page and its check.
  if (toCodepage_ != nullptr) g_iconv_close(static_cast<GIConv>(toCodepage_));
  toCodepage_ = converter;
  codepage_ = codepage;
}

// Only texts holding a byte of 0x80 or more are converted, and the result is freed unused:
// conversion only proves the text fits. Integers, nulls and pure ASCII pass untouched.
void MsiDatabase::CheckTexts(const Row& row) {
  if (toCodepage_ == nullptr) return;
  for (const Cell& cell : row) {
    const auto* text = std::get_if<std::string>(&cell);
    if (text == nullptr) continue;
    bool ascii = true;
    for (unsigned char c : *text) ascii = ascii && c < 0x80;
    if (ascii) continue;
    gchar* converted =
        g_convert_with_iconv(text->data(), static_cast<gssize>(text->size()),
                             static_cast<GIConv>(toCodepage_), nullptr, nullptr, nullptr);
    if (converted == nullptr) {
      throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "text not representable in code page " +
                                                        std::to_string(codepage_) + ": " + *text);
    }
    g_free(converted);
  }
}

// Texts are checked before anything runs. The buffered rows of every table the SQL names are then
// inserted, so the statement sees them.
void MsiDatabase::Execute(const std::string& sql, const Row& params) {
  CheckTexts(params);
  HandOverNamedIn(sql);
  QueryPtr query = Prepare(db_, sql);
  Run(query.get(), params, sql);
}

std::vector<Row> MsiDatabase::Select(const std::string& sql, const Row& params) {
  // Unlike Execute, the parameters of a read are not checked against the code page.
  HandOverNamedIn(sql);
  QueryPtr query = Prepare(db_, sql);
  Run(query.get(), params, sql);
  GError* error = nullptr;
  RecordPtr types(libmsi_query_get_column_info(query.get(), LIBMSI_COL_INFO_TYPES, &error));
  if (!types) Fail(MSIDBWRAP_E_DATABASE, "no column types for " + sql, error);
  const guint count = libmsi_record_get_field_count(types.get());
  std::vector<char> kinds;
  for (guint i = 1; i <= count; ++i) {
    gchar* type = libmsi_record_get_string(types.get(), i);
    // OR 0x20 lowercases the type's first letter, so 'I' and 'i' both mean integer and 'V' means
    // stream; a column without a type counts as 's', read as text.
    kinds.push_back(type != nullptr ? static_cast<char>(type[0] | 0x20) : 's');
    g_free(type);
  }
  std::vector<Row> rows;
  for (;;) {
    // A null record without an error means the rows ran out; with an error it is a failure.
    RecordPtr record(libmsi_query_fetch(query.get(), &error));
    if (!record) {
      if (error != nullptr) Fail(MSIDBWRAP_E_DATABASE, "cannot read " + sql, error);
      break;
    }
    Row row;
    for (guint i = 1; i <= count; ++i) {
      if (libmsi_record_is_null(record.get(), i)) {
        row.emplace_back(std::monostate{});
      } else if (kinds[i - 1] == 'i') {
        row.emplace_back(static_cast<int32_t>(libmsi_record_get_int(record.get(), i)));
      } else if (kinds[i - 1] == 'v') {
        // Stream data is not read; such a column comes back as the text "[stream]".
        row.emplace_back(std::string("[stream]"));
      } else {
        gchar* text = libmsi_record_get_string(record.get(), i);
        // A null string from libmsi becomes empty text.
        row.emplace_back(std::string(text != nullptr ? text : ""));
        g_free(text);
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool MsiDatabase::HasRow(const std::string& sql, const Row& params) {
  HandOverNamedIn(sql);
  QueryPtr query = Prepare(db_, sql);
  Run(query.get(), params, sql);
  GError* error = nullptr;
  // Fetches at most one record; no record and no error means the query matched nothing.
  RecordPtr record(libmsi_query_fetch(query.get(), &error));
  if (!record && error != nullptr) Fail(MSIDBWRAP_E_DATABASE, "cannot read " + sql, error);
  return record != nullptr;
}

bool MsiDatabase::TableExists(const std::string& table) {
  // Looks the name up in the _Tables system table, passing it as a bound parameter.
  return !Select("SELECT `Name` FROM `_Tables` WHERE `Name` = ?", {table}).empty();
}

void MsiDatabase::EnsureTable(const TableSchema& schema) {
  const TableSchema& validation = ValidationSchema();
  // _Validation is created first, so that the new table's rows have a table to go into.
  if (schema.name != validation.name && !TableExists(validation.name)) {
    Execute(validation.CreateStatement());
  }
  // An existing table returns before any _Validation rows are written, so ensuring a table twice
  // adds nothing.
  if (TableExists(schema.name)) return;
  Execute(schema.CreateStatement());
  // _Validation gets no rows describing itself.
  if (schema.name == validation.name) return;
  for (const ColumnSchema& c : schema.columns) {
    auto optionalInt = [](const std::optional<int32_t>& v) -> Cell {
      return v ? Cell(*v) : Cell();
    };
    auto text = [](const char* s) -> Cell { return s != nullptr ? Cell(std::string(s)) : Cell(); };
    // One _Validation row per column, in _Validation's column order. A missing min, max, key
    // table, category, set or description becomes null, and the key column is given only when
    // above 0.
    Insert(validation, {schema.name, std::string(c.name), std::string(c.Nullable() ? "Y" : "N"),
                        optionalInt(c.minValue), optionalInt(c.maxValue), text(c.keyTable),
                        c.keyColumn > 0 ? Cell(int32_t{c.keyColumn}) : Cell(), text(c.category),
                        text(c.set), text(c.description)});
  }
}

// Each table's insert is prepared once and kept in inserts_, which owns the raw query until
// Release or Commit closes it.
LibmsiQuery* MsiDatabase::PreparedInsert(const TableSchema& schema) {
  auto it = inserts_.find(schema.name);
  if (it != inserts_.end()) return it->second;
  QueryPtr query = Prepare(db_, schema.InsertStatement());
  // Ownership moves from the QueryPtr into the map, so the query outlives this call.
  LibmsiQuery* raw = query.release();
  inserts_.emplace(schema.name, raw);
  return raw;
}

void MsiDatabase::Insert(const TableSchema& schema, const Row& row) {
  // A row whose value count differs from the schema's column count is refused before any text
  // check or statement.
  if (row.size() != schema.columns.size()) {
    throw WrapError(MSIDBWRAP_E_INTERNAL,
                    "row of " + std::to_string(row.size()) + " values for table " + schema.name);
  }
  CheckTexts(row);
  Run(PreparedInsert(schema), row, "cannot insert into " + schema.name);
}

void MsiDatabase::Append(const TableSchema& schema, const Row& row) {
  // Tables that AppendedRows does not hold go straight to Insert. The rest are buffered after the
  // text check and reach the file at Commit, unless they are handed over earlier.
  if (!AppendedRows::Holds(schema)) {
    Insert(schema, row);
    return;
  }
  CheckTexts(row);
  appended_->Add(schema, row);
}

void MsiDatabase::SetAppendedValue(const TableSchema& schema, const Row& key, std::size_t column,
                                   const Cell& value) {
  CheckTexts({value});
  // Set reports whether the row was still buffered. If not, an UPDATE is built from the key
  // columns in schema order: with keys A and B it runs "UPDATE `T` SET `C` = ? WHERE `A` = ? AND
  // `B` = ?" with {value, key[0], key[1]}.
  if (appended_->Set(schema.name, key, column, value)) return;
  std::string sql = "UPDATE `" + schema.name + "` SET `" + schema.columns.at(column).name + "` = ?";
  Row params{value};
  std::size_t next = 0;
  for (const ColumnSchema& c : schema.columns) {
    if (!c.key) continue;
    sql += (next == 0 ? " WHERE `" : " AND `") + std::string(c.name) + "` = ?";
    params.push_back(key.at(next++));
  }
  // Execute first hands over any rows of this table still buffered, so the update can reach them.
  Execute(sql, params);
}

TextPool& MsiDatabase::Texts() { return appended_->Texts(); }

LibmsiDatabase* MsiDatabase::Libmsi() {
  // Every buffered table is handed over before the handle is lent, so outside statements see all
  // rows.
  for (const TableSchema* schema : appended_->Tables()) HandOver(*schema);
  return db_;
}

void MsiDatabase::HandOverNamedIn(const std::string& sql) {
  // A moved-from object has no AppendedRows, hence the null check.
  if (appended_ == nullptr || appended_->Empty()) return;
  const auto partOfName = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
  };
  for (const TableSchema* schema : appended_->Tables()) {
    const std::string& name = schema->name;
    // The table name must match as a whole word: no letter, digit, underscore or dot may stand on
    // either side. For table File, "`File`" matches and "FileHash" does not. A match inside a
    // quoted string counts too, and one match is enough.
    for (std::size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + 1)) {
      const std::size_t end = at + name.size();
      if ((at == 0 || !partOfName(sql[at - 1])) && (end == sql.size() || !partOfName(sql[end]))) {
        HandOver(*schema);
        break;
      }
    }
  }
}

void MsiDatabase::HandOver(const TableSchema& schema) {
  // TakeRows removes the rows from the buffer, so each row reaches libmsi only once.
  for (const Row& row : appended_->TakeRows(schema.name)) {
    Run(PreparedInsert(schema), row, "cannot insert into " + schema.name);
  }
}

void MsiDatabase::InsertWithStream(const TableSchema& schema, const Row& row, unsigned streamColumn,
                                   const std::string& filePath) {
  if (row.size() != schema.columns.size()) {
    throw WrapError(MSIDBWRAP_E_INTERNAL, "row size mismatch for table " + schema.name);
  }
  CheckTexts(row);
  // The stream goes into the record built from the row; streamColumn is the 1-based record field.
  RecordPtr record = MakeRecord(row);
  if (!libmsi_record_load_stream(record.get(), streamColumn, filePath.c_str())) {
    throw WrapError(MSIDBWRAP_E_FILE_READ, "cannot read " + filePath);
  }
  // Uses its own statement rather than the cached insert, closed when this call ends.
  QueryPtr query = Prepare(db_, schema.InsertStatement());
  GError* error = nullptr;
  if (!libmsi_query_execute(query.get(), record.get(), &error)) {
    Fail(MSIDBWRAP_E_DATABASE, "cannot insert into " + schema.name, error);
  }
}

namespace {

// Opens the summary information on first use and stores it in summary, so the later setters and
// Commit share one object.
LibmsiSummaryInfo* OpenSummary(LibmsiDatabase* db, LibmsiSummaryInfo*& summary) {
  if (summary == nullptr) {
    GError* error = nullptr;
    summary = libmsi_summary_info_new(db, 32, &error);
    if (summary == nullptr) Fail(MSIDBWRAP_E_DATABASE, "cannot open summary information", error);
  }
  return summary;
}

}  // namespace

void MsiDatabase::SetSummaryText(int property, const std::string& text) {
  // Summary texts are held to the code page as table texts are.
  CheckTexts({text});
  GError* error = nullptr;
  if (!libmsi_summary_info_set_string(OpenSummary(db_, summary_),
                                      static_cast<LibmsiProperty>(property), text.c_str(),
                                      &error)) {
    Fail(MSIDBWRAP_E_DATABASE, "cannot set summary property " + std::to_string(property), error);
  }
}

void MsiDatabase::SetSummaryInt(int property, int32_t value) {
  GError* error = nullptr;
  if (!libmsi_summary_info_set_int(OpenSummary(db_, summary_),
                                   static_cast<LibmsiProperty>(property), value, &error)) {
    Fail(MSIDBWRAP_E_DATABASE, "cannot set summary property " + std::to_string(property), error);
  }
}

void MsiDatabase::SetSummaryFiletime(int property, uint64_t value) {
  GError* error = nullptr;
  if (!libmsi_summary_info_set_filetime(OpenSummary(db_, summary_),
                                        static_cast<LibmsiProperty>(property), value, &error)) {
    Fail(MSIDBWRAP_E_DATABASE, "cannot set summary property " + std::to_string(property), error);
  }
}

void MsiDatabase::Commit() {
  GError* error = nullptr;
  // The summary information is saved before the database is committed.
  if (summary_ != nullptr && !libmsi_summary_info_persist(summary_, &error)) {
    Fail(MSIDBWRAP_E_COMMIT_FAILED, "cannot write summary information", error);
  }
  // Open statements keep tables busy; they are prepared again on the next insert.
  for (auto& [table, query] : inserts_) QueryDeleter()(query);
  inserts_.clear();
  std::error_code ec;
  // Removes any write file left by an earlier attempt, so the existence check below sees only this
  // commit's output.
  std::filesystem::remove(writePath_, ec);
  // A write that does not reach the database path leaves nothing of itself behind.
  const auto abandon = [this] {
    std::error_code ignored;
    std::filesystem::remove(writePath_, ignored);
  };
  // From here on every failure removes the side file, so the file at finalPath_ stays as it was.
  if (!libmsi_database_commit(db_, &error)) {
    abandon();
    Fail(MSIDBWRAP_E_COMMIT_FAILED, "cannot write the database", error);
  }
  // libmsi reports success also when it could not write the file: the file itself tells.
  if (!std::filesystem::is_regular_file(writePath_, ec)) {
    abandon();
    throw WrapError(MSIDBWRAP_E_COMMIT_FAILED, "cannot write " + finalPath_);
  }
  if (!appended_->Empty()) {
    try {
      // The buffered rows are written into the file libmsi produced, since libmsi never held them.
      appended_->WriteInto(writePath_);
    } catch (...) {
      abandon();
      throw;
    }
  }
  // Only a complete file replaces finalPath_.
  std::filesystem::rename(writePath_, finalPath_, ec);
  if (ec) {
    abandon();
    throw WrapError(MSIDBWRAP_E_COMMIT_FAILED, "cannot write " + finalPath_ + ": " + ec.message());
  }
}

}  // namespace ziv::msidbwrap
