// "Install Assembly": a .NET assembly carried into the installer, for the global
// assembly cache or an application folder, with its identity.
#include "msidb/assembly_info.h"
#include "msidb/build_reporter.h"
#include "msidb/carried_file.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "platform/error.h"
#include "project/booleans.h"

namespace ziv {

namespace {

// The full folder and file paths are built first, with the base name split off by the wrapper.
constexpr const char* kUnableToCompile = "Unable to compile MSI action install assembly";
constexpr const char* kUnableToGetInfo = "Unable to get assembly information for ";
constexpr const char* kCopiedAssembly = "Copied assembly ";
constexpr std::uint32_t kDiskId = 1;

void CompileInstallAssembly(LineCompilation& line) {
  const std::string path = line.Field(1);
  // The assembly's identity is read before any row is written, so an unreadable assembly stops the
  // line before the wrapper is called.
  const CarriedFile assembly(line, path);
  const std::optional<AssemblyInfo> info = GetAssemblyInfo(assembly.Path());
  // The message names the path as written in field 1.
  if (!info) throw Error(kUnableToGetInfo + path);
  // No destination: the global assembly cache.
  const bool global = TextToBool(line.Field(2));
  // The folder text is built in every case but passed only for a non-global install; the global
  // case passes null.
  const std::string folder = line.Placeholder(1);
  // The identity strings are read from info, which the check above guarantees is present.
  CheckWrapperResult(
      MSIDBWrap_InstallAssembly(&line.Action(), kDiskId, assembly.DatabaseSource().c_str(),
                                &assembly.Record(), global ? nullptr : folder.c_str(), nullptr, 0,
                                info->name.c_str(), info->value2.c_str(), info->value4.c_str(),
                                info->value3.c_str(), info->fileVersion.c_str()),
      kUnableToCompile);

  PayloadCopier copier(line.Reporter());
  // The payload is copied only after the row is recorded; a false return ends the build as a user
  // abort.
  if (!assembly.CopyAndPost(copier, kCopiedAssembly)) throw Error(kAbortedByUser);
}

}  // namespace

constinit const InstallCommand kInstallAssemblyCommand{
    "Install Assembly", kNeedsMedia | kAbortCheckAfter, CompileInstallAssembly};

}  // namespace ziv
