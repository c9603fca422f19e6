/*
 * Prepares the working copy of the SFX stub. It is copied from the program folder and given the
 * project icon under IDI_ICON3. When a translation exists for the language, its strings are
 * rewritten through the program folder's translation map. It is then stamped with the product's
 * version strings.
 */
#include "pipeline/sfx_stub.h"

#include "peres/icon_group.h"
#include "pipeline/build_session.h"
#include "pipeline/setup_stub.h"
#include "pipeline/stub_strings.h"
#include "pipeline/translation_files.h"
#include "platform/file_copy.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr const char* kSfxStub = "dependent.exe";
constexpr const char* kSfxStubCopy = "ulteriordependent.exe";
constexpr const char* kSfxIconGroup = "IDI_ICON3";

}  // namespace

std::string PrepareSfxStub(BuildSession& session) {
  const std::string& programFolder = session.folders.programFolder;
  const std::string copy = session.workingFolder + kSfxStubCopy;
  // A missing stub shows when the copy is opened.
  CopyFileOverwriting(programFolder + kSfxStub, copy);
  const std::string icon = ProjectIconPath(session.project, session.folders.projectFolder);
  if (!icon.empty()) ReplaceIconGroup(copy, icon, kSfxIconGroup);
  const std::string translation =
      FindLanguageTranslation(programFolder, session.project.settings.language);
  // Without a translation, the stub's strings stay as they were copied.
  if (!translation.empty()) {
    WriteStubStrings(copy, TranslationMapPath(programFolder), translation);
  }
  // Unlike the setup stub, this one keeps its relocations.
  WriteProductVersionStrings(session.project, copy);
  return copy;
}

}  // namespace ziv
