// One installer database being written: the product's features, folders, components and
// files, and the rows each wrapper call adds. Failures raise WrapError with the result code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/msidbwrap/identifiers.h"
#include "libs/msidbwrap/msi_database.h"

namespace ziv::msidbwrap {

struct ProductInfo {
  std::string manufacturer;
  std::string productName;
  std::string productCode;
  std::string productVersion;
  std::string language;
  std::string upgradeCode;
};

// The feature, condition and component attributes of one action (a checked ActionContext).
struct LineContext {
  std::string feature;
  std::string condition;
  uint32_t attributes = 0;
};

// One payload file: where it comes from below the source root and where it goes.
struct FileRequest {
  uint32_t diskId = 1;
  std::string sourcePath;
  std::string destinationFolder;  // empty: the root of the target (global assemblies)
  uint64_t size = 0;
  std::string version;
  std::string language;  // decimal language id, empty for none
  std::string targetName;
  uint32_t attributes = 0;
};

struct ServiceRequest {
  std::string name, displayName;
  uint32_t serviceType = 0, startType = 0, errorControl = 0;
  std::string loadOrderGroup, dependencies, startName, password, arguments, description;
};

struct AssemblyIdentity {
  std::string name, version, publicKeyToken, culture, fileVersion;
};

int CodepageForLanguageText(const std::string& language);

class Package {
 public:
  // Creates the database with its standard tables and product properties and writes it once,
  // so a folder that cannot be written fails here.
  static std::unique_ptr<Package> Create(const std::string& path, const ProductInfo& product);

  bool CreatedOverExisting() const { return createdOverExisting_; }
  // The Windows code page of the database's texts, chosen by the product language.
  int Codepage() const { return db_.Codepage(); }
  // The open libmsi database, for statements of the caller's own (command plug-ins).
  LibmsiDatabase* Libmsi() const { return db_.Libmsi(); }

  void SetSummaryText(int property, const std::string& text);
  void SetSummaryInt(int property, int32_t value);

  // The key of the feature with that name (as created), if any.
  std::optional<std::string> FindFeature(const std::string& name) const;
  std::string CreateFeature(const std::string& name, const std::string& title, int32_t level);

  // Checks an action's feature and attributes.
  LineContext Context(const std::string& feature, const std::string& condition,
                      uint32_t attributes) const;

  void SetRegistryValue(const LineContext& line, uint32_t root, const std::string& key,
                        const std::string& name, uint32_t kind, const std::string& value,
                        uint32_t listMode);
  void CreateFolder(const LineContext& line, const std::string& folder);
  void MoveFiles(const LineContext& line, const std::string& source,
                 const std::string& destination, const std::string& newName, uint32_t mode);
  void DeleteFiles(const LineContext& line, const std::string& path, uint32_t mode);
  void SetIniValue(const LineContext& line, const std::string& file, const std::string& section,
                   const std::string& key, const std::string& value, uint32_t action);
  void SetEnvironment(const LineContext& line, const std::string& name, const std::string& value);
  void CreateExtension(const LineContext& line, const std::string& feature,
                       const std::string& extension, const std::string& progId,
                       const std::string& description, const std::string& icon,
                       int32_t iconIndex, const std::string& fileReference);
  void CreateVerb(const LineContext& line, const std::string& extension, const std::string& verb,
                  const std::string& command, const std::string& arguments, int32_t sequence);
  void CreateShortcut(const LineContext& line, const std::string& shortcutPath,
                      const std::string& target, const std::string& arguments,
                      const std::string& workingFolder, const std::string& description,
                      const std::string& icon, int32_t iconIndex, int32_t showCode,
                      const std::string& fileReference);
  // Returns the file reference (the File key).
  std::string InstallFile(const LineContext& line, const FileRequest& file);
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

  // Writes the media rows and the summary information and commits.
  void Close();
  // The committed database, for the edits by path that follow; the package is done.
  MsiDatabase TakeDatabase() && { return std::move(db_); }

 private:
  Package(MsiDatabase db, ProductInfo product, bool createdOverExisting,
          std::optional<uint64_t> fixedTime);
  // The time the summary records: SOURCE_DATE_EPOCH's as read at creation, else the clock.
  uint64_t Now() const;

  void WriteStandardContent();
  void Insert(const std::string& table, const Row& row);
  std::string NewKey(const std::string& table, const std::string& base, std::size_t maxLength = 72);

  // The directory key for a target folder text; with a source folder, the chain of
  // directories also names the source folders (file installs).
  std::string TargetFolder(const std::string& folder, const std::string& sourceFolder = "",
                           bool withSource = false);
  std::string ResolveTargetFolder(const std::string& folder, const std::string& sourceFolder,
                                  bool withSource);
  std::string ChildDirectory(const std::string& parent, char kind, const std::string& name);
  // The short-name space of a directory: every directory row with the same target path.
  std::string NameSpace(const std::string& directory);

  // The component of a line for rows that are not files, with the directory as key path.
  std::string LineComponent(const LineContext& line, const std::string& directory);
  // The component that has the file as its key path, split off from a shared one if needed.
  std::string KeyPathComponent(const std::string& fileKey);
  void LinkFeature(const std::string& feature, const std::string& component);
  std::string InsertComponent(const std::string& key, const LineContext& line,
                              const std::string& directory, const std::string& keyPath,
                              const std::string& kind, const std::string& keyPathName);

  enum class FilePlacement { kShared, kOwnComponent, kIntoComponent };
  static void CheckFileRequest(const FileRequest& file);
  std::string AddFile(const LineContext& line, const FileRequest& file, FilePlacement placement,
                      const std::string& component = "");
  std::optional<std::string> IconKey(const std::string& iconPath);
  std::string FeatureKey(const std::string& nameOrKey) const;

  struct ComponentInfo {
    std::string feature, condition, directory, keyPath;
    uint32_t attributes = 0;
  };
  struct FileEntry {
    std::string component, directory, targetName;
  };

  MsiDatabase db_;
  ProductInfo product_;
  bool createdOverExisting_ = false;
  std::optional<uint64_t> fixedTime_;
  std::set<std::string> tables_;
  std::map<std::string, KeyPool> keys_;
  ShortNames shortNames_;
  std::unordered_map<std::string, std::string> featureByName_;
  std::set<std::string> featureKeys_;
  std::unordered_map<std::string, std::string> directoryByPath_;
  std::unordered_map<std::string, std::string> directoryTargetPath_;
  std::unordered_map<std::string, std::string> resolvedFolders_;  // TargetFolder's answers
  std::unordered_map<std::string, std::string> componentByIdentity_;
  std::unordered_map<std::string, ComponentInfo> components_;
  std::set<std::pair<std::string, std::string>> featureComponents_;
  std::set<std::pair<std::string, std::string>> createdFolders_;
  std::unordered_map<std::string, FileEntry> files_;
  std::map<uint32_t, int32_t> lastSequenceByDisk_;
  int32_t sequence_ = 0;
  std::set<std::string> progIds_;
  std::set<std::string> extensions_;
  std::set<std::pair<std::string, std::string>> extensionComponents_;
  std::set<std::pair<std::string, std::string>> verbs_;
  std::unordered_map<std::string, std::string> icons_;
  std::set<std::string> dataSources_;
  std::set<std::string> odbcDrivers_;
};

}  // namespace ziv::msidbwrap
