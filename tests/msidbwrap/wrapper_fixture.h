// A fresh database per test with one feature and its action context, closed on demand.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidbwrap/msi_reader.h"

namespace ziv::msidbwrap::testing {

// Passed as the product code by Create, so tests can compare against it.
inline constexpr const char* kProductCode = "{0F6B3C2A-1D4E-4B5F-8A9C-112233445566}";

// Each test gets its own temporary folder, a database made by Create, a feature FLINE0 and a
// context_ that points at both, so the wrapper calls can go straight to work.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("test.msi");
    ASSERT_EQ(Create(path_, &db_), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
    char buffer[MSIDBWRAP_BUFFER_SIZE];
    // The buffer only takes the call's output; the tests do not use it.
    ASSERT_EQ(MSIDBWrap_CreateFeature(db_, "FLINE0", "FLINE0", 1, buffer), MSIDBWRAP_OK);
    context_ = ActionContext{db_, "FLINE0", "ALINE0 = \"TRUE\"", 64};
  }

  void TearDown() override {
    // Closes only when the test has not called Close already. Clearing the fail and observe hooks
    // keeps one test's settings out of the next test.
    if (open_) MSIDBWrap_CloseMSIDatabase(db_);
    MSIDBWrap_TestFailCall(0, 0);
    MSIDBWrap_TestObserveCalls(nullptr, nullptr);
  }

  // Creates a database with the test product's texts.
 public:
  // Public and static, so a test can make more databases with the same product texts.
  static uint32_t Create(const std::string& path, uint32_t* db) {
    return MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), db, "Korvantis", "Demo App",
                                               kProductCode, "1.2.3", "1033",
                                               "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}");
  }

 protected:
  // Commits and closes; the rows can be read from path_ afterwards.
  void Close() {
    ASSERT_TRUE(open_);
    // Cleared before closing, so that TearDown does not close again even when this close fails.
    open_ = false;
    ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(db_), MSIDBWRAP_OK) << MSIDBWrap_LastErrorText();
  }

  // Reads the file on disk, so it shows rows only after Close has committed them.
  std::vector<TextRow> Rows(const std::string& sql) { return Query(path_, sql); }

  void ExpectWellFormed() {
    for (const std::string& problem : WellFormedProblems(path_)) ADD_FAILURE() << problem;
  }

  // Returns the reference written by MSIDBWrap_InstallFile. Uses context_ unless another context
  // is passed.
  std::string InstallFile(const std::string& source, const std::string& destination,
                          uint64_t size = 10, const char* version = "0.0.0.0",
                          uint32_t attributes = 0, const ActionContext* context = nullptr) {
    FileInfoRecord info{size, version, 0};
    char reference[MSIDBWRAP_BUFFER_SIZE];
    EXPECT_EQ(MSIDBWrap_InstallFile(context ? context : &context_, 1, source.c_str(),
                                    destination.c_str(), &info, "", attributes, reference),
              MSIDBWRAP_OK)
        << MSIDBWrap_LastErrorText();
    return reference;
  }

  TempFolder folder_;
  std::string path_;
  uint32_t db_ = 0;
  bool open_ = true;
  ActionContext context_{};
};

}  // namespace ziv::msidbwrap::testing
