/*
 * Tests ResourceUpdate and the operations built on it: ReplaceIconGroup, string table blocks and
 * ReplaceImageResources. The inputs are copies of kit executables and synthetic images. Each test
 * rewrites a file, then checks it in two ways. Inside, it reads the tree back through
 * ReadResourceTree via TreeOf. Outside, it asks pefile (DescribeWithPefile) and wrestool whether
 * the identifiers, data, section layout, checksum and data directories agree. IconIds and GroupIds
 * turn a tree into the identifier lists the tests compare. IconWithImages builds smaller icon
 * files from the kit's test icon. Further cases check that damaged input leaves the file
 * untouched. Others check that debug entries and the overlay follow data that moves.
 */
#include "peres/resource_update.h"

#include <gtest/gtest.h>

#include "peres/byte_source.h"
#include "peres/icon_group.h"
#include "peres/image_resources.h"
#include "peres/pe_image.h"
#include "peres/relocations.h"
#include "peres/string_table.h"
#include "peres/version_update.h"
#include "pe_test_support.h"
#include "synthetic_pe.h"

namespace ziv {
namespace {

using test::ScratchDir;

// Standard Win32 values: resource type 3 is an icon image, 14 is an icon group, and language 1033
// is US English.
const ResourceKey kIcon = ResourceKey::Id(3);
const ResourceKey kGroup = ResourceKey::Id(14);
const ResourceKey kUs = ResourceKey::Id(1033);

ResourceTree TreeOf(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadAll(path);
  MemorySource source(bytes);
  return ReadResourceTree(source, ParsePeImage(source));
}

// Each name under the icon type is a numeric icon identifier; an empty list means the file has no
// icons.
std::vector<uint16_t> IconIds(const ResourceTree& tree) {
  std::vector<uint16_t> ids;
  auto type = tree.types.find(kIcon);
  if (type == tree.types.end()) return ids;
  for (const auto& [name, languages] : type->second.names) ids.push_back(name.id);
  return ids;
}

// Group icon data is a 6-byte header with the image count at offset 4, followed by 14-byte entries
// whose icon identifier sits at offset 12. For example, the second entry's identifier is at 6 + 14
// + 12 = 32.
std::vector<uint16_t> GroupIds(const ResourceTree& tree, const std::string& group) {
  std::vector<uint16_t> ids;
  const ResourceEntry* entry = tree.Find(kGroup, ResourceKey::Name(group), kUs);
  if (entry == nullptr) return ids;
  for (size_t i = 0; i < GetU16(entry->data, 4); ++i)
    ids.push_back(GetU16(entry->data, 6 + i * 14 + 12));
  return ids;
}

// An icon file with the first `count` images of the kit's test icon.
std::vector<uint8_t> IconWithImages(size_t count) {
  IconFile full = ParseIconFile(test::ReadAll(ZIV_KIT_TEST_ICON));
  // Icon file header: reserved 0, type 1 (icon), then the image count as one byte.
  std::vector<uint8_t> out = {0, 0, 1, 0, static_cast<uint8_t>(count), 0};
  // Images begin after the 6-byte header and one 16-byte entry per image; for count 2 that is
  // offset 38.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
  std::vector<uint8_t> images;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> entry = full.images[i].entry;
    // Offset 12 of each entry is the image's file offset, rewritten for the new layout: the second
    // of two images lands at 38 plus the size of the first.
    PutU32(entry, 12, offset + static_cast<uint32_t>(images.size()));
    out.insert(out.end(), entry.begin(), entry.end());
    images.insert(images.end(), full.images[i].data.begin(), full.images[i].data.end());
  }
  out.insert(out.end(), images.begin(), images.end());
  return out;
}

// Writes one resource (language 1033) through an update of its own.
void WriteResource(const std::string& path, const ResourceKey& type, const ResourceKey& name,
                   std::vector<uint8_t> data) {
  ResourceUpdate update(path);
  update.Write(type, name, 1033, std::move(data));
  update.Commit();
}

// wrestool -l prints one line per resource with its type, name and language; stderr is merged so
// that errors show up in failure messages.
std::string WrestoolList(const std::string& path) {
  return test::Run("wrestool -l " + test::Quote(path) + " 2>&1");
}

TEST(ReplaceIconGroup, MoreImagesReuseIdentifiersThenTakeFreeOnes) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  const ResourceTree before = TreeOf(stub);
  // Precondition: the stub's MAINICON group refers to icons 1 and 2.
  ASSERT_EQ(GroupIds(before, "MAINICON"), (std::vector<uint16_t>{1, 2}));
  const test::PeFacts factsBefore = test::DescribeWithPefile(stub);

  // The test icon has three images, so identifiers 1 and 2 are reused and 3 is the first free one.
  ReplaceIconGroup(stub, ZIV_KIT_TEST_ICON, "MAINICON");

  const ResourceTree after = TreeOf(stub);
  // The rewritten file is still the same kind of file (here: executable).
  EXPECT_EQ(std::filesystem::status(stub).permissions(),
            std::filesystem::status(test::KitFile("interop/velstub.exe")).permissions());
  EXPECT_EQ(GroupIds(after, "MAINICON"), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(IconIds(after), (std::vector<uint16_t>{1, 2, 3}));
  // Seen from outside: wrestool lists the icons and rebuilds the same icon file.
  std::string list = WrestoolList(stub);
  for (const char* line :
       {"--type=3 --name=1 --language=1033", "--type=3 --name=2 --language=1033",
        "--type=3 --name=3 --language=1033", "--type=14 --name='MAINICON' --language=1033"}) {
    EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
  }
  std::string extracted = dir.File("out.ico");
  // wrestool rebuilds an .ico file from the group and its icons; only the prefix is compared
  // because the rebuilt file may be longer.
  test::Run("wrestool -x --type=14 --name=MAINICON -o " + test::Quote(extracted) + " " +
            test::Quote(stub));
  std::vector<uint8_t> icon = test::ReadAll(ZIV_KIT_TEST_ICON);
  std::vector<uint8_t> rebuilt = test::ReadAll(extracted);
  ASSERT_GE(rebuilt.size(), icon.size());
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), rebuilt.begin()));
  // The version resource is untouched byte for byte.
  EXPECT_EQ(after.Find(ResourceKey::Id(16), ResourceKey::Id(1), kUs)->data,
            before.Find(ResourceKey::Id(16), ResourceKey::Id(1), kUs)->data);

  // The grown resources no longer fit before the relocations, which moved up.
  test::PeFacts facts = test::DescribeWithPefile(stub);
  test::ExpectValidImage(facts);
  // The relocations move as a whole, so pefile counts as many blocks as before.
  EXPECT_EQ(facts.Get("relocation_blocks"), factsBefore.Get("relocation_blocks"));
  std::vector<std::string> sections = facts.All("section");
  ASSERT_EQ(sections.size(), factsBefore.All("section").size());
  // .reloc is still the last section, but its line differs because its offset and address changed.
  EXPECT_EQ(sections.back().substr(0, 7), ".reloc,");
  EXPECT_NE(sections.back(), factsBefore.All("section").back());
  EXPECT_NE(facts.Get("reloc_dir"), factsBefore.Get("reloc_dir"));
  EXPECT_NE(facts.Get("size_of_image"), factsBefore.Get("size_of_image"));
  // Initialized data grows by exactly what the resource section grew.
  auto rawOfResources = [](const test::PeFacts& f) {
    for (const std::string& s : f.All("section")) {
      if (s.rfind(".rsrc,", 0) == 0)
        return std::stoul(s.substr(s.rfind(',', s.rfind(',') - 1) + 1), nullptr, 16);
    }
    return 0ul;
  };
  // Initialized data must grow by exactly the growth of .rsrc's raw size, so no other section is
  // counted twice.
  EXPECT_EQ(std::stoul(facts.Get("size_of_initialized_data"), nullptr, 16) -
                std::stoul(factsBefore.Get("size_of_initialized_data"), nullptr, 16),
            rawOfResources(facts) - rawOfResources(factsBefore));
  EXPECT_GT(rawOfResources(facts), rawOfResources(factsBefore));

  // The stub can still lose its relocations afterwards (which clears the checksum).
  EXPECT_TRUE(StripRelocations(stub));
  facts = test::DescribeWithPefile(stub);
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  // Stripping relocations leaves the checksum field at zero.
  EXPECT_EQ(facts.Get("checksum"), "0x0");
  EXPECT_EQ(facts.Get("raw_data_in_file"), "1");
  // ...and then take the project's version, as the build prepares the stub.
  UpdateVersionResource(stub, "5.4.3.2", "Acme", "Acme Setup", "(c) Acme");
  facts = test::DescribeWithPefile(stub);
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  EXPECT_EQ(facts.Get("file_version"), "5.4.3.2");
  EXPECT_EQ(facts.Get("version_040904e4_CompanyName"), "Acme");
}

TEST(ReplaceIconGroup, FewerImagesDropTheRest) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  std::string icon = dir.File("one.ico");
  test::WriteAll(icon, IconWithImages(1));
  ReplaceIconGroup(stub, icon, "MAINICON");
  ResourceTree after = TreeOf(stub);
  // A one-image icon keeps only identifier 1; icon 2 is deleted instead of being left orphaned.
  EXPECT_EQ(GroupIds(after, "MAINICON"), (std::vector<uint16_t>{1}));
  EXPECT_EQ(IconIds(after), (std::vector<uint16_t>{1}));
  EXPECT_EQ(WrestoolList(stub).find("--type=3 --name=2"), std::string::npos);
  test::ExpectValidImage(test::DescribeWithPefile(stub));
}

TEST(ReplaceIconGroup, FreeIdentifiersSkipIconsInUse) {
  ScratchDir dir;
  std::string sfx;
  ZIV_COPY_KIT_FILE(dir, "dependent.exe", "sfx.exe", sfx);
  // Icon 2 belongs to nobody's group but is in use all the same.
  WriteResource(sfx, kIcon, ResourceKey::Id(2), IconWithImages(1));
  ReplaceIconGroup(sfx, ZIV_KIT_TEST_ICON, "IDI_ICON3");
  ResourceTree after = TreeOf(sfx);
  // Identifier 1 is reused, and the next free identifiers skip 2, so the three images get 1, 3 and
  // 4.
  EXPECT_EQ(GroupIds(after, "IDI_ICON3"), (std::vector<uint16_t>{1, 3, 4}));
  // A group the file did not have starts at 50.
  std::string two = dir.File("two.ico");
  test::WriteAll(two, IconWithImages(2));
  // A new group does not take the lowest free identifiers but starts its own range at 50.
  ReplaceIconGroup(sfx, two, "NEWGROUP");
  after = TreeOf(sfx);
  EXPECT_EQ(GroupIds(after, "NEWGROUP"), (std::vector<uint16_t>{50, 51}));
  EXPECT_EQ(GroupIds(after, "IDI_ICON3"), (std::vector<uint16_t>{1, 3, 4}));
  test::ExpectValidImage(test::DescribeWithPefile(sfx));
}

TEST(ReplaceIconGroup, UnreadableOrDamagedIconsLeaveTheFileAlone) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  const std::vector<uint8_t> original = test::ReadAll(stub);
  std::vector<uint8_t> damaged = IconWithImages(2);
  // Offset 6 + 16 + 12 is the file-offset field of the second image's entry.
  PutU32(damaged, 6 + 16 + 12, 0x100000);  // second image far past the end
  // GIF magic bytes: not an icon file at all.
  std::vector<uint8_t> notIcon = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  test::WriteAll(dir.File("damaged.ico"), damaged);
  test::WriteAll(dir.File("not.ico"), notIcon);
  for (const char* icon : {"damaged.ico", "not.ico", "missing.ico"}) {
    SCOPED_TRACE(icon);
    // ReplaceIconGroup raises nothing for any of these inputs; the check is only that the bytes
    // stay the same.
    ReplaceIconGroup(stub, dir.File(icon), "MAINICON");
    EXPECT_EQ(test::ReadAll(stub), original);
  }
  // Not an executable at all: nothing happens and nothing is raised.
  std::string text = dir.File("text.exe");
  test::WriteAll(text, {'x'});
  ReplaceIconGroup(text, ZIV_KIT_TEST_ICON, "MAINICON");
  EXPECT_EQ(test::ReadAll(text), std::vector<uint8_t>{'x'});
}

TEST(StringTable, BlocksAreWrittenAndReadBack) {
  ScratchDir dir;
  std::string sfx;
  ZIV_COPY_KIT_FILE(dir, "dependent.exe", "sfx.exe", sfx);
  const ResourceTree before = TreeOf(sfx);
  // Block n holds identifiers 16(n-1) to 16n-1, so first[9] becomes string 9, second[3] string 19
  // and fifth[5] string 69.
  StringBlockTexts first{};  // identifiers 0-15
  first[9] = "Setup-Dateien werden entpackt...";
  // A single Windows-1252 byte; pefile reports UTF-8, so it comes back as the two bytes C3 A4.
  first[13] = "Der tempor\xe4re Ordner kann nicht erstellt werden.";  // Windows-1252
  StringBlockTexts second{};                                          // 16-31
  second[3] = "Entpacke: ";
  StringBlockTexts fifth{};  // 64-79
  fifth[5] = "Installation wird vorbereitet...";
  {
    ResourceUpdate update(sfx);
    WriteStringTableBlock(update, 1, first);
    WriteStringTableBlock(update, 2, second);
    WriteStringTableBlock(update, 5, fifth);
    update.Commit();
  }
  test::PeFacts facts = test::DescribeWithPefile(sfx);
  test::ExpectValidImage(facts);
  EXPECT_EQ(facts.Get("string_9"), "Setup-Dateien werden entpackt...");
  EXPECT_EQ(facts.Get("string_13"), "Der tempor\xc3\xa4re Ordner kann nicht erstellt werden.");
  EXPECT_EQ(facts.Get("string_19"), "Entpacke: ");
  EXPECT_EQ(facts.Get("string_69"), "Installation wird vorbereitet...");
  // Strings the blocks leave empty are gone (they were set before).
  EXPECT_EQ(facts.Get("string_10"), "<missing>");
  EXPECT_EQ(facts.Get("string_71"), "<missing>");

  const ResourceTree after = TreeOf(sfx);
  const ResourceEntry* block1 = after.Find(ResourceKey::Id(6), ResourceKey::Id(1), kUs);
  ASSERT_NE(block1, nullptr);
  // Each of the 16 slots has a 16-bit length and one UTF-16 unit per Windows-1252 byte. The
  // 32-character first[9] alone takes 64 bytes, and the lengths add 32 bytes.
  size_t units = first[9].size() + first[13].size();
  EXPECT_EQ(block1->data.size(), 2 * (units + 16));
  std::array<std::u16string, 16> strings = ParseStringTableBlock(block1->data);
  EXPECT_EQ(strings[13], u"Der tempor\u00e4re Ordner kann nicht erstellt werden.");
  // Everything the update did not touch stays byte for byte.
  for (const auto& [type, names] : before.types) {
    if (type.id == 6 && !type.named) continue;
    for (const auto& [name, languages] : names.names) {
      for (const auto& [language, entry] : languages.languages) {
        const ResourceEntry* now = after.Find(type, name, language);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->data, entry.data);
      }
    }
  }
}

TEST(StringTable, OversizedBlockIsRejected) {
  StringBlockTexts texts{};
  // 16 × 2100 + 16 = 33616 units is 67232 bytes, over the limit; 16 × 2040 + 16 = 32656 units is
  // 65312 bytes and fits.
  for (std::string& t : texts) t = std::string(2100, 'x');  // 16 * 2100 units: over 65536 bytes
  EXPECT_THROW(BuildStringTableBlock(texts), PeFormatError);
  texts.fill(std::string(2040, 'x'));
  EXPECT_EQ(BuildStringTableBlock(texts).size(), 2u * (16 * 2040 + 16));
}

TEST(ResourceUpdate, OtherLanguagesAndNamedResourcesSurvive) {
  ScratchDir dir;
  std::string sfx;
  ZIV_COPY_KIT_FILE(dir, "dependent.exe", "sfx.exe", sfx);
  const ResourceKey custom = ResourceKey::Name(std::string_view("PAYLOAD"));
  // 70000 bytes with a varying pattern, so truncated or shifted data cannot go unnoticed.
  std::vector<uint8_t> blob(70000);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  {
    ResourceUpdate update(sfx);
    // A German (1031) block whose first string has length 4 and holds "Abcd" in UTF-16LE.
    update.Write(ResourceKey::Id(6), ResourceKey::Id(1), 1031,
                 {4, 0, 'A', 0, 'b', 0, 'c', 0, 'd', 0});
    update.Write(custom, ResourceKey::Id(7), 0, blob);
    update.Commit();
  }
  {
    ResourceUpdate update(sfx);
    StringBlockTexts texts{};
    texts[0] = "English";
    // The second update rewrites block 1 in its own language; the 1031 block from the first update
    // must survive it.
    WriteStringTableBlock(update, 1, texts);
    // Deleting what is not there reports it and changes nothing.
    EXPECT_FALSE(update.Delete(ResourceKey::Id(6), ResourceKey::Id(9), 1033));
    update.Commit();
  }
  ResourceTree tree = TreeOf(sfx);
  ASSERT_NE(tree.Find(ResourceKey::Id(6), ResourceKey::Id(1), ResourceKey::Id(1031)), nullptr);
  EXPECT_EQ(tree.Find(ResourceKey::Id(6), ResourceKey::Id(1), ResourceKey::Id(1031))->data,
            (std::vector<uint8_t>{4, 0, 'A', 0, 'b', 0, 'c', 0, 'd', 0}));
  ASSERT_NE(tree.Find(custom, ResourceKey::Id(7), ResourceKey::Id(0)), nullptr);
  EXPECT_EQ(tree.Find(custom, ResourceKey::Id(7), ResourceKey::Id(0))->data, blob);
  test::ExpectValidImage(test::DescribeWithPefile(sfx));
  EXPECT_NE(WrestoolList(sfx).find("--type='PAYLOAD' --name=7 --language=0"), std::string::npos)
      << WrestoolList(sfx);

  // Taking the large resource out again shrinks the file back.
  size_t grown = test::ReadAll(sfx).size();
  {
    ResourceUpdate update(sfx);
    EXPECT_TRUE(update.Delete(custom, ResourceKey::Id(7), 0));
    update.Commit();
  }
  // Deleting the 70000-byte resource must give back at least 60000 bytes of file size.
  EXPECT_LT(test::ReadAll(sfx).size() + 60000, grown);
  test::ExpectValidImage(test::DescribeWithPefile(sfx));
}

TEST(ResourceUpdate, EmptyResourcesReadBack) {
  // An empty resource last in the section once pointed just past its end.
  ScratchDir dir;
  std::string sfx;
  ZIV_COPY_KIT_FILE(dir, "dependent.exe", "sfx.exe", sfx);
  // Type 0x7FFF with no data, written as the only resource of its type.
  WriteResource(sfx, ResourceKey::Id(0x7FFF), ResourceKey::Id(1), {});
  ResourceTree tree = TreeOf(sfx);
  const ResourceEntry* empty = tree.Find(ResourceKey::Id(0x7FFF), ResourceKey::Id(1), kUs);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->data.empty());
  test::ExpectValidImage(test::DescribeWithPefile(sfx));
  // Opening the result again must parse the whole tree, including the file's existing string block
  // 5.
  ResourceUpdate again(sfx);  // and the file can be updated once more
  EXPECT_NE(again.Resources().Find(ResourceKey::Id(6), ResourceKey::Id(5), kUs), nullptr);
}

TEST(ResourceUpdate, DebugEntriesFollowTheDataThatMoves) {
  std::vector<uint8_t> stub = test::ReadAll(test::KitFile("interop/velstub.exe"));
  if (stub.empty()) GTEST_SKIP() << "kit not built";
  MemorySource source(stub);
  const PeImage image = ParsePeImage(source);
  auto section = [](const PeImage& in, const std::string& name) {
    for (const PeSection& s : in.sections) {
      if (s.Name() == name) return s;
    }
    ADD_FAILURE() << "no section " << name;
    return PeSection{};
  };
  const PeSection rdata = section(image, ".rdata");
  const PeSection reloc = section(image, ".reloc");
  // A debug directory in .rdata whose entries point at data in front of the
  // resources, behind them (.reloc) and in the overlay.
  const uint32_t overlay = static_cast<uint32_t>(stub.size());
  // A 64-byte overlay of distinct bytes, 0xA0 to 0xDF, appended past the last section.
  for (uint8_t i = 0; i < 64; ++i) stub.push_back(static_cast<uint8_t>(0xA0 + i));
  // Debug directory entries are 28 bytes each, with the data size at +16 and the file pointer at
  // +24; they overwrite .rdata bytes 16 onward.
  const uint32_t directoryAt = rdata.pointerToRawData + 16;
  // One pointer lies before the resources (.rdata), one after them (4 bytes into .reloc) and one
  // in the overlay.
  const std::vector<uint32_t> pointers = {rdata.pointerToRawData, reloc.pointerToRawData + 4,
                                          overlay};
  for (size_t e = 0; e < pointers.size(); ++e) {
    PutU32(stub, directoryAt + e * 28 + 16, 32);  // size of data
    PutU32(stub, directoryAt + e * 28 + 24, pointers[e]);
  }
  // Data directory 6 is the debug directory: its RVA is 16 bytes into .rdata and its size covers
  // three entries, 84 bytes.
  PutU32(stub, image.DataDirectoryOffset() + 6 * 8, rdata.virtualAddress + 16);
  PutU32(stub, image.DataDirectoryOffset() + 6 * 8 + 4,
         28 * static_cast<uint32_t>(pointers.size()));

  // Resources too large for their old place: .reloc and the overlay move up.
  ResourceTree tree = ReadResourceTree(source, image);
  // 70000 bytes of RCDATA (type 10) do not fit in the old resource space, which forces the later
  // data to move.
  tree.Set(ResourceKey::Id(10), ResourceKey::Id(1), kUs,
           ResourceEntry{std::vector<uint8_t>(70000, 7), 0, 0});
  std::vector<uint8_t> rebuilt = ReplaceImageResources(stub, tree);
  MemorySource again(rebuilt);
  const PeImage moved = ParsePeImage(again);
  ASSERT_GT(section(moved, ".reloc").pointerToRawData, reloc.pointerToRawData);
  const uint32_t newDirectoryAt = section(moved, ".rdata").pointerToRawData + 16;
  // .rdata lies before the resources and keeps its offset, so the directory stays in place.
  ASSERT_EQ(newDirectoryAt, directoryAt);
  const std::vector<uint32_t> expected = {rdata.pointerToRawData,
                                          section(moved, ".reloc").pointerToRawData + 4,
                                          static_cast<uint32_t>(rebuilt.size() - 64)};
  for (size_t e = 0; e < pointers.size(); ++e) {
    SCOPED_TRACE(e);
    uint32_t pointer = GetU32(rebuilt, newDirectoryAt + e * 28 + 24);
    EXPECT_EQ(pointer, expected[e]);
    ASSERT_LE(uint64_t{pointer} + 32, rebuilt.size());
    // Each updated pointer must still lead to the same 32 bytes it pointed at before the rebuild.
    EXPECT_TRUE(std::equal(rebuilt.begin() + pointer, rebuilt.begin() + pointer + 32,
                           stub.begin() + pointers[e]));
  }
}

TEST(ResourceUpdate, ImageWithoutResourcesGetsANewSection) {
  ScratchDir dir;
  std::string path = dir.File("plain.dll");
  ResourceTree original = test::TreeWithVersion(test::VersionResource(0x10000, 0, u"1.0"));
  // Varied bytes, so that padding does not make up most of this tiny image.
  std::vector<uint8_t> noise(8192);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  original.Set(ResourceKey::Id(10), ResourceKey::Id(1), ResourceKey::Id(1033),
               ResourceEntry{noise, 0, 0});
  std::vector<uint8_t> image = test::SyntheticImage(original, false);
  // Forget the resources: the directory entry goes, the section stays as data.
  PutU32(image, 0x40 + 24 + 96 + 16, 0);
  PutU32(image, 0x40 + 24 + 96 + 20, 0);
  test::WriteAll(path, image);
  {
    ResourceUpdate update(path);
    // With the directory cleared, the update starts from an empty tree.
    EXPECT_TRUE(update.Resources().types.empty());
    StringBlockTexts texts{};
    texts[1] = "one";
    WriteStringTableBlock(update, 1, texts);
    update.Commit();
  }
  test::PeFacts facts = test::DescribeWithPefile(path);
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  EXPECT_EQ(facts.Get("checksum_ok"), "1");
  EXPECT_EQ(facts.All("section").size(), 2u);
  EXPECT_EQ(facts.Get("string_1"), "one");
  // The resource directory now points to RVA 0x4000, the address where the written resources were
  // placed.
  EXPECT_EQ(facts.Get("resource_dir").substr(0, 7), "0x4000,");
}

}  // namespace
}  // namespace ziv
