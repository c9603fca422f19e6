// Test-side reading of a written database straight through libmsi, and an outside check
// that every row agrees with the database's own _Validation description.
#pragma once

#include <string>
#include <vector>

namespace ziv::msidbwrap::testing {

using TextRow = std::vector<std::string>;  // null cells read as "<null>"

inline const std::string kNull = "<null>";

std::vector<TextRow> Query(const std::string& path, const std::string& sql);
std::vector<std::string> Tables(const std::string& path);
std::string Property(const std::string& path, const std::string& name);
// The bytes of the stream in the first column of the first row the query answers.
std::string StreamData(const std::string& path, const std::string& sql);

// Problems found: rows against _Validation (nullability, ranges, sets, identifiers, GUIDs,
// references), columns without _Validation rows, tables that msiinfo cannot export.
std::vector<std::string> WellFormedProblems(const std::string& path);

// Output of a program run through the shell; empty when it cannot run.
std::string RunProgram(const std::string& commandLine);

// A folder of its own for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace ziv::msidbwrap::testing
