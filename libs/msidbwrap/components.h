// The features and components of a database and what ties them together (the Feature,
// Component and FeatureComponents tables): one component per action and folder, with a
// component code derived from stable inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "libs/msidbwrap/action_requests.h"
#include "libs/msidbwrap/directory_tree.h"
#include "libs/msidbwrap/package_tables.h"

namespace ziv::msidbwrap {

class Components {
 public:
  Components(PackageTables& tables, DirectoryTree& directories, std::string productCode)
      : tables_(tables), directories_(directories), productCode_(std::move(productCode)) {}

  // The key of the feature with that name (as created), if any.
  std::optional<std::string> FindFeature(const std::string& name) const;
  std::string CreateFeature(const std::string& name, const std::string& title, int32_t level);
  // The key of a feature given by its name or by its key.
  std::string FeatureKey(const std::string& nameOrKey) const;

  // Checks an action's feature and attributes.
  LineContext Context(const std::string& feature, const std::string& condition,
                      uint32_t attributes) const;

  // The component of an action for rows that are not files, in the directory, without key path.
  std::string ActionComponent(const LineContext& line, const std::string& directory);
  // The component the files of an action share in a directory, once its first file made it.
  std::optional<std::string> SharedFilesComponent(const LineContext& line,
                                                  const std::string& directory) const;
  void SetSharedFilesComponent(const LineContext& line, const std::string& directory,
                               const std::string& component);

  std::string NewKey(const std::string& feature);
  // Writes the Component row; kind and the key path's name go into the component code.
  void Add(const std::string& key, const LineContext& line, const std::string& directory,
           const std::string& keyPath, const std::string& kind, const std::string& keyPathName);
  void LinkFeature(const std::string& feature, const std::string& component);

  struct Info {
    std::string feature, condition, directory, keyPath;
    uint32_t attributes = 0;
  };
  const Info& Of(const std::string& component) const { return components_.at(component); }

 private:
  static std::string Identity(const char* kind, const LineContext& line,
                              const std::string& directory);

  PackageTables& tables_;
  DirectoryTree& directories_;
  std::string productCode_;
  std::unordered_map<std::string, std::string> featureByName_;
  std::set<std::string> featureKeys_;
  std::unordered_map<std::string, std::string> componentByIdentity_;
  std::unordered_map<std::string, Info> components_;
  std::set<std::pair<std::string, std::string>> featureComponents_;
};

}  // namespace ziv::msidbwrap
