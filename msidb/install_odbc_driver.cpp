// "Install ODBC Driver": a driver file, and optionally its setup file, carried into the
// installer and registered with the driver's attributes.
#include <optional>

#include "msidb/build_reporter.h"
#include "msidb/carried_file.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/odbc_attribute_list.h"
#include "msidb/wrapper_result.h"
#include "platform/error.h"

namespace ziv {

namespace {

// The wrapper-error text for the driver registration.
constexpr const char* kUnableToCompile = "Unable to compile MSI action install ODBC driver";
constexpr const char* kCopiedDriver = "Copied ODBC driver ";
constexpr const char* kCopiedSetup = "Copied ODBC driver setup ";
// The driver and its setup file are recorded against this disk id.
constexpr std::uint32_t kDiskId = 1;

void CompileInstallOdbcDriver(LineCompilation& line) {
  // The driver comes from field 2. An empty field 3 means no setup, so the wrapper gets a null
  // source and an all-zero record.
  const CarriedFile driver(line, line.Field(2));
  const std::string setupPath = line.Field(3);
  std::optional<CarriedFile> setup;
  if (!setupPath.empty()) setup.emplace(line, setupPath);
  const FileInfoRecord noSetup{};

  const std::string folder = line.Placeholder(1);
  const std::string targetName = line.Field(5);
  const std::string description = line.Field(1);
  // Must outlive the wrapper call, which reads its pointer array.
  const OdbcAttributeList attributes(line.Field(6));
  CheckWrapperResult(
      MSIDBWrap_InstallODBCDriver(
          &line.Action(), kDiskId, driver.DatabaseSource().c_str(), &driver.Record(),
          setup ? setup->DatabaseSource().c_str() : nullptr, setup ? &setup->Record() : &noSetup,
          folder.c_str(), targetName.c_str(), 0, description.c_str(), attributes.Get()),
      kUnableToCompile);

  PayloadCopier copier(line.Reporter());
  bool goOn = driver.CopyAndPost(copier, kCopiedDriver);
  // The setup copy comes first in the expression, so it runs even after a false answer for the
  // driver; either false answer aborts.
  if (setup) goOn = setup->CopyAndPost(copier, kCopiedSetup) && goOn;
  if (!goOn) throw Error(kAbortedByUser);
}

}  // namespace

constinit const InstallCommand kInstallOdbcDriverCommand{
    "Install ODBC Driver", kNeedsMedia | kAbortCheckAfter, CompileInstallOdbcDriver};

}  // namespace ziv
