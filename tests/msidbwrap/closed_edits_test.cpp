/*
 * Edits a closed database file through velSetMSIProperty and its sibling functions that take a
 * path. The tests cover setting, replacing and removing properties, dropping tables along with
 * their validation rows, storing Binary entries from files, and clearing null file versions. Each
 * test closes the fixture's database first, then checks the file with queries and the
 * well-formedness checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

class ClosedEditsTest : public WrapperTest {};

TEST_F(ClosedEditsTest, PropertiesAreAddedReplacedAndRemoved) {
  Close();
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "app.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "app.exe");
  // Setting an existing name replaces its value: the query finds exactly one row, which now holds
  // setup.exe.
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "setup.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(Rows("SELECT `Value` FROM `Property` WHERE `Property` = 'EXEFILENAME'"),
            (std::vector<TextRow>{{"setup.exe"}}));
  // An empty value removes the row, so Property answers kNull; ProductName shows that other rows
  // were left alone.
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", ""), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "EXEFILENAME"), kNull);
  EXPECT_EQ(Property(path_, "ProductName"), "Demo App");

  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "BAD NAME", "x"), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), nullptr, "x"), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(velSetMSIProperty(folder_.File("none.msi").c_str(), "A", "x"), MSIDBWRAP_E_OPEN_FAILED);
  ExpectWellFormed();
}

TEST_F(ClosedEditsTest, DroppedTablesLeaveNoValidationRows) {
  Close();
  EXPECT_EQ(velDropMSITable(path_.c_str(), "Error"), MSIDBWRAP_OK);
  EXPECT_EQ(velDropMSITable(path_.c_str(), "ActionText"), MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  const std::vector<std::string> tables = Tables(path_);
  EXPECT_THAT(tables, ::testing::Not(::testing::Contains("Error")));
  EXPECT_THAT(tables, ::testing::Not(::testing::Contains("ActionText")));
  EXPECT_THAT(tables, ::testing::Contains("Property"));
  // Dropping a table also removes its _Validation rows, so no column of Error is described any
  // more.
  EXPECT_TRUE(Rows("SELECT `Column` FROM `_Validation` WHERE `Table` = 'Error'").empty());
  // A second drop finds nothing to drop. _Validation itself is refused, and so is a name that
  // carries a backtick followed by statement text.
  EXPECT_EQ(velDropMSITable(path_.c_str(), "Error"), MSIDBWRAP_E_NOT_FOUND);
  EXPECT_EQ(velDropMSITable(path_.c_str(), "_Validation"), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(velDropMSITable(path_.c_str(), "File` ; DROP"), MSIDBWRAP_E_INVALID_ARGUMENT);
  ExpectWellFormed();
}

TEST_F(ClosedEditsTest, BinaryEntriesHoldTheFileBytes) {
  Close();
  const std::string first = folder_.File("actex.dll");
  const std::string second = folder_.File("actad.dll");
  // The explicit length of 8 keeps the embedded zero byte, where the literal on its own would
  // stop.
  std::ofstream(first, std::ios::binary) << std::string("MZ\0\x01first", 8);
  std::ofstream(second, std::ios::binary) << "second";
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), first.c_str(), "ACTEX"), MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), second.c_str(), "ACTAD"), MSIDBWRAP_OK);
  // Reusing the name ACTEX replaces its data instead of adding a row, and the missing file leaves
  // no ACTADV row.
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), second.c_str(), "ACTEX"), MSIDBWRAP_OK);
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), folder_.File("missing.dll").c_str(), "ACTADV"),
            MSIDBWRAP_E_FILE_READ);
  EXPECT_THAT(Rows("SELECT `Name` FROM `Binary`"),
              ::testing::UnorderedElementsAre(TextRow{"ACTEX"}, TextRow{"ACTAD"}));
  EXPECT_EQ(StreamData(path_, "SELECT `Data` FROM `Binary` WHERE `Name` = 'ACTEX'"), "second");
  // Writing first back under ACTEX shows that replacement works in both directions and keeps all
  // eight bytes.
  velAddMSIBinaryData(path_.c_str(), first.c_str(), "ACTEX");
  EXPECT_EQ(StreamData(path_, "SELECT `Data` FROM `Binary` WHERE `Name` = 'ACTEX'"),
            std::string("MZ\0\x01first", 8));
  ExpectWellFormed();
}

TEST_F(ClosedEditsTest, NullVersionsAreClearedOthersKept) {
  std::vector<TextRow> expected;
  for (int i = 0; i < 20; ++i) {
    const bool versioned = i % 3 == 0;
    const std::string name = "s\\file" + std::to_string(i) + ".dat";
    const std::string reference = InstallFile(name, "$PA_1$", 1, versioned ? "1.2.3.4" : "0.0.0.0");
    expected.push_back({reference, versioned ? "1.2.3.4" : kNull});
  }
  Close();
  EXPECT_EQ(velRemoveNullFileTableVersions(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_THAT(Rows("SELECT `File`, `Version` FROM `File`"),
              ::testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(velRemoveNullFileTableVersions(folder_.File("none.msi").c_str()),
            MSIDBWRAP_E_OPEN_FAILED);
  ExpectWellFormed();
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
