/*
 * Checks that stream names encode to their stored form and decode back with the table flag intact,
 * and that a name beginning with a control character passes through decoding unchanged.
 */
#include "libs/compound/stream_names.h"

#include <gtest/gtest.h>

namespace ziv::compound {
namespace {

TEST(StreamNames, TablesAndStreamsEncodeAsTheInstallerStoresThem) {
  // "_Tables" as every installer database stores it.
  EXPECT_EQ(EncodeStreamName("_Tables", true),
            "\xE4\xA1\x80\xE3\xBD\xBF\xE4\x85\xA4\xE4\x88\xAF\xE4\xA0\xB6");
  for (const std::string name :
       {"_StringPool", "File", "Binary.Icon 1", "PCW_CAB_1A2B3C4D", "a", "x-y"}) {
    for (const bool table : {false, true}) {
      bool decodedTable = !table;
      EXPECT_EQ(DecodeStreamName(EncodeStreamName(name, table), &decodedTable), name);
      EXPECT_EQ(decodedTable, table) << name;
    }
  }
  // The name begins with a control character, and decoding leaves it exactly as given.
  EXPECT_EQ(DecodeStreamName("\005SummaryInformation"), "\005SummaryInformation");
}

}  // namespace
}  // namespace ziv::compound
