// libFuzzer target for the .NET assembly reader: whatever the bytes, it gives an identity
// whose texts can be made, or refuses with an error; it never reads outside its input.
#include <cstdint>
#include <span>

#include "peres/assembly_metadata.h"
#include "peres/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ziv::MemorySource source(std::span<const uint8_t>(bytes, size));
  try {
    const ziv::AssemblyIdentity identity = ziv::ReadAssemblyIdentity(source);
    ziv::AssemblyVersionText(identity);
    ziv::AssemblyCultureText(identity);
    ziv::PublicKeyTokenText(identity.publicKey);
  } catch (const ziv::Error&) {
  }
  return 0;
}
