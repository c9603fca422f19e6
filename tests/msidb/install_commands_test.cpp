// The rows each install command writes, as an outside reader (msiinfo) sees them, and
// the failures of the commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "mono_assembly.h"
#include "project/project_data.h"
#include "walk_fixture.h"
#include "walk_test_support.h"

namespace ziv {
namespace {

using walktest::PeWithVersion;
using walktest::ProjectBuilder;
using walktest::WriteBytes;
using walktest::WriteFile;
namespace fs = std::filesystem;

using Row = std::vector<std::string>;

// Column positions as msiinfo exports them (the tables' column order).
struct Columns {
  std::vector<std::string> names;
  int operator()(const std::string& name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    EXPECT_NE(at, names.end()) << name;
    return static_cast<int>(at - names.begin());
  }
};

class InstallCommandsTest : public ScriptWalkTest {
 protected:
  std::string Placeholder(int line, int k) {
    return "$P" + KeyOfLine(line) + "_" + std::to_string(k) + "$";
  }

  // The table's rows and its column names.
  std::pair<std::vector<Row>, Columns> Table(const std::string& table) {
    const ChildResult run = testing::RunProgram({"msiinfo", "export", databasePath, table});
    EXPECT_EQ(run.exitCode, 0) << table << ": " << run.errors;
    std::istringstream lines(run.output);
    std::string header;
    std::getline(lines, header);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    Columns columns;
    std::size_t start = 0;
    for (std::size_t tab; (tab = header.find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.names.push_back(header.substr(start, tab - start));
    }
    columns.names.push_back(header.substr(start));
    return {ExportTable(databasePath, table), columns};
  }

  // The one row whose column equals value; fails the test when there is none or more.
  Row RowWhere(const std::string& table, const std::string& column, const std::string& value) {
    auto [rows, columns] = Table(table);
    std::vector<Row> found;
    for (const Row& row : rows) {
      if (row.at(static_cast<std::size_t>(columns(column))) == value) found.push_back(row);
    }
    EXPECT_EQ(found.size(), 1u) << table << "." << column << " = " << value;
    return found.empty() ? Row(columns.names.size()) : found.front();
  }
  std::string Cell(const std::string& table, const Row& row, const std::string& column) {
    return row.at(static_cast<std::size_t>(Table(table).second(column)));
  }
  bool HasTableRowWhere(const std::string& table, const std::string& column,
                        const std::string& value) {
    const ChildResult tables = testing::RunProgram({"msiinfo", "tables", databasePath});
    if (tables.output.find(table) == std::string::npos) return false;
    auto [rows, columns] = Table(table);
    return std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
      return row.at(static_cast<std::size_t>(columns(column))) == value;
    });
  }
};

// --- Write Registry ---------------------------------------------------------------

struct RegistryCase {
  std::string root, forceString, type;
  std::string expectedRoot;
  std::string valuePrefix, valueSuffix;  // around the value placeholder
};

TEST_F(InstallCommandsTest, WriteRegistryRootKindAndListMode) {
  const std::vector<RegistryCase> cases{
      {"0", "FALSE", "BINARY", "0", "#x", ""},
      {"1", "TRUE", "BINARY", "1", "", ""},  // a true field 6 wins: a string, not binary
      {"2", "FALSE", "APPEND", "2", "[~]", ""},
      {"3", "FALSE", "PREPEND", "3", "", "[~]"},
      {"4", "FALSE", "EXPANDSTRING", "-1", "#%", ""},
      {"0", "FALSE", "binary", "0", "", ""},  // keywords compare exactly
  };
  ProjectBuilder builder;
  for (const RegistryCase& c : cases)
    builder.Command("Write Registry", {"", c.root, "", "", "", c.forceString, c.type});
  ProjectData project = builder.Build();
  ASSERT_EQ(Walk(project), "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const int line = static_cast<int>(i);
    const Row row = RowWhere("Registry", "Key", Placeholder(line, 1));
    EXPECT_EQ(Cell("Registry", row, "Root"), cases[i].expectedRoot);
    EXPECT_EQ(Cell("Registry", row, "Name"), Placeholder(line, 2));
    EXPECT_EQ(Cell("Registry", row, "Value"),
              cases[i].valuePrefix + Placeholder(line, 3) + cases[i].valueSuffix);
  }
}

// --- Choices outside their ranges ---------------------------------------------------

struct ChoiceCase {
  std::string command;
  std::vector<std::string> fields;
  std::string message;
};

TEST_F(InstallCommandsTest, ChoicesOutsideTheirRangeNameCommandFieldAndValue) {
  const std::vector<ChoiceCase> cases{
      {"Write Registry",
       {"", "5"},
       "Write Registry: field 2 holds the choice 5, which is not one of 0 to 4"},
      {"Set Environment",
       {"PATH", "", "3", "0"},
       "Set Environment: field 3 holds the choice 3, which is not one of 0 to 2"},
      {"Set Environment",
       {"PATH", "", "0", "-1"},
       "Set Environment: field 4 holds the choice -1, which is not one of 0 to 2"},
      {"Edit INI File",
       {"", "a.ini", "5"},
       "Edit INI File: field 3 holds the choice 5, which is not one of 0 to 4"},
      {"Create Shortcut",
       {"", "a.lnk", "", "", "", "", "", "", "3"},
       "Create Shortcut: field 9 holds the choice 3, which is not one of 0 to 2"},
      {"Control Service",
       {"", "", "6"},
       "Control Service: field 3 holds the choice 6, which is not one of 0 to 5"},
      {"Write Registry", {"", "one"}, "'one' is not a valid integer value"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.message);
    ProjectData project = ProjectBuilder().Command(c.command, c.fields).Build();
    EXPECT_EQ(Walk(project), c.message);
  }
}

TEST_F(InstallCommandsTest, InstallServiceChoicesOutsideTheirRangeFailBeforeAnyCopy) {
  WriteBytes(src / "svc.exe", PeWithVersion(1, 0, 0, 0));
  const std::vector<ChoiceCase> cases{
      {"Install Service",
       {src / "svc.exe", "", "svc.exe", "", "", "", "2", "FALSE", "", "", "0"},
       "Install Service: field 7 holds the choice 2, which is not one of 0 to 1"},
      {"Install Service",
       {src / "svc.exe", "", "svc.exe", "", "", "", "0", "FALSE", "", "", "3"},
       "Install Service: field 11 holds the choice 3, which is not one of 0 to 2"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.message);
    ProjectData project = ProjectBuilder().WebMediaBlock("").Command(c.command, c.fields).Build();
    EXPECT_EQ(Walk(project), c.message);
    EXPECT_FALSE(fs::exists(out / "data/OFFLINE/_"));
  }
}

// --- Create File Type ---------------------------------------------------------------

TEST_F(InstallCommandsTest, CreateFileTypeKeysWithIconExtensionsVerbsAndDde) {
  ProjectData project =
      ProjectBuilder()
          .Command("Create File Type", {"", "", "", "app.ico", "2", ".txt,.log",
                                        "\"open,%1\",\"print,/p,[print],app,system\""})
          .Command("Create File Type", {"", "", "", "", "", "doc", ""})
          .Build();
  ASSERT_EQ(Walk(project), "");
  const std::string progId = Placeholder(0, 1);
  const std::string application = Placeholder(0, 2);
  const std::map<std::string, std::string> expected{
      {progId, Placeholder(0, 3)},
      {progId + "\\DefaultIcon", Placeholder(0, 4) + "," + Placeholder(0, 5)},
      {".txt", progId},
      {".log", progId},
      {progId + "\\Shell\\open\\Command", "\"" + application + "\" %1"},
      {progId + "\\Shell\\print\\Command", "\"" + application + "\" /p"},
      {progId + "\\Shell\\print\\ddeexec", "[print]"},
      {progId + "\\Shell\\print\\ddeexec\\application", "app"},
      {progId + "\\Shell\\print\\ddeexec\\topic", "system"},
      {Placeholder(1, 1), Placeholder(1, 3)},
      {"doc", Placeholder(1, 1)},
  };
  auto [rows, columns] = Table("Registry");
  std::map<std::string, std::string> written;
  for (const Row& row : rows) {
    EXPECT_EQ(row[static_cast<std::size_t>(columns("Root"))], "0");  // the classes root
    EXPECT_EQ(row[static_cast<std::size_t>(columns("Name"))], "");
    written[row[static_cast<std::size_t>(columns("Key"))]] =
        row[static_cast<std::size_t>(columns("Value"))];
  }
  // No DefaultIcon for the type without an icon file, no ddeexec for a verb without DDE.
  EXPECT_EQ(written, expected);
}

// --- Advertised File Type -----------------------------------------------------------

TEST_F(InstallCommandsTest, AdvertisedFileTypeResolvesTheInstalledFileIgnoringCase) {
  WriteBytes(src / "bin/App.exe", PeWithVersion(1, 2, 3, 4));
  WriteFile(src / "bin/readme.txt", "text");
  ProjectData project =
      ProjectBuilder()
          .WebMediaBlock("")
          .InstallFiles(src / "bin/*.*", "FALSE", "[ProgramFilesFolder]Demo")
          .Command("Advertised File Type",
                   {"Demo.Document", "[programfilesfolder]demo\\app.EXE", "Demo document", "", "7",
                    ".dmo,dmx", "\"open,%1\",edit"})
          .Command("Advertised File Type", {"Demo.Text", "[ProgramFilesFolder]Demo\\readme.txt",
                                            "Text", "", "3", "dtx", ""})
          .Build();
  ASSERT_EQ(Walk(project), "");
  const std::string feature = "F" + KeyOfLine(1);
  for (const std::string extension : {"dmo", "dmx"}) {
    const Row row = RowWhere("Extension", "Extension", extension);
    EXPECT_EQ(Cell("Extension", row, "ProgId_"), "Demo.Document");
    EXPECT_EQ(Cell("Extension", row, "Feature_"), feature);
  }
  std::vector<std::string> verbs;
  for (const Row& row : Table("Verb").first)
    verbs.push_back(row[0] + "/" + row[1] + "/" + row[2] + "/" + row[3] + "/" + row[4]);
  std::sort(verbs.begin(), verbs.end());
  EXPECT_EQ(verbs, (std::vector<std::string>{"dmo/edit/1/edit/", "dmo/open/0/open/%1",
                                             "dmx/edit/1/edit/", "dmx/open/0/open/%1"}));
  // An .exe gives its own icon with index 0; a document without an associated program
  // keeps an empty icon and index 0.
  const Row document = RowWhere("ProgId", "ProgId", "Demo.Document");
  EXPECT_NE(Cell("ProgId", document, "Icon_"), "");
  EXPECT_EQ(Cell("ProgId", document, "IconIndex"), "0");
  const Row text = RowWhere("ProgId", "ProgId", "Demo.Text");
  EXPECT_EQ(Cell("ProgId", text, "Icon_"), "");
  EXPECT_EQ(Cell("ProgId", text, "IconIndex"), "");
}

TEST_F(InstallCommandsTest, AdvertisedEntriesBeforeTheirFileFailWithTheirMessage) {
  WriteBytes(src / "App.exe", PeWithVersion(1, 0, 0, 0));
  struct Case {
    std::string command;
    std::vector<std::string> fields;
    std::string message;
  };
  const std::vector<Case> cases{
      {"Advertised File Type",
       {"P", "[ProgramFilesFolder]Demo\\App.exe", "", "", "", "dmo", ""},
       "Unable to resolve application that owns advertised file type "
       "[[ProgramFilesFolder]Demo\\App.exe], verify "
       "that the Install Files command for application binary precedes the Advertised File Type "
       "command; OR use "
       "regular file types to avoid seeing this message"},
      {"Advertised Shortcut",
       {"[ProgramFilesFolder]Demo\\App.exe", "App.lnk", "", "", "", "", "", "", "0"},
       "Unable to resolve target file for shortcut [[ProgramFilesFolder]Demo\\App.exe], verify "
       "that the Install "
       "Files command for file precedes the Advertised Shortcut command; OR use regular shortcuts "
       "to avoid seeing "
       "this message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ProjectData project = ProjectBuilder()
                              .WebMediaBlock("")
                              .Command(c.command, c.fields)
                              .InstallFiles(src / "App.exe", "FALSE", "[ProgramFilesFolder]Demo")
                              .Build();
    EXPECT_EQ(Walk(project), c.message);
  }
  // The shortcut is resolved before its line's feature exists.
  EXPECT_FALSE(HasTableRowWhere("Feature", "Feature", "F" + KeyOfLine(1)));
}

// --- Set Environment, Edit INI File -------------------------------------------------

TEST_F(InstallCommandsTest, SetEnvironmentPrefixesAndPositions) {
  struct Case {
    std::string action, position, removeOnUninstall, system;
    std::string name;
    std::string valueBefore, valueAfter;
  };
  const std::vector<Case> cases{
      {"0", "0", "FALSE", "FALSE", "=VAR0", "", ";[~]"},
      {"1", "1", "FALSE", "FALSE", "+VAR1", "[~];", ""},
      {"2", "2", "FALSE", "FALSE", "!VAR2", "", ""},
      {"0", "2", "TRUE", "TRUE", "*-=VAR3", "", ""},
      {"1", "2", "TRUE", "FALSE", "-+VAR4", "", ""},
  };
  ProjectBuilder builder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    builder.Command("Set Environment", {"VAR" + std::to_string(i), "", c.action, c.position,
                                        c.removeOnUninstall, c.system});
  }
  ProjectData project = builder.Build();
  ASSERT_EQ(Walk(project), "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Row row = RowWhere("Environment", "Name", cases[i].name);
    EXPECT_EQ(Cell("Environment", row, "Value"),
              cases[i].valueBefore + Placeholder(static_cast<int>(i), 1) + cases[i].valueAfter);
  }
}

TEST_F(InstallCommandsTest, EditIniFileAddsOrRemovesEntries) {
  ProjectData project = ProjectBuilder()
                            .Command("Edit INI File", {"", "app.ini", "0"})
                            .Command("Edit INI File", {"", "old.ini", "4"})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const Row add = RowWhere("IniFile", "FileName", "app.ini");
  EXPECT_EQ(Cell("IniFile", add, "Section"), Placeholder(0, 2));
  EXPECT_EQ(Cell("IniFile", add, "Key"), Placeholder(0, 3));
  EXPECT_EQ(Cell("IniFile", add, "Value"), Placeholder(0, 4));
  EXPECT_EQ(Cell("IniFile", add, "Action"), "0");
  EXPECT_NE(Cell("IniFile", add, "DirProperty"), "");
  const Row remove = RowWhere("RemoveIniFile", "FileName", "old.ini");
  EXPECT_EQ(Cell("RemoveIniFile", remove, "Action"), "4");
}

// --- Local files, folders, shortcuts ------------------------------------------------

TEST_F(InstallCommandsTest, LocalFileModes) {
  ProjectData project = ProjectBuilder()
                            .Command("Copy/Move Local Files", {"", "*.cfg", "", "", "TRUE"})
                            .Command("Copy/Move Local Files", {"", "a.txt", "", "b.txt", "FALSE"})
                            .Command("Delete Files", {"", "*.tmp", "FALSE", "TRUE"})
                            .Command("Delete Files", {"", "*.log", "TRUE", "TRUE"})
                            .Command("Create Folder", {})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const Row copy = RowWhere("MoveFile", "SourceName", "*.cfg");
  EXPECT_EQ(Cell("MoveFile", copy, "Options"), "0");
  const Row move = RowWhere("MoveFile", "SourceName", "a.txt");
  EXPECT_EQ(Cell("MoveFile", move, "Options"), "1");
  EXPECT_EQ(Cell("MoveFile", move, "DestName"), "b.txt");
  EXPECT_EQ(Cell("RemoveFile", RowWhere("RemoveFile", "FileName", "*.tmp"), "InstallMode"), "2");
  EXPECT_EQ(Cell("RemoveFile", RowWhere("RemoveFile", "FileName", "*.log"), "InstallMode"), "3");
  EXPECT_EQ(Table("CreateFolder").first.size(), 1u);
}

TEST_F(InstallCommandsTest, ShortcutsRegularAndAdvertised) {
  WriteBytes(src / "App.exe", PeWithVersion(1, 0, 0, 0));
  WriteFile(src / "my.ico", "icon");
  WriteFile(src / "own.ico", "icon");
  ProjectData project =
      ProjectBuilder()
          .WebMediaBlock("")
          .InstallFiles(src / "App.exe", "FALSE", "[ProgramFilesFolder]Demo")
          .Command("Create Shortcut",
                   {"", "Regular.lnk", "", "Regular one", "", "", src / "my.ico", "4", "0"})
          .Command("Create Shortcut", {"", "Max.lnk", "", "", "", "", "", "x", "1"})
          .Command("Advertised Shortcut",
                   {"[PROGRAMFILESFOLDER]demo\\app.exe", "Adv.lnk", "", "", "", "", "", "5", "2"})
          .Command("Advertised Shortcut", {"[ProgramFilesFolder]Demo\\App.exe", "Own.lnk", "", "",
                                           "", "", src / "own.ico", "5", "0"})
          .Build();
  ASSERT_EQ(Walk(project), "");
  const Row regular = RowWhere("Shortcut", "Name", "Regular");
  EXPECT_EQ(Cell("Shortcut", regular, "Target"), Placeholder(2, 2));
  EXPECT_EQ(Cell("Shortcut", regular, "Arguments"), Placeholder(2, 3));
  EXPECT_EQ(Cell("Shortcut", regular, "Description"), "Regular one");
  EXPECT_EQ(Cell("Shortcut", regular, "ShowCmd"), "1");
  EXPECT_EQ(Cell("Shortcut", regular, "IconIndex"), "4");
  EXPECT_EQ(Cell("Shortcut", RowWhere("Shortcut", "Name", "Max"), "ShowCmd"), "3");
  // The advertised one targets the feature of the installed file; without its own icon
  // the index is 0 and the icon comes from the file.
  const Row advertised = RowWhere("Shortcut", "Name", "Adv");
  EXPECT_EQ(Cell("Shortcut", advertised, "Target"), "F" + KeyOfLine(1));
  EXPECT_EQ(Cell("Shortcut", advertised, "ShowCmd"), "7");
  EXPECT_EQ(Cell("Shortcut", advertised, "IconIndex"), "0");
  EXPECT_NE(Cell("Shortcut", advertised, "Icon_"), "");
  EXPECT_EQ(Cell("Shortcut", RowWhere("Shortcut", "Name", "Own"), "IconIndex"), "5");
}

// --- Services and ODBC --------------------------------------------------------------

TEST_F(InstallCommandsTest, ControlServiceEvents) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"", "", "0", "", "FALSE"}, "1"},
      {{"", "", "2", "", "FALSE"}, "8"},
      {{"", "", "5", "", "FALSE"}, "128"},
      {{"", "", "4", "", "TRUE"}, "32"},  // the wait flag goes to its own column
  };
  ProjectBuilder builder;
  for (const auto& c : cases) builder.Command("Control Service", c.first);
  ProjectData project = builder.Build();
  ASSERT_EQ(Walk(project), "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Row row = RowWhere("ServiceControl", "Name", Placeholder(static_cast<int>(i), 1));
    EXPECT_EQ(Cell("ServiceControl", row, "Event"), cases[i].second);
    EXPECT_EQ(Cell("ServiceControl", row, "Wait"), i == 3 ? "1" : "0");
    EXPECT_EQ(Cell("ServiceControl", row, "Arguments"), Placeholder(static_cast<int>(i), 2));
  }
}

TEST_F(InstallCommandsTest, OdbcDataSourceKeepsTheBlankInsideAnEntry) {
  ProjectData project = ProjectBuilder()
                            .Command("Create ODBC DSN", {"Demo", "Demo Driver", "TRUE",
                                                         "DSN=Demo$NEWLINE$Description=My Demo"})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const Row source = RowWhere("ODBCDataSource", "Description", "Demo");
  EXPECT_EQ(Cell("ODBCDataSource", source, "DriverDescription"), "Demo Driver");
  EXPECT_EQ(Cell("ODBCDataSource", source, "Registration"), "0");
  std::map<std::string, std::string> attributes;
  for (const Row& row : Table("ODBCSourceAttribute").first) attributes[row[1]] = row[2];
  EXPECT_EQ(attributes,
            (std::map<std::string, std::string>{{"DSN", "Demo"}, {"Description", "My Demo"}}));
}

TEST_F(InstallCommandsTest, OdbcDriverWithoutSetupFileCopiesAndPostsOnlyTheDriver) {
  WriteBytes(src / "drv.dll", PeWithVersion(2, 0, 0, 1));
  ProjectData project =
      ProjectBuilder()
          .WebMediaBlock("Disk1")
          .Command("Install ODBC Driver", {"Demo Driver", src / "drv.dll", "", "", "", "Setup=1"})
          .Build();
  ASSERT_EQ(Walk(project), "");
  const Row driver = RowWhere("ODBCDriver", "Description", "Demo Driver");
  EXPECT_EQ(Cell("ODBCDriver", driver, "File_Setup"), "");
  EXPECT_EQ(Table("File").first.size(), 1u);
  EXPECT_EQ(Cell("File", RowWhere("File", "File", Cell("ODBCDriver", driver, "File_")), "Version"),
            "2.0.0.1");
  EXPECT_EQ(reporter.lines, (std::vector<std::string>{"Copied ODBC driver " + (src / "drv.dll")}));
  EXPECT_TRUE(
      fs::exists(out / ("data/Disk1/_/" + fs::path(src / "drv.dll").relative_path().string())));
  EXPECT_EQ(walk.ComponentSizeEntries().at(1), std::to_string(fs::file_size(src / "drv.dll")));
}

TEST_F(InstallCommandsTest, OdbcDriverWithSetupFileCarriesBoth) {
  WriteBytes(src / "drv.dll", PeWithVersion(2, 0, 0, 1));
  WriteFile(src / "setup.dll", "setup");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install ODBC Driver", {"Demo Driver", src / "drv.dll",
                                                             src / "setup.dll", "", "", ""})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const Row driver = RowWhere("ODBCDriver", "Description", "Demo Driver");
  EXPECT_NE(Cell("ODBCDriver", driver, "File_Setup"), "");
  EXPECT_EQ(reporter.lines,
            (std::vector<std::string>{"Copied ODBC driver " + (src / "drv.dll"),
                                      "Copied ODBC driver setup " + (src / "setup.dll")}));
  EXPECT_EQ(walk.ComponentSizeEntries().at(1),
            std::to_string(fs::file_size(src / "drv.dll") + fs::file_size(src / "setup.dll")));
}

TEST_F(InstallCommandsTest, InstallServiceRowAndCopy) {
  WriteBytes(src / "svc.exe", PeWithVersion(3, 1, 0, 0));
  // Field 11 gives both the start type and the error control.
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install Service", {src / "svc.exe", "", "svc.exe", "", "", "",
                                                         "1", "TRUE", "", "", "2"})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const Row service = RowWhere("ServiceInstall", "Name", Placeholder(1, 2));
  EXPECT_EQ(Cell("ServiceInstall", service, "DisplayName"), Placeholder(1, 3));
  EXPECT_EQ(Cell("ServiceInstall", service, "ServiceType"), "288");
  EXPECT_EQ(Cell("ServiceInstall", service, "StartType"), "4");
  EXPECT_EQ(Cell("ServiceInstall", service, "ErrorControl"), "3");
  EXPECT_EQ(Cell("ServiceInstall", service, "Description"), Placeholder(1, 9));
  EXPECT_EQ(reporter.lines, (std::vector<std::string>{"Copied service " + (src / "svc.exe")}));
}

TEST_F(InstallCommandsTest, CancelDuringACarriedFileCopyEndsRightAfterTheCommand) {
  WriteBytes(src / "svc.exe", PeWithVersion(3, 1, 0, 0));
  reporter.cancelAtPost = 1;
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install Service", {src / "svc.exe", "", "svc.exe", "", "", "",
                                                         "0", "FALSE", "", "", "0"})
                            .Command("Write Registry", {"", "0"})
                            .Build();
  EXPECT_EQ(Walk(project), "Aborted by user");
  EXPECT_FALSE(HasTableRowWhere("Registry", "Key", Placeholder(2, 1)));
}

TEST_F(InstallCommandsTest, CarriedFileThatCannotBeOpenedNamesIt) {
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install Service", {src / "missing.exe", "", "", "", "", "",
                                                         "0", "FALSE", "", "", "0"})
                            .Build();
  const std::string error = Walk(project);
  EXPECT_NE(error.find("missing.exe"), std::string::npos) << error;
}

// --- Install Assembly ---------------------------------------------------------------

TEST_F(InstallCommandsTest, InstallAssemblyGlobalAndPrivateWithTheirIdentity) {
  const testing::MonoAssembly assembly = testing::CompileMonoAssembly(
      src.Path(), "Demo.Tools.dll",
      "[assembly: System.Reflection.AssemblyVersion(\"1.4.0.2\")]\n"
      "[assembly: System.Reflection.AssemblyFileVersion(\"9.8.7.6\")]\n"
      "public class Tool {}\n",
      true);
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install Assembly", {assembly.path, "TRUE"})
                            .ComponentState("Private")
                            .Command("Install Assembly", {assembly.path, "FALSE"})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  auto [assemblies, columns] = Table("MsiAssembly");
  ASSERT_EQ(assemblies.size(), 2u);
  std::map<std::string, std::string> applicationByFeature;
  for (const Row& row : assemblies) {
    applicationByFeature[row[static_cast<std::size_t>(columns("Feature_"))]] =
        row[static_cast<std::size_t>(columns("File_Application"))];
  }
  // A global assembly has no application file; a private one names its own file.
  EXPECT_EQ(applicationByFeature.at("F" + KeyOfLine(1)), "");
  EXPECT_NE(applicationByFeature.at("F" + KeyOfLine(3)), "");

  std::multimap<std::string, std::string> names;
  for (const Row& row : Table("MsiAssemblyName").first) names.emplace(row[1], row[2]);
  for (const auto& [name, value] :
       std::map<std::string, std::string>{{"name", "Demo.Tools"},
                                          {"version", "1.4.0.2"},
                                          {"culture", "neutral"},
                                          {"publicKeyToken", assembly.publicKeyToken},
                                          {"fileVersion", "9.8.7.6"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(names.count(name), 2u);
    EXPECT_EQ(names.find(name)->second, value);
  }
  EXPECT_EQ(reporter.lines, (std::vector<std::string>{"Copied assembly " + assembly.path,
                                                      "Copied assembly " + assembly.path}));
  // Both lines carried the file's size into their component.
  const std::vector<std::string> sizes = walk.ComponentSizeEntries();
  const std::string size = std::to_string(fs::file_size(assembly.path));
  EXPECT_EQ(sizes.at(1), size);
  EXPECT_EQ(sizes.at(3), size);
}

TEST_F(InstallCommandsTest, InstallAssemblyOfAFileThatIsNoAssemblyFails) {
  WriteBytes(src / "native.dll", PeWithVersion(1, 0, 0, 0));
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .Command("Install Assembly", {src / "native.dll", "FALSE"})
                            .Build();
  EXPECT_EQ(Walk(project), "Unable to get assembly information for " + (src / "native.dll"));
}

// --- Every command in one database ----------------------------------------------------

// What the outside consistency check says of a database: its exit code and its problems.
ChildResult CheckConsistency(const std::string& database) {
  return testing::RunProgram({"python3", ZIV_MSI_CONSISTENCY, database});
}

TEST_F(InstallCommandsTest, ADatabaseWithEveryCommandPassesTheOutsideConsistencyCheck) {
  WriteBytes(src / "app/App.exe", PeWithVersion(1, 0, 0, 0));
  WriteFile(src / "app/notes.txt", "notes");
  WriteFile(src / "app.ico", "icon");
  WriteBytes(src / "svc.exe", PeWithVersion(2, 0, 0, 0));
  WriteBytes(src / "drv.dll", PeWithVersion(3, 0, 0, 0));
  WriteFile(src / "drvsetup.dll", "setup");
  const testing::MonoAssembly assembly = testing::CompileMonoAssembly(
      src.Path(), "Check.dll",
      "[assembly: System.Reflection.AssemblyVersion(\"1.0.0.0\")] public class C {}", true);
  const std::string app = "[ProgramFilesFolder]Check";
  ProjectData project =
      ProjectBuilder()
          .WebMediaBlock("Disk1")
          .InstallFiles(src / "app/*.*", "FALSE", app)
          .Command("Write Registry",
                   {"Software\\Check", "2", "Path", app, "", "FALSE", "EXPANDSTRING"})
          .Command("Create File Type",
                   {"Check.File", app + "\\App.exe", "Check file", src / "app.ico", "0", ".chk",
                    "\"open,%1,[open],check,system\""})
          .Command("Advertised File Type",
                   {"Check.Doc", app + "\\App.exe", "Check document", "", "", ".chd", "open"})
          .Command("Set Environment", {"CHECK", app, "1", "0", "FALSE", "TRUE"})
          .Command("Edit INI File", {app, "check.ini", "1", "Main", "Dir", app})
          .Command("Create Folder", {app + "\\logs"})
          .Command("Copy/Move Local Files", {app, "*.cfg", app + "\\old", "", "FALSE", ""})
          .Command("Delete Files", {app + "\\logs", "*.log", "TRUE", "TRUE"})
          .Command("Create Shortcut", {app + "\\App.exe", "Check.lnk", "[ProgramMenuFolder]",
                                       "Check", "", "", src / "app.ico", "0", "2"})
          .Command("Advertised Shortcut", {app + "\\notes.txt", "Notes.lnk", "[ProgramMenuFolder]",
                                           "Notes", "", "", "", "0", "0"})
          .Command("Install Service", {src / "svc.exe", app, "svc.exe", "CheckSvc", "Check Service",
                                       "", "0", "FALSE", "", "", "1"})
          .Command("Control Service", {"CheckSvc", "", "1", "", "FALSE"})
          .Command("Install ODBC Driver", {"Check Driver", src / "drv.dll", src / "drvsetup.dll",
                                           app, "drv.dll", "APILevel=1"})
          .Command("Create ODBC DSN", {"Check Data", "Check Driver", "TRUE", "DSN=Check Data"})
          .Command("Install Assembly", {assembly.path, "TRUE", ""})
          .Command("Install Assembly", {assembly.path, "FALSE", app})
          .Build();
  ASSERT_EQ(Walk(project), "");
  const ChildResult check = CheckConsistency(databasePath);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_EQ(check.output, "");

  // The check does look: a key path whose file is gone is reported.
  const std::string broken = out / "broken.msi";
  fs::copy_file(databasePath, broken);
  const ChildResult removed = testing::RunProgram(
      {"msibuild", broken, "-q", "DELETE FROM `File` WHERE `File` = 'f_notes.txt'"});
  ASSERT_EQ(removed.exitCode, 0) << removed.errors;
  const ChildResult brokenCheck = CheckConsistency(broken);
  EXPECT_EQ(brokenCheck.exitCode, 1);
  EXPECT_NE(brokenCheck.output.find("key path f_notes.txt"), std::string::npos)
      << brokenCheck.output;
}

}  // namespace
}  // namespace ziv
