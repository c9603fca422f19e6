// Row keys: stem building, shortening to 30 characters, numbering and the registry.
#include "project/row_keys.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/error.h"

namespace ziv {
namespace {

// The shortening rule done the slow way, one deletion at a time.
std::string ShortenOneByOne(std::string key) {
  std::size_t position = 3;
  while (key.size() > kMaxRowKeyLength) {
    if (position > key.size()) position = 3;
    key.erase(position - 1, 1);
    position += 2;
  }
  return key;
}

std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

class RowKeyRegistryTest : public ::testing::Test {
 protected:
  // Fields by number for one line.
  static RowKeyRegistry::FieldSource Fields(std::vector<std::string> values) {
    return [values = std::move(values)](int k) {
      return k <= static_cast<int>(values.size()) ? values[static_cast<std::size_t>(k - 1)]
                                                  : std::string();
    };
  }
  RowKeyRegistry registry_;
};

TEST(RowKeyStemTest, ShorteningMatchesTheOneByOneRule) {
  EXPECT_EQ(ShortenRowKey(Letters(31)), Letters(31).erase(2, 1));
  // 35 characters lose the ones at 3, 5, 7, 9 and 11, counted after each deletion.
  std::string expected = Letters(35);
  for (std::size_t position : {3, 5, 7, 9, 11}) expected.erase(position - 1, 1);
  EXPECT_EQ(ShortenRowKey(Letters(35)), expected);
  for (std::size_t length : {0, 1, 29, 30, 31, 44, 45, 46, 47, 60, 91, 92, 200, 1000, 5003}) {
    EXPECT_EQ(ShortenRowKey(Letters(length)), ShortenOneByOne(Letters(length))) << length;
  }
}

TEST(RowKeyStemTest, UpperCaseBooleansAndOnlyLettersAndDigits) {
  struct Case {
    std::string abbreviation;
    std::vector<std::string> fields;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"CF", {"[ProgramFilesFolder]My App"}, "CFPROGRAMFILESFOLDERMYAPP"},
      {"WR", {"true", "FALSE", "-1"}, "WRTF1"},
      {"IF", {"c:\\src\\*.*", "TRUE|*.tmp"}, "IFCSRCTTMP"},
      {"CF", {"construe"}, "CFCONST"},  // "TRUE" inside a word shortens as well
      {"CF", {"caf\xE9 x"}, "CFCAFX"},
      {"CF", {}, "CF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RowKeyStem(c.abbreviation, c.fields), c.expected) << c.expected;
}

TEST_F(RowKeyRegistryTest, EqualLinesAreNumberedAndRegistered) {
  const auto folder = Fields({"[ProgramFilesFolder]My App"});
  EXPECT_EQ(registry_.Generate(0, "Create Folder", folder), "CFPROGRAMFILESFOLDERMYAPP0");
  EXPECT_EQ(registry_.Generate(1, "Create Folder", folder), "CFPROGRAMFILESFOLDERMYAPP1");
  EXPECT_EQ(registry_.Generate(2, "Comment", folder), "");
  EXPECT_EQ(registry_.Generate(3, "create folder", folder), "");  // names compare exactly
  EXPECT_EQ(registry_.Generate(4, "Create Folder", folder), "CFPROGRAMFILESFOLDERMYAPP2");
  EXPECT_EQ(registry_.Entries(), (std::vector<std::string>{"CFPROGRAMFILESFOLDERMYAPP0", "0",
                                                           "CFPROGRAMFILESFOLDERMYAPP1", "1",
                                                           "CFPROGRAMFILESFOLDERMYAPP2", "4"}));
  registry_.Clear();
  EXPECT_TRUE(registry_.Empty());
  EXPECT_EQ(registry_.Generate(9, "Create Folder", folder), "CFPROGRAMFILESFOLDERMYAPP0");
}

TEST_F(RowKeyRegistryTest, UsesOnlyTheCommandsFieldCount) {
  std::vector<std::string> many;
  for (int k = 1; k <= 20; ++k) many.push_back("f" + std::to_string(k));
  // "Install Assembly" uses three fields, "Install Service" fifteen (then shortened).
  EXPECT_EQ(registry_.Generate(0, "Install Assembly", Fields(many)), "IAF1F2F30");
  const std::string service = registry_.Generate(1, "Install Service", Fields(many));
  EXPECT_EQ(service, ShortenOneByOne("ISF1F2F3F4F5F6F7F8F9F10F11F12F13F14F15") + "0");
}

TEST_F(RowKeyRegistryTest, RegeneratingALineReplacesItsEntryAndFreesItsNumber) {
  const auto folder = Fields({"x"});
  EXPECT_EQ(registry_.Generate(0, "Create Folder", folder), "CFX0");
  EXPECT_EQ(registry_.Generate(1, "Create Folder", folder), "CFX1");
  // Line 0 again: its old key is dropped first, so the number 0 is free again.
  EXPECT_EQ(registry_.Generate(0, "Create Folder", folder), "CFX0");
  EXPECT_EQ(registry_.Entries(), (std::vector<std::string>{"CFX1", "1", "CFX0", "0"}));
  // A line that now has no key loses its entry.
  EXPECT_EQ(registry_.Generate(1, "Comment", folder), "");
  EXPECT_EQ(registry_.Entries(), (std::vector<std::string>{"CFX0", "0"}));
  EXPECT_EQ(registry_.Generate(2, "Create Folder", folder), "CFX1");
}

TEST_F(RowKeyRegistryTest, NumbersSkipKeysTakenByOtherStems) {
  // "CF1" + "0" and "CF" + "10" are the same key; the second must move on.
  for (int line = 0; line < 10; ++line) registry_.Generate(line, "Create Folder", Fields({""}));
  EXPECT_EQ(registry_.Generate(10, "Create Folder", Fields({"1"})), "CF10");
  EXPECT_EQ(registry_.Generate(11, "Create Folder", Fields({""})), "CF11");
  // Freeing "CF10" lets the plain stem use 10 again.
  registry_.Generate(10, "Comment", Fields({}));
  EXPECT_EQ(registry_.Generate(12, "Create Folder", Fields({""})), "CF10");
  // "CF1" + 0 and + 1 are taken now (by the plain stem), so it goes on to 2.
  EXPECT_EQ(registry_.Generate(13, "Create Folder", Fields({"1"})), "CF12");
}

TEST_F(RowKeyRegistryTest, ReadsFieldsThroughTheCompiledParameters) {
  ProjectData project;
  project.scriptCommands = TextList{"Create Folder", "Write Registry"};
  project.scriptKeys = TextList{"{k0}", "{k1}"};
  project.compiledParams = {
      TextList{"{k0}", "[AppData]Demo", "{k1}", "0", "2", "Software\\Demo", "", "", "TRUE"}};
  const FieldLookup fields(project.compiledParams);
  EXPECT_EQ(registry_.Generate(project, fields, 0), "CFAPPDATADEMO0");
  // The last block is shorter than the command's seven fields: the list index error.
  EXPECT_THROW(registry_.Generate(project, fields, 1), Error);
}

}  // namespace
}  // namespace ziv
