// Small uncompressed installer images written straight through libmsi, a patch creation
// properties file naming them, and reading a patch's transforms back.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ziv::patchwiz::testing {

struct ImageRecipe {
  std::string productCode = "{11111111-2222-3333-4444-555555555555}";
  std::string upgradeCode = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  std::string version = "1.0.0";
  std::map<std::string, std::string> files;     // file key (also its name) to content
  std::map<std::string, std::string> registry;  // value name to value
  std::vector<std::string> missingOnDisk;       // files in the table but not in the folder
};

// Writes folder/data/product.msi and its files below folder/data/app/; returns the path.
std::string WriteImage(const std::string& folder, const ImageRecipe& recipe);

// Writes a properties file naming the upgraded database and the targets in order.
void WritePcp(const std::string& path, const std::string& upgraded,
              const std::vector<std::string>& targets, bool ignoreMissingFiles = false);

// The sub-storage of a compound file as a file of its own.
void ExtractStorage(const std::string& compoundFile, const std::string& storage,
                    const std::string& target);

// Applies a transform file to a copy of a database with the installer engine under wine;
// returns the copy's path.
std::string ApplyTransform(const std::string& database, const std::string& transform,
                           const std::string& copy);

}  // namespace ziv::patchwiz::testing
