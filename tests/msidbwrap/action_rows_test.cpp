/*
 * Calls the wrapper's action-row functions (registry values, folders, file moves and deletions,
 * INI entries, environment, file types with verbs and icons, shortcuts) on the fixture's open
 * database and checks the return code of each good and bad call. Each test then calls Close and
 * reads the tables back with SQL through Rows, checking how the arguments were encoded into rows.
 * FolderText and ComponentDirectory map keys in those rows back to the property text or directory
 * they refer to. Each test ends with ExpectWellFormed on the closed database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

class ActionRowsTest : public WrapperTest {
 protected:
  // The text of the property named after a directory: the folder the setup fills in.
  std::string FolderText(const std::string& directory) { return Property(path_, directory); }
  // at(0) throws std::out_of_range when no Component row matches, which fails the test.
  std::string ComponentDirectory(const std::string& component) {
    return Rows("SELECT `Directory_` FROM `Component` WHERE `Component` = '" + component + "'")
        .at(0)
        .at(0);
  }
};

TEST_F(ActionRowsTest, RegistryValuesAreEncodedPerKindAndRoot) {
  // root and kind are passed to the wrapper, listMode is its last argument; expectedRoot and
  // expectedValue are the Root and Value columns as text.
  struct Case {
    uint32_t root, kind, listMode;
    const char* name;
    const char* value;
    const char* expectedRoot;
    const char* expectedValue;
  };
  // Traced from the table: Root is stored as the argument minus one (1 gives "0", 0 gives "-1").
  // Kind 1 keeps "#12", kind 2 doubles a leading '#' ("##12") but leaves "text", kind 3 prefixes
  // "#%", and kind 5 prefixes "#x". Kind 4 adds "[~]" before the value for listMode 1, after it
  // for 2, and on both sides for 0. A null name is stored as null.
  const Case cases[] = {
      {1, 1, 0, "v1", "#12", "0", "#12"},           {2, 2, 0, "v2", "#12", "1", "##12"},
      {3, 2, 0, "v3", "text", "2", "text"},         {4, 3, 0, "v4", "%PATH%;x", "3", "#%%PATH%;x"},
      {0, 4, 1, "v5", "$PW_3$", "-1", "[~]$PW_3$"}, {3, 4, 2, "v6", "a", "2", "a[~]"},
      {3, 4, 0, "v7", "a", "2", "[~]a[~]"},         {3, 5, 0, "v8", "0A0B", "2", "#x0A0B"},
      {3, 1, 0, nullptr, "", "2", "<null>"},
  };
  for (const Case& c : cases) {
    RegistryValue value{c.kind, c.value};
    EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, c.root, "Software\\Demo", c.name, &value,
                                              0, c.listMode),
              MSIDBWRAP_OK)
        << MSIDBWrap_LastErrorText();
  }
  // Root 5, an empty key, listMode 3, a null value and kind 6 are each rejected; none of them adds
  // a row.
  RegistryValue value{2, "x"};
  EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, 5, "K", "n", &value, 0, 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, 3, "", "n", &value, 0, 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, 3, "K", "n", &value, 0, 3),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, 3, "K", "n", nullptr, 0, 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  RegistryValue badKind{6, "x"};
  EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context_, 3, "K", "n", &badKind, 0, 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();

  const auto rows = Rows("SELECT `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`");
  // The count matches the cases only because the rejected calls wrote nothing.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (const Case& c : cases) {
    // Rows are found by Name, since their order is not fixed; the null name is compared as kNull
    // text.
    const std::string name = c.name ? c.name : kNull;
    bool found = false;
    for (const TextRow& r : rows) {
      if (r[2] != name) continue;
      found = true;
      EXPECT_EQ(r[0], c.expectedRoot) << name;
      EXPECT_EQ(r[1], "Software\\Demo");
      EXPECT_EQ(r[3], c.expectedValue) << name;
      EXPECT_EQ(r[4], rows[0][4]) << "one component per action";
    }
    EXPECT_TRUE(found) << name;
  }
  // The shared component sits in TARGETDIR with this condition and has no key path.
  EXPECT_EQ(
      Rows("SELECT `Directory_`, `Condition`, `KeyPath` FROM `Component` WHERE `Component` = '" +
           rows[0][4] + "'"),
      (std::vector<TextRow>{{"TARGETDIR", "ALINE0 = \"TRUE\"", kNull}}));
  ExpectWellFormed();
}

TEST_F(ActionRowsTest, FoldersMovesDeletesIniAndEnvironment) {
  EXPECT_EQ(MSIDBWrap_CreateFolder(&context_, "$PCF0_1$\\logs"), MSIDBWRAP_OK);
  // A second identical folder is a key collision and an empty path is rejected.
  EXPECT_EQ(MSIDBWrap_CreateFolder(&context_, "$PCF0_1$\\logs"), MSIDBWRAP_E_KEY_COLLISION);
  EXPECT_EQ(MSIDBWrap_CreateFolder(&context_, ""), MSIDBWRAP_E_INVALID_ARGUMENT);

  // The last argument is accepted as 0 or 1 and rejected as 2; a source with no folder part before
  // its name is rejected.
  EXPECT_EQ(MSIDBWrap_MoveLocalFiles(&context_, "$PCL0_1$\\*.txt", "$PCL0_2$", "new.txt", 1),
            MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_MoveLocalFiles(&context_, "$PCL0_1$\\a.cfg", "$PCL0_2$", "", 0),
            MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_MoveLocalFiles(&context_, "$PCL0_1$\\a.cfg", "$PCL0_2$", "", 2),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_MoveLocalFiles(&context_, "a.cfg", "$PCL0_2$", "", 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);

  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    const std::string path = "$PDF" + std::to_string(mode) + "_1$\\*.tmp";
    EXPECT_EQ(MSIDBWrap_DeleteLocalFiles(&context_, path.c_str(), mode), MSIDBWRAP_OK);
  }
  // A path ending in a backslash names the folder itself, so its RemoveFile row gets a null
  // FileName; mode 4 is rejected.
  EXPECT_EQ(MSIDBWrap_DeleteLocalFiles(&context_, "$PDF9_1$\\", 3), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_DeleteLocalFiles(&context_, "$PDF9_1$\\x", 4), MSIDBWRAP_E_INVALID_ARGUMENT);

  // Action 0 writes an IniFile row; action 2 with an empty value writes a RemoveIniFile row with a
  // null Value; action 5 and an empty section are rejected.
  EXPECT_EQ(MSIDBWrap_SetINIEntryValue(&context_, "$PEI0_1$\\app.ini", "$PEI0_2$", "$PEI0_3$",
                                       "$PEI0_4$", 0),
            MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_SetINIEntryValue(&context_, "$PEI0_1$\\app.ini", "S", "K", "", 2),
            MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_SetINIEntryValue(&context_, "$PEI0_1$\\app.ini", "S", "K", "V", 5),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_SetINIEntryValue(&context_, "$PEI0_1$\\app.ini", "", "K", "V", 0),
            MSIDBWRAP_E_INVALID_ARGUMENT);

  EXPECT_EQ(MSIDBWrap_SetEnvironment(&context_, "*-=PATH", "$PSE0_1$;[~]"), MSIDBWRAP_OK);
  // A name that is only the "*-=" prefix is rejected.
  EXPECT_EQ(MSIDBWrap_SetEnvironment(&context_, "*-=", "x"), MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();

  const auto created = Rows("SELECT `Directory_`, `Component_` FROM `CreateFolder`");
  ASSERT_EQ(created.size(), 1u);
  // The folder row points at the component's own directory, whose DefaultDir is the last segment
  // of the path, "logs".
  EXPECT_EQ(ComponentDirectory(created[0][1]), created[0][0]);
  EXPECT_EQ(Rows("SELECT `DefaultDir`, `Directory_Parent` FROM `Directory` WHERE `Directory` = '" +
                 created[0][0] + "'")
                .at(0)
                .at(0),
            "logs");

  const auto moves = Rows(
      "SELECT `SourceName`, `DestName`, `SourceFolder`, `DestFolder`, `Options` FROM `MoveFile`");
  // Rows come back in call order; an empty destination name is stored as null and the option as
  // given.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0][0], "*.txt");
  EXPECT_EQ(moves[0][1], "new.txt");
  EXPECT_EQ(FolderText(moves[0][2]), "$PCL0_1$");
  EXPECT_EQ(FolderText(moves[0][3]), "$PCL0_2$");
  EXPECT_EQ(moves[0][4], "1");
  EXPECT_EQ(moves[1][1], kNull);
  EXPECT_EQ(moves[1][4], "0");

  const auto removes = Rows("SELECT `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`");
  ASSERT_EQ(removes.size(), 5u);
  std::vector<std::string> modes;
  for (const TextRow& r : removes) {
    modes.push_back(r[2]);
    if (FolderText(r[1]) == "$PDF9_1$")
      EXPECT_EQ(r[0], kNull);
    else
      EXPECT_EQ(r[0], "*.tmp");
  }
  // Five rows: four from the loop plus the folder deletion; the modes are compared as an unordered
  // set.
  EXPECT_THAT(modes, ::testing::UnorderedElementsAre("1", "1", "2", "3", "3"));

  const auto ini =
      Rows("SELECT `FileName`, `DirProperty`, `Section`, `Key`, `Value`, `Action` FROM `IniFile`");
  ASSERT_EQ(ini.size(), 1u);
  EXPECT_EQ(ini[0][0], "app.ini");
  EXPECT_EQ(FolderText(ini[0][1]), "$PEI0_1$");
  EXPECT_EQ((TextRow{ini[0][2], ini[0][3], ini[0][4], ini[0][5]}),
            (TextRow{"$PEI0_2$", "$PEI0_3$", "$PEI0_4$", "0"}));
  // The removal row stores the empty value as null.
  EXPECT_EQ(Rows("SELECT `Section`, `Key`, `Value`, `Action` FROM `RemoveIniFile`"),
            (std::vector<TextRow>{{"S", "K", kNull, "2"}}));
  EXPECT_EQ(Rows("SELECT `Name`, `Value` FROM `Environment`"),
            (std::vector<TextRow>{{"*-=PATH", "$PSE0_1$;[~]"}}));
  ExpectWellFormed();
}

TEST_F(ActionRowsTest, AdvertisedFileTypeTiesExtensionVerbsAndIconToTheInstalledFile) {
  // InstallFile returns the File key, which the calls and queries below use.
  const std::string app = InstallFile("D\\IF\\app.exe", "$PIF0_1$", 100, "1.0.0.0");
  const std::string viewer = InstallFile("D\\IF\\viewer.exe", "$PIF0_1$", 100, "1.0.0.0");
  const std::string icon = folder_.File("doc.ico");
  std::ofstream(icon) << "icon-bytes";

  char feature[MSIDBWRAP_BUFFER_SIZE];
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, "FAT0", "FAT0", 1, feature), 0u);
  ActionContext line{db_, "FAT0", "AAT0 = \"TRUE\"", 64};
  // The first extension brings the ProgId, its description and the icon at index 2; "log" reuses
  // that ProgId, so its "ignored" description never makes a second ProgId row.
  EXPECT_EQ(MSIDBWrap_CreateExtension(&line, "FLINE0", "txt", "Demo.Doc", "Demo document",
                                      icon.c_str(), 2, viewer.c_str()),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  EXPECT_EQ(MSIDBWrap_CreateExtension(&line, "FLINE0", "log", "Demo.Doc", "ignored", "", 0,
                                      viewer.c_str()),
            MSIDBWRAP_OK);
  EXPECT_EQ(
      MSIDBWrap_CreateExtension(&line, "FLINE0", "txt", "Demo.Doc", "", "", 0, viewer.c_str()),
      MSIDBWRAP_E_KEY_COLLISION);
  // An unknown file key or feature gives NOT_FOUND.
  EXPECT_EQ(MSIDBWrap_CreateExtension(&line, "FLINE0", "bin", "", "", "", 0, "f_nothing"),
            MSIDBWRAP_E_NOT_FOUND);
  EXPECT_EQ(MSIDBWrap_CreateExtension(&line, "FNOFEATURE", "bin", "", "", "", 0, viewer.c_str()),
            MSIDBWRAP_E_NOT_FOUND);
  // The last argument becomes Sequence; a repeated verb collides, and a verb for an extension not
  // created is NOT_FOUND.
  EXPECT_EQ(MSIDBWrap_CreateVerb(&line, "txt", "open", "open", "\"%1\"", 0), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_CreateVerb(&line, "txt", "print", "print", "/p \"%1\"", 1), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_CreateVerb(&line, "txt", "open", "open", "", 2), MSIDBWRAP_E_KEY_COLLISION);
  EXPECT_EQ(MSIDBWrap_CreateVerb(&line, "doc", "open", "open", "", 0), MSIDBWRAP_E_NOT_FOUND);
  Close();

  // The viewer left the shared component (whose key path is app.exe) for one of its own.
  const auto files = Rows("SELECT `File`, `Component_` FROM `File`");
  ASSERT_EQ(files.size(), 2u);
  // File rows have no fixed order, so each component is picked by its file key.
  const std::string viewerComponent = files[0][0] == viewer ? files[0][1] : files[1][1];
  const std::string appComponent = files[0][0] == app ? files[0][1] : files[1][1];
  EXPECT_NE(viewerComponent, appComponent);
  EXPECT_EQ(Rows("SELECT `KeyPath`, `Condition` FROM `Component` WHERE `Component` = '" +
                 viewerComponent + "'"),
            (std::vector<TextRow>{{viewer, "ALINE0 = \"TRUE\""}}));
  EXPECT_EQ(Rows("SELECT `KeyPath` FROM `Component` WHERE `Component` = '" + appComponent + "'"),
            (std::vector<TextRow>{{app}}));

  // Both extensions point at the viewer's component, with a null MIME and feature FLINE0.
  EXPECT_THAT(
      Rows("SELECT `Extension`, `Component_`, `ProgId_`, `MIME_`, `Feature_` FROM `Extension`"),
      ::testing::UnorderedElementsAre(
          TextRow{"txt", viewerComponent, "Demo.Doc", kNull, "FLINE0"},
          TextRow{"log", viewerComponent, "Demo.Doc", kNull, "FLINE0"}));
  const auto progIds = Rows("SELECT `ProgId`, `Description`, `Icon_`, `IconIndex` FROM `ProgId`");
  ASSERT_EQ(progIds.size(), 1u);
  EXPECT_EQ(progIds[0][1], "Demo document");
  EXPECT_EQ(progIds[0][3], "2");
  // The icon file is stored once as a stream, named as the ProgId's Icon_ column.
  EXPECT_EQ(Rows("SELECT `Name`, `Data` FROM `Icon`"),
            (std::vector<TextRow>{{progIds[0][2], "<stream>"}}));
  EXPECT_EQ(Rows("SELECT `Extension_`, `Verb`, `Sequence`, `Command`, `Argument` FROM `Verb` WHERE "
                 "`Verb` = 'print'"),
            (std::vector<TextRow>{{"txt", "print", "1", "print", "/p \"%1\""}}));
  ExpectWellFormed();
}

TEST_F(ActionRowsTest, RegularAndAdvertisedShortcuts) {
  const std::string app = InstallFile("D\\IF\\app.exe", "$PIF0_1$\\bin", 100, "1.0.0.0");
  const char zeros[8] = {};
  EXPECT_EQ(MSIDBWrap_CreateShortcut(&context_, "$PCS0_1$\\My App.lnk", "$PCS0_2$", "$PCS0_3$",
                                     "$PCS0_4$", "Starts the app", "", 5, 3, zeros, ""),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  // The advertised shortcut targets the feature FLINE0, takes no zeros buffer, and names the
  // installed file; a missing feature gives NOT_FOUND.
  EXPECT_EQ(MSIDBWrap_CreateShortcut(&context_, "$PAS0_1$\\App", "FLINE0", "", "", "", "", 0, 7,
                                     nullptr, app.c_str()),
            MSIDBWRAP_OK)
      << MSIDBWrap_LastErrorText();
  EXPECT_EQ(MSIDBWrap_CreateShortcut(&context_, "$PAS0_1$\\App2", "FMISSING", "", "", "", "", 0, 1,
                                     nullptr, app.c_str()),
            MSIDBWRAP_E_NOT_FOUND);
  // Both of these calls are rejected and add no row, so only two shortcuts are read back.
  EXPECT_EQ(
      MSIDBWrap_CreateShortcut(&context_, "$PCS0_1$\\X", "t", "", "", "", "", 0, 2, zeros, ""),
      MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_CreateShortcut(&context_, "X", "t", "", "", "", "", 0, 1, zeros, ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();

  const auto rows = Rows(
      "SELECT `Directory_`, `Name`, `Component_`, `Target`, `Arguments`, `Description`, "
      "`Icon_`, `IconIndex`, `ShowCmd`, `WkDir` FROM `Shortcut`");
  ASSERT_EQ(rows.size(), 2u);
  // Row order is not fixed; the regular shortcut is the one whose Target is the given text.
  const TextRow& regular = rows[0][3] == "$PCS0_2$" ? rows[0] : rows[1];
  const TextRow& advertised = rows[0][3] == "$PCS0_2$" ? rows[1] : rows[0];
  EXPECT_EQ(FolderText(regular[0]), "$PCS0_1$");
  // The name is stored as a short and a long form joined by '|', with ".lnk" dropped.
  EXPECT_EQ(regular[1], "MYAPP~1|My App");
  EXPECT_EQ((TextRow{regular[4], regular[5], regular[6], regular[7], regular[8]}),
            (TextRow{"$PCS0_3$", "Starts the app", kNull, kNull, "3"}));
  EXPECT_EQ(FolderText(regular[9]), "$PCS0_4$");

  EXPECT_EQ(advertised[3], "FLINE0");
  EXPECT_EQ(advertised[8], "7");
  // The advertised shortcut's component takes the installed file as its key path.
  EXPECT_EQ(Rows("SELECT `KeyPath` FROM `Component` WHERE `Component` = '" + advertised[2] + "'"),
            (std::vector<TextRow>{{app}}));
  ExpectWellFormed();
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
