// Extraction: cabinets from gcab, scrambled cabinets, cabinets inside larger files, the
// error events, the overwrite policies and Abort in each event.
#include <gtest/gtest.h>

#include "archive/cabinet_operation.h"
#include "cab_test_support.h"
#include "platform/error.h"

namespace ziv::testing {
namespace {

// Writes src/one.txt (40000 bytes) and src/sub/two.bin (70000 bytes) of seeded mixed data and
// packs them into temp/name with the chosen compression and password. Callers compare extracted
// trees against ReadTree(src/), so these two files are the expected result.
std::string MakeSampleCab(const TempFolder& temp, const std::string& name,
                          TCompressionType type = ctMsZip, const std::string& password = {}) {
  WriteFile(temp / "src/one.txt", MixedBytes(40000, 11));
  WriteFile(temp / "src/sub/two.bin", MixedBytes(70000, 12));
  TkFwCAB cab;
  cab.CompType = type;
  cab.Password = password;
  // This is EXPECT and not ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(MakeCab(cab, temp / name, temp / "src/").empty());
  return temp / name;
}

TEST(CabinetReader, ReadsWhatGcabWrote) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", MixedBytes(90000, 3));
  WriteFile(temp / "src/b.txt", "bravo");
  // The names are given relative to src/, which the options pass as the working folder. That way
  // the cabinet stores bare a.txt and b.txt, and the extracted tree can equal src/.
  const ChildResult made =
      RunProgram({"gcab", "-c", "-z", temp / "g.cab", "a.txt", "b.txt"}, {temp / "src/", {}});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  TkFwUNCAB uncab;
  const ExtractResult result = ExtractAll(uncab, temp / "g.cab", temp / "out/");
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(ReadTree(temp / "out/"), ReadTree(temp / "src/"));
  EXPECT_EQ(uncab.cCabFileCount, 2);
  // Both files are expected in a single folder of the gcab cabinet.
  EXPECT_EQ(uncab.cCabFolderCount, 1);
}

TEST(CabinetReader, ListingFillsTheInformationAndReportsExecuteBits) {
  TempFolder temp;
  // The two entries get different attribute words so that only setup.exe should raise
  // OnExecuteBit.
  WriteFile(temp / "raw.cab",
            RawCabinet({{"setup.exe", "MZ", 0x60}, {"readme.txt", "text", 0x21}}));
  TkFwUNCAB uncab;
  uncab.CabFile = temp / "raw.cab";
  std::vector<std::pair<std::string, int>> files;
  std::vector<std::string> executables;
  TCabDateTime when;
  uncab.OnFileInfo = [&](TkFwUNCAB&, const std::string& name, int size, const TCabDateTime& d) {
    files.emplace_back(name, size);
    when = d;
  };
  uncab.OnExecuteBit = [&](TkFwUNCAB&, const std::string& name) { executables.push_back(name); };
  uncab.ListCabinet();
  // Sizes are the data lengths: "MZ" is 2 bytes and "text" is 4.
  EXPECT_EQ(files, (std::vector<std::pair<std::string, int>>{{"setup.exe", 2}, {"readme.txt", 4}}));
  EXPECT_EQ(executables, std::vector<std::string>{"setup.exe"});
  // RawCabinet writes the whole file length as the header total, so cCabSize must equal the file
  // size.
  EXPECT_EQ(uncab.cCabSize, static_cast<int32_t>(std::filesystem::file_size(temp / "raw.cab")));
  EXPECT_EQ(uncab.cCabFolderCount, 1);
  EXPECT_EQ(uncab.cCabFileCount, 2);
  // RawCabinet writes 0x1234 as the set ID, so the same value must come back.
  EXPECT_EQ(uncab.cCabSetID, 0x1234);
  EXPECT_EQ(uncab.cCabNumber, 0);
  EXPECT_FALSE(uncab.cCabReserve);
  EXPECT_FALSE(uncab.cCabHasPrev);
  EXPECT_FALSE(uncab.cCabHasNext);
  // when keeps only the last entry's stamp, but RawCabinet gives every entry the same stamp.
  EXPECT_EQ(when.year, 2025);
  EXPECT_EQ(when.month, 1);
  EXPECT_EQ(when.day, 1);
  EXPECT_EQ(when.hour, 12);
}

TEST(CabinetReader, ScrambledCabinetNeedsItsKey) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "s.cab", ctMsZip, "secret");
  {
    TkFwUNCAB uncab;
    uncab.Password = "secret";
    const ExtractResult result = ExtractAll(uncab, cabFile, temp / "out/");
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(ReadTree(temp / "out/"), ReadTree(temp / "src/"));
  }
  {
    TkFwUNCAB uncab;
    // Without the password the scrambled bytes do not read as a cabinet. Listing raises exactly
    // one invalid-cabinet error, and ExtractAll then returns before extracting anything.
    const ExtractResult result = ExtractAll(uncab, cabFile, temp / "out2/");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].id, kUncabErrInvalidCabinet);
    EXPECT_EQ(result.errors[0].text, "Invalid cabinet file");
  }
}

TEST(CabinetReader, CabinetInsideALargerFileIsFoundWithinTheThreshold) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "plain.cab");
  const std::string prefix = "stub bytes before the cabinet: MSC";
  WriteFile(temp / "joined.bin", prefix + ReadFile(cabFile) + "trailing");
  struct Case {
    uint32_t threshold;
    bool found;
  };
  // The prefix is 34 bytes, so the cabinet starts at offset 34. A threshold of 33 misses it, 34
  // finds it (the bound is inclusive), and 0 allows no offset at all.
  for (const Case c : {Case{0, false}, Case{static_cast<uint32_t>(prefix.size() - 1), false},
                       Case{static_cast<uint32_t>(prefix.size()), true}, Case{100000, true}}) {
    TkFwUNCAB uncab;
    uncab.SeekThreshold = c.threshold;
    const std::string out = temp / ("out" + std::to_string(c.threshold) + "/");
    const ExtractResult result = ExtractAll(uncab, temp / "joined.bin", out);
    if (c.found) {
      EXPECT_TRUE(result.errors.empty()) << c.threshold;
      EXPECT_EQ(ReadTree(out), ReadTree(temp / "src/"));
    } else {
      ASSERT_EQ(result.errors.size(), 1u) << c.threshold;
      EXPECT_EQ(result.errors[0].id, kUncabErrInvalidCabinet);
    }
  }
  // A scrambled cabinet at an offset: the key counts from the cabinet's first byte.
  const std::string scrambled = MakeSampleCab(temp, "k.cab", ctNone, "xy");
  WriteFile(temp / "joined2.bin", prefix + ReadFile(scrambled));
  TkFwUNCAB uncab;
  // 1000 comfortably covers the 34-byte prefix.
  uncab.SeekThreshold = 1000;
  uncab.Password = "xy";
  const ExtractResult result = ExtractAll(uncab, temp / "joined2.bin", temp / "out-k/");
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(ReadTree(temp / "out-k/"), ReadTree(temp / "src/"));
}

TEST(CabinetReader, OverwritePolicies) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "o.cab");
  const std::string fresh = ReadFile(temp / "src/one.txt");
  // Each row gives the policy, whether an OnAskOverwrite handler is installed, the answer it
  // gives, and whether one.txt ends up with the cabinet's content.
  struct Case {
    const char* label;
    TOverwriteAction policy;
    bool handler;
    bool answer;
    bool replaced;
  };
  for (const Case c :
       {Case{"always", oaAlways, false, false, true}, Case{"never", oaNever, false, false, false},
        Case{"ask-no-handler", oaAsk, false, false, false},
        Case{"ask-yes", oaAsk, true, true, true}, Case{"ask-no", oaAsk, true, false, false}}) {
    const std::string out = temp / (std::string("out-") + c.label + "/");
    // A one.txt that already exists forces the policy decision. sub/two.bin does not exist yet, so
    // it is written in every row.
    WriteFile(out + "one.txt", "old");
    TkFwUNCAB uncab;
    uncab.Overwrite = c.policy;
    std::vector<std::string> asked;
    if (c.handler) {
      uncab.OnAskOverwrite = [&](TkFwUNCAB&, const std::string& name, bool& overwrite, bool&) {
        asked.push_back(name);
        overwrite = c.answer;
      };
    }
    const ExtractResult result = ExtractAll(uncab, cabFile, out);
    EXPECT_TRUE(result.errors.empty()) << c.label;
    EXPECT_EQ(ReadFile(out + "one.txt"), c.replaced ? fresh : "old") << c.label;
    EXPECT_EQ(ReadFile(out + "sub/two.bin"), ReadFile(temp / "src/sub/two.bin")) << c.label;
    if (c.handler) {
      // The handler is asked only about the clashing file, and it gets the full target path rather
      // than the name stored in the cabinet.
      EXPECT_EQ(asked, std::vector<std::string>{out + "one.txt"});
    }
    // Skipped or not, every entry counts: the last status is 100%.
    ASSERT_FALSE(result.status.empty());
    EXPECT_EQ(result.status.back().second, 100) << c.label;
  }
}

TEST(CabinetReader, WithoutStorePathSameNamesMeetTheOverwritePolicy) {
  TempFolder temp;
  WriteFile(temp / "src/a/same.txt", "first");
  WriteFile(temp / "src/b/same.txt", "second");
  TkFwCAB cab;
  ASSERT_TRUE(MakeCab(cab, temp / "same.cab", temp / "src/").empty());
  TkFwUNCAB uncab;
  // Without stored paths, a/same.txt and b/same.txt both target out/same.txt. oaNever keeps
  // whichever was written first, and the test does not fix that order.
  uncab.StorePath = false;
  uncab.Overwrite = oaNever;
  const ExtractResult result = ExtractAll(uncab, temp / "same.cab", temp / "out/");
  EXPECT_TRUE(result.errors.empty());
  EXPECT_EQ(ReadTree(temp / "out/").size(), 1u);
  const std::string kept = ReadFile(temp / "out/same.txt");
  EXPECT_TRUE(kept == "first" || kept == "second");
}

TEST(CabinetReader, ChosenNamesOnlyInAnyLetterCase) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "c.cab");
  TkFwUNCAB uncab;
  uncab.CabFile = cabFile;
  uncab.TargetFolder = temp / "out";  // no trailing separator: one is added
  // Upper-case names with backslash separators must still match the cabinet's sub\two.bin, and a
  // name the cabinet lacks must be ignored without raising an error.
  uncab.ExtractFiles = {"SUB\\TWO.BIN", "missing.txt"};
  int errors = 0;
  uncab.OnErrorNotify = [&](TkFwUNCAB&, int, int, const std::string&, int&) { ++errors; };
  uncab.ExtractCabinet();
  EXPECT_EQ(errors, 0);
  const auto tree = ReadTree(temp / "out/");
  ASSERT_EQ(tree.size(), 1u);
  // The file is written under the letter case stored in the cabinet, not the case that was asked
  // for.
  EXPECT_EQ(tree.begin()->first, "sub/two.bin");
}

TEST(CabinetReader, AbortInEachEventEndsWith801) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "a.cab");
  const std::vector<std::string> events = {"status", "overwrite", "error"};
  for (const std::string& event : events) {
    const std::string out = temp / ("out-" + event + "/");
    // one.txt already exists, so with oaAsk the overwrite question is actually raised.
    WriteFile(out + "one.txt", "old");
    if (event == "error") {
      // The target of two.bin is taken by a non-empty folder: its deletion fails (807).
      WriteFile(out + "sub/two.bin/blocker", "x");
    }
    TkFwUNCAB uncab;
    uncab.CabFile = cabFile;
    uncab.TargetFolder = out;
    uncab.ExtractFiles = {"one.txt", "sub\\two.bin"};
    uncab.Overwrite = oaAsk;
    std::vector<int> ids;
    uncab.OnErrorNotify = [&](TkFwUNCAB&, int id, int, const std::string&, int& action) {
      ids.push_back(id);
      // Answering -1 to an error turns it into an abort, which is how the error case ends.
      action = -1;
    };
    uncab.OnStatus = [&](TkFwUNCAB&, const std::string&, int, bool& abort) {
      if (event == "status") abort = true;
    };
    uncab.OnAskOverwrite = [&](TkFwUNCAB&, const std::string&, bool& overwrite, bool& abort) {
      overwrite = true;
      if (event == "overwrite") abort = true;
    };
    uncab.ExtractCabinet();
    ASSERT_FALSE(ids.empty()) << event;
    EXPECT_EQ(ids.back(), kUncabErrUserAbort) << event;
    if (event == "error") {
      // The first error comes from failing to replace the blocking folder. The abort that follows
      // from action -1 is the last error.
      EXPECT_EQ(ids.front(), kUncabErrFileOperation);
    }
  }
}

TEST(CabinetReader, FailedCreationRaises807AndTheActionDecides) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "f.cab");
  struct Case {
    int action;
    bool otherFileExtracted;
    int lastId;
  };
  // Action 0 carries on past the failure: one.txt still appears and the last error stays the
  // file-operation one. Action -1 aborts, so one.txt is not written.
  for (const Case c :
       {Case{0, true, kUncabErrFileOperation}, Case{-1, false, kUncabErrUserAbort}}) {
    const std::string out = temp / ("out" + std::to_string(c.action) + "/");
    // A file where the folder "sub" should be: the folder cannot be created.
    WriteFile(out + "sub", "in the way");
    TkFwUNCAB uncab;
    uncab.CabFile = cabFile;
    uncab.TargetFolder = out;
    uncab.ExtractFiles = {"sub\\two.bin", "one.txt"};
    std::vector<ErrorEvent> errors;
    uncab.OnErrorNotify = [&](TkFwUNCAB&, int id, int api, const std::string& text, int& action) {
      errors.push_back({id, api, text});
      action = c.action;
    };
    uncab.ExtractCabinet();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].id, kUncabErrFileOperation);
    // The message quotes the folder path with its trailing separator.
    EXPECT_EQ(errors[0].text, "Unable to create folder \"" + out + "sub/\"");
    EXPECT_EQ(errors.back().id, c.lastId);
    EXPECT_EQ(std::filesystem::exists(out + "one.txt"), c.otherFileExtracted);
  }
}

TEST(CabinetReader, CorruptDataRaises808WithTheLibrarysText) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "bad.cab");
  std::string bytes = ReadFile(cabFile);
  // XOR with 0x55 always changes the byte. Sitting 100 bytes from the end, it falls in the
  // compressed data, so the header still parses and only decompression fails.
  bytes[bytes.size() - 100] = static_cast<char>(bytes[bytes.size() - 100] ^ 0x55);
  WriteFile(cabFile, bytes);
  TkFwUNCAB uncab;
  const ExtractResult result = ExtractAll(uncab, cabFile, temp / "out/");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].id, kUncabErrExtraction);
  EXPECT_EQ(result.errors[0].text, "Cabinet file is corrupt");
}

TEST(CabinetReader, EmptyNameListCountsFolderEntriesWithoutDividingByZero) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", "a");
  std::filesystem::create_directories(temp / "src/f1/f2");
  std::filesystem::create_directories(temp / "src/f1/f3");
  TkFwCAB cab;
  // f1 holds only the empty folders f2 and f3, so those two are stored as folder entries.
  cab.StoreEmptyFolders = true;
  ASSERT_TRUE(MakeCab(cab, temp / "d.cab", temp / "src/").empty());
  TkFwUNCAB uncab;
  uncab.CabFile = temp / "d.cab";
  uncab.TargetFolder = temp / "out/";
  std::vector<int> percents;
  uncab.OnStatus = [&](TkFwUNCAB&, const std::string&, int percent, bool&) {
    percents.push_back(percent);
  };
  // No names are chosen, so no files are extracted, yet the two folder entries still count. Each
  // one advances the status by half, giving 50 then 100, and a.txt stays out.
  uncab.ExtractCabinet();
  EXPECT_EQ(percents, (std::vector<int>{50, 100}));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "out/f1/f2"));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "out/f1/f3"));
  EXPECT_FALSE(std::filesystem::exists(temp / "out/a.txt"));
}

TEST(CabinetReader, SetFollowsTheMessageHandlersFolder) {
  TempFolder temp;
  WriteFile(temp / "src/big.bin", MixedBytes(200000, 21));
  WriteFile(temp / "src/small.txt", "small");
  std::filesystem::create_directories(temp / "disk");
  TkFwCAB cab;
  // 200000 stored bytes with 60000-byte disks force a multi-part set, which MakeCab's handler
  // names part1.cab, part2.cab and so on.
  cab.DiskSize = 60000;
  cab.CompType = ctNone;
  ASSERT_TRUE(MakeCab(cab, temp / "disk/part1.cab", temp / "src/").empty());
  // The later members move elsewhere; the handler tells where.
  std::filesystem::create_directories(temp / "moved");
  // part1 stays in place as the CabFile, and every later part moves to moved/.
  for (int i = 2; std::filesystem::exists(temp / ("disk/part" + std::to_string(i) + ".cab")); ++i) {
    std::filesystem::rename(temp / ("disk/part" + std::to_string(i) + ".cab"),
                            temp / ("moved/part" + std::to_string(i) + ".cab"));
  }
  TkFwUNCAB uncab;
  std::vector<std::string> asked;
  uncab.OnMessageNotify = [&](TkFwUNCAB&, const std::string& cabName, const std::string&,
                              std::string& path, bool&) {
    asked.push_back(cabName);
    // The returned path ends with a separator and is where the next part is looked for.
    path = temp / "moved/";
  };
  uncab.CabFile = temp / "disk/part1.cab";
  uncab.TargetFolder = temp / "out/";
  uncab.ExtractFiles = {"big.bin", "small.txt"};
  int errors = 0;
  uncab.OnErrorNotify = [&](TkFwUNCAB&, int, int, const std::string&, int&) { ++errors; };
  uncab.ExtractCabinet();
  EXPECT_EQ(errors, 0);
  // big.bin spans several parts, so the handler must have been asked at least once.
  EXPECT_FALSE(asked.empty());
  EXPECT_EQ(ReadTree(temp / "out/"), ReadTree(temp / "src/"));

  // Abort in the message handler ends the extraction with 801.
  TkFwUNCAB refused;
  refused.OnMessageNotify = [](TkFwUNCAB&, const std::string&, const std::string&, std::string&,
                               bool& abort) { abort = true; };
  refused.CabFile = temp / "disk/part1.cab";
  refused.TargetFolder = temp / "out2/";
  refused.ExtractFiles = {"big.bin"};
  std::vector<int> ids;
  refused.OnErrorNotify = [&](TkFwUNCAB&, int id, int, const std::string&, int&) {
    ids.push_back(id);
  };
  refused.ExtractCabinet();
  // An abort in the message handler raises only the user-abort error, with no extraction error
  // before it.
  EXPECT_EQ(ids, std::vector<int>{kUncabErrUserAbort});
}

TEST(CabinetOperations, ASecondOperationWhileOneRunsIsRefused) {
  TempFolder temp;
  const std::string cabFile = MakeSampleCab(temp, "busy.cab");
  TkFwUNCAB outer;
  outer.CabFile = cabFile;
  bool refused = false;
  // This runs inside OnFileInfo, while the listing still holds the operation, so starting a
  // cabinet creation there must throw Error.
  outer.OnFileInfo = [&](TkFwUNCAB&, const std::string&, int, const TCabDateTime&) {
    TkFwCAB second;
    second.CabFile = temp / "second.cab";
    second.AddFiles.push_back(temp / "src/*");
    try {
      second.MakeCabinet();
    } catch (const Error&) {
      refused = true;
    }
  };
  outer.ListCabinet();
  EXPECT_TRUE(refused);
  // Once the first has ended, the next may run.
  EXPECT_NO_THROW(CabinetOperationGuard{});
}

}  // namespace
}  // namespace ziv::testing
