/*
 * Checks that OutputParser, fed 7-Zip's console output in arbitrary pieces, tracks percent, items
 * done, current item, totals and password prompts. It must also keep a message text free of the
 * figures that backspaces rub out. TakeChange reports whether a figure moved since the last call
 * and clears that flag. So callers poll it after each Feed.
 */
#include "libs/sevenzip/output_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace ziv::sevenzip {
namespace {

// What 7zz 26 writes to a pipe for "a -bsp1 -bb1": figures are rubbed out with
// backspaces, item log lines follow the rubbing.
const std::string kAddTranscript =
    "\n7-Zip (z) 26.02 (x64) : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25\n"
    " 64-bit locale=C.UTF-8 Threads:2 OPEN_MAX:20000\n\nScanning the drive:\n"
    "  0M Scan  ./\b\b\b\b\b\b\b\b\b\b\b\b             \b\b\b\b\b\b\b\b\b\b\b\b\b"
    "1 folder, 2 files, 6000000 bytes (5860 KiB)\n\nCreating archive: t3.7z\n\n"
    "Add new data to archive: 1 folder, 2 files, 6000000 bytes (5860 KiB)\n\n"
    "  0%\b\b\b\b    \b\b\b\b+ long/second.bin\n"
    "  0%\b\b\b\b    \b\b\b\b 15%\b\b\b\b    \b\b\b\b 42%\b\b\b\b    \b\b\b\b"
    "+ long/a name with 7% in it.bin\n"
    " 49% 1\b\b\b\b\b\b      \b\b\b\b\b\b 92% 1\b\b\b\b\b\b      \b\b\b\b\b\b\n"
    "Files read from disk: 2\nArchive size: 6000589 bytes (5860 KiB)\nEverything is Ok\n";

// State expected after the whole transcript. 92 and 1 come from the last figure " 92% 1". The
// current item comes from the last "+ " line, even though that name holds "7%". Totals come from
// the "Add new data" line. No '%' or backspace may reach the message text.
void ExpectAddTranscriptRead(const OutputParser& parser) {
  EXPECT_EQ(parser.Percent(), 92);
  EXPECT_EQ(parser.ItemsDone(), 1);
  EXPECT_EQ(parser.CurrentItem(), "long/a name with 7% in it.bin");
  EXPECT_EQ(parser.TotalBytes(), 6000000);
  EXPECT_EQ(parser.TotalItems(), 2);
  EXPECT_EQ(parser.PasswordPrompts(), 0);
  EXPECT_NE(parser.MessageText().find("Everything is Ok\n"), std::string::npos);
  EXPECT_EQ(parser.MessageText().find('%'), std::string::npos);
  EXPECT_EQ(parser.MessageText().find('\b'), std::string::npos);
}

TEST(OutputParser, ReadsAddTranscriptWhateverTheChunking) {
  {
    OutputParser whole;
    whole.Feed(kAddTranscript);
    ExpectAddTranscriptRead(whole);
  }
  {
    OutputParser bytes;
    for (char c : kAddTranscript) bytes.Feed(std::string(1, c));
    ExpectAddTranscriptRead(bytes);
  }
  // Every split point in steps of seven. A figure, item line or total cut between two Feed calls
  // must read the same as when fed whole or byte by byte.
  for (std::size_t cut = 1; cut < kAddTranscript.size(); cut += 7) {
    OutputParser two;
    two.Feed(kAddTranscript.substr(0, cut));
    two.Feed(kAddTranscript.substr(cut));
    ExpectAddTranscriptRead(two);
  }
}

TEST(OutputParser, FollowsFiguresAsTheyArrive) {
  OutputParser parser;
  parser.Feed("Add new data to archive: 1 file, 100000 bytes (98 KiB)\n\n  0%");
  EXPECT_EQ(parser.TotalBytes(), 100000);
  EXPECT_EQ(parser.TotalItems(), 1);
  // The first figure, 0%, equals the starting value, so it may or may not count as a change;
  // either is accepted.
  EXPECT_TRUE(parser.TakeChange() || parser.Percent() == 0);
  // Without -bb1, 7-Zip prints "1 + x.exe" after the percent on the same figure line, and the
  // parser must take both the done count and the item name from it.
  parser.Feed("\b\b\b\b    \b\b\b\b 24% 1 + x.exe");  // without -bb1 the item rides along
  EXPECT_EQ(parser.Percent(), 24);
  EXPECT_EQ(parser.ItemsDone(), 1);
  EXPECT_EQ(parser.CurrentItem(), "x.exe");
  // True once after the new figures, false on the next call with nothing new.
  EXPECT_TRUE(parser.TakeChange());
  EXPECT_FALSE(parser.TakeChange());
  parser.Feed("\b\b\b\b\b\b\b\b\b\b\b\b\b\b              \b\b\b\b\b\b\b\b\b\b\b\b\b\b");
  EXPECT_FALSE(parser.TakeChange());  // rubbing out changes nothing
}

TEST(OutputParser, CountsEachPasswordPromptOnceAndKnowsWhetherTheArchiveWasOpen) {
  OutputParser parser;
  parser.Feed(
      "Extracting archive: t2.7z\n--\nPath = t2.7z\nType = 7z\nSolid = -\n\n  0%"
      "\b\b\b\b    \b\b\b\b\nEnter password");
  parser.Feed(" (will not be echoed):");
  EXPECT_EQ(parser.PasswordPrompts(), 1);
  // True because the "--" property block of the archive came before the prompt, so the password is
  // for file contents.
  EXPECT_TRUE(parser.ArchiveOpened());
  parser.Feed("\n");
  parser.Feed("- a.bin\nEverything is Ok\n");
  EXPECT_EQ(parser.PasswordPrompts(), 1);
  // An extraction line "- a.bin" sets the current item as "+ " lines do when adding.
  EXPECT_EQ(parser.CurrentItem(), "a.bin");
  parser.Feed("\nVerify password (will not be echoed) :");
  // A "Verify password" prompt is a separate prompt and raises the count to two.
  EXPECT_EQ(parser.PasswordPrompts(), 2);

  OutputParser headers;
  headers.Feed("Listing archive: he.7z\n\n\nEnter password (will not be echoed):");
  EXPECT_EQ(headers.PasswordPrompts(), 1);
  // With encrypted headers the prompt comes straight after "Listing archive", before any property
  // block, so the archive counts as not opened.
  EXPECT_FALSE(headers.ArchiveOpened());
}

}  // namespace
}  // namespace ziv::sevenzip
