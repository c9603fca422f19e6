/*
 * Checks how a level string maps to 7-Zip command switches and to a display name. Only the exact
 * strings "0" to "4" get their own switch sets. Every other string, whether empty, padded,
 * multi-digit or a word, falls back to the Best switches under the name Default.
 */
#include "archive/compression_switches.h"

#include <gtest/gtest.h>

namespace ziv {
namespace {

TEST(CompressionSwitches, MapsTheFiveLevelsExactlyAndEverythingElseToBest) {
  const std::string best =
      "-mmt=off -ms=on -mhc=on -m0=BCJ2 -m1=LZMA -m1d=25 -m1mf=bt4b -m1fb=255 -m2=LZMA -m2d=20 "
      "-m2mf=bt4b -m2fb=64 -m3=LZMA -m3d=20 -m3mf=bt4b -m3fb=64 -mb0:1 -mb0s1:2 -mb0s2:3 ";
  struct Case {
    std::string level;
    std::string switches;
    std::string name;
  };
  const Case cases[] = {
      {"0", "-mmt=off -ms=off -mhc=off -m0=None -m0=Copy ", "None"},
      {"1", "-mmt=off -ms=off -mhc=off -m0=LZMA -m0d=15 -m0mf=hc3 -m0fb=32  ", "Fast"},
      {"2", "-mmt=off -ms=off -mhc=off -m0=LZMA -m0d=21 -m0mf=bt4 -m0fb=32  ", "Fair"},
      {"3", "-mmt=off -ms=on -mhc=on -m0=BCJ -m1=LZMA -m1d=23 -m1mf=bt4 -m1fb=64  ", "Good"},
      {"4", best, "Best"},
      {"7", best, "Default"},
      {"", best, "Default"},
      {"best", best, "Default"},
      {"0 ", best, "Default"},
      {"00", best, "Default"},
  };
  for (const Case& c : cases) {
    // The level is printed in quotes so that a failure shows empty or space-padded input plainly.
    EXPECT_EQ(CompressionSwitches(c.level), c.switches) << '"' << c.level << '"';
    EXPECT_EQ(CompressionLevelName(c.level), c.name) << '"' << c.level << '"';
  }
  // kStoredLevel must give the same switches as "0", however it is spelt.
  EXPECT_EQ(CompressionSwitches(kStoredLevel), cases[0].switches);
}

}  // namespace
}  // namespace ziv
