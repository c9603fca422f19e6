// A libmsi database behind plain C++ calls: statements with parameters, cached inserts
// per table, selects, summary information and commit. Failures raise WrapError.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "libs/msidbwrap/table_schema.h"

typedef struct _LibmsiDatabase LibmsiDatabase;
typedef struct _LibmsiQuery LibmsiQuery;
typedef struct _LibmsiSummaryInfo LibmsiSummaryInfo;

namespace ziv::msidbwrap {

class AppendedRows;
}  // namespace ziv::msidbwrap

namespace ziv {
class TextPool;
}  // namespace ziv

namespace ziv::msidbwrap {

// One value of a row: null, text or integer. Empty text is stored as null, as the
// installer does.
using Cell = std::variant<std::monostate, std::string, int32_t>;
using Row = std::vector<Cell>;

class MsiDatabase {
 public:
  // A new, empty database at path, replacing any file there.
  static MsiDatabase Create(const std::string& path);
  // An existing database opened for changes that Commit writes back to the same file.
  static MsiDatabase OpenForEdit(const std::string& path);

  MsiDatabase(MsiDatabase&& other) noexcept;
  MsiDatabase& operator=(MsiDatabase&& other) noexcept;
  MsiDatabase(const MsiDatabase&) = delete;
  MsiDatabase& operator=(const MsiDatabase&) = delete;
  ~MsiDatabase();

  void Execute(const std::string& sql, const Row& params = {});
  std::vector<Row> Select(const std::string& sql, const Row& params = {});
  // Whether the query gives a row at all; reads no more than the first.
  bool HasRow(const std::string& sql, const Row& params = {});
  bool TableExists(const std::string& table);

  // Creates the table with its _Validation rows, when it does not exist yet.
  void EnsureTable(const TableSchema& schema);
  // Inserts one row in the schema's column order through a prepared statement.
  void Insert(const TableSchema& schema, const Row& row);
  // Adds a row that no statement of this object reads until Commit has written it: a
  // table that grows row by row costs time in proportion to its size (see
  // appended_rows.h). A statement that names the table, and lending the libmsi database,
  // first insert its rows through libmsi. Checks keys and values as Insert does.
  void Append(const TableSchema& schema, const Row& row);
  // Sets one value column of an appended row, found by its key values; through a statement
  // when the row went to libmsi.
  void SetAppendedValue(const TableSchema& schema, const Row& key, std::size_t column,
                        const Cell& value);

  // The texts of appended rows, shared with whoever writes the database (see
  // AppendedRows::Texts). Lives as long as this object and keeps its place when it moves.
  TextPool& Texts();

  // Inserts a row whose stream column (1-based) is loaded from a file.
  void InsertWithStream(const TableSchema& schema, const Row& row, unsigned streamColumn,
                        const std::string& filePath);

  // Stores texts in the given Windows code page; a text it cannot hold is refused
  // (INVALID_ARGUMENT) instead of being stored damaged.
  void SetCodepage(int codepage);
  int Codepage() const { return codepage_; }
  // The file that Commit writes.
  const std::string& Path() const { return finalPath_; }
  // The libmsi database itself, for callers that run their own statements on it: it holds
  // every row, the appended ones too.
  LibmsiDatabase* Libmsi();

  void SetSummaryText(int property, const std::string& text);
  void SetSummaryInt(int property, int32_t value);
  void SetSummaryFiletime(int property, uint64_t value);

  void Commit();

  // Drops what only the writer of a new database uses (its summary information and the
  // code page check), so that the database acts as one opened by its path.
  void ForgetWriterState();

 private:
  MsiDatabase(LibmsiDatabase* db, std::string finalPath, std::string writePath);
  LibmsiQuery* PreparedInsert(const TableSchema& schema);
  void CheckTexts(const Row& row);
  void Release();
  // Inserts the appended rows of the tables that sql names through libmsi.
  void HandOverNamedIn(const std::string& sql);
  void HandOver(const TableSchema& schema);

  LibmsiDatabase* db_ = nullptr;
  int codepage_ = 0;
  void* toCodepage_ = nullptr;  // GIConv from UTF-8 to the code page
  LibmsiSummaryInfo* summary_ = nullptr;
  std::map<std::string, LibmsiQuery*> inserts_;
  std::unique_ptr<AppendedRows> appended_;
  // libmsi writes to writePath_; a finished write replaces finalPath_, so a failed or
  // abandoned write never damages the file that was there.
  std::string finalPath_;
  std::string writePath_;
};

}  // namespace ziv::msidbwrap
