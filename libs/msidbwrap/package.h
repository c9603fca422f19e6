// One installer database being written, from creation to close: its standard content,
// product properties and summary information, and the parts that write the rows of the
// calls, one per family of tables. Failures raise WrapError with the result code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "libs/msidbwrap/components.h"
#include "libs/msidbwrap/configuration_rows.h"
#include "libs/msidbwrap/directory_tree.h"
#include "libs/msidbwrap/file_rows.h"
#include "libs/msidbwrap/file_type_rows.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/package_tables.h"
#include "libs/msidbwrap/service_rows.h"

namespace ziv::msidbwrap {

struct ProductInfo {
  std::string manufacturer;
  std::string productName;
  std::string productCode;
  std::string productVersion;
  std::string language;
  std::string upgradeCode;
};

int CodepageForLanguageText(const std::string& language);

class Package {
 public:
  // Creates the database with its standard tables and product properties and writes it once,
  // so a folder that cannot be written fails here.
  static std::unique_ptr<Package> Create(const std::string& path, const ProductInfo& product);

  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool CreatedOverExisting() const { return createdOverExisting_; }
  // The Windows code page of the database's texts, chosen by the product language.
  int Codepage() const { return tables_.Database().Codepage(); }
  // The open libmsi database, for statements of the caller's own (command plug-ins).
  LibmsiDatabase* Libmsi() { return tables_.Database().Libmsi(); }

  void SetSummaryText(int property, const std::string& text);
  void SetSummaryInt(int property, int32_t value);

  // Features, components and their ties; also checks the context of every action.
  Components& FeaturesAndComponents() { return components_; }
  FileRows& Files() { return files_; }
  ConfigurationRows& Configuration() { return configuration_; }
  FileTypeRows& FileTypes() { return fileTypes_; }
  ServiceRows& Services() { return services_; }

  // Writes the media rows and the summary information and commits.
  void Close();
  // The committed database, for the edits by path that follow; the package is done.
  MsiDatabase TakeDatabase() && { return std::move(tables_).TakeDatabase(); }

 private:
  Package(MsiDatabase db, ProductInfo product, bool createdOverExisting,
          std::optional<uint64_t> fixedTime);

  void WriteStandardContent();
  // The time the summary records: SOURCE_DATE_EPOCH's as read at creation, else the clock.
  uint64_t Now() const;

  ProductInfo product_;
  bool createdOverExisting_ = false;
  std::optional<uint64_t> fixedTime_;
  // The parts refer to the ones before them.
  PackageTables tables_;
  DirectoryTree directories_{tables_};
  Components components_{tables_, directories_, product_.productCode};
  FileRows files_{tables_, directories_, components_};
  ConfigurationRows configuration_{tables_, directories_, components_};
  FileTypeRows fileTypes_{tables_, directories_, components_, files_};
  ServiceRows services_{tables_, components_, files_};
};

}  // namespace ziv::msidbwrap
