// The project settings record: every setting the project file holds, in the order the
// file stores them, as the build reads them after loading and command-line overrides.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ziv {

struct TProjectStruct {
  bool debugBuild = false;
  std::int32_t buildType = 0;    // 0 folder, 1 single exe, 2 web exe, 3 patch
  std::string compressionLevel;  // "0".."4"; anything else is the default level
  bool useDefaultBuildFolder = true;
  std::string customBuildFolder;
  std::string outputBaseName;  // empty: the project file's name without extension
  bool reservedFlag = false;
  std::string compilerVariables;  // comma text of NAME=VALUE entries
  std::string manufacturer;
  std::string productName;
  std::string productValueA;
  std::string productValueB;
  std::string productVersion;
  std::string language;
  std::string summaryTitle;
  std::string summarySubject;
  std::string summaryAuthor;
  std::string summaryComments;
  std::string revisionCode;
  std::array<std::string, 5> runtimeValues;
  bool codeSigning = false;
  std::string signingCertificateFile;
  std::string signingKeyFile;
  std::string signingTimestampAddress;
  std::string signingInformationAddress;
  std::string patchDisplayName;
  std::string patchDescription;
  std::string patchClassification = "Service Pack";
  bool includeWholeFilesOnly = false;
  bool upgradeTargetFlag = false;
  bool optimizeForLargeFiles = false;
  bool allowRemoval = true;
  bool recordCreationTime = true;
  bool keepTemporaryFolder = false;
  bool runtimeFlag = false;
  bool encrypt = false;
  std::string password;
};

}  // namespace ziv
