/*
 * Checks that TextPool numbers each distinct text once, from 0 in order of first addition, and
 * that NumberMap keeps the first value stored for each pair of numbers while it grows.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/number_map.h"
#include "platform/text_pool.h"

namespace ziv {
namespace {

TEST(TextPoolTest, EachTextOnceWhateverItsSizeAndHowManyThereAre) {
  TextPool pool;
  EXPECT_EQ(pool.Find("absent"), TextPool::kNone);
  EXPECT_EQ(pool.Add(""), 0u);
  const std::string huge(200 * 1024, 'h');  // larger than a block
  EXPECT_EQ(pool.Add(huge), 1u);
  for (int i = 0; i < 100000; ++i) pool.Add("text " + std::to_string(i));
  // The empty text, the huge one and the 100000 numbered texts.
  EXPECT_EQ(pool.Size(), 100002u);
  EXPECT_EQ(pool.Add(""), 0u);
  EXPECT_EQ(pool.Add(huge), 1u);
  EXPECT_EQ(pool.Text(1), huge);
  for (int i : {0, 1, 4095, 99999}) {
    const std::string text = "text " + std::to_string(i);
    // "text i" came after "" and the huge text, so it got i + 2, for example 4097 for "text 4095".
    ASSERT_EQ(pool.Find(text), static_cast<uint32_t>(i + 2)) << text;
    EXPECT_EQ(pool.Text(pool.Find(text)), text);
  }
  EXPECT_EQ(pool.Find("text 100000"), TextPool::kNone);
}

TEST(NumberMapTest, KeepsTheFirstValueOfEachKeyThroughGrowth) {
  NumberMap map;
  EXPECT_EQ(map.Find(7), nullptr);
  for (uint32_t i = 0; i < 50000; ++i) {
    ASSERT_TRUE(map.Emplace(NumberMap::Pair(i, i * 3), i).second);
  }
  const auto [value, stored] = map.Emplace(NumberMap::Pair(5, 15), 99);
  EXPECT_FALSE(stored);
  EXPECT_EQ(*value, 5u);
  *value = 6;
  EXPECT_EQ(*map.Find(NumberMap::Pair(5, 15)), 6u);
  // Pair order matters: (15, 5) is a different key from (5, 15).
  EXPECT_EQ(map.Find(NumberMap::Pair(15, 5)), nullptr);
  EXPECT_EQ(*map.Find(NumberMap::Pair(49999, 149997)), 49999u);
  EXPECT_EQ(map.Size(), 50000u);
}

}  // namespace
}  // namespace ziv
