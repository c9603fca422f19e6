/*
 * Checks that ParseTechnicalListing reads the items of 7-Zip's technical listing and that
 * LocalTimeTextToFileTime turns local time text into Windows file time, 100-nanosecond ticks since
 * 1601. The fixture pins the time zone to UTC for each test, so local times read as UTC and the
 * expected values are fixed numbers.
 */
#include "libs/sevenzip/listing_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace ziv::sevenzip {
namespace {

// Windows file time of the Unix epoch, so kUnixEpochFileTime + n * 10000000 is n seconds after it.
constexpr int64_t kUnixEpochFileTime = 116444736000000000;

class UtcZone : public ::testing::Test {
 protected:
  // Remembers TZ before overriding it; tzset makes the C library pick up the change.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // Puts back the remembered TZ, or removes it when none was remembered, and calls tzset again.
  void TearDown() override {
    if (previous_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", previous_.c_str(), 1);
    }
    ::tzset();
  }
  std::string previous_;
};

TEST_F(UtcZone, ReadsItemsAfterTheArchivePropertiesAndStopsAtTheSummary) {
  // Only blocks after the "----------" line are items. The archive's own Path block before it and
  // the one after "Errors:" are not items. A path that itself holds " = " must still be read
  // whole.
  const std::string output =
      "Listing archive: t.7z\n\n--\nPath = t.7z\nType = 7z\nPhysical Size = 992938\n"
      "Solid = +\n\n----------\n"
      "Path = sub\nSize = 0\nPacked Size = 0\nModified = 1970-01-01 00:00:01.5\n"
      "Attributes = D drwxr-xr-x\nCRC = \nEncrypted = -\nMethod = \nBlock = \n\n"
      "Path = sub/a = b.txt\nSize = 100000\nPacked Size = 992687\n"
      "Modified = 1970-01-01 00:00:00.0000001\nAttributes = RA -r--r--r--\nCRC = B101E1C9\n"
      "Encrypted = +\nMethod = LZMA:17 7zAES:19\nBlock = 0\n\n"
      "Errors: 1\nPath = not an item\n";
  const std::vector<ListedItem> items = ParseTechnicalListing(output);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].path, "sub");
  EXPECT_TRUE(items[0].folder);
  EXPECT_EQ(items[0].attributes, 0x10);
  // "00:00:01.5" is 1.5 s, which is 15000000 ticks. ".0000001" is one tick. Attribute letter D
  // gives 0x10, and RA gives 0x21: read-only 1 plus archive 0x20.
  EXPECT_EQ(items[0].modified, kUnixEpochFileTime + 15000000);
  EXPECT_EQ(items[1].path, "sub/a = b.txt");
  EXPECT_FALSE(items[1].folder);
  EXPECT_TRUE(items[1].encrypted);
  EXPECT_EQ(items[1].size, 100000);
  EXPECT_EQ(items[1].packedSize, 992687);
  EXPECT_EQ(items[1].crc, 0xB101E1C9u);
  EXPECT_EQ(items[1].attributes, 0x21);
  EXPECT_EQ(items[1].modified, kUnixEpochFileTime + 1);
}

TEST_F(UtcZone, ReadsNothingWithoutTheItemMarkerOrFromBadTimes) {
  EXPECT_TRUE(ParseTechnicalListing("Path = x\nSize = 3\n").empty());
  // Text that is not a time, or lacks seconds, gives 0. A full time gives its seconds since the
  // epoch times 10000000 ticks.
  EXPECT_EQ(LocalTimeTextToFileTime("yesterday"), 0);
  EXPECT_EQ(LocalTimeTextToFileTime("2024-05-01 12:30"), 0);
  EXPECT_EQ(LocalTimeTextToFileTime("2001-01-01 00:00:00"),
            kUnixEpochFileTime + int64_t{978307200} * 10000000);
}

}  // namespace
}  // namespace ziv::sevenzip
