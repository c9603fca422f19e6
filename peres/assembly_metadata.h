// The identity of a .NET assembly, read from its metadata: the CLI header of the PE
// image, the metadata root and its streams, and the one row of the Assembly table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "peres/pe_image.h"

namespace ziv {

struct AssemblyIdentity {
  std::string name;
  std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
  std::string culture;                  // empty: neutral
  std::vector<std::uint8_t> publicKey;  // empty: not strong-named
};

// Raises PeFormatError (or EFileError for truncated input) when the bytes are no PE image
// with CLI metadata holding an Assembly row; a module without a manifest is not an
// assembly either.
AssemblyIdentity ReadAssemblyIdentity(ByteSource& source);

// The texts an assembly's full name gives its identity items: "1.2.3.4", the culture or
// "neutral", and the public key token (the last 8 bytes of the key's SHA-1, last byte
// first, lower-case hex) or "null".
std::string AssemblyVersionText(const AssemblyIdentity& identity);
std::string AssemblyCultureText(const AssemblyIdentity& identity);
std::string PublicKeyTokenText(std::span<const std::uint8_t> publicKey);

}  // namespace ziv
