/*
 * Checks that FormatGuid writes sixteen bytes in order as upper-case hex in braces, and that
 * NewGuid gives distinct version-4 GUIDs in that form.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <regex>

namespace ziv {
namespace {

TEST(GuidTest, BytesAreWrittenInOrderAsUpperCaseHex) {
  std::array<std::uint8_t, 16> bytes{};
  // Bytes run 0x00, 0x11 up to 0xFF, so any reordered byte shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(FormatGuid(bytes), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

TEST(GuidTest, NewGuidsAreRandomVersionFourInRegistryForm) {
  const std::regex form(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  const std::string first = NewGuid();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_NE(first, NewGuid());
}

}  // namespace
}  // namespace ziv
