/*
 * Read-only test helpers for MSI databases built on libmsi. Query opens the file again on every
 * call, so each read sees what is on disk at that moment, and it returns each row as text: the
 * null marker for a null field, decimal text for integers and "<stream>" for streams. Tables,
 * Property and WellFormedProblems are built on Query, and StreamData reads stream contents.
 * WellFormedProblems also runs msiinfo and checks every row against _Validation, RunProgram
 * captures a command's output, and TempFolder provides a scratch folder that is removed on
 * destruction.
 */
#include "msidbwrap/msi_reader.h"

#include <libmsi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

namespace ziv::msidbwrap::testing {
namespace {

// Takes ownership of a string allocated by libmsi, frees it with g_free, and turns a null pointer
// into an empty string.
std::string Take(gchar* text) {
  std::string s = text != nullptr ? text : "";
  g_free(text);
  return s;
}

// Owns one read-only database handle for the span of a single call. When opening fails, it throws
// with the GError message, or "?" when no error was set.
struct Reader {
  explicit Reader(const std::string& path) {
    GError* error = nullptr;
    db = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error);
    if (db == nullptr) {
      std::string message = error != nullptr ? error->message : "?";
      if (error != nullptr) g_error_free(error);
      throw std::runtime_error("cannot open " + path + ": " + message);
    }
  }
  ~Reader() { g_object_unref(db); }
  LibmsiDatabase* db;
};

}  // namespace

std::vector<TextRow> Query(const std::string& path, const std::string& sql) {
  Reader reader(path);
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(reader.db, sql.c_str(), &error);
  // When creating or executing the query fails, the error and the query are freed before throwing
  // with the SQL text.
  if (query == nullptr || !libmsi_query_execute(query, nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "?";
    if (error != nullptr) g_error_free(error);
    if (query != nullptr) g_object_unref(query);
    throw std::runtime_error(sql + ": " + message);
  }
  LibmsiRecord* types = libmsi_query_get_column_info(query, LIBMSI_COL_INFO_TYPES, nullptr);
  const guint count = libmsi_record_get_field_count(types);
  std::vector<char> kinds;
  for (guint i = 1; i <= count; ++i)
    kinds.push_back(Take(libmsi_record_get_string(types, i))[0] | 0x20);
  g_object_unref(types);
  std::vector<TextRow> rows;
  // libmsi_query_fetch returns null once the rows run out. Record fields are numbered from 1.
  while (LibmsiRecord* record = libmsi_query_fetch(query, nullptr)) {
    TextRow row;
    for (guint i = 1; i <= count; ++i) {
      if (libmsi_record_is_null(record, i)) {
        row.push_back(kNull);
      } else if (kinds[i - 1] == 'i') {
        row.push_back(std::to_string(libmsi_record_get_int(record, i)));
      } else if (kinds[i - 1] == 'v') {
        row.push_back("<stream>");
      } else {
        row.push_back(Take(libmsi_record_get_string(record, i)));
      }
    }
    g_object_unref(record);
    rows.push_back(std::move(row));
  }
  libmsi_query_close(query, nullptr);
  g_object_unref(query);
  return rows;
}

std::vector<std::string> Tables(const std::string& path) {
  std::vector<std::string> names;
  for (const TextRow& row : Query(path, "SELECT `Name` FROM `_Tables`")) names.push_back(row[0]);
  return names;
}

std::string Property(const std::string& path, const std::string& name) {
  auto rows = Query(path, "SELECT `Value` FROM `Property` WHERE `Property` = '" + name + "'");
  // A missing row and a row with a null Value both return kNull.
  return rows.empty() ? kNull : rows[0][0];
}

// Reads the whole stream in field 1 of the first row the query returns, in chunks of 4096 bytes.
// When there is no row, it returns an empty string. A failure throws with the SQL text only.
std::string StreamData(const std::string& path, const std::string& sql) {
  Reader reader(path);
  LibmsiQuery* query = libmsi_query_new(reader.db, sql.c_str(), nullptr);
  if (query == nullptr || !libmsi_query_execute(query, nullptr, nullptr))
    throw std::runtime_error(sql);
  LibmsiRecord* record = libmsi_query_fetch(query, nullptr);
  std::string data;
  if (record != nullptr) {
    GInputStream* stream = libmsi_record_get_stream(record, 1);
    char buffer[4096];
    gssize n;
    while (stream != nullptr &&
           (n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
    }
    if (stream != nullptr) g_object_unref(stream);
    g_object_unref(record);
  }
  libmsi_query_close(query, nullptr);
  g_object_unref(query);
  return data;
}

// Returns everything the command writes to standard output, or an empty string when it cannot be
// started. The exit status is not looked at.
std::string RunProgram(const std::string& commandLine) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::vector<std::string> WellFormedProblems(const std::string& path) {
  std::vector<std::string> problems;
  const std::vector<std::string> tables = Tables(path);
  const std::set<std::string> tableSet(tables.begin(), tables.end());
  struct Rule {
    bool nullable;
    std::string min, max, keyTable, keyColumn, category, set;
  };
  std::map<std::string, std::map<std::string, Rule>> rules;
  for (const TextRow& r : Query(path,
                                "SELECT `Table`, `Column`, `Nullable`, `MinValue`, `MaxValue`, "
                                "`KeyTable`, `KeyColumn`, `Category`, `Set` FROM `_Validation`")) {
    // Rules are indexed by table and then by column. Nullable counts only when it is exactly "Y".
    rules[r[0]][r[1]] = Rule{r[2] == "Y", r[3], r[4], r[5], r[6], r[7], r[8]};
  }
  for (const auto& [table, columns] : rules) {
    if (tableSet.count(table) == 0)
      problems.push_back("_Validation describes missing table " + table);
  }
  const std::regex identifier("[A-Za-z_][A-Za-z0-9_.]*");
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  std::map<std::string, std::set<std::string>> firstColumnValues;
  // Loads and caches the first-column values of a key table. A table that does not exist gives an
  // empty set, so every reference to it is reported. Returning a reference is fine because
  // std::map keeps its elements in place when others are inserted.
  auto valuesOf = [&](const std::string& table) -> const std::set<std::string>& {
    auto it = firstColumnValues.find(table);
    if (it != firstColumnValues.end()) return it->second;
    std::set<std::string> values;
    if (tableSet.count(table) != 0) {
      for (const TextRow& r : Query(path, "SELECT * FROM `" + table + "`")) values.insert(r[0]);
    }
    return firstColumnValues[table] = values;
  };
  for (const std::string& table : tables) {
    // System tables such as _Validation and _Columns are not checked.
    if (table[0] == '_') continue;
    // Stream columns are exported as files into the current folder: keep them beside the
    // database instead of wherever the tests run.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // The folder is everything up to the last '/', or "." when the path has none.
    const std::string exportCommand = "cd '" + (folder.empty() ? std::string(".") : folder) +
                                      "' && msiinfo export '" + path + "' " + table +
                                      " >/dev/null 2>&1";
    if (std::system(exportCommand.c_str()) != 0)
      problems.push_back("msiinfo cannot export " + table);
    std::vector<std::string> ordered;
    for (const TextRow& r :
         Query(path, "SELECT `Number`, `Name` FROM `_Columns` WHERE `Table` = '" + table + "'")) {
      // Column numbers start at 1, and the resize lets _Columns rows arrive in any order.
      const std::size_t number = std::stoul(r[0]);
      if (ordered.size() < number) ordered.resize(number);
      ordered[number - 1] = r[1];
    }
    auto ruleIt = rules.find(table);
    if (ruleIt == rules.end()) {
      problems.push_back("no _Validation rows for table " + table);
      continue;
    }
    for (const std::string& column : ordered) {
      if (ruleIt->second.count(column) == 0)
        problems.push_back("no _Validation row for " + table + "." + column);
    }
    for (const TextRow& row : Query(path, "SELECT * FROM `" + table + "`")) {
      for (std::size_t i = 0; i < row.size() && i < ordered.size(); ++i) {
        auto rule = ruleIt->second.find(ordered[i]);
        if (rule == ruleIt->second.end()) continue;
        const Rule& r = rule->second;
        const std::string& v = row[i];
        const std::string where =
            table + "." + ordered[i] + " = '" + v + "' (row key " + row[0] + ")";
        if (v == kNull) {
          if (!r.nullable) problems.push_back("null in " + where);
          continue;
        }
        // std::stol throws on a value that is not a number, which ends the whole check.
        if (r.min != kNull && std::stol(v) < std::stol(r.min))
          problems.push_back("below minimum: " + where);
        if (r.max != kNull && std::stol(v) > std::stol(r.max))
          problems.push_back("above maximum: " + where);
        if (r.set != kNull) {
          bool member = false;
          std::size_t start = 0;
          for (;;) {
            const std::size_t semi = r.set.find(';', start);
            // Splits the set at each ';', with npos taking the rest of the string. For example,
            // the set "1;2;4" is matched piece by piece against "1", "2" and "4".
            if (r.set.substr(start, semi == std::string::npos ? semi : semi - start) == v)
              member = true;
            if (semi == std::string::npos) break;
            start = semi + 1;
          }
          if (!member) problems.push_back("not in set " + r.set + ": " + where);
        }
        if (r.category == "Identifier" && !std::regex_match(v, identifier)) {
          problems.push_back("not an identifier: " + where);
        }
        if (r.category == "Identifier" && v.size() > 72)
          problems.push_back("identifier too long: " + where);
        if (r.category == "Guid" && !std::regex_match(v, guid))
          problems.push_back("not a GUID: " + where);
        // Only single-table references into a key's first column are followed. File.Version is
        // skipped because its values are usually version strings rather than File keys.
        if (r.keyTable != kNull && r.keyColumn == "1" &&
            r.keyTable.find(';') == std::string::npos &&
            !(table == "File" && ordered[i] == "Version")) {
          if (valuesOf(r.keyTable).count(v) == 0)
            problems.push_back("no " + r.keyTable + " row for " + where);
        }
      }
    }
  }
  return problems;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "msidbwrap-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace ziv::msidbwrap::testing
