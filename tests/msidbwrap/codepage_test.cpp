/*
 * Checks that texts written into registry values are converted to the code page of the database's
 * language, or refused. A 1031 database is expected to use code page 1252 and a 1041 database code
 * page 932, as msiinfo's _ForceCodepage export shows. libmsi reads every stored text back as
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

// Writes one registry value per text into a database of the language and reads them back.
std::vector<uint32_t> WriteValues(const std::string& path, const char* language,
                                  const std::vector<std::string>& texts) {
  uint32_t db = 0;
  EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &db, "M", "P", kProductCode, "1.0",
                                                language, ""),
            MSIDBWRAP_OK);
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  MSIDBWrap_CreateFeature(db, "F", "", 1, buffer);
  ActionContext context{db, "F", "", 64};
  // Results are kept one per text, in order, so a refused text shows up at its own position.
  std::vector<uint32_t> results;
  int n = 0;
  for (const std::string& text : texts) {
    RegistryValue value{2, text.c_str()};
    const std::string name = "v" + std::to_string(n++);
    results.push_back(
        MSIDBWrap_SetRegistryEntryValue(&context, 3, "Software\\Demo", name.c_str(), &value, 0, 0));
  }
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_OK);
  return results;
}

TEST(CodepageTest, TextsAreStoredInTheLanguagesCodePageOrRefused) {
  TempFolder folder;
  const std::string western = folder.File("western.msi");
  // The UTF-8 and single-byte 1252 forms of the same accent are both accepted and read back as the
  // same UTF-8. The third text has no 1252 form, so it is refused and leaves no v2 row.
  EXPECT_EQ(WriteValues(western, "1031",
                        {"Caf\xC3\xA9 UTF-8", "Caf\xE9 ANSI", "\xE6\x97\xA5\xE6\x9C\xAC"}),
            (std::vector<uint32_t>{MSIDBWRAP_OK, MSIDBWRAP_OK, MSIDBWRAP_E_INVALID_ARGUMENT}));
  EXPECT_EQ(Query(western, "SELECT `Name`, `Value` FROM `Registry`"),
            (std::vector<TextRow>{{"v0", "Caf\xC3\xA9 UTF-8"}, {"v1", "Caf\xC3\xA9 ANSI"}}));
  EXPECT_NE(RunProgram("msiinfo export '" + western + "' _ForceCodepage").find("1252"),
            std::string::npos);

  const std::string japanese = folder.File("japanese.msi");
  // The same word as UTF-8 and as Shift-JIS bytes.
  EXPECT_EQ(WriteValues(japanese, "1041", {"\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"}),
            (std::vector<uint32_t>{MSIDBWRAP_OK, MSIDBWRAP_OK}));
  // Both inputs come back as identical UTF-8, so the Shift-JIS bytes were taken as code page 932
  // text.
  EXPECT_EQ(Query(japanese, "SELECT `Value` FROM `Registry`"),
            (std::vector<TextRow>{{"\xE6\x97\xA5\xE6\x9C\xAC"}, {"\xE6\x97\xA5\xE6\x9C\xAC"}}));
  EXPECT_NE(RunProgram("msiinfo export '" + japanese + "' _ForceCodepage").find("932"),
            std::string::npos);
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
