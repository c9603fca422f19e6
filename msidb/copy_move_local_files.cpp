// "Copy/Move Local Files": files already on the target machine copied or moved there.
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action move local files";
constexpr std::uint32_t kCopy = 0;
constexpr std::uint32_t kMove = 1;

void CompileCopyMoveLocalFiles(LineCompilation& line) {
  // A true field 5 selects copying, anything else moving; the wrapper takes both modes, and the
  // error text names moving either way.
  const std::uint32_t mode = TextToBool(line.Field(5)) ? kCopy : kMove;
  // Field 2 is appended unexpanded after a backslash, so a source of "[TEMP]" and "*.log" becomes
  // "<folder>\*.log".
  const std::string source = line.Placeholder(1) + "\\" + line.Field(2);
  const std::string destination = line.Placeholder(2);
  // Field 4 is passed as written, so an empty field is passed as an empty name.
  const std::string newName = line.Field(4);
  CheckWrapperResult(MSIDBWrap_MoveLocalFiles(&line.Action(), source.c_str(), destination.c_str(),
                                              newName.c_str(), mode),
                     kUnableToCompile);
}

}  // namespace

// No command flags are set, unlike the commands that carry payload or want an abort check.
constinit const InstallCommand kCopyMoveLocalFilesCommand{"Copy/Move Local Files", kNoCommandFlags,
                                                          CompileCopyMoveLocalFiles};

}  // namespace ziv
