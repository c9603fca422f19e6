/*
 * Keeps the Feature, Component and FeatureComponents rows in step with in-memory maps.
 * CreateFeature writes a Feature row and remembers its key both by name and as a key. Context
 * turns an action's feature name or key into a LineContext. ActionComponent and the shared-files
 * lookups then find or create one component per identity of kind, feature, condition, attributes
 * and directory. Add writes each Component row with a code derived from the product code, key,
 * kind, target path and key-path name, stores its Info for Of, and links it to its feature once.
 */
#include "libs/msidbwrap/components.h"

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/table_component.h"
#include "libs/msidbwrap/table_feature.h"

namespace ziv::msidbwrap {
namespace {

// Upper bound for feature levels and component attributes, so both stay within 0..32767 before
// they are written into signed row columns.
constexpr uint32_t kMaxShort = 32767;

}  // namespace

// Looks up only by the name given to CreateFeature; passing a feature key here yields nothing,
// unlike FeatureKey.
std::optional<std::string> Components::FindFeature(const std::string& name) const {
  auto it = featureByName_.find(name);
  if (it == featureByName_.end()) return std::nullopt;
  return it->second;
}

std::string Components::CreateFeature(const std::string& name, const std::string& title,
                                      int32_t level) {
  if (name.empty()) InvalidArgument("empty feature name");
  if (level < 0 || level > static_cast<int32_t>(kMaxShort)) {
    InvalidArgument("feature level out of range: " + std::to_string(level));
  }
  // A repeated name is refused instead of returning the existing key, so each name maps to exactly
  // one Feature row.
  if (featureByName_.count(name) != 0) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "feature exists: " + name);
  }
  // The returned key is what every other row refers to; the name itself is kept only in
  // featureByName_.
  const std::string key = tables_.NewKey(FeatureRecord::Schema(), name, 38);
  // Features are hidden: the setup chooses what installs through the component conditions.
  tables_.Insert(FeatureRecord{.feature = key,
                               .parent = "",
                               .title = title,
                               .description = "",
                               .display = 0,
                               .level = level,
                               .directory = "",
                               .attributes = 0});
  // Both maps are filled so that FeatureKey accepts either the name or the key.
  featureByName_[name] = key;
  featureKeys_.insert(key);
  return key;
}

// Names are tried before keys, so if one feature's name equals another feature's key, the name
// wins.
std::string Components::FeatureKey(const std::string& nameOrKey) const {
  auto it = featureByName_.find(nameOrKey);
  if (it != featureByName_.end()) return it->second;
  if (featureKeys_.count(nameOrKey) != 0) return nameOrKey;
  throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown feature: " + nameOrKey);
}

// Both checks run before FeatureKey, so an empty feature reports the missing feature rather than
// NOT_FOUND. The attribute bound keeps the later int32_t cast in Add lossless.
LineContext Components::Context(const std::string& feature, const std::string& condition,
                                uint32_t attributes) const {
  if (feature.empty()) InvalidArgument("action without a feature");
  if (attributes > kMaxShort) {
    InvalidArgument("component attributes out of range: " + std::to_string(attributes));
  }
  return LineContext{FeatureKey(feature), condition, attributes};
}

// The \x1f separator keeps the fields apart: feature "a" with condition "bc" and feature "ab" with
// condition "c" give different identities. For example, kind misc, feature F, no condition,
// attributes 0 and directory TARGETDIR give "misc", F, "", "0" and TARGETDIR joined by \x1f.
std::string Components::Identity(const char* kind, const LineContext& line,
                                 const std::string& directory) {
  return std::string(kind) + '\x1f' + line.feature + '\x1f' + line.condition + '\x1f' +
         std::to_string(line.attributes) + '\x1f' + directory;
}

// Repeat calls with the same line and directory return the first component made, so all non-file
// rows of an action in one folder share one component.
std::string Components::ActionComponent(const LineContext& line, const std::string& directory) {
  const std::string id = Identity("misc", line, directory);
  if (auto it = componentByIdentity_.find(id); it != componentByIdentity_.end()) return it->second;
  const std::string key = NewKey(line.feature);
  Add(key, line, directory, "", "misc", "");
  componentByIdentity_[id] = key;
  return key;
}

// The kind "files" keeps this lookup apart from ActionComponent's "misc" entries for the same line
// and directory.
std::optional<std::string> Components::SharedFilesComponent(const LineContext& line,
                                                            const std::string& directory) const {
  auto it = componentByIdentity_.find(Identity("files", line, directory));
  if (it == componentByIdentity_.end()) return std::nullopt;
  return it->second;
}

// Overwrites any earlier entry; FileRows calls it once the first shared file of the folder has
// created the component.
void Components::SetSharedFilesComponent(const LineContext& line, const std::string& directory,
                                         const std::string& component) {
  componentByIdentity_[Identity("files", line, directory)] = component;
}

// The key is built from "C_" plus the feature key; the table's NewKey picks the actual unique key.
std::string Components::NewKey(const std::string& feature) {
  return tables_.NewKey(ComponentRecord::Schema(), "C_" + feature);
}

void Components::Add(const std::string& key, const LineContext& line, const std::string& directory,
                     const std::string& keyPath, const std::string& kind,
                     const std::string& keyPathName) {
  // The component key is unique in the database and follows from the same calls in the same
  // order, so the code is unique here and stays the same when the project is built again.
  const std::string code = DerivedGuid({UpperCaseAscii(productCode_), key, kind,
                                        UpperCaseAscii(directories_.TargetPath(directory)),
                                        UpperCaseAscii(keyPathName)});
  tables_.Insert(ComponentRecord{.component = key,
                                 .componentId = code,
                                 .directory = directory,
                                 .attributes = static_cast<int32_t>(line.attributes),
                                 .condition = line.condition,
                                 .keyPath = keyPath});
  // FileRows reads this Info back through Of to build a further component with the same feature,
  // condition and attributes.
  components_[key] = Info{line.feature, line.condition, directory, keyPath, line.attributes};
  LinkFeature(line.feature, key);
}

// The set stops the same pair from being inserted twice, since both Add and FileRows::Add link
// components to features.
void Components::LinkFeature(const std::string& feature, const std::string& component) {
  if (featureComponents_.emplace(feature, component).second) {
    tables_.Insert(FeatureComponentsRecord{.feature = feature, .component = component});
  }
}

}  // namespace ziv::msidbwrap
