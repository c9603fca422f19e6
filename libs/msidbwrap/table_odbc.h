// The ODBC tables: drivers and data sources with their attribute rows.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct OdbcDriverRecord {
  std::string driver;  // the row key
  std::string component;
  std::string description;
  std::string file;
  std::string fileSetup;  // empty: no setup file

  static const TableSchema& Schema();
  Row Cells() const;
};

struct OdbcAttributeRecord {
  std::string driver;
  std::string attribute;
  std::string value;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct OdbcDataSourceRecord {
  std::string dataSource;  // the row key
  std::string component;
  std::string description;  // the data source name
  std::string driverDescription;
  int32_t registration = 0;  // 0 per machine, 1 per user

  static const TableSchema& Schema();
  Row Cells() const;
};

struct OdbcSourceAttributeRecord {
  std::string dataSource;
  std::string attribute;
  std::string value;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
