// The extension library against real plug-in libraries and a database made by the wrapper.
#include "libs/kext/kext.h"

#include <gtest/gtest.h>
#include <libmsi.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/msidbwrap/msidbwrap.h"
#include "libmsi_leaks.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using testing::TempFolder;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rows of a query on a closed database, fields joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  // The database is opened read-only, so the tests call Close() first to commit the wrapper's
  // database.
  LibmsiDatabase* db =
      libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, nullptr);
  EXPECT_NE(db, nullptr) << path;
  if (db == nullptr) return rows;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), nullptr);
  if (query != nullptr && libmsi_query_execute(query, nullptr, nullptr)) {
    while (LibmsiRecord* record = libmsi_query_fetch(query, nullptr)) {
      std::string row;
      // Record fields are numbered from 1 in libmsi, so the loop runs from 1 to the field count
      // inclusive.
      for (guint i = 1; i <= libmsi_record_get_field_count(record); ++i) {
        // The returned string is owned by the caller and freed with g_free; a null field becomes
        // an empty column.
        gchar* text = libmsi_record_get_string(record, i);
        row += (i > 1 ? "|" : "") + std::string(text != nullptr ? text : "");
        g_free(text);
      }
      rows.push_back(row);
      g_object_unref(record);
    }
    // The query is closed only when it executed, but it is released whenever it was created.
    libmsi_query_close(query, nullptr);
  }
  if (query != nullptr) g_object_unref(query);
  g_object_unref(db);
  return rows;
}

// Every test gets its own temporary folder and a new database, which is open from SetUp until
// Close or TearDown.
class KextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder / "app.msi";
    // "Product Name Here" (17 characters) is the value the "read" test later fetches through the
    // plug-in.
    const uint32_t created =
        MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &database, "Maker", "Product Name Here",
                                            "{11111111-2222-3333-4444-555555555555}", "1.0.0",
                                            "1033", "{66666666-7777-8888-9999-000000000000}");
    // A database created over an existing file is also accepted.
    ASSERT_TRUE(created == MSIDBWRAP_OK || created == MSIDBWRAP_CREATED_OVER_EXISTING);
    open = true;
  }
  void TearDown() override { Close(); }
  // The open flag makes TearDown skip the close when the test already closed the database before
  // querying it.
  void Close() {
    if (open) {
      EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(database), 0u);
    }
    open = false;
  }

  // Runs the test plug-in on one line; the needs-media byte starts as given.
  uint32_t Run(const std::string& firstField, uint8_t needsMediaBefore = 0,
               const char* library = ZIV_TEST_PLUGIN) {
    // needsMedia is reset on every call, so each check sees only what the library and plug-in left
    // from this run.
    needsMedia = needsMediaBefore;
    // inBuild is always 1 here, which is the first number written to args.txt.
    return ext_Plug_CompileTime(library, database, firstField.c_str(), folder.Path().c_str(), 1,
                                &needsMedia);
  }

  TempFolder folder;
  std::string path;
  uint32_t database = 0;
  bool open = false;
  uint8_t needsMedia = 0;
};

TEST_F(KextTest, ThePlugInGetsItsArgumentsAndItsRowsReachTheDatabase) {
  ASSERT_EQ(Run("row:ALPHA=first value"), 0u) << ext_Plug_LastErrorText();
  // args.txt holds inBuild, the needs-media byte as the plug-in found it, and the first field.
  EXPECT_EQ(ReadText(folder / "args.txt"), "1 0 row:ALPHA=first value\n");
  ASSERT_EQ(Run("row:BETA=second"), 0u) << ext_Plug_LastErrorText();
  // The same key again with another value: the database refuses it, the plug-in says so.
  EXPECT_EQ(Run("row:ALPHA=other"), EXT_PLUG_E_PLUGIN_FAILED);
  EXPECT_EQ(std::string(ext_Plug_LastErrorText()),
            std::string("The plug-in ") + ZIV_TEST_PLUGIN + " failed with code 104");
  Close();
  // Only the two accepted rows are stored; the rejected ALPHA=other is absent.
  EXPECT_EQ(Query(path, "SELECT `Key`, `Value` FROM `PlugRows` ORDER BY `Key`"),
            (std::vector<std::string>{"ALPHA|first value", "BETA|second"}));
}

TEST_F(KextTest, TheNeedsMediaByteIsWhatThePlugInLeft) {
  ASSERT_EQ(Run("media"), 0u);
  // "media" sets the byte to 1; "keep" returns without touching it.
  EXPECT_EQ(needsMedia, 1);
  ASSERT_EQ(Run("keep", 0), 0u);
  EXPECT_EQ(needsMedia, 0);
  // The library hands the byte on as it gets it; clearing it is the caller's part.
  ASSERT_EQ(Run("keep", 1), 0u);
  EXPECT_EQ(ReadText(folder / "args.txt"), "1 1 keep\n");
  EXPECT_EQ(needsMedia, 1);
}

TEST_F(KextTest, WrongHandlesGiveErrorCodes) {
  // Each line of out.txt is a label and the host's result for one call, made in TryHandles's
  // order.
  ASSERT_EQ(Run("handles"), 0u) << ext_Plug_LastErrorText();
  EXPECT_EQ(ReadText(folder / "out.txt"),
            "other database 1\n"
            "zero database 1\n"
            "foreign host 1\n"
            "null host 1\n"
            "bad query 3\n"
            "open 0\n"
            "record 0\n"
            "record as view 1\n"
            "view as record 1\n"
            "database as view 1\n"
            "database as record 1\n"
            "field 0 2\n"
            "field 2 2\n"
            "fetch before execute 1\n"
            "close record 0\n"
            "closed record 1\n"
            "close again 1\n"
            "close database 1\n"
            "random 1\n"
            "null out 2\n"
            "code page text 0\n"
            "outside the code page 2\n"
            "not UTF-8 2\n");
  // Handles of one call mean nothing in the next.
  ASSERT_EQ(Run("row:K=V"), 0u);
}

TEST_F(KextTest, RecordsReadBackWithTheBufferRules) {
  ASSERT_EQ(Run("read"), 0u) << ext_Plug_LastErrorText();
  // A 4-byte buffer yields 6 with the text cut to "Pro" and size set to the full length, 17. A
  // null buffer yields 6 and the length. A 64-byte buffer yields 0 and the whole value. A second
  // fetch yields 5.
  EXPECT_EQ(ReadText(folder / "out.txt"),
            "execute 0\n"
            "fetch 0\n"
            "small 6 Pro 17\n"
            "length 6 17\n"
            "whole 0 Product Name Here 17\n"
            "next 5\n");
}

TEST_F(KextTest, LibrariesThatCannotServeFailNamingTheLibrary) {
  // The path lies in a subfolder that does not exist.
  const std::string missing = folder / "missing/libnothing.so";
  EXPECT_EQ(Run("row:A=B", 0, missing.c_str()), EXT_PLUG_E_LOAD_FAILED);
  EXPECT_EQ(std::string(ext_Plug_LastErrorText())
                .rfind("The plug-in library " + missing + " cannot be loaded: ", 0),
            0u)
      << ext_Plug_LastErrorText();

  // A file of plain text is not a loadable library, so loading fails the same way as a missing
  // file.
  std::ofstream(folder / "notalibrary.so") << "text";
  EXPECT_EQ(Run("row:A=B", 0, (folder / "notalibrary.so").c_str()), EXT_PLUG_E_LOAD_FAILED);

  EXPECT_EQ(Run("row:A=B", 0, ZIV_TEST_PLUGIN_NO_ENTRY), EXT_PLUG_E_NO_ENTRY);
  EXPECT_EQ(std::string(ext_Plug_LastErrorText()), std::string("The plug-in library ") +
                                                       ZIV_TEST_PLUGIN_NO_ENTRY +
                                                       " has no entry ZivPlug_CompileTime");

  EXPECT_EQ(Run("fail"), EXT_PLUG_E_PLUGIN_FAILED);
  // database + 1000 is a handle the library does not know, so the call fails before the plug-in
  // runs.
  EXPECT_EQ(ext_Plug_CompileTime(ZIV_TEST_PLUGIN, database + 1000, "keep", folder.Path().c_str(), 1,
                                 &needsMedia),
            EXT_PLUG_E_NO_DATABASE);
  // A null library path and, below, a null needs-media pointer are rejected as invalid arguments.
  EXPECT_EQ(ext_Plug_CompileTime(nullptr, database, "keep", "", 1, &needsMedia),
            EXT_PLUG_E_INVALID_ARGUMENT);
  EXPECT_EQ(ext_Plug_CompileTime(ZIV_TEST_PLUGIN, database, "keep", "", 1, nullptr),
            EXT_PLUG_E_INVALID_ARGUMENT);
}

// The sample's plug-in: a numbered row per line, its note in its data folder, media on
// request.
TEST_F(KextTest, TheExamplePlugInWritesItsRowAndItsFile) {
  ASSERT_EQ(Run("first note", 0, ZIV_EXAMPLE_PLUGIN), 0u) << ext_Plug_LastErrorText();
  EXPECT_EQ(needsMedia, 0);
  ASSERT_EQ(Run("media:second note", 0, ZIV_EXAMPLE_PLUGIN), 0u) << ext_Plug_LastErrorText();
  EXPECT_EQ(needsMedia, 1);
  // The example plug-in appends each note with CRLF and drops the "media:" prefix from the text it
  // stores.
  EXPECT_EQ(ReadText(folder / "note.txt"), "first note\r\nsecond note\r\n");
  Close();
  // Number counts calls from 1 within the database.
  EXPECT_EQ(Query(path, "SELECT `Number`, `Note` FROM `BuildNote` ORDER BY `Number`"),
            (std::vector<std::string>{"1|first note", "2|second note"}));
}

}  // namespace
}  // namespace ziv
