/*
 * Decides whether a module may be merged into a database and returns its identity. It reads the
 * module's single ModuleSignature row and compares it with the database's ModuleSignature rows.
 * The merge is refused when the module is already merged, asks for configuration, needs a module
 * that is not merged, or is excluded in either direction by a ModuleExclusion row. Dependencies
 * and exclusions compare versions with CompareVersions, which splits texts with VersionParts.
 */
#include "libs/mergemod/module_checks.h"

#include <cstdlib>
#include <vector>

namespace ziv::mergemod {
namespace {

// Each dot-separated part goes through strtoll in base 10, so empty or non-numeric parts count as
// 0: "1..3" gives {1, 0, 3}. Because the loop also runs when start equals the size, "1." gives {1,
// 0} and "" gives {0}.
std::vector<long long> VersionParts(const std::string& version) {
  std::vector<long long> parts;
  std::size_t start = 0;
  while (start <= version.size()) {
    const std::size_t dot = version.find('.', start);
    const std::string part =
        version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    parts.push_back(std::strtoll(part.c_str(), nullptr, 10));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A null or zero required language accepts a module of any language.
bool LanguageMatches(const Cell& wanted, int32_t language) {
  return wanted.IsNull() || wanted.integer == 0 || wanted.integer == language;
}

// The database's merged modules (none when it has no signature table).
std::vector<ModuleIdentity> MergedModules(Database& database) {
  std::vector<ModuleIdentity> modules;
  if (!database.HasTable("ModuleSignature")) return modules;
  for (const Row& row :
       database.Select("SELECT `ModuleID`, `Language`, `Version` FROM `ModuleSignature`")) {
    modules.push_back({row[0].bytes, row[1].integer, row[2].bytes});
  }
  return modules;
}

// A null bound leaves that side of the range open, so two null bounds match every version.
bool InRange(const std::string& version, const Cell& min, const Cell& max) {
  if (!min.IsNull() && CompareVersions(version, min.bytes) < 0) return false;
  if (!max.IsNull() && CompareVersions(version, max.bytes) > 0) return false;
  return true;
}

}  // namespace

// The shorter list is padded with zeros, so "1.2" and "1.2.0" compare equal. Parts compare as
// numbers, not as text, so "1.10" against "1.9" gives 1.
int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<long long> left = VersionParts(a);
  std::vector<long long> right = VersionParts(b);
  const std::size_t count = std::max(left.size(), right.size());
  left.resize(count, 0);
  right.resize(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

ModuleIdentity CheckModule(Database& database, Database& module) {
  if (!module.HasTable("ModuleSignature")) {
    throw MergeError("The file " + module.Path() +
                     " is no merge module: it has no ModuleSignature table");
  }
  // The module's own signature is read with the same helper that lists the database's merged
  // modules.
  const std::vector<ModuleIdentity> signature = MergedModules(module);
  if (signature.size() != 1) {
    throw MergeError("The merge module " + module.Path() + " has " +
                     std::to_string(signature.size()) + " ModuleSignature rows instead of one");
  }
  const ModuleIdentity identity = signature.front();
  const std::vector<ModuleIdentity> merged = MergedModules(database);
  for (const ModuleIdentity& other : merged) {
    if (other.id == identity.id) {
      throw MergeError("The module " + identity.id + " is already merged into the database");
    }
  }
  if (module.HasTable("ModuleConfiguration") &&
      !module.Select("SELECT `Name` FROM `ModuleConfiguration`").empty()) {
    throw MergeError("The module " + identity.id +
                     " needs configuration, which this merge does not take");
  }
  if (module.HasTable("ModuleDependency")) {
    // A dependency is met when any merged module has the required id and a matching language, and
    // either the required version is null or the merged version is at least that version.
    for (const Row& row : module.Select("SELECT `RequiredID`, `RequiredLanguage`, "
                                        "`RequiredVersion` FROM `ModuleDependency`")) {
      bool found = false;
      for (const ModuleIdentity& other : merged) {
        found = found || (other.id == row[0].bytes && LanguageMatches(row[1], other.language) &&
                          (row[2].IsNull() || CompareVersions(other.version, row[2].bytes) >= 0));
      }
      if (!found) {
        const std::string version = row[2].IsNull() ? "" : " version " + row[2].bytes + " or later";
        throw MergeError("The module " + identity.id + " needs the module " + row[0].bytes +
                         version + ", which is not merged into the database");
      }
    }
  }
  if (module.HasTable("ModuleExclusion")) {
    for (const Row& row :
         module.Select("SELECT `ExcludedID`, `ExcludedLanguage`, `ExcludedMinVersion`, "
                       "`ExcludedMaxVersion` FROM `ModuleExclusion`")) {
      // The module's own exclusions are tested against every module already in the database.
      for (const ModuleIdentity& other : merged) {
        if (other.id == row[0].bytes && LanguageMatches(row[1], other.language) &&
            InRange(other.version, row[2], row[3])) {
          throw MergeError("The module " + identity.id + " cannot be merged with the module " +
                           other.id + ", which is merged into the database");
        }
      }
    }
  }
  // The opposite direction: exclusion rows that modules already in the database left behind may
  // name this module.
  if (database.HasTable("ModuleExclusion")) {
    for (const Row& row :
         database.Select("SELECT `ModuleID`, `ExcludedID`, `ExcludedLanguage`, "
                         "`ExcludedMinVersion`, `ExcludedMaxVersion` FROM `ModuleExclusion`")) {
      if (row[1].bytes == identity.id && LanguageMatches(row[2], identity.language) &&
          InRange(identity.version, row[3], row[4])) {
        throw MergeError("The module " + row[0].bytes +
                         " in the database cannot be merged with the module " + identity.id);
      }
    }
  }
  return identity;
}

}  // namespace ziv::mergemod
