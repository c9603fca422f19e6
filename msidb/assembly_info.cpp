/*
 * Reads a .NET assembly's identity from its file and formats the texts AssemblyInfo holds, taking
 * the file version from the version resource.
 */
#include "msidb/assembly_info.h"

#include "msidb/payload_storage.h"
#include "peres/assembly_metadata.h"
#include "peres/byte_source.h"
#include "peres/file_version.h"
#include "peres/tfile.h"
#include "platform/error.h"

namespace ziv {

std::optional<AssemblyInfo> GetAssemblyInfo(const std::string& path) {
  AssemblyIdentity identity;
  // Only the identity read is guarded, so an Error there yields nothing, while a missing version
  // resource falls back to kUnversionedFile.
  try {
    TFile file(path, 2, 0, 1);
    FileSource source(file);
    identity = ReadAssemblyIdentity(source);
  } catch (const Error&) {
    return std::nullopt;
  }
  const std::optional<FixedFileVersion> version = ReadFixedFileVersionOf(path);
  return AssemblyInfo{identity.name, AssemblyVersionText(identity), AssemblyCultureText(identity),
                      PublicKeyTokenText(identity.publicKey),
                      version ? FileVersionText(*version) : std::string(kUnversionedFile)};
}

}  // namespace ziv
