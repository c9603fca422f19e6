// Plain C++ over libmsi for the merge: owned objects, typed cells, queries and schemas.
// Failures raise MergeError.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _LibmsiDatabase LibmsiDatabase;

namespace ziv::mergemod {

class MergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Cell {
  enum class Kind { kNull, kInteger, kText, kStream };
  Kind kind = Kind::kNull;
  int32_t integer = 0;
  std::string bytes;  // text (UTF-8) or stream content

  static Cell Text(std::string text) {
    return text.empty() ? Cell{} : Cell{Kind::kText, 0, std::move(text)};
  }
  static Cell Integer(int32_t value) { return Cell{Kind::kInteger, value, {}}; }
  [[nodiscard]] bool IsNull() const { return kind == Kind::kNull; }
  // The cell as the log shows it.
  [[nodiscard]] std::string Show() const;
  bool operator==(const Cell& other) const = default;
};
using Row = std::vector<Cell>;

struct TableSchema {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::string> types;  // libmsi's type texts: s72, I2, L0, V0, ...
  std::vector<std::size_t> keys;   // indices of the primary key columns

  [[nodiscard]] int Column(const std::string& column) const;  // -1 when absent
  [[nodiscard]] bool IsStream(std::size_t i) const;
  // The row's key as the log shows it: the key values joined by '/'.
  [[nodiscard]] std::string KeyText(const Row& row) const;
};

class Database {
 public:
  // readOnly: the module; otherwise the database, whose changes Commit writes.
  Database(const std::string& path, bool readOnly);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  [[nodiscard]] bool HasTable(const std::string& table);
  [[nodiscard]] std::vector<std::string> Tables();
  [[nodiscard]] TableSchema Schema(const std::string& table);
  [[nodiscard]] std::vector<Row> Select(const std::string& sql, const Row& params = {});
  void Execute(const std::string& sql, const Row& params = {});
  // Creates the table with the schema's columns and key.
  void CreateTable(const TableSchema& schema);
  void Insert(const TableSchema& schema, const Row& row);
  void Commit();
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  LibmsiDatabase* db_ = nullptr;
  std::string path_;
  std::string writePath_;
};

// `name` quoted for a query.
std::string Quoted(const std::string& name);

}  // namespace ziv::mergemod
