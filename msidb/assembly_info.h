// The identity texts "Install Assembly" records for a .NET assembly.
#pragma once

#include <optional>
#include <string>

namespace ziv {

struct AssemblyInfo {
  std::string name;
  std::string value2;       // version, "1.2.3.4"
  std::string value3;       // culture, "neutral" when none
  std::string value4;       // public key token in lower-case hex, "null" without a strong name
  std::string fileVersion;  // of the version resource, "0.0.0.0" without one
};

// Nothing when the file cannot be read or is not an assembly.
std::optional<AssemblyInfo> GetAssemblyInfo(const std::string& path);

}  // namespace ziv
