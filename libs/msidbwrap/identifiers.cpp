/*
 * Turns texts into the installer's forms: identifiers cut to a length while a hash keeps cut texts
 * apart, and table keys made unique with numeric suffixes. It also generates 8.3 short names per
 * folder and derives component codes from parts as name-based SHA-1 GUIDs. KeyPool and ShortNames
 * keep their texts as numbers in a shared TextPool and remember what they gave out, so the same
 * sequence of calls gives the same results.
 */
#include "libs/msidbwrap/identifiers.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/guid.h"

namespace ziv::msidbwrap {
namespace {

bool IsIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// This is 32-bit FNV-1a over the bytes; it only marks identifiers that had to be cut to length.
uint32_t Fnv1a(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// Characters that no short name may hold (besides control characters).
bool IsShortNameChar(char c) {
  // Space and every control character fail here, as do the listed characters. '.' is refused too,
  // so a short name's base and extension are checked separately from their dot.
  if (static_cast<unsigned char>(c) <= 32) return false;
  return std::string_view("\\?|><:/*\"+,;=[].").find(c) == std::string_view::npos;
}

// Namespace of the wrapper's component codes; fixed so that codes survive rebuilds.
constexpr std::array<uint8_t, 16> kComponentNamespace = {
    0x3B, 0x6E, 0x4C, 0x91, 0x0D, 0x52, 0x4F, 0x7A, 0x9E, 0x21, 0x55, 0xC8, 0x70, 0x1B, 0xA4, 0x3F};

}  // namespace

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !IsIdentifierStart(text[0])) return false;
  for (char c : text) {
    if (!IsIdentifierChar(c)) return false;
  }
  return true;
}

std::string MakeIdentifier(std::string_view text, std::size_t maxLength) {
  std::string id;
  id.reserve(text.size() + 1);
  // A leading underscore makes text that starts with a digit valid: "9lives" becomes "_9lives",
  // and empty text becomes "_".
  if (text.empty() || !IsIdentifierStart(text[0])) id += '_';
  for (char c : text) id += IsIdentifierChar(c) ? c : '_';
  // Cut text keeps maxLength-9 characters, then "_" and eight hex digits of the hash of the
  // original text. With maxLength 20, a 30-character text gives 11 characters plus those 9. "a b"
  // and "a_b" hash apart even though both read "a_b".
  if (id.size() > maxLength) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "_%08X", Fnv1a(text));
    id = id.substr(0, maxLength - 9) + hash;
  }
  return id;
}

// The second member from Emplace tells whether the number was new; either way the key is now in
// taken_.
bool KeyPool::Take(std::string_view key) { return taken_.Emplace(texts_->Add(key), 0).second; }

std::string KeyPool::Unique(std::string_view base, std::size_t maxLength) {
  std::string candidate = MakeIdentifier(base, maxLength);
  if (Take(candidate)) return candidate;
  // nextSuffix_ remembers the last number tried for each candidate, so later calls start after it
  // instead of at 1.
  unsigned& n = nextSuffix_[candidate];
  for (;;) {
    const std::string suffix = "_" + std::to_string(++n);
    // The suffix replaces the candidate's end when it would not fit. With maxLength 10, a taken
    // "ABCDEFGHIJ" tries "ABCDEFGH_1"; if that cut key is taken too, the loop moves to the next
    // number.
    std::string key = candidate.substr(0, maxLength - suffix.size()) + suffix;
    if (Take(key)) return key;
  }
}

bool KeyPool::Claim(const std::string& key) { return Take(key); }

bool IsValidLongName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32) return false;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // "README" and "A.TXT" pass. "FOO." fails for its empty extension, and "A.B.C" fails because its
  // extension "B.C" holds a dot.
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base) {
    if (!IsShortNameChar(c)) return false;
  }
  for (char c : ext) {
    if (!IsShortNameChar(c)) return false;
  }
  return true;
}

std::string ShortNames::NameField(const std::string& folderKey, const std::string& longName) {
  const uint32_t folder = texts_.Add(folderKey);
  // Long names are looked up upper-cased within their folder, so "Readme.txt" and "README.TXT" in
  // one folder get one field.
  const uint64_t longKey = NumberMap::Pair(folder, texts_.Add(UpperCaseAscii(longName)));
  const auto [known, fresh] = names_.Emplace(longKey, kTaken);
  if (!fresh && *known != kTaken) return std::string(texts_.Text(*known));
  // Entries may move when the map grows: the field is stored through its key.
  const auto keep = [&](const std::string& field) {
    *names_.Find(longKey) = texts_.Add(field);
    return field;
  };
  // A long name that is a short name takes itself, also when a made-up one has it.
  if (IsValidShortName(longName)) return keep(longName);
  const std::size_t dot = longName.rfind('.');
  auto filtered = [](std::string_view part, std::size_t limit) {
    std::string out;
    for (char c : part) {
      if (out.size() == limit) break;
      if (IsShortNameChar(c)) out += c;
    }
    return UpperCaseAscii(out);
  };
  // filtered skips forbidden characters and stops once the limit of kept ones is reached. For
  // example, "Program Files" (no dot) gives the base "PROGRAMF", and the first free tail makes
  // "PROGRA~1" with the field "PROGRA~1|Program Files".
  std::string base = filtered(longName.substr(0, dot), 8);
  if (base.empty()) base = "_";
  const std::string ext =
      dot == std::string::npos ? "" : filtered(std::string_view(longName).substr(dot + 1), 3);
  // Numbers below the last one given out for the stem were all taken then, and taken
  // names stay taken.
  const uint64_t stem = NumberMap::Pair(folder, texts_.Add(base + '.' + ext));
  for (unsigned n = *lastTail_.Emplace(stem, 0).first + 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    // A longer tail cuts more of the base: "~10" leaves five characters of it.
    std::string shortName = base.substr(0, 8 - std::min<std::size_t>(8, tail.size())) + tail;
    if (!ext.empty()) shortName += "." + ext;
    // A generated name is marked kTaken in the same map that holds long names, so no later
    // generated name in that folder can be the same.
    if (names_.Emplace(NumberMap::Pair(folder, texts_.Add(shortName)), kTaken).second) {
      *lastTail_.Find(stem) = n;
      return keep(shortName + "|" + longName);
    }
  }
}

std::string DerivedGuid(const std::vector<std::string>& parts) {
  GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, kComponentNamespace.data(), kComponentNamespace.size());
  for (const std::string& part : parts) {
    g_checksum_update(sha1, reinterpret_cast<const guchar*>(part.data()),
                      static_cast<gssize>(part.size()));
    // The 0x1F after each part keeps ["ab","c"] and ["a","bc"] apart.
    const guchar separator = 0x1F;
    g_checksum_update(sha1, &separator, 1);
  }
  guint8 digest[20];
  gsize length = sizeof digest;
  g_checksum_get_digest(sha1, digest, &length);
  g_checksum_free(sha1);
  std::array<uint8_t, 16> bytes;
  // Only the first 16 of the 20 digest bytes are used.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = digest[i];
  // These lines set version 5 in the high nibble of byte 6 and the RFC 4122 variant bits in byte
  // 8.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x50);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return FormatGuid(bytes);
}

}  // namespace ziv::msidbwrap
