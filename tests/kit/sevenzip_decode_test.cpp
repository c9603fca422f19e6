// The self-extracting stub's 7z decoder, run natively: archives the build's archive
// library makes at every level come back byte for byte, and damaged or hostile
// archives are refused without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include "sevenzip_decode/sz_aes.h"
#include "sevenzip_decode/sz_archive.h"
#include "sevenzip_decode/sz_crc.h"
#include "sevenzip_decode/sz_path.h"
#include "sevenzip_decode/sz_sha256.h"
}

#include "peres/ansi_text.h"
#include "run_program.h"
#include "sfx_payload.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using testing::PayloadFile;
using testing::TempFolder;

// The tests' texts are UTF-8, which the resource writer's conversion reads as such.
std::u16string Utf16(const std::string& utf8) { return AnsiToUtf16(utf8); }

// Converts UTF-16 code units to UTF-8 for the map keys. A high surrogate that has another unit
// after it is joined with that unit into one code point, and any other unit is encoded alone.
// Example: U+20AC gives 0xE2 (0xE0 | 2), then 0x82 (0x80 | 0x02), then 0xAC (0x80 | 0x2C).
std::string Utf8(const uint16_t* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One entry as the sink delivered it. bytes stays empty for folders, because their callback passes
// no data.
struct Unpacked {
  std::string bytes;
  bool folder = false;
  uint32_t attributes = 0;
  bool hasModified = false;
  uint64_t modified = 0;
};

struct Extraction {
  int ticks = 0;     // calls while folders decoded
  int cancelAt = 0;  // the tick that asks to stop; 0 never
  SzResult opened = SZ_OK;
  SzResult extracted = SZ_ERROR_DATA;  // not reached unless opened
  int sinkCalls = 0;
  std::map<std::string, Unpacked> entries;
  std::set<uint32_t> methods;  // every coder of every folder
};

// Records one sink call under the entry's UTF-8 name, so a later entry with the same name replaces
// the earlier one. Attributes read as 0 when the entry carries none, and the function returns 0 in
// every case.
int Store(Extraction* r, const SzEntry* e, const uint8_t* data, size_t size, bool folder) {
  ++r->sinkCalls;
  Unpacked& u = r->entries[Utf8(e->name, e->nameLength)];
  if (data != nullptr) u.bytes.assign(reinterpret_cast<const char*>(data), size);
  u.folder = folder;
  u.attributes = e->hasAttributes ? e->attributes : 0;
  u.hasModified = e->hasModified != 0;
  u.modified = e->modified;
  return 0;
}

int StoreFolder(void* context, const SzEntry* e) {
  return Store(static_cast<Extraction*>(context), e, nullptr, 0, true);
}

int StoreFile(void* context, const SzEntry* e, const uint8_t* data, size_t size) {
  return Store(static_cast<Extraction*>(context), e, data, size, false);
}

// Asks to cancel on exactly the cancelAt-th call. ticks is incremented first, so with cancelAt 1
// the first call returns 1, and with 0 no call ever matches.
int CountTick(void* context) {
  auto* r = static_cast<Extraction*>(context);
  return ++r->ticks == r->cancelAt;
}

// Opens and extracts the archive in memory, with limit as maxFolderSize and the tick counter
// attached. An empty password sets none. The coders' methods are gathered after a successful open
// and before extraction, and the archive is freed whatever the outcome.
Extraction Extract(const std::string& archive, const std::string& password = "", uint64_t limit = 0,
                   int cancelAt = 0) {
  Extraction result;
  result.cancelAt = cancelAt;
  const std::u16string secret = Utf16(password);
  SzArchive a;
  SzArchiveInit(&a, reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  a.maxFolderSize = limit;
  a.tick = CountTick;
  a.tickContext = &result;
  if (!password.empty())
    SzArchiveSetPassword(&a, reinterpret_cast<const uint16_t*>(secret.data()), secret.size());
  result.opened = SzArchiveOpen(&a);
  if (result.opened == SZ_OK) {
    for (std::size_t f = 0; f < a.streams.numFolders; ++f) {
      for (unsigned c = 0; c < a.streams.folders[f].numCoders; ++c) {
        result.methods.insert(a.streams.folders[f].coders[c].method);
      }
    }
    const SzSink sink = {&result, StoreFolder, StoreFile, nullptr};
    result.extracted = SzArchiveExtract(&a, &sink);
  }
  SzArchiveFree(&a);
  return result;
}

// The first failure of opening or extracting, or SZ_OK.
SzResult Outcome(const Extraction& e) { return e.opened != SZ_OK ? e.opened : e.extracted; }

constexpr uint32_t kCopy = 0x00, kLzma = 0x030101, kBcj = 0x03030103, kBcj2 = 0x0303011B,
                   kAes = 0x06F10701;

class SevenZipDecode : public ::testing::Test {
 protected:
  // One packed payload per level and password, shared by the cases of a test.
  std::string Packed(const std::string& level, const std::string& password) {
    // The payload folder and each archive are made at most once per fixture instance and reused
    // after that; for example, level 3 with a password is kept as level3p.7zip.
    const std::string source = scratch_ / "payload/";
    if (!std::filesystem::exists(source)) {
      std::filesystem::create_directories(source);
      testing::WritePayload(source);
    }
    const std::string archive =
        scratch_ / ("level" + level + (password.empty() ? "" : "p") + ".7zip");
    if (!std::filesystem::exists(archive)) {
      const ArchiveResult made = testing::PackPayload(source, archive, level, password);
      EXPECT_TRUE(made.success) << made.errorText;
    }
    return testing::ReadFile(archive);
  }

  TempFolder scratch_;
};

struct LevelCase {
  std::string level;
  std::set<uint32_t> methods;
};

class EveryLevel : public SevenZipDecode, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EveryLevel, UnpacksWhatTheBuildPacksByteForByteWithAndWithoutPassword) {
  // Each level is checked once without a password and once with a non-ASCII password that contains
  // a space, which goes through the UTF-16 conversion.
  for (const std::string password : {"", "p\xC3\xA4ss w\xC3\xB6rd"}) {
    SCOPED_TRACE(password.empty() ? "no password" : "password");
    const std::string archive = Packed(GetParam().level, password);
    ASSERT_FALSE(archive.empty());
    const Extraction e = Extract(archive, password);
    ASSERT_EQ(Outcome(e), SZ_OK) << SzResultName(Outcome(e));

    std::set<uint32_t> methods = GetParam().methods;
    // Encryption adds the AES coder to the methods seen, next to the level's own coders.
    if (!password.empty()) methods.insert(kAes);
    EXPECT_EQ(e.methods, methods);

    for (const PayloadFile& file : testing::PayloadFiles()) {
      SCOPED_TRACE(file.name);
      auto it = e.entries.find(file.name);
      ASSERT_NE(it, e.entries.end());
      EXPECT_FALSE(it->second.folder);
      EXPECT_TRUE(it->second.bytes == file.bytes)
          << it->second.bytes.size() << " bytes, expected " << file.bytes.size();
      // Bit 0 of the attributes is the Windows read-only flag.
      EXPECT_EQ(it->second.attributes & 1u, file.readOnly ? 1u : 0u);
      EXPECT_TRUE(it->second.hasModified);
      EXPECT_EQ(it->second.modified, testing::kPayloadFileTime);
    }
    // The empty folder is not among the payload files, so it is checked on its own and must come
    // back as a folder.
    ASSERT_TRUE(e.entries.count(testing::kPayloadEmptyFolder));
    EXPECT_TRUE(e.entries.at(testing::kPayloadEmptyFolder).folder);

    if (!password.empty()) {
      // With no password the archive must ask for one, and a wrong password must be told apart
      // from a missing one.
      EXPECT_EQ(Outcome(Extract(archive, "")), SZ_ERROR_NEED_PASSWORD);
      EXPECT_EQ(Outcome(Extract(archive, "pass word")), SZ_ERROR_PASSWORD);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel,
                         ::testing::Values(LevelCase{"0", {kCopy}}, LevelCase{"1", {kLzma}},
                                           LevelCase{"2", {kLzma}}, LevelCase{"3", {kBcj, kLzma}},
                                           LevelCase{"4", {kBcj2, kLzma}}),
                         [](const auto& info) { return "Level" + info.param.level; });

TEST_F(SevenZipDecode, ALongFolderCallsBackWhileItDecodesAndStopsWhenAsked) {
  const std::string archive = Packed("3", "");
  const Extraction whole = Extract(archive);
  ASSERT_EQ(Outcome(whole), SZ_OK);
  // The payload's solid folder is larger than one tick's worth of bytes.
  EXPECT_GE(whole.ticks, 1);
  // Stopping at the first tick must end the extraction with no further tick, and no non-empty file
  // may reach the sink; empty files are allowed through.
  const Extraction stopped = Extract(archive, "", 0, 1);
  EXPECT_EQ(Outcome(stopped), SZ_ERROR_CANCELLED);
  EXPECT_EQ(stopped.ticks, 1);
  for (const PayloadFile& file : testing::PayloadFiles()) {
    if (!file.bytes.empty()) {
      EXPECT_EQ(stopped.entries.count(file.name), 0u) << file.name;
    }
  }
}

TEST_F(SevenZipDecode, EncryptedHeadersNeedThePasswordToBeOpened) {
  const std::string source = scratch_ / "payload/";
  std::filesystem::create_directories(source);
  testing::WritePayload(source);
  const std::string archive = scratch_ / "hidden.7z";
  // -mhe=on encrypts the header as well, so even opening needs the password; -mf=off and -m0=LZMA
  // keep the archive to a single plain LZMA coder.
  const ChildResult made = testing::RunProgram(
      {"7zz", "a", "-t7z", "-mhe=on", "-psecret", "-mf=off", "-m0=LZMA", archive, "."},
      {source, {}});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string bytes = testing::ReadFile(archive);
  // Only the open is checked in the failing cases, because the encrypted header already stops it
  // there. The password differing only in case must also be refused.
  EXPECT_EQ(Extract(bytes, "").opened, SZ_ERROR_NEED_PASSWORD);
  EXPECT_EQ(Extract(bytes, "Secret").opened, SZ_ERROR_PASSWORD);
  const Extraction e = Extract(bytes, "secret");
  ASSERT_EQ(Outcome(e), SZ_OK) << SzResultName(Outcome(e));
  EXPECT_EQ(e.entries.at("readme.txt").bytes, testing::PayloadFiles()[0].bytes);
}

TEST_F(SevenZipDecode, DamagedArchivesAreRefused) {
  for (const std::string level : {"0", "1", "3", "4"}) {
    SCOPED_TRACE("level " + level);
    const std::string good = Packed(level, "");
    // Copy keeps bytes as they are, so a flipped byte reaches the CRC check; the other
    // levels may already fail while decoding.
    std::string flipped = good;
    flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x20);
    const SzResult flippedResult = Outcome(Extract(flipped));
    if (level == "0") {
      EXPECT_EQ(flippedResult, SZ_ERROR_CRC);
    } else {
      EXPECT_TRUE(flippedResult == SZ_ERROR_CRC || flippedResult == SZ_ERROR_DATA)
          << SzResultName(flippedResult);
    }
    std::string startHeader = good;
    // Byte 20 lies in the range covered by the start header's CRC at byte 8, so the open fails
    // before the header is read.
    startHeader[20] ^= 1;  // the header's size
    EXPECT_EQ(Extract(startHeader).opened, SZ_ERROR_CRC);
    std::string header = good;
    // Three bytes before the end lie inside the header, which the archive stores last, so the
    // header CRC at bytes 28 to 31 no longer matches.
    header[good.size() - 3] ^= 1;
    EXPECT_EQ(Extract(header).opened, SZ_ERROR_CRC);
    // Cut anywhere, the archive is refused; cut inside the signature header, it is not one.
    for (std::size_t cut : {std::size_t{0}, std::size_t{6}, std::size_t{31}, std::size_t{32},
                            good.size() / 2, good.size() - 40, good.size() - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const SzResult result = Outcome(Extract(good.substr(0, cut)));
      // The start header takes 32 bytes. A file shorter than that is not an archive, while a
      // longer one with its packed data or header cut short is bad data.
      if (cut < 32) {
        EXPECT_EQ(result, SZ_ERROR_NO_ARCHIVE);
      } else {
        EXPECT_EQ(result, SZ_ERROR_DATA);
      }
    }
  }
}

// Recomputes the CRCs of the signature header and the header after a test edited
// the (uncompressed) header in place.
void FixChecksums(std::string& archive) {
  // Reads the header's offset (bytes 12 to 19, counted from the end of the 32-byte start header)
  // and its size (bytes 20 to 27). It writes the header CRC to bytes 28 to 31 first, then the CRC
  // of bytes 12 to 31 to bytes 8 to 11, because that range includes the CRC just written.
  auto* bytes = reinterpret_cast<uint8_t*>(archive.data());
  uint64_t offset = 0, size = 0;
  std::memcpy(&offset, bytes + 12, 8);
  std::memcpy(&size, bytes + 20, 8);
  const uint32_t headerCrc = SzCrc(bytes + 32 + offset, size);
  std::memcpy(bytes + 28, &headerCrc, 4);
  const uint32_t startCrc = SzCrc(bytes + 12, 20);
  std::memcpy(bytes + 8, &startCrc, 4);
}

// Widens ASCII into UTF-16 little-endian bytes by putting a zero byte after each char: "ab"
// becomes a, 0, b, 0.
std::string Utf16Bytes(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST_F(SevenZipDecode, NamesThatLeaveTheOutputFolderStopTheExtractionBeforeAnyEntry) {
  const std::string source = scratch_ / "names/";
  testing::WriteFile(source + "first.txt", "first");
  testing::WriteFile(source + "XXXXXXXXXXXX", "payload");
  const std::string path = scratch_ / "names.7zip";
  // Level "0" leaves the header uncompressed, so its names can be edited in place.
  ASSERT_TRUE(testing::PackPayload(source, path, "0", "").success);
  const std::string good = testing::ReadFile(path);
  // The name occurs only in the header, since neither file's content contains it.
  const std::size_t at = good.rfind(Utf16Bytes("XXXXXXXXXXXX"));
  ASSERT_NE(at, std::string::npos);
  // The unedited archive must extract, so each failure below comes from the edited name alone.
  ASSERT_EQ(Outcome(Extract(good)), SZ_OK);

  for (const std::string name :
       {"../XXXXXXXXX", "..\\XXXXXXXXX", "/XXXXXXXXXXX", "\\XXXXXXXXXXX", "C:XXXXXXXXXX",
        "a/../../XXXX", "XXXX/. ./XXX", "XXXX\\...\\XXX", "XXXXXXXXXX/.", "XXXXX\x01XXXXXX"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), 12u);  // the same length keeps the header's layout
    std::string hostile = good;
    // Twelve UTF-16 characters take 24 bytes. The names cover parent steps, both separators,
    // rooted and drive-relative paths, dot segments and a control character.
    hostile.replace(at, 24, Utf16Bytes(name));
    FixChecksums(hostile);
    const Extraction e = Extract(hostile);
    EXPECT_EQ(Outcome(e), SZ_ERROR_UNSAFE_NAME);
    // Zero sink calls shows that the names are checked before first.txt is delivered.
    EXPECT_EQ(e.sinkCalls, 0);
  }
}

// A 7z number: one byte below 0x80, else a 0xFF mark and eight bytes.
std::string Number(uint64_t value) {
  // Example: 5 is the single byte 0x05, and 2^40 is 0xFF followed by its eight bytes lowest first:
  // 00 00 00 00 00 01 00 00.
  if (value < 0x80) return std::string(1, static_cast<char>(value));
  std::string out(1, '\xFF');
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// An archive around one Copy folder, with the counts and sizes a hostile archive lies about.
struct Claims {
  // The defaults describe a valid archive: one Copy folder whose 5 packed bytes unpack to hello,
  // and one file.
  uint64_t packSize = 5;
  uint64_t unpackSize = 5;
  uint64_t numFolders = 1;
  uint64_t numFiles = 1;
};

// Lays out the 32-byte start header, then the five packed bytes right after it, then the header
// last. That makes the header's offset 5 and its size h.size(); FixChecksums then fills in both
// CRCs.
std::string HandMade(const Claims& c) {
  const std::string packed = "hello";
  std::string h = "\x01\x04";                                                // header, main streams
  h += "\x06" + Number(0) + Number(1) + "\x09" + Number(c.packSize) + '\0';  // pack info
  h += std::string("\x07\x0B") + Number(c.numFolders) + '\0';  // folders, not external
  h += std::string("\x01\x01\x00", 3);                         // one coder: Copy
  h += "\x0C" + Number(c.unpackSize) + '\0';                   // unpack size, end
  h += '\0';                                                   // end of streams
  // The size 5 counts the zero flag byte, the two UTF-16 bytes of a and the two zero bytes that
  // end the name.
  h += "\x05" + Number(c.numFiles) + "\x11" + Number(5) + '\0' + Utf16Bytes("a") +
       std::string(2, '\0');
  h += std::string(2, '\0');  // end of files, end of header
  std::string archive =
      std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\0') + packed + h;
  const uint64_t offset = packed.size(), size = h.size();
  std::memcpy(archive.data() + 12, &offset, 8);
  std::memcpy(archive.data() + 20, &size, 8);
  FixChecksums(archive);
  return archive;
}

TEST_F(SevenZipDecode, AbsurdSizesAndCountsAreRefusedBeforeAnythingIsAllocated) {
  // The default claims must extract to an entry a holding hello, so each case below fails only
  // because of the one claim it changes.
  ASSERT_EQ(Outcome(Extract(HandMade({}))), SZ_OK);
  EXPECT_EQ(Extract(HandMade({})).entries.at("a").bytes, "hello");
  struct Case {
    const char* what;
    Claims claims;
    SzResult expected;
  };
  // Each case changes one field and leaves the others at their defaults. For example, a 5-byte
  // Copy stream cannot produce 6 bytes, and 2 files against one name leave the second file without
  // a name.
  for (const Case& c : {
           Case{"packed stream beyond the file", {.packSize = 1ull << 40}, SZ_ERROR_DATA},
           Case{"unpacked size of a terabyte", {.unpackSize = 1ull << 40}, SZ_ERROR_LIMIT},
           Case{"unpacked size of 2^64 - 1", {.unpackSize = ~0ull}, SZ_ERROR_LIMIT},
           Case{"copy that grows", {.unpackSize = 6}, SZ_ERROR_DATA},
           Case{"2^60 folders", {.numFolders = 1ull << 60}, SZ_ERROR_DATA},
           Case{"2^62 files", {.numFiles = 1ull << 62}, SZ_ERROR_DATA},
           Case{"more files than names", {.numFiles = 2}, SZ_ERROR_DATA},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Outcome(Extract(HandMade(c.claims))), c.expected);
  }
  // The caller's limit holds for real archives too.
  EXPECT_EQ(Outcome(Extract(Packed("1", ""), "", 1000)), SZ_ERROR_LIMIT);
}

TEST(SevenZipPrimitives, HashAndCipherMatchTheirPublishedVectors) {
  uint8_t digest[32];
  SzSha256 sha;
  SzSha256Init(&sha);
  SzSha256Update(&sha, reinterpret_cast<const uint8_t*>("abc"), 3);
  SzSha256Final(&sha, digest);
  // The published SHA-256 digest of abc.
  const uint8_t abc[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                           0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                           0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  EXPECT_EQ(std::memcmp(digest, abc, 32), 0);

  // Two blocks of the FIPS-197 AES-256 example: the chain must carry over.
  uint8_t key[32], iv[16] = {0};
  // The key is bytes 00 to 1F and the IV is zero, so the first block must decrypt to 00 11 22 …
  // FF, which is i * 0x11.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  const uint8_t cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                              0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  uint8_t data[32];
  std::memcpy(data, cipher, 16);
  std::memcpy(data + 16, cipher, 16);
  SzAes aes;
  SzAesInit(&aes, key, iv);
  SzAesCbcDecrypt(&aes, data, 32);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(data[i], static_cast<uint8_t>(i * 0x11)) << i;
    // The second block decrypts to the same value, but CBC XORs it with the previous ciphertext
    // block instead of the IV, giving the plaintext XOR cipher.
    EXPECT_EQ(data[16 + i], static_cast<uint8_t>((i * 0x11) ^ cipher[i])) << i;
  }
  // The standard CRC-32 check value of the nine ASCII digits.
  EXPECT_EQ(SzCrc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(SevenZipPaths, OnlyPlainRelativeNamesAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Dots inside a segment and a trailing separator are accepted. Refused are empty names, . and ..
  // and ... segments even with spaces around them, leading separators, drive letters, a colon
  // anywhere and control characters.
  for (const Case& c : {Case{"setup.exe", true},
                        Case{"data/deep/file.cab", true},
                        Case{"data\\file", true},
                        Case{"..data/x", true},
                        Case{"a/b../c", true},
                        Case{"folder/", true},
                        Case{"", false},
                        Case{"..", false},
                        Case{"../x", false},
                        Case{"x/..", false},
                        Case{"x\\..\\..\\y", false},
                        Case{"/etc/passwd", false},
                        Case{"\\\\server\\share", false},
                        Case{"C:\\x", false},
                        Case{"C:x", false},
                        Case{"file.txt:stream", false},
                        Case{"a/./b", false},
                        Case{"a/.../b", false},
                        Case{"a/ .. /b", false},
                        Case{"tab\there", false}}) {
    // The length passed is in UTF-16 code units.
    const std::u16string name = Utf16(c.name);
    EXPECT_EQ(SzNameIsSafe(reinterpret_cast<const uint16_t*>(name.data()), name.size()) != 0,
              c.safe)
        << c.name;
  }
}

}  // namespace
}  // namespace ziv
