// The rows of the service, ODBC and assembly actions; services, drivers and assemblies
// carry a file of their own that is the key path of its component.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libs/msidbwrap/action_requests.h"
#include "libs/msidbwrap/components.h"
#include "libs/msidbwrap/file_rows.h"
#include "libs/msidbwrap/package_tables.h"

namespace ziv::msidbwrap {

class ServiceRows {
 public:
  ServiceRows(PackageTables& tables, Components& components, FileRows& files)
      : tables_(tables), components_(components), files_(files) {}

  void ControlService(const LineContext& line, const std::string& name, uint32_t events,
                      const std::string& arguments);
  void InstallService(const LineContext& line, const FileRequest& file,
                      const ServiceRequest& service);
  void InstallOdbcDataSource(const LineContext& line, const std::string& name,
                             const std::string& driverDescription, uint32_t registration,
                             const std::vector<std::string>& attributes);
  void InstallOdbcDriver(const LineContext& line, const FileRequest& driver,
                         const std::optional<FileRequest>& setup, const std::string& description,
                         const std::vector<std::string>& attributes);
  void InstallAssembly(const LineContext& line, const FileRequest& file, bool global,
                       const AssemblyIdentity& identity);

 private:
  PackageTables& tables_;
  Components& components_;
  FileRows& files_;
  std::set<std::string> dataSources_;  // upper-case name and registration
  std::set<std::string> odbcDrivers_;  // upper-case description
};

}  // namespace ziv::msidbwrap
