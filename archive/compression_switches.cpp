/*
 * Maps a level text "0" to "4" to a 7-Zip switch string and a display name by searching one table.
 */
#include "archive/compression_switches.h"

#include <array>

namespace ziv {

namespace {

struct Level {
  std::string_view level;
  std::string_view name;
  std::string_view switches;  // trailing blanks are part of the string
};

// Levels 0 to 2 use a single method; levels 3 and 4 put a BCJ or BCJ2 filter ahead of LZMA.
constexpr std::array kLevels = {
    Level{"0", "None", "-mmt=off -ms=off -mhc=off -m0=None -m0=Copy "},
    Level{"1", "Fast", "-mmt=off -ms=off -mhc=off -m0=LZMA -m0d=15 -m0mf=hc3 -m0fb=32  "},
    Level{"2", "Fair", "-mmt=off -ms=off -mhc=off -m0=LZMA -m0d=21 -m0mf=bt4 -m0fb=32  "},
    Level{"3", "Good", "-mmt=off -ms=on -mhc=on -m0=BCJ -m1=LZMA -m1d=23 -m1mf=bt4 -m1fb=64  "},
    Level{"4", "Best",
          "-mmt=off -ms=on -mhc=on -m0=BCJ2 -m1=LZMA -m1d=25 -m1mf=bt4b -m1fb=255 -m2=LZMA "
          "-m2d=20 -m2mf=bt4b -m2fb=64 -m3=LZMA -m3d=20 -m3mf=bt4b -m3fb=64 -mb0:1 -mb0s1:2 "
          "-mb0s2:3 "},
};
constexpr std::string_view kDefaultName = "Default";
// Index 4 is the "Best" row. An unknown level such as "5", "04" or "" gets its switches but the
// name "Default", because matching is exact.
constexpr std::size_t kDefaultLevel = 4;

}  // namespace

std::string CompressionSwitches(std::string_view level) {
  for (const Level& entry : kLevels) {
    if (entry.level == level) return std::string(entry.switches);
  }
  return std::string(kLevels[kDefaultLevel].switches);
}

std::string CompressionLevelName(std::string_view level) {
  for (const Level& entry : kLevels) {
    if (entry.level == level) return std::string(entry.name);
  }
  return std::string(kDefaultName);
}

}  // namespace ziv
