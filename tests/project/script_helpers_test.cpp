// Value helpers of script text: booleans, comma text, compiler-variable substitution,
// delimited names, the language table and the text primitives behind them.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/error.h"
#include "project/booleans.h"
#include "project/compiler_variables.h"
#include "project/delimited_text.h"
#include "project/field_lookup.h"
#include "project/language_table.h"
#include "project/text_list.h"
#include "project/text_primitives.h"

namespace ziv {
namespace {

// Only TRUE in any letter case, or exactly "-1", counts as true. Surrounding blanks are not
// trimmed, and "1" is false.
TEST(BooleansTest, ReadsTrueInAnyCaseAndMinusOneOnly) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"TRUE", true}, {"true", true}, {"True", true},   {"-1", true},     {"1", false},
      {"yes", false}, {"", false},    {" TRUE", false}, {"TRUE ", false}, {"-1 ", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(TextToBool(text), expected) << "'" << text << "'";
  EXPECT_EQ(BoolToText(true), "TRUE");
  // Text written back is always upper case, whatever case was read.
  EXPECT_EQ(BoolToText(false), "FALSE");
}

TEST(DelimitedTextTest, SplitsCommaTextLikeTheAuthoringTool) {
  // Blanks and commas separate entries outside quotes. A doubled quote inside quotes becomes one
  // quote, and an unclosed quote runs to the end. Outer whitespace, including tab and CRLF, is
  // dropped. An unquoted value with a space, as in the language case, splits in two, which is why
  // values with spaces are quoted elsewhere.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"", {}},
      {"A=1,B=2", {"A=1", "B=2"}},
      {"\"A=1\",\"B=two words\"", {"A=1", "B=two words"}},
      {"  A=1 , B=2", {"A=1", "B=2"}},
      {"A=1 B=2", {"A=1", "B=2"}},  // a blank separates outside quotes
      {"A=1,", {"A=1", ""}},        // a final comma adds an empty entry
      {"A=1, ", {"A=1"}},           // but not when blanks follow it
      {"A,,B", {"A", "", "B"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"unterminated, still one", {"unterminated, still one"}},
      {"\"A\"B", {"A", "B"}},
      {"LANGUAGE=CHINESE (PRC)", {"LANGUAGE=CHINESE", "(PRC)"}},
      {"\tA=1\r\n", {"A=1"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SplitCommaText(text), expected) << text;
  // The same splitting with another separator keeps the quoted name with its blank as one item.
  EXPECT_EQ(SplitDelimitedText("*.tmp;\"my file.txt\";*.bak", ';'),
            (std::vector<std::string>{"*.tmp", "my file.txt", "*.bak"}));
}

TEST(DelimitedTextTest, JoinQuotesOnlyWhatSplitWouldBreak) {
  const std::vector<std::vector<std::string>> cases{
      {"*.tmp", "*.bak"}, {"my file.txt", "a;b", "say \"hi\""}, {"a", "", "b"}, {""}, {}};
  for (const auto& items : cases)
    EXPECT_EQ(SplitDelimitedText(JoinDelimitedText(items, ';'), ';'), items);
  // Plain items stay unquoted. Only the one with a blank and the one holding the separator get
  // quotes.
  EXPECT_EQ(JoinDelimitedText({"*.tmp", "my file.txt", "a;b"}, ';'),
            "*.tmp;\"my file.txt\";\"a;b\"");
}

TEST(CompilerVariablesTest, SubstitutesFirstEntryOfANameIgnoringCase) {
  struct Case {
    std::string text;
    std::string variables;
    std::string expected;
  };
  // For a repeated name the first entry wins, and names compare ignoring case. Unknown names stay
  // as written. $NEWLINE$ expands only when something was replaced and a '#' is still in the
  // result.
  const std::vector<Case> cases{
      {"#A#", "\"A=1\",\"A=2\"", "1"},
      {"#a#", "\"A=1\",\"A=2\"", "1"},
      {"x#A#y#B#z", "A=1,B=2", "x1y2z"},
      {"#A##A#", "A=1", "11"},
      {"#MISSING#", "A=1", "#MISSING#"},
      {"no markers $NEWLINE$", "A=1", "no markers $NEWLINE$"},
      // Something was replaced and a '#' is left: line-break tokens expand.
      {"Value #X# $NEWLINE$ #Y", "X=1", "Value 1 \r\n #Y"},
      // Replaced but no '#' left: tokens stay.
      {"#X#$NEWLINE$", "X=1", "1$NEWLINE$"},
      // A '#' left but nothing replaced: tokens stay.
      {"#Y# $newline$", "X=1", "#Y# $newline$"},
      {"a#X#b", "X=#", "a#b"},   // the '#' comes from the value; the text changed
      {"##", "plain", "plain"},  // an entry without '=' replaces "##"
      {"#A#", "A=x=y", "x=y"},   // the name ends at the first '='
      {"#A#", "", "#A#"},
      {"#X#", "\"X=two words\"", "two words"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substitute(c.text, c.variables), c.expected) << c.text << " with " << c.variables;
  }
  std::string field = "#A#-#B#";
  // The order of entries does not matter when each name appears once.
  SubstituteInPlace(field, "B=2,A=1");
  EXPECT_EQ(field, "1-2");
  EXPECT_EQ(VariableValue("A", "\"A=2\",A=1"), "2");
  // VariableValue gives the first value for a name. For a missing name it gives the name wrapped
  // in '#', matching what Substitute leaves in the text.
  EXPECT_EQ(VariableValue("Z", "A=1"), "#Z#");
  // The line-break token matches in any letter case and becomes CR LF.
  EXPECT_EQ(ReplaceLineBreaks("a$NewLine$b$NEWLINE$"), "a\r\nb\r\n");
}

TEST(CompilerVariablesTest, SubstitutionIsSafeFromTwoThreads) {
  // Substitution runs on the main thread and the build thread at the same time.
  const std::string variables = "A=left,B=right";
  std::vector<std::string> results(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      std::string last;
      // 2000 calls on each thread make interference between them likely if Substitute kept shared
      // state. Both threads must end with the same text.
      for (int i = 0; i < 2000; ++i) last = Substitute("#A# $NEWLINE$ #B# #", variables);
      results[static_cast<std::size_t>(t)] = last;
    });
  }
  for (auto& thread : threads) thread.join();
  // A was replaced and the final '#' remains, so $NEWLINE$ expands in this result.
  EXPECT_EQ(results[0], "left \r\n right #");
  EXPECT_EQ(results[1], results[0]);
}

TEST(CompilerVariablesTest, DelimitedNameNeedsExactlyTheTwoOuterMarkers) {
  // Only text that starts and ends with '#' and has no '#' between gives a name. "##" gives an
  // empty name, and blanks are allowed only inside the markers.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"#NAME#", "NAME"}, {"#A#B#", ""}, {"A#", ""},   {"#A", ""},       {"#", ""},
      {"##", ""},         {"", ""},      {" #A#", ""}, {"#A B#", "A B"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DelimitedName(text), expected) << text;
}

TEST(LanguageTableTest, MapsNamesIgnoringCaseAndFallsBackToEnglish) {
  // Names compare ignoring case. Unknown, empty and partial names such as "CHINESE" all get the
  // fallback value 1033.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"german", "1031"},
      {"GERMAN", "1031"},
      {"Spanish", "3082"},
      {"chinese (prc)", "2052"},
      {"Chinese (Taiwan)", "1028"},
      {"PORTUGESE (PORTUGAL)", "2070"},
      {"Portugese (Brazil)", "1046"},
      {"basque", "1069"},
      {"Vietnamese", "1066"},
      {"Klingon", "1033"},
      {"", "1033"},
      {"CHINESE", "1033"},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(LanguageId(name), id) << name;
}

TEST(TextPrimitivesTest, ReplaceTextScansLeftToRightWithoutOverlap) {
  struct Case {
    std::string text, pattern, replacement;
    bool all, ignoreCase;
    std::string expected;
  };
  // Matching scans left to right and restarts after each replacement, so "aaa" gives "ba". An
  // empty pattern changes nothing, and all = false stops after the first match.
  const std::vector<Case> cases{
      {"aaaa", "aa", "b", true, false, "bb"},
      {"aaa", "aa", "b", true, false, "ba"},
      {"xAx", "a", "-", true, false, "xAx"},
      {"xAxa", "a", "-", true, true, "x-x-"},
      {"a.a.a", "a", "b", false, false, "b.a.a"},
      {"", "a", "b", true, false, ""},
      {"abc", "", "b", true, false, "abc"},
      {"ab", "abc", "x", true, false, "ab"},
      {"TRUEFALSE", "TRUE", "T", true, false, "TFALSE"},
      {"Ab\xE9", "\xC9", "e", true, true, "Ab\xE9"},  // only ASCII letters fold
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.pattern, c.replacement, c.all, c.ignoreCase), c.expected)
        << c.text;
  }
  // Position is 1-based and gives 0 when the pattern is missing or empty.
  EXPECT_EQ(Position("5", "A15"), 3);
  EXPECT_EQ(Position("x", "A15"), 0);
  EXPECT_EQ(Position("", "A15"), 0);
  // Trim removes blanks, tabs, CR and LF from both ends but keeps inner blanks.
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
}

TEST(TextPrimitivesTest, ParsesDecimal32BitIntegersOnly) {
  // Only an optional sign followed by decimal digits is accepted: no whitespace, no hex, no sign
  // pair. The value must fit in 32 bits, so 2147483648 is refused.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
      {"0", 0},
      {"10", 10},
      {"-7", -7},
      {"+3", 3},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"10a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    // value is checked only when the parse succeeds.
    std::int32_t value = 99;
    EXPECT_EQ(TryParseInt32(text, value), expected.has_value()) << text;
    if (expected) {
      EXPECT_EQ(value, *expected) << text;
    }
  }
  try {
    ParseInt32("two");
    FAIL() << "no conversion error";
  } catch (const Error& e) {
    // Same message text that the loader reports for a bad build type.
    EXPECT_STREQ(e.what(), "'two' is not a valid integer value");
  }
}

TEST(TextListTest, LookupRulesAndBounds) {
  TextList list{"Alpha", "beta", "ALPHA", "alpha"};
  // IndexOf returns the highest matching index ignoring case, so it is 3 here and not 0.
  EXPECT_EQ(list.IndexOf("alpha"), 3);  // highest, letter case ignored
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("gamma"), -1);
  EXPECT_EQ(list.IndexOfExact("ALPHA"), 2);  // first exact
  EXPECT_EQ(list.IndexOfExact("Beta"), -1);
  EXPECT_THROW((void)list.At(4), Error);
  EXPECT_THROW((void)list.At(-1), Error);
  // Inserting at the current count appends. Deleting at that count is out of range and throws.
  list.Insert(4, "end");
  list.Delete(0);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"beta", "ALPHA", "alpha", "end"}));
  EXPECT_THROW(list.Delete(4), Error);
  try {
    (void)list.At(7);
  } catch (const Error& e) {
    // The message carries the index that was asked for.
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

TEST(FieldLookupTest, FirstExactMatchWithLaterListsOverriding) {
  // Within one list the first exact key wins, so k1 reads "a" and not "later". K2 and k2 are
  // separate keys, and k3 lives only in the second list.
  const ParamCollection params{
      TextList{"k1", "a", "b", "K2", "x", "k2", "c", "k1", "later"},
      TextList{"k3", "z"},
  };
  const FieldLookup indexed(params);
  struct Case {
    std::string key;
    int k;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"k1", 1, "a"}, {"k1", 2, "b"}, {"k2", 1, "c"},
      {"K2", 1, "x"}, {"k3", 1, "z"}, {"none", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexed.Field(c.key, c.k), c.expected) << c.key;
    // The indexed lookup and the direct FieldValue scan must agree on every case.
    EXPECT_EQ(FieldValue(params, c.key, c.k), c.expected) << c.key;
  }
  const ParamCollection overriding{TextList{"k", "first"}, TextList{"k", "second"}};
  // When two lists hold the same key, the later list overrides the earlier one.
  EXPECT_EQ(FieldLookup(overriding).Field("k", 1), "second");
  EXPECT_EQ(FieldValue(overriding, "k", 1), "second");
  // Past the end of the list that holds the key: the list index error.
  EXPECT_THROW((void)indexed.Field("k3", 2), Error);
  EXPECT_THROW((void)FieldValue(params, "k3", 2), Error);
}

}  // namespace
}  // namespace ziv
