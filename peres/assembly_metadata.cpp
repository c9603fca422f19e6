/*
 * Reads a .NET assembly's name, version, culture and public key by walking from the PE image's CLI
 * header to the metadata block, then through the metadata root's stream headers, then through the
 * tables stream to the first Assembly row. Every read goes through Reader, which checks bounds and
 * turns any overrun into a PeFormatError naming the part being read. TablesLayout derives index
 * widths and row offsets from the tables header. TablesBeforeAssembly supplies the column kinds
 * needed to skip the rows of tables 0x00 to 0x1F. The Assembly row's heap indexes are then
 * resolved through StringAt and BlobAt.
 */
#include "peres/assembly_metadata.h"

#include <array>
#include <optional>

#include "peres/sha1.h"

namespace ziv {

namespace {

// This is the index of the CLI header among the optional header's data directories; 72 is the
// least size that directory must claim.
constexpr int kCliHeaderDirectory = 14;
constexpr std::uint32_t kCliHeaderSize = 72;
constexpr std::uint32_t kMetadataSignature = 0x424A5342;  // "BSJB"
// The tables header holds a 64-bit mask with one bit per table number, so there are 64 row-count
// slots.
constexpr int kTableCount = 64;
constexpr int kAssemblyTable = 0x20;

// Every parse failure ends here, so callers see one exception type with a short reason appended.
[[noreturn]] void Fail(const std::string& what) {
  throw PeFormatError("Not a .NET assembly: " + what);
}

// A bounded view of the metadata block.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Gives the sub-span, or fails with what as the reason; offsets are 64-bit, and InBounds
  // compares without adding offset and size, so a huge offset cannot wrap past the check.
  std::span<const std::uint8_t> Slice(std::uint64_t offset, std::uint64_t size,
                                      const char* what) const {
    if (!InBounds(bytes_.size(), offset, size)) Fail(what);
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }
  std::uint32_t U32(std::uint64_t offset, const char* what) const {
    return GetU32(Slice(offset, 4, what), 0);
  }
  std::uint16_t U16(std::uint64_t offset, const char* what) const {
    return GetU16(Slice(offset, 2, what), 0);
  }
  std::uint8_t U8(std::uint64_t offset, const char* what) const {
    return Slice(offset, 1, what)[0];
  }
  std::uint64_t Size() const { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// found separates a missing stream from an empty one; heap lookups fail when their stream was
// never found.
struct Stream {
  std::span<const std::uint8_t> bytes;
  bool found = false;
};

// Tables by number whose sizes decide a coded index, and the index's tag bits.
struct CodedIndex {
  // Only the largest row count among these tables is used to decide the index width.
  std::initializer_list<int> tables;
  int tagBits;
};

// The column kinds of the tables in front of Assembly (ECMA-335, partition II, 22).
enum class Column { k2, k4, kString, kGuid, kBlob, kTable, kCoded };
struct ColumnSpec {
  Column kind;
  int table = 0;                      // kTable
  const CodedIndex* coded = nullptr;  // kCoded
};

const CodedIndex kResolutionScope{{0x00, 0x1A, 0x23, 0x01}, 2};
const CodedIndex kTypeDefOrRef{{0x02, 0x01, 0x1B}, 2};
const CodedIndex kMemberRefParent{{0x02, 0x01, 0x1A, 0x06, 0x1B}, 3};
const CodedIndex kHasConstant{{0x04, 0x08, 0x17}, 2};
const CodedIndex kHasCustomAttribute{
    {0x06, 0x04, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x00, 0x0E, 0x17, 0x14,
     0x11, 0x1A, 0x1B, 0x20, 0x23, 0x26, 0x27, 0x28, 0x2A, 0x2C, 0x2B},
    5};
const CodedIndex kCustomAttributeType{{0x06, 0x0A}, 3};
const CodedIndex kHasFieldMarshal{{0x04, 0x08}, 1};
const CodedIndex kHasDeclSecurity{{0x02, 0x06, 0x20}, 2};
const CodedIndex kHasSemantics{{0x14, 0x17}, 1};
const CodedIndex kMethodDefOrRef{{0x06, 0x0A}, 1};
const CodedIndex kMemberForwarded{{0x04, 0x06}, 1};

constexpr ColumnSpec U2{Column::k2}, U4{Column::k4}, Str{Column::kString}, Guid{Column::kGuid},
    Blob{Column::kBlob};
constexpr ColumnSpec Table(int table) { return {Column::kTable, table}; }
ColumnSpec Coded(const CodedIndex& index) { return {Column::kCoded, 0, &index}; }

// Gives one column list per table number 0x00 to 0x1F, in table order. The Assembly rows start
// only after every row of each lower-numbered table, and the list index must equal the table
// number.
std::vector<std::vector<ColumnSpec>> TablesBeforeAssembly() {
  return {
      /*00 Module*/ {U2, Str, Guid, Guid, Guid},
      /*01 TypeRef*/ {Coded(kResolutionScope), Str, Str},
      /*02 TypeDef*/ {U4, Str, Str, Coded(kTypeDefOrRef), Table(0x04), Table(0x06)},
      /*03 FieldPtr*/ {Table(0x04)},
      /*04 Field*/ {U2, Str, Blob},
      /*05 MethodPtr*/ {Table(0x06)},
      /*06 MethodDef*/ {U4, U2, U2, Str, Blob, Table(0x08)},
      /*07 ParamPtr*/ {Table(0x08)},
      /*08 Param*/ {U2, U2, Str},
      /*09 InterfaceImpl*/ {Table(0x02), Coded(kTypeDefOrRef)},
      /*0A MemberRef*/ {Coded(kMemberRefParent), Str, Blob},
      /*0B Constant*/ {U2, Coded(kHasConstant), Blob},
      /*0C CustomAttribute*/ {Coded(kHasCustomAttribute), Coded(kCustomAttributeType), Blob},
      /*0D FieldMarshal*/ {Coded(kHasFieldMarshal), Blob},
      /*0E DeclSecurity*/ {U2, Coded(kHasDeclSecurity), Blob},
      /*0F ClassLayout*/ {U2, U4, Table(0x02)},
      /*10 FieldLayout*/ {U4, Table(0x04)},
      /*11 StandAloneSig*/ {Blob},
      /*12 EventMap*/ {Table(0x02), Table(0x14)},
      /*13 EventPtr*/ {Table(0x14)},
      /*14 Event*/ {U2, Str, Coded(kTypeDefOrRef)},
      /*15 PropertyMap*/ {Table(0x02), Table(0x17)},
      /*16 PropertyPtr*/ {Table(0x17)},
      /*17 Property*/ {U2, Str, Blob},
      /*18 MethodSemantics*/ {U2, Table(0x06), Coded(kHasSemantics)},
      /*19 MethodImpl*/ {Table(0x02), Coded(kMethodDefOrRef), Coded(kMethodDefOrRef)},
      /*1A ModuleRef*/ {Str},
      /*1B TypeSpec*/ {Blob},
      /*1C ImplMap*/ {U2, Coded(kMemberForwarded), Str, Table(0x1A)},
      /*1D FieldRVA*/ {U4, Table(0x04)},
      /*1E EncLog*/ {U4, U4},
      /*1F EncMap*/ {U4},
  };
}

// The tables stream's layout: row counts and the widths of heap and table indexes.
class TablesLayout {
 public:
  // Offsets follow the tables header: HeapSizes at 6, the Valid mask at 8 as two 32-bit halves,
  // and row counts from 24, with one 32-bit count per present table in ascending table order.
  TablesLayout(const Reader& tables) {
    const std::uint8_t heapSizes = tables.U8(6, "tables header");
    // Each heap-size bit widens that heap's indexes from 2 to 4 bytes.
    stringWidth_ = (heapSizes & 0x01) ? 4 : 2;
    guidWidth_ = (heapSizes & 0x02) ? 4 : 2;
    blobWidth_ = (heapSizes & 0x04) ? 4 : 2;
    const std::uint32_t validLow = tables.U32(8, "tables header");
    const std::uint32_t validHigh = tables.U32(12, "tables header");
    std::uint64_t at = 24;
    for (int t = 0; t < kTableCount; ++t) {
      const bool present = t < 32 ? ((validLow >> t) & 1) != 0 : ((validHigh >> (t - 32)) & 1) != 0;
      if (!present) continue;
      // Absent tables keep a count of 0, which keeps indexes into them at 2 bytes.
      rows_[static_cast<std::size_t>(t)] = tables.U32(at, "table row counts");
      at += 4;
    }
    // Uncompressed streams may carry one more word after the counts.
    if (heapSizes & 0x40) at += 4;
    rowsStart_ = at;
  }

  std::uint32_t Rows(int table) const { return rows_[static_cast<std::size_t>(table)]; }
  std::uint64_t RowsStart() const { return rowsStart_; }
  std::uint32_t StringWidth() const { return stringWidth_; }
  std::uint32_t BlobWidth() const { return blobWidth_; }

  std::uint64_t RowSize(const std::vector<ColumnSpec>& columns) const {
    std::uint64_t size = 0;
    for (const ColumnSpec& column : columns) size += Width(column);
    return size;
  }

 private:
  std::uint32_t Width(const ColumnSpec& column) const {
    switch (column.kind) {
      case Column::k2:
        return 2;
      case Column::k4:
        return 4;
      case Column::kString:
        return stringWidth_;
      case Column::kGuid:
        return guidWidth_;
      case Column::kBlob:
        return blobWidth_;
      case Column::kTable:
        // A plain table index is 2 bytes while the target table has fewer than 65536 rows.
        return Rows(column.table) < 0x10000 ? 2 : 4;
      case Column::kCoded: {
        std::uint32_t most = 0;
        for (int table : column.coded->tables) most = std::max(most, Rows(table));
        // Tag bits take room from a 2-byte index. kHasCustomAttribute uses 5, so it stays at 2
        // bytes only while every listed table has fewer than 1 << 11 = 2048 rows.
        return most < (std::uint32_t{1} << (16 - column.coded->tagBits)) ? 2 : 4;
      }
    }
    return 4;
  }

  std::array<std::uint32_t, kTableCount> rows_{};
  std::uint64_t rowsStart_ = 0;
  std::uint32_t stringWidth_ = 2, guidWidth_ = 2, blobWidth_ = 2;
};

std::uint32_t IndexAt(const Reader& reader, std::uint64_t offset, std::uint32_t width) {
  return width == 2 ? reader.U16(offset, "Assembly row") : reader.U32(offset, "Assembly row");
}

// Index 0 stands for the empty string. Otherwise bytes are copied from index up to the next zero
// byte, and a heap that ends before any zero byte is a failure.
std::string StringAt(const Stream& strings, std::uint32_t index) {
  if (index == 0) return std::string();
  if (!strings.found || index >= strings.bytes.size()) Fail("string index out of the heap");
  std::string text;
  for (std::size_t i = index; i < strings.bytes.size(); ++i) {
    if (strings.bytes[i] == 0) return text;
    text += static_cast<char>(strings.bytes[i]);
  }
  Fail("unterminated string");
}

std::vector<std::uint8_t> BlobAt(const Stream& blobs, std::uint32_t index) {
  if (index == 0) return {};
  if (!blobs.found || index >= blobs.bytes.size()) Fail("blob index out of the heap");
  const Reader reader(blobs.bytes);
  // Compressed length: 1, 2 or 4 bytes by the top bits of the first.
  const std::uint8_t first = reader.U8(index, "blob length");
  std::uint64_t length;
  std::uint64_t start;
  // For example, 0x81 0x02 takes the two-byte form: the length is (0x01 << 8) | 0x02 = 258, and
  // the data starts at index + 2.
  if ((first & 0x80) == 0) {
    length = first;
    start = std::uint64_t{index} + 1;
  } else if ((first & 0xC0) == 0x80) {
    length = ((first & 0x3Fu) << 8) | reader.U8(std::uint64_t{index} + 1, "blob length");
    start = std::uint64_t{index} + 2;
  } else if ((first & 0xE0) == 0xC0) {
    const auto b = reader.Slice(index, 4, "blob length");
    length =
        ((b[0] & 0x1Fu) << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    start = std::uint64_t{index} + 4;
  } else {
    // A first byte with its top three bits all set matches no length form.
    Fail("bad blob length");
  }
  // The decoded length is checked against the heap, so a damaged length fails instead of reading
  // past the stream.
  const auto bytes = reader.Slice(start, length, "blob out of the heap");
  return {bytes.begin(), bytes.end()};
}

// Finds the CLI header through data directory 14, then copies the metadata block it points at, so
// all later parsing works on one bounded buffer.
std::vector<std::uint8_t> ReadMetadata(ByteSource& source) {
  const PeImage image = ParsePeImage(source);
  const PeDataDirectory cli = image.Directory(kCliHeaderDirectory);
  if (cli.rva == 0 || cli.size < kCliHeaderSize) Fail("no CLI header");
  const std::optional<std::uint64_t> cliOffset = image.RvaToOffset(cli.rva, kCliHeaderSize);
  if (!cliOffset) Fail("CLI header outside the file");
  // Offsets 8 and 12 of the CLI header hold the metadata RVA and size.
  const std::uint32_t metadataRva = source.U32(*cliOffset + 8);
  const std::uint32_t metadataSize = source.U32(*cliOffset + 12);
  if (metadataSize == 0) Fail("no metadata");
  const std::optional<std::uint64_t> metadataOffset = image.RvaToOffset(metadataRva, metadataSize);
  // An overrun is reported here as a format error, before ReadBytes could raise its end-of-file
  // error.
  if (!metadataOffset || !InBounds(source.Size(), *metadataOffset, metadataSize))
    Fail("metadata outside the file");
  return source.ReadBytes(*metadataOffset, metadataSize);
}

}  // namespace

AssemblyIdentity ReadAssemblyIdentity(ByteSource& source) {
  const std::vector<std::uint8_t> metadata = ReadMetadata(source);
  const Reader root(metadata);
  if (root.U32(0, "metadata root") != kMetadataSignature) Fail("bad metadata signature");
  // The root holds the version string's length at 12 and the string itself from 16. Two flag bytes
  // follow, then the 16-bit stream count, and the stream headers start 4 bytes after the string.
  const std::uint32_t versionLength = root.U32(12, "metadata root");
  std::uint64_t at = 16 + std::uint64_t{versionLength};
  const std::uint16_t streamCount = root.U16(at + 2, "metadata root");
  at += 4;

  Stream tables, strings, blobs;
  for (std::uint16_t s = 0; s < streamCount; ++s) {
    const std::uint32_t offset = root.U32(at, "stream header");
    const std::uint32_t size = root.U32(at + 4, "stream header");
    at += 8;
    const std::uint64_t nameStart = at;
    std::string name;
    // Names are read byte by byte up to their terminator and capped at 32 characters, so a missing
    // terminator fails early.
    for (;; ++at) {
      const char c = static_cast<char>(root.U8(at, "stream name"));
      if (c == '\0') break;
      if (name.size() >= 32) Fail("stream name too long");
      name += c;
    }
    // The name with its terminator fills a multiple of 4 bytes.
    at = nameStart + ((at - nameStart + 4) & ~std::uint64_t{3});
    // Both #~ and #- count as the tables stream; any other stream name is skipped.
    Stream* stream = name == "#~" || name == "#-" ? &tables
                     : name == "#Strings"         ? &strings
                     : name == "#Blob"            ? &blobs
                                                  : nullptr;
    // Only the first stream of each kind is kept; later duplicates are ignored.
    if (stream != nullptr && !stream->found)
      *stream = {root.Slice(offset, size, "stream outside the metadata"), true};
  }
  if (!tables.found) Fail("no tables stream");

  const Reader tableReader(tables.bytes);
  const TablesLayout layout(tableReader);
  // Metadata without an Assembly row is a module without a manifest and is rejected.
  if (layout.Rows(kAssemblyTable) == 0) Fail("no Assembly row");
  std::uint64_t row = layout.RowsStart();
  const std::vector<std::vector<ColumnSpec>> before = TablesBeforeAssembly();
  // Skips every row of tables 0 to 0x1F. For example, 10 TypeRef rows of 6 bytes each, with small
  // heaps and indexes, advance row by 60.
  for (int t = 0; t < kAssemblyTable; ++t) {
    // Counts are 32-bit and row sizes small: the product cannot overflow 64 bits.
    row += std::uint64_t{layout.Rows(t)} * layout.RowSize(before[static_cast<std::size_t>(t)]);
    // Checking after each table stops a huge count from feeding further sums.
    if (row > tableReader.Size()) Fail("tables longer than their stream");
  }

  // HashAlgId, the four version parts, Flags, PublicKey, Name, Culture.
  AssemblyIdentity identity;
  // In the row, HashAlgId takes bytes 0 to 3, the version parts 4 to 11 and Flags 12 to 15;
  // PublicKey starts at 16, and the columns after it vary in width.
  identity.major = tableReader.U16(row + 4, "Assembly row");
  identity.minor = tableReader.U16(row + 6, "Assembly row");
  identity.build = tableReader.U16(row + 8, "Assembly row");
  identity.revision = tableReader.U16(row + 10, "Assembly row");
  std::uint64_t column = row + 16;
  identity.publicKey = BlobAt(blobs, IndexAt(tableReader, column, layout.BlobWidth()));
  column += layout.BlobWidth();
  identity.name = StringAt(strings, IndexAt(tableReader, column, layout.StringWidth()));
  column += layout.StringWidth();
  identity.culture = StringAt(strings, IndexAt(tableReader, column, layout.StringWidth()));
  // A name index of 0 gives an empty name, which is rejected.
  if (identity.name.empty()) Fail("assembly without a name");
  return identity;
}

std::string AssemblyVersionText(const AssemblyIdentity& identity) {
  return std::to_string(identity.major) + "." + std::to_string(identity.minor) + "." +
         std::to_string(identity.build) + "." + std::to_string(identity.revision);
}

std::string AssemblyCultureText(const AssemblyIdentity& identity) {
  return identity.culture.empty() ? "neutral" : identity.culture;
}

std::string PublicKeyTokenText(std::span<const std::uint8_t> publicKey) {
  // An empty key means the assembly is not strong-named.
  if (publicKey.empty()) return "null";
  const std::array<std::uint8_t, 20> digest = Sha1(publicKey);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // i runs from 20 down to 13, so digest[19] through digest[12] each give two hex digits, 16
  // characters in all.
  for (std::size_t i = digest.size(); i > digest.size() - 8; --i) {
    token += kHex[digest[i - 1] >> 4];
    token += kHex[digest[i - 1] & 0x0F];
  }
  return token;
}

}  // namespace ziv
