/*
 * ServiceRows turns service, ODBC and assembly requests into database rows. Each method checks its
 * arguments first, then gets a component, and then inserts records through PackageTables. Service
 * control and data sources use the line's action component under TARGETDIR. Services, drivers and
 * assemblies instead add their file through FileRows into a component of its own. Across calls,
 * the member sets remember upper-cased data source and driver names so that duplicates are
 * refused. Both ODBC methods share the helper that parses "NAME=VALUE" attribute lists.
 */
#include "libs/msidbwrap/service_rows.h"

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/table_assembly.h"
#include "libs/msidbwrap/table_odbc.h"
#include "libs/msidbwrap/table_service.h"

namespace ziv::msidbwrap {
namespace {

// These are the event bits ControlService stores, 187 in all. Any other bit except
// MSIDBWRAP_SERVICE_WAIT makes the call fail, and the wait flag is split off before the event
// value is written.
constexpr uint32_t kServiceEventBits = 1 | 2 | 8 | 16 | 32 | 128;

// One parsed attribute. The value stays empty when the entry had no '='.
struct Attribute {
  std::string name;
  std::string value;
};

// "NAME=VALUE" entries; empty entries are skipped, a name may appear once.
std::vector<Attribute> ParseAttributes(const std::vector<std::string>& entries,
                                       std::size_t maxNameLength) {
  std::vector<Attribute> attributes;
  // Holds the upper-cased names already taken, so "Driver" and "DRIVER" in one list collide.
  std::set<std::string> seen;
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    // Without '=', equals is npos, so substr(0, npos) keeps the whole entry as the name and the
    // value is empty: "Setup" gives name "Setup" and value "". "A=b=c" splits at the first '='
    // into "A" and "b=c".
    const std::size_t equals = entry.find('=');
    Attribute a{entry.substr(0, equals),
                equals == std::string::npos ? std::string() : entry.substr(equals + 1)};
    // An entry that starts with '=' leaves an empty name and is refused. The length limit comes
    // from the caller: 32 for data source attributes and 40 for driver attributes.
    if (a.name.empty()) InvalidArgument("attribute without a name: " + entry);
    if (a.name.size() > maxNameLength) InvalidArgument("attribute name too long: " + a.name);
    // A repeated name is reported as a key collision, the same code the ODBC methods use for
    // duplicate sources and drivers.
    if (!seen.insert(UpperCaseAscii(a.name)).second) {
      throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "attribute given twice: " + a.name);
    }
    attributes.push_back(std::move(a));
  }
  return attributes;
}

}  // namespace

void ServiceRows::ControlService(const LineContext& line, const std::string& name, uint32_t events,
                                 const std::string& arguments) {
  Require(name, "service name");
  // There are two checks: no bit may lie outside the event mask and the wait flag, and at least
  // one event bit must be set. So events 0, or the wait flag alone, fails, while events 1 passes
  // with wait 0.
  if ((events & ~(kServiceEventBits | MSIDBWRAP_SERVICE_WAIT)) != 0 ||
      (events & kServiceEventBits) == 0) {
    InvalidArgument("service events not understood: " + std::to_string(events));
  }
  // The row hangs on the line's action component under TARGETDIR, so no file is involved.
  const std::string component = components_.ActionComponent(line, "TARGETDIR");
  // The event cell keeps only the mask bits, and wait becomes 1 or 0 from the flag. NewKey makes
  // the key from a hint built on the line's feature.
  tables_.Insert(ServiceControlRecord{
      .serviceControl = tables_.NewKey(ServiceControlRecord::Schema(), "svc_" + line.feature),
      .name = name,
      .event = static_cast<int32_t>(events & kServiceEventBits),
      .arguments = arguments,
      .wait = (events & MSIDBWRAP_SERVICE_WAIT) != 0 ? 1 : 0,
      .component = component});
}

void ServiceRows::InstallService(const LineContext& line, const FileRequest& file,
                                 const ServiceRequest& service) {
  Require(file.destinationFolder, "service destination folder");
  Require(service.name, "service name");
  // Bit 0x100 is cleared for the check but kept in the stored value. So 16, 32, 272 and 288 pass,
  // while 0 and 48 fail.
  const uint32_t baseType = service.serviceType & ~0x100u;
  if (baseType != 16 && baseType != 32) {
    InvalidArgument("service type must be 16 or 32, with 256 for interactive");
  }
  // Only the upper bound is checked here.
  if (service.startType > 4) InvalidArgument("service start type out of range");
  // In the same way, 0x8000 is ignored by the check and written back unchanged: 0x8001 passes as
  // 1, while 2 fails.
  const uint32_t errorControl = service.errorControl & ~0x8000u;
  if (errorControl != 0 && errorControl != 1 && errorControl != 3) {
    InvalidArgument("service error control must be 0, 1 or 3");
  }
  // The service program is the key path of its own component, as the installer requires.
  const std::string fileKey = files_.Add(line, file, FileRows::Placement::kOwnComponent);
  // Every request field is copied as given. The component is the one FileRows made for the service
  // file, so the service and its program install together.
  tables_.Insert(ServiceInstallRecord{
      .serviceInstall = tables_.NewKey(ServiceInstallRecord::Schema(), "si_" + line.feature),
      .name = service.name,
      .displayName = service.displayName,
      .serviceType = static_cast<int32_t>(service.serviceType),
      .startType = static_cast<int32_t>(service.startType),
      .errorControl = static_cast<int32_t>(service.errorControl),
      .loadOrderGroup = service.loadOrderGroup,
      .dependencies = service.dependencies,
      .startName = service.startName,
      .password = service.password,
      .arguments = service.arguments,
      .component = files_.ComponentOf(fileKey),
      .description = service.description});
}

void ServiceRows::InstallOdbcDataSource(const LineContext& line, const std::string& name,
                                        const std::string& driverDescription, uint32_t registration,
                                        const std::vector<std::string>& attributes) {
  Require(name, "data source name");
  Require(driverDescription, "driver description");
  // Registration must be 0 or 1. A higher value is refused before any member set or table changes.
  if (registration > 1) InvalidArgument("registration must be 0 (machine) or 1 (user)");
  // Attributes are parsed before the name is reserved. A bad list therefore leaves dataSources_
  // untouched, and the same name can be tried again.
  const std::vector<Attribute> parsed = ParseAttributes(attributes, 32);
  // The set entry joins the upper-cased name with the registration. So "Sales" and "SALES" with
  // the same registration collide, while registrations 0 and 1 may share one name.
  if (!dataSources_.insert(UpperCaseAscii(name) + '\x1f' + std::to_string(registration)).second) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "data source exists: " + name);
  }
  const std::string component = components_.ActionComponent(line, "TARGETDIR");
  // The same key ties the source row to each attribute row below.
  const std::string key = tables_.NewKey(OdbcDataSourceRecord::Schema(), "dsn_" + name);
  tables_.Insert(OdbcDataSourceRecord{.dataSource = key,
                                      .component = component,
                                      .description = name,
                                      .driverDescription = driverDescription,
                                      .registration = static_cast<int32_t>(registration)});
  // Writes one attribute row per parsed entry, in input order.
  for (const Attribute& a : parsed) {
    tables_.Insert(
        OdbcSourceAttributeRecord{.dataSource = key, .attribute = a.name, .value = a.value});
  }
}

void ServiceRows::InstallOdbcDriver(const LineContext& line, const FileRequest& driver,
                                    const std::optional<FileRequest>& setup,
                                    const std::string& description,
                                    const std::vector<std::string>& attributes) {
  Require(description, "driver description");
  Require(driver.destinationFolder, "driver destination folder");
  // Every check (attributes, both file requests and the description) runs before odbcDrivers_ or
  // any table is changed.
  const std::vector<Attribute> parsed = ParseAttributes(attributes, 40);
  FileRows::Check(driver);
  if (setup) FileRows::Check(*setup);
  // Descriptions are compared upper-cased, so "SQL" and "sql" collide.
  if (odbcDrivers_.count(UpperCaseAscii(description)) != 0) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "ODBC driver exists: " + description);
  }
  odbcDrivers_.insert(UpperCaseAscii(description));
  // The driver file gets a component of its own. That component also owns the setup file and the
  // driver row.
  const std::string driverFile = files_.Add(line, driver, FileRows::Placement::kOwnComponent);
  const std::string component = files_.ComponentOf(driverFile);
  std::string setupFile;
  // setupFile stays empty when no setup file is given.
  if (setup) {
    // The setup file takes the driver's destination folder, whatever its own request said. It is
    // added into the driver's component instead of one of its own.
    FileRequest setupInFolder = *setup;
    setupInFolder.destinationFolder = driver.destinationFolder;
    setupFile = files_.Add(line, setupInFolder, FileRows::Placement::kIntoComponent, component);
  }
  const std::string key = tables_.NewKey(OdbcDriverRecord::Schema(), "odbc_" + description);
  tables_.Insert(OdbcDriverRecord{.driver = key,
                                  .component = component,
                                  .description = description,
                                  .file = driverFile,
                                  .fileSetup = setupFile});
  for (const Attribute& a : parsed) {
    tables_.Insert(OdbcAttributeRecord{.driver = key, .attribute = a.name, .value = a.value});
  }
}

// A global assembly needs no destination folder. Its folder is cleared before FileRows sees the
// request.
void ServiceRows::InstallAssembly(const LineContext& line, const FileRequest& file, bool global,
                                  const AssemblyIdentity& identity) {
  Require(identity.name, "assembly name");
  if (!global) Require(file.destinationFolder, "assembly destination folder");
  FileRequest placed = file;
  if (global) placed.destinationFolder.clear();
  const std::string fileKey = files_.Add(line, placed, FileRows::Placement::kOwnComponent);
  const std::string component = files_.ComponentOf(fileKey);
  // File_Manifest is the assembly file itself. Attributes 0 marks a .NET assembly in the schema.
  tables_.Insert(MsiAssemblyRecord{.component = component,
                                   .feature = line.feature,
                                   .fileManifest = fileKey,
                                   // A private assembly names a file of its application's
                                   // folder: the assembly file itself.
                                   .fileApplication = global ? "" : fileKey,
                                   .attributes = 0});
  // Pairs each identity attribute name with a pointer to the matching field. The pointer lets the
  // loop recognise fileVersion by its address.
  const std::pair<const char*, const std::string*> names[] = {
      {"name", &identity.name},
      {"version", &identity.version},
      {"culture", &identity.culture},
      {"publicKeyToken", &identity.publicKeyToken},
      {"fileVersion", &identity.fileVersion}};
  for (const auto& [attribute, value] : names) {
    // 0.0.0.0 is what an assembly without a version resource reports: no file version.
    if (value == &identity.fileVersion && *value == "0.0.0.0") continue;
    // Empty fields write no row, so an identity with only a name and a version gives two
    // MsiAssemblyName rows. The (component, name) key allows each attribute only once per
    // component.
    if (!value->empty()) {
      tables_.Insert(
          MsiAssemblyNameRecord{.component = component, .name = attribute, .value = *value});
    }
  }
}

}  // namespace ziv::msidbwrap
