// "Install Files": the source files of one script line are recorded in the database,
// copied below the output folder's "data/" and listed for the later stages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msidb/install_command.h"

namespace ziv {

// The command's row: needs a media folder; a cancel is noticed right after its copies.
extern const InstallCommand kInstallFilesCommand;

// Compiles one "Install Files" line whose common steps have run.
void CompileInstallFiles(LineCompilation& line);

// The line logged before the error when the database refuses a file.
std::string FileRefusedText(const std::string& file, const std::string& reason);

// The error for two sources whose installed names differ only in letter case.
std::string CaseCollisionText(const std::string& first, const std::string& second);

// Field 2: the recursion flag, then optionally "|" and the exclusion masks split by
// the delimited-text rule with ";".
struct RecursionField {
  bool recurse = false;
  std::vector<std::string> exclusionMasks;
};
RecursionField ParseRecursionField(std::string_view field);

// Fields 4 to 9 as the installer's file attribute bits.
std::uint32_t FileAttributesFromFields(const std::vector<std::string>& fields4To9);
// Fields 10 to 12 applied to the context's component attributes.
std::uint32_t ComponentAttributesFromFields(std::uint32_t contextAttributes,
                                            const std::vector<std::string>& fields10To12);

// Every run of backslashes reduced to one.
std::string ReduceBackslashRuns(std::string_view text);

}  // namespace ziv
