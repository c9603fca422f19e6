#include "libs/msidbwrap/kept_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "libs/msidbwrap/package_tables.h"
#include "libs/msidbwrap/table_property.h"
#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

class KeptDatabaseTest : public WrapperTest {
 protected:
  void TearDown() override {
    MSIDBWrap_ReleaseKeptDatabase();
    WrapperTest::TearDown();
  }

  // Files that writing the database leaves beside it: its transaction files, named after
  // the database or hidden.
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name != "test.msi" && (name.starts_with("test.msi") || name.starts_with("."))) {
        names.push_back(name);
      }
    }
    return names;
  }

  // A second database at name whose product name tells it apart.
  std::string OtherDatabase(const std::string& name) {
    const std::string path = folder_.File(name);
    uint32_t db = 0;
    EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &db, "Korvantis", "Other App",
                                                  kProductCode, "1.0", "1033", kProductCode),
              MSIDBWRAP_OK);
    EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_OK);
    return path;
  }
};

// The first edit after the close reads the written file: every table the close wrote
// comes back, also those libmsi cannot write a second time from the database it created.
TEST_F(KeptDatabaseTest, EditsAfterTheCloseKeepFileTypeTables) {
  const std::string app = InstallFile("D\\IF\\app.cmd", "$PIF0_1$", 5, "0.0.0.0");
  EXPECT_EQ(
      MSIDBWrap_CreateExtension(&context_, "FLINE0", "dn", "Demo.Note", "Note", "", 0, app.c_str()),
      MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_CreateVerb(&context_, "dn", "open", "open", "", 0), MSIDBWRAP_OK);
  Close();

  ASSERT_EQ(MSIDBWrap_BeginPathEdits(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "app.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(velRemoveNullFileTableVersions(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_EndPathEdits(), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "app.exe");
  EXPECT_EQ(Rows("SELECT `ProgId`, `Description` FROM `ProgId`"),
            (std::vector<TextRow>{{"Demo.Note", "Note"}}));
  EXPECT_EQ(Rows("SELECT `Extension_`, `Verb` FROM `Verb`"),
            (std::vector<TextRow>{{"dn", "open"}}));
  ExpectWellFormed();
}

TEST_F(KeptDatabaseTest, BatchedEditsReachTheFileTogetherWhenTheBatchEnds) {
  InstallFile("s\\plain.dat", "$PA_1$", 5, "0.0.0.0");
  Close();
  const std::string binary = folder_.File("actex.dll");
  std::ofstream(binary, std::ios::binary) << "MZ-bytes";

  ASSERT_EQ(MSIDBWrap_BeginPathEdits(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "app.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(velDropMSITable(path_.c_str(), "Error"), MSIDBWRAP_OK);
  EXPECT_EQ(velRemoveNullFileTableVersions(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), binary.c_str(), "ACTEX"), MSIDBWRAP_OK);
  // Failures inside the batch are answered at once and cost the others nothing.
  EXPECT_EQ(velDropMSITable(path_.c_str(), "NoSuchTable"), MSIDBWRAP_E_NOT_FOUND);
  EXPECT_EQ(velAddMSIBinaryData(path_.c_str(), folder_.File("gone.dll").c_str(), "GONE"),
            MSIDBWRAP_E_FILE_READ);

  // Until then the file is the one the close wrote, whole.
  EXPECT_EQ(Property(path_, "EXEFILENAME"), kNull);
  EXPECT_THAT(Tables(path_), ::testing::Contains("Error"));

  EXPECT_EQ(MSIDBWrap_EndPathEdits(), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "app.exe");
  EXPECT_THAT(Tables(path_), ::testing::Not(::testing::Contains("Error")));
  EXPECT_EQ(Rows("SELECT `Version` FROM `File`"), (std::vector<TextRow>{{kNull}}));
  EXPECT_EQ(StreamData(path_, "SELECT `Data` FROM `Binary` WHERE `Name` = 'ACTEX'"), "MZ-bytes");
  ExpectWellFormed();

  // After the batch, each edit is written before its call returns again.
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "setup.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "setup.exe");
  MSIDBWrap_ReleaseKeptDatabase();
  EXPECT_THAT(StrayFiles(), ::testing::IsEmpty());
}

TEST_F(KeptDatabaseTest, NothingPendingIsLostWhenTheBatchIsNotEnded) {
  Close();
  // Released without its end: the edits are written, and nothing stays beside the file.
  ASSERT_EQ(MSIDBWrap_BeginPathEdits(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "one.exe"), MSIDBWRAP_OK);
  MSIDBWrap_ReleaseKeptDatabase();
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "one.exe");
  EXPECT_THAT(StrayFiles(), ::testing::IsEmpty());

  // Work on another database writes the batch early; the batch goes on.
  ASSERT_EQ(MSIDBWrap_BeginPathEdits(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "two.exe"), MSIDBWRAP_OK);
  const std::string other = OtherDatabase("other.msi");
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "two.exe");
  EXPECT_EQ(velSetMSIProperty(other.c_str(), "EXEFILENAME", "other.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(Property(other, "EXEFILENAME"), "other.exe");
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "EXEFILENAME", "three.exe"), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "two.exe");
  EXPECT_EQ(MSIDBWrap_EndPathEdits(), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "EXEFILENAME"), "three.exe");
}

TEST_F(KeptDatabaseTest, AFileWrittenOverIsReadAgainNotOverwrittenWithTheKeptCopy) {
  Close();
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "FIRST", "1"), MSIDBWRAP_OK);
  // Somebody else puts another database in its place, outside this library.
  std::filesystem::rename(OtherDatabase("replacement.msi"), path_);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "SECOND", "2"), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "ProductName"), "Other App");
  EXPECT_EQ(Property(path_, "FIRST"), kNull);
  EXPECT_EQ(Property(path_, "SECOND"), "2");

  // Inside a batch, the edits made so far are made again on the new file.
  const std::string again = OtherDatabase("again.msi");
  ASSERT_EQ(MSIDBWrap_BeginPathEdits(path_.c_str()), MSIDBWRAP_OK);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "THIRD", "3"), MSIDBWRAP_OK);
  std::filesystem::rename(again, path_);
  EXPECT_EQ(velSetMSIProperty(path_.c_str(), "FOURTH", "4"), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_EndPathEdits(), MSIDBWRAP_OK);
  EXPECT_EQ(Property(path_, "SECOND"), kNull);
  EXPECT_EQ(Property(path_, "THIRD"), "3");
  EXPECT_EQ(Property(path_, "FOURTH"), "4");
  ExpectWellFormed();
}

TEST_F(KeptDatabaseTest, AnEditThatFailsHalfWayLeavesNothingOfItselfAndKeepsTheOthers) {
  Close();
  KeptDatabase kept;
  auto setProperty = [](std::string name, std::string value) {
    return [name, value](MsiDatabase& db) {
      InsertRecord(db, PropertyRecord{.property = name, .value = value});
      return true;
    };
  };
  kept.BeginBatch(path_);
  kept.Apply(path_, setProperty("EARLIER", "kept"));
  EXPECT_THROW(kept.Apply(path_,
                          [](MsiDatabase& db) -> bool {
                            InsertRecord(db, PropertyRecord{.property = "HALF", .value = "x"});
                            throw std::runtime_error("failed after its first row");
                          }),
               std::runtime_error);
  kept.Apply(path_, setProperty("LATER", "kept"));
  EXPECT_EQ(Property(path_, "EARLIER"), kNull);  // nothing written before the end
  kept.EndBatch();
  EXPECT_EQ(Property(path_, "EARLIER"), "kept");
  EXPECT_EQ(Property(path_, "LATER"), "kept");
  EXPECT_EQ(Property(path_, "HALF"), kNull);

  // Outside a batch a failed edit leaves the file as it was.
  EXPECT_THROW(kept.Apply(path_,
                          [](MsiDatabase& db) -> bool {
                            db.Execute("DELETE FROM `Property` WHERE `Property` = 'EARLIER'");
                            throw std::runtime_error("failed half-way");
                          }),
               std::runtime_error);
  kept.Release();
  EXPECT_EQ(Property(path_, "EARLIER"), "kept");
  ExpectWellFormed();
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
