/*
 * Runs a table of bad-argument calls against the wrapper's C functions, each of which must return
 * a particular failure code and leave a non-empty last-error text. Afterwards the database is
 * closed and read back from the file. Every table that a refused call would fill must have no
 * rows, and the file must still pass the well-formedness checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

// No members of its own; it uses the handle, context, path and helpers of WrapperTest.
class ArgumentChecksTest : public WrapperTest {};

// Bad arguments of every call give a failure code, never a crash, and write nothing.
TEST_F(ArgumentChecksTest, EveryCallRefusesBadArguments) {
  // db_ + 999 is a handle number that no database was opened under, and FNOPE is a feature that
  // was never created.
  const ActionContext unknownDatabase{db_ + 999, "FLINE0", "", 64};
  const ActionContext unknownFeature{db_, "FNOPE", "", 64};
  const ActionContext noFeature{db_, nullptr, "", 64};
  // 0x10000 sets a bit above the low sixteen, the case labelled as out of range.
  const ActionContext badAttributes{db_, "FLINE0", "", 0x10000};
  const FileInfoRecord info{1, "1.0.0.0", 0};
  // 3,000,000,000 is larger than 2,147,483,647, the largest signed 32-bit value, and the cases
  // labelled over 2 GB expect it to be refused.
  const FileInfoRecord huge{3'000'000'000ull, "1.0.0.0", 0};
  const FileInfoRecord badVersion{1, "1.x", 0};
  const FileInfoRecord longVersion{1, "1.2.3.4.5", 0};
  // 1033 is given without MSIDBWRAP_FILE_LANGUAGE_GIVEN. The next record carries the mark, but
  // over 0x20000 (131072), which is beyond sixteen bits.
  const FileInfoRecord languageWithoutMark{1, "1.0.0.0", 1033};
  const FileInfoRecord languageOutOfRange{1, "1.0.0.0", MSIDBWRAP_FILE_LANGUAGE_GIVEN | 0x20000u};
  const RegistryValue value{2, "x"};
  // Would receive the key of an accepted InstallFile; every case here must fail, so it is never
  // read.
  char reference[MSIDBWRAP_BUFFER_SIZE];
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t expected;
  };
  // Apart from the argument under test, the InstallFile cases share a.txt, disk 1, $P_1$ and info,
  // so each expected failure points at a single argument.
  const std::vector<Case> cases = {
      {"null context", [&] { return MSIDBWrap_CreateFolder(nullptr, "$P_1$"); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"unknown database", [&] { return MSIDBWrap_CreateFolder(&unknownDatabase, "$P_1$"); },
       MSIDBWRAP_E_INVALID_HANDLE},
      {"unknown feature", [&] { return MSIDBWrap_SetEnvironment(&unknownFeature, "A", "b"); },
       MSIDBWRAP_E_NOT_FOUND},
      {"null feature", [&] { return MSIDBWrap_SetEnvironment(&noFeature, "A", "b"); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"attributes out of range",
       [&] { return MSIDBWrap_SetEnvironment(&badAttributes, "A", "b"); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"null registry key",
       [&] { return MSIDBWrap_SetRegistryEntryValue(&context_, 3, nullptr, "n", &value, 0, 0); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"null file info",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", nullptr, "", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"null reference buffer",
       [&] { return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &info, "", 0, nullptr); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"empty source",
       [&] { return MSIDBWrap_InstallFile(&context_, 1, "", "$P_1$", &info, "", 0, reference); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"source folder only",
       [&] {
         // A source that ends in a backslash names a folder rather than a file.
         return MSIDBWrap_InstallFile(&context_, 1, "dir\\", "$P_1$", &info, "", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"empty destination",
       [&] { return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "", &info, "", 0, reference); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"disk 0",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 0, "a.txt", "$P_1$", &info, "", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"file over 2 GB",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &huge, "", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"bad version",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &badVersion, "", 0,
                                      reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"five-part version",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &longVersion, "", 0,
                                      reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"language without its mark",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &languageWithoutMark, "", 0,
                                      reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"language out of range",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &languageOutOfRange, "", 0,
                                      reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"unknown file attribute",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &info, "", 8, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"bad target name",
       [&] {
         // A colon in a target name and a pipe in a folder name are both expected to be refused.
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$", &info, "a:b", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"bad folder name",
       [&] {
         return MSIDBWrap_InstallFile(&context_, 1, "a.txt", "$P_1$\\a|b", &info, "", 0, reference);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"verb without extension",
       [&] { return MSIDBWrap_CreateVerb(&context_, "", "open", "", "", 0); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"extension without file",
       [&] { return MSIDBWrap_CreateExtension(&context_, "FLINE0", "txt", "", "", "", 0, ""); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"service without info",
       [&] {
         return MSIDBWrap_InstallService(&context_, 1, "s.exe", nullptr, "$P_1$", "", 0, "n", "",
                                         16, 2, 1, "", "", "", "", "", "");
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"assembly over 2 GB",
       [&] {
         return MSIDBWrap_InstallAssembly(&context_, 1, "a.dll", &huge, nullptr, nullptr, 0, "A",
                                          "1.0.0.0", "", "", "");
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"driver without description",
       [&] {
         return MSIDBWrap_InstallODBCDriver(&context_, 1, "d.dll", &info, nullptr, nullptr, "$P_1$",
                                            "", 0, "", nullptr);
       },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"drop without path", [&] { return velDropMSITable(nullptr, "Error"); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"binary without name",
       [&] { return velAddMSIBinaryData(path_.c_str(), path_.c_str(), nullptr); },
       MSIDBWRAP_E_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    // The last error text is printed with each failure, so a wrong code shows why the wrapper
    // answered as it did.
    EXPECT_EQ(c.call(), c.expected) << c.what << ": " << MSIDBWrap_LastErrorText();
    // A refusal must set an error text as well as return a code.
    EXPECT_STRNE(MSIDBWrap_LastErrorText(), "") << c.what;
  }
  Close();
  const std::vector<std::string> tables = Tables(path_);
  for (const char* table :
       {"File", "Environment", "Registry", "ServiceInstall", "MsiAssembly", "ODBCDriver"}) {
    // A table that the database never created has nothing to check, so it is skipped rather than
    // queried.
    if (std::find(tables.begin(), tables.end(), table) == tables.end()) continue;
    // Any row here would mean that a refused call still wrote something.
    EXPECT_TRUE(Rows(std::string("SELECT * FROM `") + table + "`").empty()) << table;
  }
  ExpectWellFormed();
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
