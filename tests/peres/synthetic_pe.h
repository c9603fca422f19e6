// Small PE images and version resources built in memory, for the reader tests:
// 32- and 64-bit headers around one resource section, laid out by hand so the
// tests can damage any field they like.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "peres/byte_source.h"
#include "peres/resource_tree.h"

namespace ziv::test {

// One node of a version resource with its children, 4-byte aligned.
inline std::vector<uint8_t> VersionNodeBytes(const std::u16string& key, uint16_t type,
                                             const std::vector<uint8_t>& value,
                                             uint16_t valueLength,
                                             const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> out(6, 0);
  for (char16_t c : key) AppendU16(out, static_cast<uint16_t>(c));
  AppendU16(out, 0);
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), value.begin(), value.end());
  for (const auto& child : children) {
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), child.begin(), child.end());
  }
  PutU16(out, 0, static_cast<uint16_t>(out.size()));
  PutU16(out, 2, valueLength);
  PutU16(out, 4, type);
  return out;
}

inline std::vector<uint8_t> TextValue(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) AppendU16(out, static_cast<uint16_t>(c));
  AppendU16(out, 0);
  return out;
}

inline std::vector<uint8_t> StringNode(const std::u16string& key, const std::u16string& text) {
  return VersionNodeBytes(key, 1, TextValue(text), static_cast<uint16_t>(text.size() + 1), {});
}

// A version resource with the fixed file version high.low and the four strings.
inline std::vector<uint8_t> VersionResource(uint32_t high, uint32_t low,
                                            const std::u16string& fileVersionText) {
  std::vector<uint8_t> fixed(52, 0);
  PutU32(fixed, 0, 0xFEEF04BD);
  PutU32(fixed, 4, 0x00010000);
  PutU32(fixed, 8, high);
  PutU32(fixed, 12, low);
  auto table = VersionNodeBytes(u"040904e4", 1, {}, 0,
                                {StringNode(u"CompanyName", u"Old Company Name"),
                                 StringNode(u"FileDescription", u"Old description text"),
                                 StringNode(u"FileVersion", fileVersionText),
                                 StringNode(u"LegalCopyright", u"Old legal notice text")});
  auto strings = VersionNodeBytes(u"StringFileInfo", 1, {}, 0, {table});
  return VersionNodeBytes(u"VS_VERSION_INFO", 0, fixed, 52, {strings});
}

// A version resource like VersionResource's, listing the translations (language id, code
// page) under VarFileInfo; translationBytes cuts the Translation value short when smaller.
inline std::vector<uint8_t> VersionResourceWithTranslations(
    const std::vector<std::pair<uint16_t, uint16_t>>& translations,
    size_t translationBytes = SIZE_MAX) {
  std::vector<uint8_t> fixed(52, 0);
  PutU32(fixed, 0, 0xFEEF04BD);
  PutU32(fixed, 4, 0x00010000);
  PutU32(fixed, 8, 0x00010002);
  PutU32(fixed, 12, 0x00030004);
  std::vector<uint8_t> pairs;
  for (const auto& [language, codepage] : translations) {
    AppendU16(pairs, language);
    AppendU16(pairs, codepage);
  }
  if (pairs.size() > translationBytes) pairs.resize(translationBytes);
  auto translation =
      VersionNodeBytes(u"Translation", 0, pairs, static_cast<uint16_t>(pairs.size()), {});
  auto var = VersionNodeBytes(u"VarFileInfo", 1, {}, 0, {translation});
  auto table = VersionNodeBytes(u"040904e4", 1, {}, 0, {StringNode(u"FileVersion", u"1.2.3.4")});
  auto strings = VersionNodeBytes(u"StringFileInfo", 1, {}, 0, {table});
  return VersionNodeBytes(u"VS_VERSION_INFO", 0, fixed, 52, {strings, var});
}

// A minimal image: headers in the first 0x200 bytes, one ".rsrc" section at RVA
// 0x1000 holding the tree. pe32Plus picks the 64-bit optional header.
inline std::vector<uint8_t> SyntheticImage(const ResourceTree& tree, bool pe32Plus) {
  const uint32_t fileAlignment = 0x200;
  const uint32_t sectionAlignment = 0x1000;
  const uint32_t peOffset = 0x40;
  const uint16_t optionalSize = pe32Plus ? 240 : 224;
  std::vector<uint8_t> section = BuildResourceSection(tree, 0x1000);
  uint32_t rawSize =
      static_cast<uint32_t>((section.size() + fileAlignment - 1) / fileAlignment * fileAlignment);
  std::vector<uint8_t> out(0x200, 0);
  PutU16(out, 0, 0x5A4D);
  PutU32(out, 60, peOffset);
  PutU32(out, peOffset, 0x00004550);
  size_t fh = peOffset + 4;
  PutU16(out, fh, pe32Plus ? 0x8664 : 0x14C);
  PutU16(out, fh + 2, 1);
  PutU16(out, fh + 16, optionalSize);
  PutU16(out, fh + 18, pe32Plus ? 0x0022 : 0x0102);
  size_t oh = fh + 20;
  PutU16(out, oh, pe32Plus ? 0x20B : 0x10B);
  PutU32(out, oh + 8, rawSize);  // initialized data
  PutU32(out, oh + 16, 0x1000);  // entry point: inside the one section
  if (pe32Plus) {
    PutU32(out, oh + 24, 0x40000000);
    PutU32(out, oh + 28, 0x1);
  } else {
    PutU32(out, oh + 28, 0x400000);
  }
  PutU32(out, oh + 32, sectionAlignment);
  PutU32(out, oh + 36, fileAlignment);
  PutU16(out, oh + 40, 4);  // OS version
  PutU16(out, oh + 48, 4);  // subsystem version
  uint32_t sizeOfImage = 0x1000 + static_cast<uint32_t>((section.size() + sectionAlignment - 1) /
                                                        sectionAlignment * sectionAlignment);
  PutU32(out, oh + 56, sizeOfImage);
  PutU32(out, oh + 60, 0x200);
  PutU16(out, oh + 68, 2);  // GUI subsystem
  size_t dirs = oh + (pe32Plus ? 112 : 96);
  PutU32(out, dirs - 4, 16);
  PutU32(out, dirs + 2 * 8, 0x1000);
  PutU32(out, dirs + 2 * 8 + 4, static_cast<uint32_t>(section.size()));
  size_t st = oh + optionalSize;
  const char name[] = ".rsrc";
  for (int i = 0; i < 5; ++i) out[st + i] = static_cast<uint8_t>(name[i]);
  PutU32(out, st + 8, static_cast<uint32_t>(section.size()));
  PutU32(out, st + 12, 0x1000);
  PutU32(out, st + 16, rawSize);
  PutU32(out, st + 20, 0x200);
  PutU32(out, st + 36, 0x40000040);
  section.resize(rawSize, 0);
  out.insert(out.end(), section.begin(), section.end());
  return out;
}

inline ResourceTree TreeWithVersion(const std::vector<uint8_t>& version) {
  ResourceTree tree;
  tree.Set(ResourceKey::Id(16), ResourceKey::Id(1), ResourceKey::Id(1033),
           ResourceEntry{version, 0, 0});
  return tree;
}

}  // namespace ziv::test
