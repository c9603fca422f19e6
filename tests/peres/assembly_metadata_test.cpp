// The .NET assembly reader against assemblies made by the mono compiler, and against
// damaged ones.
#include "peres/assembly_metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "mono_assembly.h"
#include "peres/sha1.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using testing::CompileMonoAssembly;
using testing::MonoAssembly;

// Reads the whole file; one that cannot be opened gives an empty vector.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The culture attribute is written only for a non-empty culture, so Plain and Strong get none.
std::string Source(const std::string& version, const std::string& culture) {
  std::string source = "[assembly: System.Reflection.AssemblyVersion(\"" + version + "\")]\n";
  if (!culture.empty())
    source += "[assembly: System.Reflection.AssemblyCulture(\"" + culture + "\")]\n";
  return source +
         "namespace Demo { public class Widget { public int Size; public void Grow() { Size++; } } "
         "}\n";
}

class AssemblyMetadataTest : public ::testing::Test {
 protected:
  // The three assemblies are compiled once for the whole suite. The folder is allocated on the
  // heap so it lives until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    plain_ = CompileMonoAssembly(folder_->Path(), "Plain.dll", Source("1.2.3.4", ""), false);
    // Only Plain is compiled with false as the last argument, and the test below expects its token
    // to be "null".
    strong_ = CompileMonoAssembly(folder_->Path(), "Strong.dll", Source("2.0.65535.7", ""), true);
    cultured_ =
        CompileMonoAssembly(folder_->Path(), "Cultured.dll", Source("3.1.0.0", "de-DE"), true);
  }
  static void TearDownTestSuite() { delete folder_; }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline MonoAssembly plain_, strong_, cultured_;
};

TEST_F(AssemblyMetadataTest, IdentityOfCompiledAssemblies) {
  struct Case {
    const MonoAssembly& assembly;
    std::string name, version, culture;
  };
  // An assembly built without a culture must read back as "neutral". Strong's version puts 65535
  // in one part.
  const std::vector<Case> cases{
      {plain_, "Plain", "1.2.3.4", "neutral"},
      {strong_, "Strong", "2.0.65535.7", "neutral"},
      {cultured_, "Cultured", "3.1.0.0", "de-DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = Bytes(c.assembly.path);
    // The reader takes its bytes from memory, not from the file.
    MemorySource source(bytes);
    const AssemblyIdentity identity = ReadAssemblyIdentity(source);
    EXPECT_EQ(identity.name, c.name);
    EXPECT_EQ(AssemblyVersionText(identity), c.version);
    EXPECT_EQ(AssemblyCultureText(identity), c.culture);
    // sn computes the token from the same key: the outside answer.
    EXPECT_EQ(PublicKeyTokenText(identity.publicKey), c.assembly.publicKeyToken);
  }
  EXPECT_EQ(plain_.publicKeyToken, "null");
}

TEST(Sha1Test, KnownDigests) {
  // Each byte becomes two lowercase hex digits, the high four bits first.
  const auto hex = [](std::span<const std::uint8_t> digest) {
    std::string text;
    for (std::uint8_t b : digest) {
      static constexpr char kHex[] = "0123456789abcdef";
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    return text;
  };
  const std::string abc = "abc";
  EXPECT_EQ(hex(Sha1({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()})),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Two blocks: the padding does not fit behind 56 bytes.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(hex(Sha1({reinterpret_cast<const std::uint8_t*>(twoBlocks.data()), twoBlocks.size()})),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST_F(AssemblyMetadataTest, FilesThatAreNoAssemblyAreRefused) {
  // Inputs to refuse: empty, a two-byte "MZ", 4096 zero bytes, and eight bytes starting with BSJB;
  // each must throw Error rather than return.
  const std::vector<std::vector<std::uint8_t>> inputs{
      {},
      {'M', 'Z'},
      std::vector<std::uint8_t>(4096, 0),
      {'B', 'S', 'J', 'B', 0, 0, 0, 0},
  };
  for (const auto& input : inputs) {
    MemorySource source(input);
    EXPECT_THROW(ReadAssemblyIdentity(source), Error);
  }
}

// Truncated or overwritten at any place, the reader answers or refuses; it never reads
// outside its input (the sanitizer pass runs this).
TEST_F(AssemblyMetadataTest, DamagedAssembliesNeverCrash) {
  const std::vector<std::uint8_t> original = Bytes(cultured_.path);
  ASSERT_GT(original.size(), 512u);
  // Lengths step by 13 from 0 up to just below the full size. Each cut must either give an
  // identity or throw Error; any other exception fails the test.
  for (std::size_t length = 0; length < original.size(); length += 13) {
    const std::vector<std::uint8_t> truncated(
        original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
    MemorySource source(truncated);
    try {
      ReadAssemblyIdentity(source);
    } catch (const Error&) {
    }
  }
  int refused = 0;
  // Every byte position is overwritten with each of three values in turn, one fresh copy per run,
  // so there are three runs per byte.
  for (std::size_t at = 0; at < original.size(); ++at) {
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
      std::vector<std::uint8_t> damaged = original;
      damaged[at] = value;
      MemorySource source(damaged);
      try {
        ReadAssemblyIdentity(source);
      } catch (const Error&) {
        ++refused;
      }
    }
  }
  // Damage to the headers and metadata is noticed, not read past.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace ziv
