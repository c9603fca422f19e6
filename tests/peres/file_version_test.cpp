/*
 * Tests reading a PE file's version: from kit binaries, checked against pefile and skipped when
 * the kit is not built, and from synthetic PE32 and PE32+ images written to a scratch folder.
 * These cover the packed version halves and the split parts, files with no version or a damaged
 * one, and the language taken from a version resource's translation list.
 */
#include "peres/file_version.h"

#include <gtest/gtest.h>

#include "pe_test_support.h"
#include "synthetic_pe.h"

namespace ziv {
namespace {

using test::ScratchDir;

TEST(ReadFileVersion, KitBinariesAgreeWithPefile) {
  // GTEST_SKIP returns from the whole test, so one missing kit file skips the remaining binaries
  // as well.
  for (const char* relative : {"interop/velstub.exe", "dependent.exe", "interop/vel.dll",
                               "actex.dll", "interop/actad.dll", "interop/actadv.dll"}) {
    SCOPED_TRACE(relative);
    std::string path = test::KitFile(relative);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "kit not built";
    EXPECT_EQ(ReadFileVersion(path), test::DescribeWithPefile(path).Get("file_version"));
    EXPECT_EQ(ReadFileVersion(path), "1.0.0.0");
  }
}

// Each image is written twice, once for each PE format, with the same version resource, so both
// header layouts lead to the same numbers.
TEST(ReadFileVersion, ThirtyTwoAndSixtyFourBitImages) {
  ScratchDir dir;
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    std::string path = dir.File(plus ? "x64.dll" : "x86.dll");
    test::WriteAll(path, test::SyntheticImage(test::TreeWithVersion(test::VersionResource(
                                                  0x00020003, 0x00040005, u"2.3.4.5")),
                                              plus));
    FileVersionParts parts;
    uint32_t high = 0;
    uint32_t low = 0;
    ReadFileVersion(path, parts, high, low);
    EXPECT_EQ(high, 0x00020003u);
    EXPECT_EQ(low, 0x00040005u);
    EXPECT_EQ(parts.major, 2);
    EXPECT_EQ(parts.build, 5);
    EXPECT_EQ(ReadFileVersion(path), "2.3.4.5");
    EXPECT_EQ(test::DescribeWithPefile(path).Get("file_version"), "2.3.4.5");
  }
}

// Five inputs without a usable version: plain text, an empty file, an image with only an icon
// resource, a version with a damaged signature, and a path that was never written.
TEST(ReadFileVersion, FilesWithoutVersionGiveZeroesAndKeepTheHalves) {
  ScratchDir dir;
  std::string text = dir.File("readme.txt");
  test::WriteAll(text, {'h', 'e', 'l', 'l', 'o'});
  std::string empty = dir.File("empty.dll");
  test::WriteAll(empty, {});
  std::string noVersion = dir.File("noversion.dll");
  ResourceTree onlyIcon;
  onlyIcon.Set(ResourceKey::Id(3), ResourceKey::Id(1), ResourceKey::Id(1033),
               ResourceEntry{{1, 2, 3}, 0, 0});
  test::WriteAll(noVersion, test::SyntheticImage(onlyIcon, false));
  std::string badSignature = dir.File("badsig.dll");
  auto version = test::VersionResource(0x00010000, 0, u"1.0");
  version[40] ^= 0xFF;  // inside the fixed information's signature
  test::WriteAll(badSignature, test::SyntheticImage(test::TreeWithVersion(version), false));

  for (const std::string& path : {text, empty, noVersion, badSignature, dir.File("missing.dll")}) {
    SCOPED_TRACE(path);
    // The parts start at 9 and the halves at marker values, so the checks show that the parts are
    // cleared while the halves are left untouched.
    FileVersionParts parts{9, 9, 9, 9};
    uint32_t high = 0xAAAA;
    uint32_t low = 0xBBBB;
    ReadFileVersion(path, parts, high, low);
    EXPECT_EQ(parts.major + parts.minor + parts.release + parts.build, 0);
    EXPECT_EQ(high, 0xAAAAu);
    EXPECT_EQ(low, 0xBBBBu);
    EXPECT_EQ(ReadFileVersion(path), "0.0.0.0");
  }
}

// Installers record a versioned file's language: the first translation its version
// resource lists, whatever the string tables say.
TEST(ReadFileVersionInfo, LanguageOfTheFirstTranslation) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> translations;
    size_t translationBytes;
    std::optional<uint16_t> language;
  };
  // A translationBytes of SIZE_MAX is passed for a full list; 2 cuts the value short. An empty or
  // cut list must give no language, not a zero one.
  const Case cases[] = {
      {"German", {{0x0407, 1252}}, SIZE_MAX, 0x0407},
      {"first of two", {{0x040C, 1252}, {0x0409, 1200}}, SIZE_MAX, 0x040C},
      {"language neutral", {{0x0000, 1200}}, SIZE_MAX, 0x0000},
      {"empty list", {}, SIZE_MAX, std::nullopt},
      {"value cut short", {{0x0407, 1252}}, 2, std::nullopt},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file.
    const std::string path = dir.File("v.dll");
    test::WriteAll(path,
                   test::SyntheticImage(test::TreeWithVersion(test::VersionResourceWithTranslations(
                                            c.translations, c.translationBytes)),
                                        false));
    const FileVersionInfo info = ReadFileVersionInfoOf(path);
    ASSERT_TRUE(info.version.has_value());
    // The version stays readable whatever the translation list holds.
    EXPECT_EQ(FileVersionText(*info.version), "1.2.3.4");
    EXPECT_EQ(info.language, c.language);
    // pefile keeps only the last pair of a list, so it can confirm a single translation.
    if (c.language && c.translations.size() == 1) {
      EXPECT_EQ(test::DescribeWithPefile(path).Get("first_translation_language"),
                std::to_string(*c.language));
    }
  }
  // No VarFileInfo at all: a version without a language.
  const std::string plain = dir.File("plain.dll");
  // Built without a translation list, the resource must still give a version but no language.
  test::WriteAll(plain,
                 test::SyntheticImage(
                     test::TreeWithVersion(test::VersionResource(0x00010000, 0, u"1.0")), false));
  EXPECT_FALSE(ReadFileVersionInfoOf(plain).language.has_value());
  EXPECT_TRUE(ReadFileVersionInfoOf(plain).version.has_value());
}

TEST(ReadFileVersionInfo, KitBinariesListUsEnglish) {
  const std::string path = test::KitFile("interop/velstub.exe");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "kit not built";
  // 0x0409 is 1033 in decimal, the form pefile prints.
  EXPECT_EQ(ReadFileVersionInfoOf(path).language, std::optional<uint16_t>(0x0409));
  EXPECT_EQ(test::DescribeWithPefile(path).Get("first_translation_language"), "1033");
}

}  // namespace
}  // namespace ziv
