#include "pipeline/translation_files.h"

#include "platform/file_operations.h"
#include "platform/paths.h"

namespace ziv {

namespace {

std::string TranslationFolder(const std::string& programFolder) { return programFolder + "trans/"; }

}  // namespace

std::string FindTranslationFile(const std::string& programFolder, const std::string& fileName) {
  // Only a plain name may select a file: a name with a separator would leave the folder.
  if (fileName.empty() || fileName.find_first_of("/\\") != std::string::npos) return {};
  const std::string folder = TranslationFolder(programFolder);
  const std::string onDisk = FindNameIgnoringCase(folder, fileName);
  if (onDisk.empty() || !FileExists(folder + onDisk)) return {};
  return folder + onDisk;
}

std::string FindLanguageTranslation(const std::string& programFolder, const std::string& language) {
  return FindTranslationFile(programFolder, kTranslationPrefix + language);
}

std::string TranslationMapPath(const std::string& programFolder) {
  return TranslationFolder(programFolder) + "translations.Map";
}

}  // namespace ziv
