/*
 * Tests how installing files fills the File, Component, FeatureComponents, Directory, Media and
 * SelfReg tables, and how file keys, short names and component codes are chosen. Each test
 * installs through the fixture while the database is open, closes it, then reads the written file
 * back through Rows and the Query-based helpers. Resolve rebuilds a folder's target and source
 * paths from the Directory rows so they can be compared with what was passed in. Most tests end
 * with ExpectWellFormed, which checks the written tables against their _Validation rules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

// The long name of one part of a DefaultDir ("short|long" or "name"); "." stays ".".
std::string LongName(const std::string& part) {
  // Only the first '|' splits the name, so "RELEAS~1.TXT|Release Notes.txt" gives "Release
  // Notes.txt", while a name without a bar, or ".", comes back unchanged.
  const std::size_t bar = part.find('|');
  return bar == std::string::npos ? part : part.substr(bar + 1);
}

// target starts with the root's property value and then adds a backslash before each name, while
// source has no leading backslash and stays empty when every folder's source name is ".".
struct ResolvedPath {
  std::string target;
  std::string source;
};

// Resolves a directory the way the installer does: the root takes its path from the property
// of the same name, every other row adds its target and source names ("." adds nothing).
ResolvedPath Resolve(const std::string& path, const std::string& directory) {
  // Maps each Directory key to its parent and its DefaultDir, so the chain can be walked upward by
  // key.
  std::map<std::string, std::pair<std::string, std::string>> rows;
  for (const TextRow& r :
       Query(path, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    rows[r[0]] = {r[1], r[2]};
  }
  std::vector<std::string> chain;
  // Collects the folder and its ancestors up to, but not including, TARGETDIR, nearest first.
  // rows.at throws std::out_of_range when a parent key has no row.
  for (std::string key = directory; key != "TARGETDIR"; key = rows.at(key).first)
    chain.push_back(key);
  ResolvedPath resolved;
  // Walks from the root down, so each name is appended after its parent's name.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::string& defaultDir = rows.at(*it).second;
    // A DefaultDir of the form "target:source" gives two names, and each may be "short|long".
    // Without a colon, the source name is the same as the target name.
    const std::size_t colon = defaultDir.find(':');
    const std::string target = LongName(defaultDir.substr(0, colon));
    const std::string source =
        colon == std::string::npos ? target : LongName(defaultDir.substr(colon + 1));
    // A folder whose parent is TARGETDIR is the root. Its target becomes the value of the property
    // named after its key, and its own target name is dropped. A missing property records a
    // failure but the walk goes on, leaving the null marker as the target.
    if (rows.at(*it).first == "TARGETDIR") {
      const std::string value = Property(path, *it);
      EXPECT_NE(value, kNull) << "root directory without its property: " << *it;
      resolved.target = value;
    } else if (target != ".") {
      resolved.target += "\\" + target;
    }
    if (source != ".") resolved.source += (resolved.source.empty() ? "" : "\\") + source;
  }
  return resolved;
}

class FileRowsTest : public WrapperTest {
 protected:
  std::string ComponentOf(const std::string& file) {
    // Each helper takes the first column of the first row and throws std::out_of_range when no row
    // matches.
    return Rows("SELECT `Component_` FROM `File` WHERE `File` = '" + file + "'").at(0).at(0);
  }
  std::string DirectoryOf(const std::string& component) {
    return Rows("SELECT `Directory_` FROM `Component` WHERE `Component` = '" + component + "'")
        .at(0)
        .at(0);
  }
};

TEST_F(FileRowsTest, FilesGetRowsComponentsAndFoldersThatResolveToPlaceholderAndSource) {
  const std::string app =
      InstallFile("DISK1\\IFKEY0\\app.exe", "$PIFKEY0_1$", 1234, "1.2.3.4", 512);
  const std::string notes = InstallFile("DISK1\\IFKEY0\\Release Notes.txt", "$PIFKEY0_1$", 5);
  const std::string readme = InstallFile("DISK1\\IFKEY0\\sub\\readme.txt", "$PIFKEY0_1$\\sub\\", 7);
  Close();

  // Sequence follows install order, starting at 1. Language stays null because no language was
  // given.
  EXPECT_EQ(Rows("SELECT `File`, `FileName`, `FileSize`, `Version`, `Language`, `Attributes`, "
                 "`Sequence` FROM `File` WHERE `File` = '" +
                 app + "'"),
            (std::vector<TextRow>{{app, "app.exe", "1234", "1.2.3.4", kNull, "512", "1"}}));
  // "Release Notes.txt" is not a valid short name, so a made-up short name is stored before the
  // bar.
  EXPECT_EQ(Rows("SELECT `FileName`, `Sequence` FROM `File` WHERE `File` = '" + notes + "'"),
            (std::vector<TextRow>{{"RELEAS~1.TXT|Release Notes.txt", "2"}}));

  // Files of one action and folder share a component whose key path is the first file.
  const std::string shared = ComponentOf(app);
  EXPECT_EQ(ComponentOf(notes), shared);
  // readme's target folder differs, so it gets a component of its own even though it comes from
  // the same action.
  EXPECT_NE(ComponentOf(readme), shared);
  // The condition and the attributes value 64 come from the fixture's context_.
  EXPECT_EQ(
      Rows("SELECT `Attributes`, `Condition`, `KeyPath` FROM `Component` WHERE `Component` = '" +
           shared + "'"),
      (std::vector<TextRow>{{"64", "ALINE0 = \"TRUE\"", app}}));
  EXPECT_EQ(
      Rows("SELECT `Feature_` FROM `FeatureComponents` WHERE `Component_` = '" + shared + "'"),
      (std::vector<TextRow>{{"FLINE0"}}));

  const ResolvedPath top = Resolve(path_, DirectoryOf(shared));
  EXPECT_EQ(top.target, "$PIFKEY0_1$");
  EXPECT_EQ(top.source, "DISK1\\IFKEY0");
  const ResolvedPath sub = Resolve(path_, DirectoryOf(ComponentOf(readme)));
  // The trailing backslash of "$PIFKEY0_1$\\sub\\" does not leave an empty folder name in the
  // resolved target.
  EXPECT_EQ(sub.target, "$PIFKEY0_1$\\sub");
  EXPECT_EQ(sub.source, "DISK1\\IFKEY0\\sub");

  // A single Media row whose LastSequence equals the highest file Sequence, 3 for the three files.
  EXPECT_EQ(Rows("SELECT `DiskId`, `LastSequence` FROM `Media`"),
            (std::vector<TextRow>{{"1", "3"}}));
  ExpectWellFormed();
}

TEST_F(FileRowsTest, TargetFoldersThatDifferFromTheSourceTreeStillResolve) {
  // The target tree bin\lib does not match the source tree W\K\src, but each side still resolves
  // on its own.
  const std::string a = InstallFile("W\\K\\src\\x.dll", "$PK_1$\\bin\\lib\\");
  const std::string b = InstallFile("a.dll", "$PK_1$\\bin\\");
  Close();
  const ResolvedPath pa = Resolve(path_, DirectoryOf(ComponentOf(a)));
  EXPECT_EQ(pa.target, "$PK_1$\\bin\\lib");
  EXPECT_EQ(pa.source, "W\\K\\src");
  const ResolvedPath pb = Resolve(path_, DirectoryOf(ComponentOf(b)));
  EXPECT_EQ(pb.target, "$PK_1$\\bin");
  // "a.dll" has no source folder, so every source name along the chain is "." and the source path
  // stays empty.
  EXPECT_EQ(pb.source, "");
  ExpectWellFormed();
}

TEST_F(FileRowsTest, ComponentAttributesAndConditionsSplitComponents) {
  ActionContext permanent = context_;
  // 16 | 8 gives 24, the value expected later in b's Component row.
  permanent.componentAttributes = 16 | 8;
  const std::string a = InstallFile("s\\a.txt", "$PX_1$");
  const std::string b = InstallFile("s\\b.txt", "$PX_1$", 1, "0.0.0.0", 0, &permanent);
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  // The feature is created before the context that names it is used.
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, "FLINE1", "FLINE1", 1, buffer), 0u);
  // The fields are, in order: the database, the feature, the condition and the component
  // attributes.
  ActionContext other{db_, "FLINE1", "ALINE1 = \"TRUE\"", 64};
  const std::string c = InstallFile("s\\c.txt", "$PX_1$", 1, "0.0.0.0", 0, &other);
  Close();
  // b differs from a only in its attributes, and c only in its feature and condition, yet each
  // gets its own component.
  EXPECT_NE(ComponentOf(a), ComponentOf(b));
  EXPECT_NE(ComponentOf(a), ComponentOf(c));
  EXPECT_EQ(
      Rows("SELECT `Attributes` FROM `Component` WHERE `Component` = '" + ComponentOf(b) + "'"),
      (std::vector<TextRow>{{"24"}}));
  EXPECT_EQ(
      Rows("SELECT `Feature_`, `Component_` FROM `FeatureComponents` WHERE `Feature_` = 'FLINE1'"),
      (std::vector<TextRow>{{"FLINE1", ComponentOf(c)}}));
  ExpectWellFormed();
}

// The same calls give the same keys and component codes; the product code changes the codes.
std::vector<TextRow> BuildComponents(const std::string& path, const char* productCode) {
  // Builds a whole database from the same calls every time, with only the path and the product
  // code changing.
  uint32_t db = 0;
  EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &db, "M", "P", productCode, "1.0",
                                                "1033", ""),
            MSIDBWRAP_OK);
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  char reference[MSIDBWRAP_BUFFER_SIZE];
  FileInfoRecord info{1, "1.0.0.0", 0};
  // Three lines, each with its own feature, condition and destination. The files in D go to the
  // destination, D\sub\b.dll goes to destination\sub, and the registry value adds a third
  // component, giving three per line.
  for (int line = 0; line < 3; ++line) {
    const std::string feature = "FIFKEY" + std::to_string(line);
    // The return value is not checked here.
    MSIDBWrap_CreateFeature(db, feature.c_str(), feature.c_str(), 1, buffer);
    const std::string condition = "AIFKEY" + std::to_string(line) + " = \"TRUE\"";
    ActionContext context{db, feature.c_str(), condition.c_str(), 64};
    const std::string destination = "$PIFKEY" + std::to_string(line) + "_1$";
    for (const char* file : {"D\\a.exe", "D\\sub\\b.dll", "D\\c.txt"}) {
      const std::string dest =
          std::string(file).find("sub") != std::string::npos ? destination + "\\sub" : destination;
      EXPECT_EQ(MSIDBWrap_InstallFile(&context, 1, file, dest.c_str(), &info, "", 0, reference),
                0u);
    }
    RegistryValue value{2, "x"};
    EXPECT_EQ(MSIDBWrap_SetRegistryEntryValue(&context, 3, "Software\\Demo", "v", &value, 0, 0),
              0u);
  }
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), 0u);
  // The rows come back in table order, so later comparisons between builds go row by row.
  return Query(path, "SELECT `Component`, `ComponentId`, `Directory_`, `KeyPath` FROM `Component`");
}

TEST(ComponentCodeTest, CodesAreStableAcrossRebuildsUniqueAndTiedToTheProduct) {
  TempFolder folder;
  const auto first = BuildComponents(folder.File("a.msi"), kProductCode);
  const auto second = BuildComponents(folder.File("b.msi"), kProductCode);
  const auto otherProduct =
      BuildComponents(folder.File("c.msi"), "{11111111-2222-4333-8444-555555555555}");
  // Nine rows come from three lines times three components.
  ASSERT_EQ(first.size(), 9u);  // per line: two folders of files and the registry component
  // A rebuild with the same product code gives identical keys, directories, key paths and codes.
  EXPECT_EQ(first, second);
  std::set<std::string> codes;
  for (const TextRow& row : first) codes.insert(row[1]);
  // No two components share a ComponentId.
  EXPECT_EQ(codes.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i][0], otherProduct[i][0]);
    // Keys stay the same under another product code while every code changes.
    EXPECT_NE(first[i][1], otherProduct[i][1]);
  }
  for (const std::string& problem : WellFormedProblems(folder.File("a.msi")))
    ADD_FAILURE() << problem;
}

TEST_F(FileRowsTest, EqualNamesGetUniqueKeysAndShortNamesAreUniquePerTargetFolder) {
  std::set<std::string> references;
  // A long name of 124 characters, well past the 72-character limit for an identifier, which the
  // keys must still fit within.
  const std::string longName = std::string(120, 'n') + ".txt";
  for (int i = 0; i < 30; ++i) {
    // The same target folder reached from different source folders is one name space.
    references.insert(InstallFile(
        "src" + std::to_string(i) + "\\Long Name " + std::to_string(i) + ".txt", "$PA_1$"));
    // All 30 copies of longName land in the same target folder, so each needs its own key and
    // short name.
    references.insert(InstallFile("src" + std::to_string(i) + "\\" + longName, "$PA_1$\\deep"));
  }
  Close();
  // 60 distinct references come from 30 iterations of two files each.
  EXPECT_EQ(references.size(), 60u);
  for (const std::string& reference : references) EXPECT_LE(reference.size(), 72u) << reference;
  std::set<std::string> shortNames;
  // Only the "Long Name" rows are kept, and their short name is the part before the bar.
  for (const TextRow& r : Rows("SELECT `FileName` FROM `File` WHERE `FileSize` = 10")) {
    if (r[0].find("Long Name") != std::string::npos)
      shortNames.insert(r[0].substr(0, r[0].find('|')));
  }
  EXPECT_EQ(shortNames.size(), 30u);
  EXPECT_EQ(shortNames.count("LONGNA~1.TXT"), 1u);
  // The 30th name has a two-digit number, so its prefix drops a letter to keep eight characters
  // before the dot: LONGNA~1 becomes LONGN~30.
  EXPECT_EQ(shortNames.count("LONGN~30.TXT"), 1u);
  ExpectWellFormed();
}

TEST_F(FileRowsTest, MadeUpShortNamesSkipNumbersTakenByRealShortNames) {
  // A real 8.3 name is stored without a bar and takes ~2 before any name is made up.
  InstallFile("a\\LONGNA~2.TXT", "$PA_1$");
  for (int i = 0; i < 3; ++i) InstallFile("a\\Long Name " + std::to_string(i) + ".txt", "$PA_1$");
  Close();
  std::vector<TextRow> names = Rows("SELECT `FileName` FROM `File`");
  // Sorting removes any dependence on row order, leaving made-up names 1, 3 and 4 around the real
  // ~2.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<TextRow>{{"LONGNA~1.TXT|Long Name 0.txt"},
                                         {"LONGNA~2.TXT"},
                                         {"LONGNA~3.TXT|Long Name 1.txt"},
                                         {"LONGNA~4.TXT|Long Name 2.txt"}}));
}

TEST_F(FileRowsTest, FileAttributesAndSelfRegistration) {
  // 1 | 2 | 4 | 1024 is 1031 and is stored unchanged. An empty version is stored as null.
  const std::string plain = InstallFile("s\\ro.txt", "$PA_1$", 1, "", 1 | 2 | 4 | 1024);
  const std::string reg =
      InstallFile("s\\com.dll", "$PA_1$", 1, "2.0.0.0", MSIDBWRAP_FILE_SELF_REGISTER | 512);
  Close();
  EXPECT_EQ(Rows("SELECT `Attributes`, `Version` FROM `File` WHERE `File` = '" + plain + "'"),
            (std::vector<TextRow>{{"1031", kNull}}));
  EXPECT_EQ(Rows("SELECT `Attributes` FROM `File` WHERE `File` = '" + reg + "'"),
            (std::vector<TextRow>{{"512"}}));
  EXPECT_EQ(Rows("SELECT `File_`, `Cost` FROM `SelfReg`"), (std::vector<TextRow>{{reg, kNull}}));
  ExpectWellFormed();
}

TEST_F(FileRowsTest, LanguageColumnHoldsTheGivenLanguage) {
  char reference[MSIDBWRAP_BUFFER_SIZE];
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [name, language, text] :
       std::vector<std::tuple<const char*, uint32_t, const char*>>{
           {"de.dll", MSIDBWRAP_FILE_LANGUAGE_GIVEN | 1031, "1031"},
           {"neutral.dll", MSIDBWRAP_FILE_LANGUAGE_GIVEN | 0, "0"},
           {"none.dll", 0, "<null>"}}) {
    const FileInfoRecord info{1, "1.0.0.0", language};
    ASSERT_EQ(MSIDBWrap_InstallFile(&context_, 1, (std::string("s\\") + name).c_str(), "$PA_1$",
                                    &info, "", 0, reference),
              MSIDBWRAP_OK)
        << MSIDBWrap_LastErrorText();
    // The reference is copied into a string here because the buffer is reused on each iteration.
    expected.emplace_back(reference, text);
  }
  Close();
  for (const auto& [file, language] : expected) {
    EXPECT_EQ(Rows("SELECT `Language` FROM `File` WHERE `File` = '" + file + "'"),
              (std::vector<TextRow>{{language}}))
        << file;
  }
  ExpectWellFormed();
}

TEST_F(FileRowsTest, ReferenceBufferIsEmptiedOnFailure) {
  FileInfoRecord info{1, "1.0.0.0", 0};
  // The buffer is pre-filled so the test can tell that a failed call empties it rather than
  // leaving it untouched.
  char reference[MSIDBWRAP_BUFFER_SIZE] = "stale";
  // A '*' in the file name is refused as an invalid argument.
  EXPECT_EQ(MSIDBWrap_InstallFile(&context_, 1, "s\\a*b.txt", "$PA_1$", &info, "", 0, reference),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_STREQ(reference, "");
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
