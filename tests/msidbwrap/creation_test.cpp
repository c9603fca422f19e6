/*
 * Tests creating a database through the wrapper's C functions. The cases cover summary fields and
 * tables as msiinfo reads them, creating over an existing file, and refused creations that must
 * leave the path as it was. They also cover SOURCE_DATE_EPOCH fixing the summary dates, handle
 * checks around close, and the rules for feature keys. ScopedEnvironment sets one environment
 * variable for a test and restores it afterwards. The last test uses the call observer and
 * failure-injection hooks to check that a failure hits only the chosen call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "msidbwrap/wrapper_fixture.h"

namespace ziv::msidbwrap::testing {
namespace {

using ::testing::HasSubstr;

// The creation sequence of a build: database, summary fields, root feature.
void StampSummary(uint32_t db) {
  // Every setter answers 0, which these tests treat as success. msiinfo shows the page count of
  // 100 as Version: 100 and the word count of 0 as Source: 0.
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_RevisionNumber(db, "{12345678-ABCD-4EF0-9123-456789ABCDEF}"),
            0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_WordCount(db, 0), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_PageCount(db, 100), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Template(db, "Intel;1031"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Title(db, "Demo Title"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Subject(db, "Demo Subject"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Keywords(db, "Installer, MSI, Database"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Author(db, "Demo Author"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Comments(db, "Demo Comments"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_CreatingApplication(db, "Quillmark"), 0u);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Security(db, 0), 0u);
}

TEST(CreationTest, SummaryPropertiesAndTablesReadBackWithMsitools) {
  TempFolder folder;
  const std::string path = folder.File("app.msi");
  uint32_t db = 0;
  // The product properties checked further down are not passed here, so they come from
  // WrapperTest::Create.
  ASSERT_EQ(WrapperTest::Create(path, &db), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
  ASSERT_NE(db, 0u);
  StampSummary(db);
  char feature[MSIDBWRAP_BUFFER_SIZE];
  EXPECT_EQ(MSIDBWrap_CreateFeature(db, "FEATURE_ID", "", 1, feature), 0u);
  // A name that is already a valid key comes back unchanged.
  EXPECT_STREQ(feature, "FEATURE_ID");
  ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(db), 0u) << MSIDBWrap_LastErrorText();

  const std::string summary = RunProgram("msiinfo suminfo '" + path + "'");
  for (const char* expected :
       {"Title: Demo Title", "Subject: Demo Subject", "Author: Demo Author",
        "Keywords: Installer, MSI, Database", "Comments: Demo Comments", "Template: Intel;1031",
        "Revision number (UUID): {12345678-ABCD-4EF0-9123-456789ABCDEF}", "Application: Quillmark",
        "Version: 100", "Source: 0", "Security: 0"}) {
    EXPECT_THAT(summary, HasSubstr(expected));
  }

  const std::string tables = RunProgram("msiinfo tables '" + path + "'");
  for (const char* table :
       {"Property", "Feature", "Component", "FeatureComponents", "Directory", "File", "Media",
        "Error", "ActionText", "InstallExecuteSequence", "_Validation"}) {
    // The trailing newline makes each name match a whole line, so Feature is not matched inside
    // FeatureComponents.
    EXPECT_THAT(tables, HasSubstr(std::string(table) + "\n")) << table;
  }

  EXPECT_EQ(Property(path, "ProductCode"), kProductCode);
  EXPECT_EQ(Property(path, "ProductName"), "Demo App");
  EXPECT_EQ(Property(path, "Manufacturer"), "Korvantis");
  EXPECT_EQ(Property(path, "ProductVersion"), "1.2.3");
  EXPECT_EQ(Property(path, "ProductLanguage"), "1033");
  EXPECT_EQ(Property(path, "UpgradeCode"), "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}");
  EXPECT_EQ(Query(path, "SELECT `Feature`, `Title`, `Level` FROM `Feature`"),
            (std::vector<TextRow>{{"FEATURE_ID", kNull, "1"}}));
  // A new database holds only the TARGETDIR root, with no parent and SourceDir as its directory
  // entry.
  EXPECT_EQ(Query(path, "SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`"),
            (std::vector<TextRow>{{"TARGETDIR", kNull, "SourceDir"}}));
  // Each problem is reported as its own failure, so all of them show at once.
  for (const std::string& problem : WellFormedProblems(path)) ADD_FAILURE() << problem;
}

TEST(CreationTest, CreatingOverAnExistingFileAnswers100AndStartsEmpty) {
  TempFolder folder;
  const std::string path = folder.File("app.msi");
  uint32_t db = 0;
  ASSERT_EQ(WrapperTest::Create(path, &db), MSIDBWRAP_OK);
  char feature[MSIDBWRAP_BUFFER_SIZE];
  ASSERT_EQ(MSIDBWrap_CreateFeature(db, "FOLD", "", 1, feature), 0u);
  ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(db), 0u);

  uint32_t again = 0;
  // Creating again succeeds with a distinct code and a new handle, and the FOLD feature is gone
  // afterwards, so the old content is not kept.
  EXPECT_EQ(WrapperTest::Create(path, &again), MSIDBWRAP_CREATED_OVER_EXISTING);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, db);
  ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(again), 0u);
  EXPECT_TRUE(Query(path, "SELECT `Feature` FROM `Feature`").empty());
}

TEST(CreationTest, UnwritableLocationFailsWithoutHandle) {
  TempFolder folder;
  // Starting at 77 shows that a failed creation writes 0 to the handle instead of leaving it
  // untouched.
  uint32_t db = 77;
  EXPECT_EQ(WrapperTest::Create(folder.File("missing/sub/app.msi"), &db), MSIDBWRAP_E_OPEN_FAILED);
  EXPECT_EQ(db, 0u);
  // The second path is the folder itself, which cannot become a file. The folder must stay empty,
  // and no .writing~ file may appear beside it.
  EXPECT_EQ(WrapperTest::Create(folder.Path(), &db), MSIDBWRAP_E_OPEN_FAILED);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + ".writing~"));
  // A null handle pointer, a null path and a language that is not a number are each refused.
  EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(folder.File("a.msi").c_str(), nullptr, "", "", "",
                                                "", "1033", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(nullptr, &db, "", "", "", "", "1033", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(folder.File("b.msi").c_str(), &db, "", "", "", "",
                                                "English", ""),
            MSIDBWRAP_E_INVALID_ARGUMENT);
}

// Whatever refuses the creation, the database path is left as it was: nothing there, or
// the earlier file untouched, and no half-written file beside it.
TEST(CreationTest, RefusedCreationLeavesNothingAtThePath) {
  struct Case {
    const char* name;
    const char* manufacturer;
    const char* language;
    bool earlierFile;
    uint32_t code;
  };
  // The manufacturer text lies outside the code page of language 1033. The first two cases differ
  // only in whether a file already sits at the path.
  const Case cases[] = {
      {"text outside the code page", "\xD0\x9A\xD0\xB8\xD1\x80", "1033", false,
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"over an earlier file", "\xD0\x9A\xD0\xB8\xD1\x80", "1033", true,
       MSIDBWRAP_E_INVALID_ARGUMENT},
      {"language not a number", "Korvantis", "English", false, MSIDBWRAP_E_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.File("app.msi");
    if (c.earlierFile) std::ofstream(path, std::ios::binary) << "earlier";
    uint32_t db = 0;
    EXPECT_EQ(MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &db, c.manufacturer, "Demo App",
                                                  kProductCode, "1.0", c.language, ""),
              c.code);
    // A refused creation hands out no handle.
    EXPECT_EQ(db, 0u);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
      left.push_back(entry.path().filename().string());
    }
    // An earlier file must remain the only entry and keep its bytes "earlier"; without one, the
    // folder must be empty.
    if (c.earlierFile) {
      EXPECT_EQ(left, std::vector<std::string>{"app.msi"});
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    } else {
      // The streamed message is only built when the check fails, which is when left has an entry
      // to name.
      EXPECT_TRUE(left.empty()) << left.front();
    }
  }
}

// Sets an environment variable for one scope and puts the earlier state back.
class ScopedEnvironment {
 public:
  // The earlier value is copied before setenv or unsetenv can change it. A null value means the
  // variable is unset for the scope.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* earlier = std::getenv(name)) earlier_ = earlier;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // With no earlier value the variable was unset before, so it is unset again rather than set to
  // an empty string.
  ~ScopedEnvironment() {
    if (earlier_) {
      ::setenv(name_.c_str(), earlier_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  // Copies are deleted, so only one object ever restores the variable.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> earlier_;
};

TEST(CreationTest, SourceDateEpochFixesTheSummaryDates) {
  TempFolder folder;
  const std::string path = folder.File("app.msi");
  {
    // The variable is set only around creation and close, and is restored before msiinfo runs.
    // TZ=UTC makes msiinfo print in UTC, so both dates must read as the fixed time derived from
    // 1700000000 seconds.
    ScopedEnvironment epoch("SOURCE_DATE_EPOCH", "1700000000");
    uint32_t db = 0;
    ASSERT_EQ(WrapperTest::Create(path, &db), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
    StampSummary(db);
    ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(db), 0u) << MSIDBWrap_LastErrorText();
  }
  const std::string summary = RunProgram("TZ=UTC msiinfo suminfo '" + path + "'");
  EXPECT_THAT(summary, HasSubstr("Created: Tue Nov 14 22:13:20 2023"));
  EXPECT_THAT(summary, HasSubstr("Last saved: Tue Nov 14 22:13:20 2023"));
}

// A value that is not a plain count of seconds is refused, not replaced by the clock.
TEST(CreationTest, MalformedSourceDateEpochRefusesTheCreation) {
  // Each value breaks one rule: an exponent, a sign, a leading space, a suffix, and 20 digits
  // above 18446744073709551615, the largest unsigned 64-bit value.
  for (const char* value : {"17e8", "-5", " 1700000000", "1700000000s", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    TempFolder folder;
    const std::string path = folder.File("app.msi");
    ScopedEnvironment epoch("SOURCE_DATE_EPOCH", value);
    uint32_t db = 0;
    EXPECT_EQ(WrapperTest::Create(path, &db), MSIDBWRAP_E_INVALID_ARGUMENT);
    EXPECT_THAT(MSIDBWrap_LastErrorText(), HasSubstr("SOURCE_DATE_EPOCH"));
    // Nothing, not even a partial file, is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
  }
}

TEST(CreationTest, HandlesAreCheckedAndReleasedByClose) {
  TempFolder folder;
  uint32_t db = 0;
  ASSERT_EQ(WrapperTest::Create(folder.File("a.msi"), &db), MSIDBWRAP_OK);
  // Handle 0 and a handle that was never given out are invalid handles, while a valid handle with
  // a null title is an invalid argument instead.
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Title(0, "x"), MSIDBWRAP_E_INVALID_HANDLE);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Title(db + 1000, "x"), MSIDBWRAP_E_INVALID_HANDLE);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Title(db, nullptr), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_OK);
  // The first close releases the handle; any later use, including another close, answers invalid
  // handle.
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_E_INVALID_HANDLE);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_PageCount(db, 1), MSIDBWRAP_E_INVALID_HANDLE);
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  EXPECT_EQ(MSIDBWrap_CreateFeature(db, "F", "", 1, buffer), MSIDBWRAP_E_INVALID_HANDLE);
}

TEST(CreationTest, FailedCommitStillReleasesTheHandle) {
  TempFolder folder;
  const std::string sub = folder.File("out");
  std::filesystem::create_directory(sub);
  uint32_t db = 0;
  ASSERT_EQ(WrapperTest::Create(sub + "/a.msi", &db), MSIDBWRAP_OK);
  // Removing the folder under the open database makes the commit at close fail, yet the handle is
  // released anyway.
  std::filesystem::remove_all(sub);
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_E_COMMIT_FAILED);
  EXPECT_THAT(MSIDBWrap_LastErrorText(), HasSubstr("cannot write"));
  EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(db), MSIDBWRAP_E_INVALID_HANDLE);
}

class FeatureTest : public WrapperTest {};

TEST_F(FeatureTest, FeatureKeysAreValidUniqueAndReturnedInTheBuffer) {
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  EXPECT_EQ(MSIDBWrap_CreateFeature(db_, "FWRKEY0", "FWRKEY0", 1, buffer), 0u);
  EXPECT_STREQ(buffer, "FWRKEY0");

  // A repeated key is refused, and the buffer still reads FWRKEY0 afterwards.
  EXPECT_EQ(MSIDBWrap_CreateFeature(db_, "FWRKEY0", "other", 1, buffer), MSIDBWRAP_E_KEY_COLLISION);
  EXPECT_STREQ(buffer, "FWRKEY0");

  // Two 50-character names that differ only in their last character must still get different keys
  // of at most 38 characters.
  const std::string longA(50, 'L');
  const std::string longB = std::string(49, 'L') + "M";
  std::string keyA, keyB;
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, longA.c_str(), "", 1, buffer), 0u);
  keyA = buffer;
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, longB.c_str(), "", 1, buffer), 0u);
  keyB = buffer;
  EXPECT_LE(keyA.size(), 38u);
  EXPECT_LE(keyB.size(), 38u);
  EXPECT_NE(keyA, keyB);

  // A name already written in the sanitized style must still get a key distinct from the one made
  // for 9 bad$name.
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, "9 bad$name", "", 1, buffer), 0u);
  const std::string sanitized = buffer;
  ASSERT_EQ(MSIDBWrap_CreateFeature(db_, "_9_bad_name", "", 1, buffer), 0u);
  EXPECT_NE(sanitized, std::string(buffer));

  EXPECT_EQ(MSIDBWrap_CreateFeature(db_, "", "", 1, buffer), MSIDBWRAP_E_INVALID_ARGUMENT);
  EXPECT_EQ(MSIDBWrap_CreateFeature(db_, "FLEVEL", "", -1, buffer), MSIDBWRAP_E_INVALID_ARGUMENT);
  Close();
  // Only accepted calls add rows; the collision and the two refused calls leave none behind.
  EXPECT_EQ(Rows("SELECT `Feature` FROM `Feature`").size(), 6u);
  EXPECT_EQ(Rows("SELECT `Title`, `Display`, `Level` FROM `Feature` WHERE `Feature` = 'FWRKEY0'"),
            (std::vector<TextRow>{{"FWRKEY0", "0", "1"}}));
  ExpectWellFormed();
}

TEST_F(FeatureTest, InjectedFailureHitsExactlyTheNthCallAndObserverSeesTheOrder) {
  std::vector<std::string> calls;
  MSIDBWrap_TestObserveCalls(
      [](const char* function, void* data) {
        // data is the &calls pointer given as the second argument, cast back to its type.
        static_cast<std::vector<std::string>*>(data)->push_back(function);
      },
      &calls);
  // Counting starts at the next wrapper call, so the second call, SetSummaryInfo_Subject, fails
  // while the first and third succeed.
  MSIDBWrap_TestFailCall(2, MSIDBWRAP_E_INJECTED);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Title(db_, "a"), MSIDBWRAP_OK);
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Subject(db_, "b"), MSIDBWRAP_E_INJECTED);
  EXPECT_THAT(MSIDBWrap_LastErrorText(), HasSubstr("MSIDBWrap_SetSummaryInfo_Subject"));
  EXPECT_EQ(MSIDBWrap_SetSummaryInfo_Author(db_, "c"), MSIDBWRAP_OK);
  // A successful call clears the error text left by the injected failure.
  EXPECT_STREQ(MSIDBWrap_LastErrorText(), "");
  EXPECT_EQ(calls, (std::vector<std::string>{"MSIDBWrap_SetSummaryInfo_Title",
                                             "MSIDBWrap_SetSummaryInfo_Subject",
                                             "MSIDBWrap_SetSummaryInfo_Author"}));

  // An injected failure does no work: the feature is not there afterwards.
  MSIDBWrap_TestFailCall(1, 1234);
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  EXPECT_EQ(MSIDBWrap_CreateFeature(db_, "FSKIPPED", "", 1, buffer), 1234u);
  // The observer is removed before Close, so no later call writes into calls, which ends with the
  // test body.
  MSIDBWrap_TestObserveCalls(nullptr, nullptr);
  Close();
  EXPECT_TRUE(Rows("SELECT `Feature` FROM `Feature` WHERE `Feature` = 'FSKIPPED'").empty());
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
