// "Control Service": a service of the target machine started, stopped or deleted at
// install or removal.
#include <array>

#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action control service";

// Field 3: start, stop, delete on install; start, stop, delete on removal.
constexpr std::array<std::uint32_t, 6> kEvents{1, 2, 8, 16, 32, 128};

void CompileControlService(LineCompilation& line) {
  std::uint32_t events = ChoiceCode(line, 3, kEvents);
  if (TextToBool(line.Field(5))) events += MSIDBWRAP_SERVICE_WAIT;
  const std::string name = line.Placeholder(1);
  const std::string arguments = line.Placeholder(2);
  CheckWrapperResult(
      MSIDBWrap_ControlService(&line.Action(), name.c_str(), events, arguments.c_str()),
      kUnableToCompile);
}

}  // namespace

constinit const InstallCommand kControlServiceCommand{"Control Service", kAbortCheckAfter,
                                                      CompileControlService};

}  // namespace ziv
