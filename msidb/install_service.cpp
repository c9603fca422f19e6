// "Install Service": a service program carried into the installer and registered as a
// service of the target machine.
#include <array>

#include "msidb/build_reporter.h"
#include "msidb/carried_file.h"
#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "platform/error.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action install service";
constexpr const char* kCopiedService = "Copied service ";
constexpr std::uint32_t kDiskId = 1;

// Field 7: a process of its own, or shared with other services.
constexpr std::array<std::uint32_t, 2> kServiceTypes{16, 32};
constexpr std::uint32_t kInteractive = 256;
// Automatic, on demand, disabled.
constexpr std::array<std::uint32_t, 3> kStartTypes{2, 3, 4};
// Ignore, normal, critical.
constexpr std::array<std::uint32_t, 3> kErrorControls{0, 1, 3};

std::uint32_t ServiceType(const LineCompilation& line) {
  const std::uint32_t type = ChoiceCode(line, 7, kServiceTypes);
  return TextToBool(line.Field(8)) ? type + kInteractive : type;
}

void CompileInstallService(LineCompilation& line) {
  const CarriedFile program(line, line.Field(1));
  const std::uint32_t serviceType = ServiceType(line);
  const std::uint32_t startType = ChoiceCode(line, 11, kStartTypes);
  // The error-control choice is read from the start choice's field: both follow field 11.
  const std::uint32_t errorControl = ChoiceCode(line, 11, kErrorControls);

  std::array<std::string, 10> p;
  for (int k = 1; k <= 9; ++k) p[static_cast<std::size_t>(k)] = line.Placeholder(k);
  const std::string targetName = line.Field(3);
  CheckWrapperResult(MSIDBWrap_InstallService(
                         &line.Action(), kDiskId, program.DatabaseSource().c_str(),
                         &program.Record(), p[1].c_str(), targetName.c_str(), 0, p[2].c_str(),
                         p[3].c_str(), serviceType, startType, errorControl, p[4].c_str(),
                         p[5].c_str(), p[6].c_str(), p[7].c_str(), p[8].c_str(), p[9].c_str()),
                     kUnableToCompile);

  PayloadCopier copier(line.Reporter());
  if (!program.CopyAndPost(copier, kCopiedService)) throw Error(kAbortedByUser);
}

}  // namespace

constinit const InstallCommand kInstallServiceCommand{
    "Install Service", kNeedsMedia | kAbortCheckAfter, CompileInstallService};

}  // namespace ziv
