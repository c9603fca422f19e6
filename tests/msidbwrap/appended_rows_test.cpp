// Rows added to a new database outside libmsi: what libmsi and msiinfo read back from the
// written file, the checks libmsi would make, and statements that need the rows first.
#include <gtest/gtest.h>
#include <libmsi.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/compound/compound_storage.h"
#include "libs/compound/stream_names.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/table_stream.h"
#include "libs/msidbwrap/wrap_error.h"
#include "msidbwrap/msi_reader.h"
#include "platform/text_pool.h"

namespace ziv::msidbwrap::testing {
namespace {

// The column types follow MSI's letter code, where a capital letter allows null. Only Key and
// Needed must hold a value, and the row refused for a missing Needed depends on that.
const TableSchema& Sample() {
  // A function-local static gives every caller the same schema object, so EnsureTable, Append,
  // Insert and SetAppendedValue all name one instance.
  static const TableSchema schema{"Sample",
                                  {{.name = "Key", .type = "s72", .key = true},
                                   {.name = "Text", .type = "L255"},
                                   {.name = "Short", .type = "I2"},
                                   {.name = "Long", .type = "I4"},
                                   {.name = "Needed", .type = "i2"}}};
  return schema;
}

// Sorting lets the tests write their expected rows in key order, for example alpha, beta, mid,
// zeta, whatever order the file holds them in.
std::vector<TextRow> SampleRows(const std::string& path) {
  std::vector<TextRow> rows =
      Query(path, "SELECT `Key`, `Text`, `Short`, `Long`, `Needed` FROM `Sample`");
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Reads the written file as raw compound storage rather than through libmsi, so the tests can
// check how texts are laid out in the pool. It throws when either string stream is absent.
StoredStrings StringsOf(const std::string& path) {
  const compound::StorageNode root = compound::ReadCompoundFile(path);
  const compound::StorageNode* pool = root.Child(compound::EncodeStreamName("_StringPool", true));
  const compound::StorageNode* data = root.Child(compound::EncodeStreamName("_StringData", true));
  if (pool == nullptr || data == nullptr) throw std::runtime_error("no string pool in " + path);
  return DecodeStrings(pool->data, data->data);
}

// Turns a WrapError thrown by the call into its code, and a normal return into MSIDBWRAP_OK. Any
// other exception still propagates and fails the test.
uint32_t CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const WrapError& e) {
    return e.Code();
  }
  return MSIDBWRAP_OK;
}

class AppendedRowsTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh file in its own temp folder, with code page 1252 and an empty
  // Sample table already present.
  void SetUp() override {
    path_ = folder_.File("rows.msi");
    db_.emplace(MsiDatabase::Create(path_));
    db_->SetCodepage(1252);
    db_->EnsureTable(Sample());
  }

  // Members are destroyed in reverse order, so db_ is released before path_ and folder_, and the
  // database goes before its folder.
  TempFolder folder_;
  std::string path_;
  // Kept optional so a test can reset it, closing the wrapper before libmsi reopens the file.
  std::optional<MsiDatabase> db_;
};

TEST_F(AppendedRowsTest, RowsReadBackWithEveryKindOfValueAndTheTextsInTextOrder) {
  db_->Texts().Add("kept, not stored");
  // The integers sit near the ends of each width: -32767 in the two-byte column and 2147483647 in
  // the four-byte one.
  db_->Append(Sample(), {std::string("zeta"), std::string("Caf\xC3\xA9"), int32_t{-32767},
                         int32_t{2147483647}, int32_t{0}});
  db_->Append(Sample(),
              {std::string("alpha"), Cell(), Cell(), int32_t{-2147483647}, int32_t{32767}});
  // A row through libmsi's own insert lands in the same table.
  db_->Insert(Sample(),
              {std::string("mid"), std::string("beside"), int32_t{7}, Cell(), int32_t{-1}});
  db_->Append(Sample(),
              {std::string("beta"), std::string("alpha"), int32_t{32767}, int32_t{-5}, int32_t{1}});
  db_->Commit();

  const std::vector<TextRow> expected{{"alpha", kNull, kNull, "-2147483647", "32767"},
                                      {"beta", "alpha", "32767", "-5", "1"},
                                      {"mid", "beside", "7", kNull, "-1"},
                                      {"zeta", "Caf\xC3\xA9", "-32767", "2147483647", "0"}};
  EXPECT_EQ(SampleRows(path_), expected);
  // An empty list means the file passes every check that WellFormedProblems makes.
  EXPECT_TRUE(WellFormedProblems(path_).empty());

  // Each text once, in text order, counted as often as rows refer to it ("alpha" twice).
  const StoredStrings strings = StringsOf(path_);
  EXPECT_EQ(strings.codepage, 1252u);
  // Being sorted with no equal neighbours together proves that each text is stored exactly once.
  EXPECT_TRUE(std::is_sorted(strings.texts.begin(), strings.texts.end()));
  EXPECT_EQ(std::adjacent_find(strings.texts.begin(), strings.texts.end()), strings.texts.end());
  const auto alpha = std::find(strings.texts.begin(), strings.texts.end(), "alpha");
  ASSERT_NE(alpha, strings.texts.end());
  // references runs parallel to texts. alpha counts 2 because it is the key of one row and the
  // Text of the beta row.
  EXPECT_EQ(strings.references[alpha - strings.texts.begin()], 2);
  // The UTF-8 accent of the zeta row is stored in its single-byte code page 1252 form.
  EXPECT_NE(std::find(strings.texts.begin(), strings.texts.end(), "Caf\xE9"), strings.texts.end());
  // Texts kept in the shared pool for keys and names but in no row stay out of the file.
  EXPECT_EQ(std::find(strings.texts.begin(), strings.texts.end(), "kept, not stored"),
            strings.texts.end());

  // libmsi edits the written file as any other.
  db_.reset();
  MsiDatabase edit = MsiDatabase::OpenForEdit(path_);
  edit.Execute("DELETE FROM `Sample` WHERE `Key` = 'zeta'");
  edit.Insert(Sample(), {std::string("omega"), Cell(), Cell(), Cell(), int32_t{2}});
  edit.Commit();
  // zeta is gone, and omega, added through libmsi, sorts last after the three earlier rows, which
  // are unchanged.
  EXPECT_EQ(SampleRows(path_),
            (std::vector<TextRow>{
                expected[0], expected[1], expected[2], {"omega", kNull, kNull, kNull, "2"}}));
}

TEST_F(AppendedRowsTest, RepeatedKeysAndMissingValuesAreRefusedAndLeaveTheOtherRows) {
  db_->Append(Sample(), {std::string("one"), Cell(), Cell(), Cell(), int32_t{1}});
  const std::vector<Row> refused{
      {std::string("one"), Cell(), Cell(), Cell(), int32_t{2}},  // repeated key
      {std::string("two"), Cell(), Cell(), Cell(), Cell()},      // Needed missing
      {std::string(""), Cell(), Cell(), Cell(), int32_t{3}},     // empty key
      {std::string("three"), Cell(), Cell(), Cell()},            // a value short
      {std::string("four"), std::string("\xE6\x97\xA5"), Cell(), Cell(), int32_t{4}},  // not 1252
  };
  for (const Row& row : refused) {
    // Each refused append must report a code other than OK. Streaming the row size tells the cases
    // apart on failure, since the short row is the only one with four values.
    EXPECT_NE(CodeOf([&] { db_->Append(Sample(), row); }), MSIDBWRAP_OK) << row.size();
  }
  db_->Commit();
  EXPECT_EQ(SampleRows(path_), (std::vector<TextRow>{{"one", kNull, kNull, kNull, "1"}}));
}

TEST_F(AppendedRowsTest, StatementsAndLendingSeeEveryRowAndValuesChangeOnEitherSide) {
  db_->Append(Sample(), {std::string("a"), std::string("first"), Cell(), Cell(), int32_t{1}});
  // While the row is still held by the wrapper, this edits it in place. The Select that follows
  // must see the change, so the held row reaches libmsi before that statement runs.
  db_->SetAppendedValue(Sample(), {std::string("a")}, 1, std::string("changed while held"));
  EXPECT_EQ(db_->Select("SELECT `Text` FROM `Sample` WHERE `Key` = 'a'"),
            (std::vector<Row>{{std::string("changed while held")}}));
  // The row now lives in libmsi: the change goes through a statement; its key stays taken.
  db_->SetAppendedValue(Sample(), {std::string("a")}, 1, std::string("changed in libmsi"));
  // The key stays taken once the row has moved into libmsi, so a second append of a is still
  // refused.
  EXPECT_NE(CodeOf([&] {
              db_->Append(Sample(), {std::string("a"), Cell(), Cell(), Cell(), int32_t{9}});
            }),
            MSIDBWRAP_OK);

  db_->Append(Sample(), {std::string("b"), Cell(), Cell(), Cell(), int32_t{2}});
  // Lending the raw handle makes the held row b visible to libmsi as well, so the query counts two
  // rows, a and b.
  LibmsiDatabase* lent = db_->Libmsi();
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(lent, "SELECT `Key` FROM `Sample`", &error);
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(libmsi_query_execute(query, nullptr, &error));
  int seen = 0;
  // fetch returns null after the last row, and each record's reference must be dropped.
  while (LibmsiRecord* record = libmsi_query_fetch(query, nullptr)) {
    ++seen;
    g_object_unref(record);
  }
  libmsi_query_close(query, nullptr);
  g_object_unref(query);
  EXPECT_EQ(seen, 2);

  // Rows appended after lending are held again and still reach the file at Commit.
  db_->Append(Sample(), {std::string("c"), Cell(), Cell(), Cell(), int32_t{3}});
  db_->Commit();
  EXPECT_EQ(SampleRows(path_), (std::vector<TextRow>{{"a", "changed in libmsi", kNull, kNull, "1"},
                                                     {"b", kNull, kNull, kNull, "2"},
                                                     {"c", kNull, kNull, kNull, "3"}}));
}

TEST_F(AppendedRowsTest, CommittingTwiceWritesTheHeldRowsBothTimes) {
  db_->Append(Sample(), {std::string("early"), Cell(), Cell(), Cell(), int32_t{1}});
  // The first commit has already written early; the second commit must write it again alongside
  // late.
  db_->Commit();
  db_->Append(Sample(), {std::string("late"), Cell(), Cell(), Cell(), int32_t{2}});
  db_->Commit();
  EXPECT_EQ(SampleRows(path_), (std::vector<TextRow>{{"early", kNull, kNull, kNull, "1"},
                                                     {"late", kNull, kNull, kNull, "2"}}));
}

TEST_F(AppendedRowsTest, SeventyThousandTextsTakeThreeByteNumbers) {
  // 70000 distinct keys alone exceed the 65536 values a two-byte string number can take, which
  // forces the long reference form.
  constexpr int kRows = 70000;
  for (int i = 0; i < kRows; ++i) {
    db_->Append(Sample(), {"k" + std::to_string(i), Cell(), Cell(), Cell(), int32_t{i % 1000}});
  }
  db_->Commit();
  EXPECT_TRUE(StringsOf(path_).longReferences);
  const std::vector<TextRow> rows = SampleRows(path_);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
  // Keys sort as text, not as numbers: k9999 comes after k69999 because '9' > '6', so it is last,
  // and its Needed is 9999 % 1000 = 999.
  EXPECT_EQ(rows.front(), (TextRow{"k0", kNull, kNull, kNull, "0"}));
  EXPECT_EQ(rows.back(), (TextRow{"k9999", kNull, kNull, kNull, "999"}));
  // Looking up the highest-numbered key by its text gives 69999 % 1000 = 999.
  EXPECT_EQ(Query(path_, "SELECT `Needed` FROM `Sample` WHERE `Key` = 'k69999'"),
            (std::vector<TextRow>{{"999"}}));
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
