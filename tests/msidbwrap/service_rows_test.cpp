/*
 * Checks the wrapper's service, ODBC and assembly calls. Each test adds rows through the open
 * database and action context of the WrapperTest fixture, calls Close to commit them, reads the
 * written tables back through libmsi with Rows, and ends with ExpectWellFormed. Refused calls sit
 * between the accepted ones, so the row counts also show that a refused call adds no rows. A query
 * does not return rows in a fixed order, so the tests match them with UnorderedElementsAre or pick
 * a row by one of its column values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

using ::testing::UnorderedElementsAre;

class ServiceRowsTest : public WrapperTest {
 protected:
  // Reads the KeyPath column of one Component row. at() throws if no row matches, so a missing
  // component fails the test instead of reading past the end.
  std::string KeyPathOf(const std::string& component) {
    return Rows("SELECT `KeyPath` FROM `Component` WHERE `Component` = '" + component + "'")
        .at(0)
        .at(0);
  }
};

TEST_F(ServiceRowsTest, ControlServiceSplitsEventsAndWait) {
  // The 256 bit is split off into the Wait column: 32 | 256 is stored as Event 32 with Wait 1, as
  // the query below expects.
  EXPECT_EQ(MSIDBWrap_ControlService(&context_, "$PSC0_1$", 32 | 256, "$PSC0_2$"), MSIDBWRAP_OK);
  // An empty argument string is stored as a null Arguments cell, and with no 256 bit Wait is 0.
  EXPECT_EQ(MSIDBWrap_ControlService(&context_, "Spooler", 1, ""), MSIDBWRAP_OK);
  // An event of 64, a 256 bit with no event beside it, and an empty service name are all refused.
  EXPECT_EQ(MSIDBWrap_ControlService(&context_, "Spooler", 64, ""), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_ControlService(&context_, "Spooler", 256, ""), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_ControlService(&context_, "", 1, ""), MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();
  EXPECT_THAT(Rows("SELECT `Name`, `Event`, `Arguments`, `Wait` FROM `ServiceControl`"),
              UnorderedElementsAre(TextRow{"$PSC0_1$", "32", "$PSC0_2$", "1"},
                                   TextRow{"Spooler", "1", kNull, "0"}));
  ExpectWellFormed();
}

TEST_F(ServiceRowsTest, InstallServiceCarriesItsProgramAsKeyPath) {
  // Size first, then version, as InstallFile in the fixture fills it; both are checked on the File
  // row below.
  FileInfoRecord info{4096, "3.1.0.7", 0};
  // Of the numbers, 16 | 256 is the service type, then start type 2 and error control 1, stored as
  // ServiceType 272, StartType 2 and ErrorControl 1.
  EXPECT_EQ(MSIDBWrap_InstallService(&context_, 1, "DISK1\\_\\src\\svc.exe", &info, "$PIS0_1$", "",
                                     0, "$PIS0_2$", "$PIS0_3$", 16 | 256, 2, 1, "$PIS0_4$",
                                     "$PIS0_5$", "$PIS0_6$", "$PIS0_7$", "$PIS0_8$", "$PIS0_9$"),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // A refused service leaves no file behind.
  EXPECT_EQ(MSIDBWrap_InstallService(&context_, 1, "DISK1\\bad.exe", &info, "$PIS1_1$", "", 0, "n",
                                     "d", 8, 2, 1, "", "", "", "", "", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  // This second refused call differs from the accepted one by an error control of 2.
  EXPECT_EQ(MSIDBWrap_InstallService(&context_, 1, "DISK1\\bad.exe", &info, "$PIS1_1$", "", 0, "n",
                                     "d", 16, 2, 2, "", "", "", "", "", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();
  const auto files =
      Rows("SELECT `File`, `Component_`, `FileName`, `FileSize`, `Version` FROM `File`");
  // One File row means neither refused call added a file.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ((TextRow{files[0][2], files[0][3], files[0][4]}),
            (TextRow{"svc.exe", "4096", "3.1.0.7"}));
  // The component made for the service takes the service program's file as its key path.
  EXPECT_EQ(KeyPathOf(files[0][1]), files[0][0]);
  EXPECT_EQ(Rows("SELECT `Name`, `DisplayName`, `ServiceType`, `StartType`, `ErrorControl`, "
                 "`LoadOrderGroup`, `Dependencies`, `StartName`, `Password`, `Arguments`, "
                 "`Component_`, `Description` FROM `ServiceInstall`"),
            (std::vector<TextRow>{{"$PIS0_2$", "$PIS0_3$", "272", "2", "1", "$PIS0_4$", "$PIS0_5$",
                                   "$PIS0_6$", "$PIS0_7$", "$PIS0_8$", files[0][1], "$PIS0_9$"}}));
  ExpectWellFormed();
}

TEST_F(ServiceRowsTest, OdbcDataSourceWithAttributes) {
  // The trailing empty entry is counted in the list but gives no attribute row: only two
  // ODBCSourceAttribute rows are expected.
  const char* entries[] = {"DSN=Demo", "Description=My Demo", ""};
  AttributeList attributes{entries, 3};
  EXPECT_EQ(MSIDBWrap_InstallODBCDataSource(&context_, "Demo", "SQL Server", 0, &attributes),
            MSIDBWRAP_OK);
  // Reusing the data source name is a key collision even without attributes.
  EXPECT_EQ(MSIDBWrap_InstallODBCDataSource(&context_, "Demo", "SQL Server", 0, nullptr),
            MSIDBWRAP_E_KEY_COLLISION);
  // Registration 2 is refused; 0 and 1 are accepted.
  EXPECT_EQ(MSIDBWrap_InstallODBCDataSource(&context_, "Other", "SQL Server", 2, nullptr),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  // "A" and "a" count as the same attribute name, so the list collides with itself.
  const char* twice[] = {"A=1", "a=2"};
  AttributeList repeated{twice, 2};
  EXPECT_EQ(MSIDBWrap_InstallODBCDataSource(&context_, "Other", "SQL Server", 1, &repeated),
            MSIDBWRAP_E_KEY_COLLISION);
  // A null entry array with a nonzero count is refused, not read.
  AttributeList broken{nullptr, 2};
  EXPECT_EQ(MSIDBWrap_InstallODBCDataSource(&context_, "Other", "SQL Server", 1, &broken),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();
  const auto sources = Rows(
      "SELECT `DataSource`, `Description`, `DriverDescription`, `Registration` FROM "
      "`ODBCDataSource`");
  ASSERT_EQ(sources.size(), 1u);
  // The DataSource key is generated, so the test checks it only through the attribute rows; the
  // name given in the call lands in Description.
  EXPECT_EQ((TextRow{sources[0][1], sources[0][2], sources[0][3]}),
            (TextRow{"Demo", "SQL Server", "0"}));
  EXPECT_THAT(Rows("SELECT `DataSource_`, `Attribute`, `Value` FROM `ODBCSourceAttribute`"),
              UnorderedElementsAre(TextRow{sources[0][0], "DSN", "Demo"},
                                   TextRow{sources[0][0], "Description", "My Demo"}));
  ExpectWellFormed();
}

TEST_F(ServiceRowsTest, OdbcDriverWithAndWithoutSetupFile) {
  FileInfoRecord driverInfo{100, "2.0.0.0", 0};
  FileInfoRecord setupInfo{50, "2.0.0.1", 0};
  const char* entries[] = {"APILevel=1", "FileUsage=0"};
  AttributeList attributes{entries, 2};
  EXPECT_EQ(MSIDBWrap_InstallODBCDriver(&context_, 1, "W\\_\\drv\\demo.dll", &driverInfo,
                                        "W\\_\\drv\\demosetup.dll", &setupInfo, "$POD0_1$", "", 0,
                                        "Demo Driver", &attributes),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // With a null setup path the zeroed record is not used, and the driver gets no setup file.
  FileInfoRecord zero{};
  EXPECT_EQ(MSIDBWrap_InstallODBCDriver(&context_, 1, "W\\_\\drv\\lite.dll", &driverInfo, nullptr,
                                        &zero, "$POD1_1$", "", 0, "Lite Driver", nullptr),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // Repeating the description "Demo Driver" collides, even with a different driver file.
  EXPECT_EQ(MSIDBWrap_InstallODBCDriver(&context_, 1, "W\\_\\drv\\x.dll", &driverInfo, nullptr,
                                        nullptr, "$POD2_1$", "", 0, "Demo Driver", nullptr),
            MSIDBWRAP_E_KEY_COLLISION);
  Close();
  const auto drivers =
      Rows("SELECT `Driver`, `Component_`, `Description`, `File_`, `File_Setup` FROM `ODBCDriver`");
  ASSERT_EQ(drivers.size(), 2u);
  // Rows come back in no fixed order, so each driver is picked by its description.
  const TextRow& demo = drivers[0][2] == "Demo Driver" ? drivers[0] : drivers[1];
  const TextRow& lite = drivers[0][2] == "Demo Driver" ? drivers[1] : drivers[0];
  EXPECT_EQ(KeyPathOf(demo[1]), demo[3]);
  EXPECT_EQ(Rows("SELECT `FileName`, `Component_` FROM `File` WHERE `File` = '" + demo[4] + "'"),
            (std::vector<TextRow>{{"DEMOSE~1.DLL|demosetup.dll", demo[1]}}));
  EXPECT_EQ(lite[4], kNull);
  // Three files: demo.dll, demosetup.dll and lite.dll. The refused x.dll added none.
  EXPECT_EQ(Rows("SELECT `File` FROM `File`").size(), 3u);
  EXPECT_THAT(
      Rows("SELECT `Driver_`, `Attribute`, `Value` FROM `ODBCAttribute`"),
      UnorderedElementsAre(TextRow{demo[0], "APILevel", "1"}, TextRow{demo[0], "FileUsage", "0"}));
  ExpectWellFormed();
}

TEST_F(ServiceRowsTest, GlobalAndPrivateAssemblies) {
  FileInfoRecord info{2048, "4.0.1.0", 0};
  // A null fifth argument makes a global assembly: File_Application stays null and the component
  // goes to TARGETDIR, as checked below.
  EXPECT_EQ(MSIDBWrap_InstallAssembly(&context_, 1, "W\\_\\lib\\Demo.Core.dll", &info, nullptr,
                                      nullptr, 0, "Demo.Core", "4.0.0.0", "0123456789abcdef",
                                      "neutral", "4.0.1.0"),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // Passing "$PIA1_1$" here makes a private assembly whose File_Application is its own manifest
  // file.
  EXPECT_EQ(MSIDBWrap_InstallAssembly(&context_, 1, "W\\_\\lib\\Demo.Ui.dll", &info, "$PIA1_1$",
                                      nullptr, 0, "Demo.Ui", "4.0.0.0", "", "", "0.0.0.0"),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // An empty assembly name is refused.
  EXPECT_EQ(MSIDBWrap_InstallAssembly(&context_, 1, "W\\_\\lib\\x.dll", &info, nullptr, nullptr, 0,
                                      "", "1.0.0.0", "", "", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();
  const auto assemblies = Rows(
      "SELECT `Component_`, `Feature_`, `File_Manifest`, `File_Application`, "
      "`Attributes` FROM `MsiAssembly`");
  ASSERT_EQ(assemblies.size(), 2u);
  for (const TextRow& a : assemblies) {
    // Every assembly joins the feature of the fixture's context.
    EXPECT_EQ(a[1], "FLINE0");
    EXPECT_EQ(KeyPathOf(a[0]), a[2]);
    EXPECT_EQ(a[4], "0");
  }
  const TextRow& global = assemblies[0][3] == kNull ? assemblies[0] : assemblies[1];
  const TextRow& local = assemblies[0][3] == kNull ? assemblies[1] : assemblies[0];
  EXPECT_EQ(global[3], kNull);
  EXPECT_EQ(local[3], local[2]);
  EXPECT_EQ(Rows("SELECT `Directory_` FROM `Component` WHERE `Component` = '" + global[0] + "'"),
            (std::vector<TextRow>{{"TARGETDIR"}}));
  EXPECT_THAT(Rows("SELECT `Name`, `Value` FROM `MsiAssemblyName` WHERE `Component_` = '" +
                   global[0] + "'"),
              UnorderedElementsAre(TextRow{"name", "Demo.Core"}, TextRow{"version", "4.0.0.0"},
                                   TextRow{"culture", "neutral"},
                                   TextRow{"publicKeyToken", "0123456789abcdef"},
                                   TextRow{"fileVersion", "4.0.1.0"}));
  EXPECT_THAT(
      Rows("SELECT `Name`, `Value` FROM `MsiAssemblyName` WHERE `Component_` = '" + local[0] + "'"),
      UnorderedElementsAre(TextRow{"name", "Demo.Ui"}, TextRow{"version", "4.0.0.0"}));
  ExpectWellFormed();
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
