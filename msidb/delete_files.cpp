// "Delete Files": files of the target machine removed on install, on removal or both.
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action delete local files";

void CompileDeleteFiles(LineCompilation& line) {
  std::uint32_t mode = 0;
  if (TextToBool(line.Field(3))) mode += 1;
  if (TextToBool(line.Field(4))) mode += 2;
  const std::string path = line.Placeholder(1) + "\\" + line.Field(2);
  CheckWrapperResult(MSIDBWrap_DeleteLocalFiles(&line.Action(), path.c_str(), mode),
                     kUnableToCompile);
}

}  // namespace

constinit const InstallCommand kDeleteFilesCommand{"Delete Files", kNoCommandFlags,
                                                   CompileDeleteFiles};

}  // namespace ziv
