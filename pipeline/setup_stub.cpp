/*
 * Prepares the working copy of the setup stub. It is copied from the program folder's interop
 * folder and, when icon.ico is among the support files, given that icon under MAINICON. It is then
 * stripped of base relocations and stamped with the product's version strings. ProjectIconPath and
 * WriteProductVersionStrings are shared with the SFX stub.
 */
#include "pipeline/setup_stub.h"

#include "peres/icon_group.h"
#include "peres/relocations.h"
#include "peres/version_update.h"
#include "pipeline/build_session.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr const char* kSetupStub = "interop/velstub.exe";
constexpr const char* kSetupStubCopy = "ulteriorvelstub.exe";
constexpr const char* kSetupIconGroup = "MAINICON";
constexpr const char* kIconFile = "icon.ico";

}  // namespace

std::string ProjectIconPath(const ProjectData& project, const std::string& projectFolder) {
  const int index = project.supportFiles.IndexOf(kIconFile);
  if (index < 0) return {};
  // The list names the file as it lies in the project folder.
  return projectFolder + ToHostPath(project.supportFiles.At(index));
}

void WriteProductVersionStrings(const ProjectData& project, const std::string& executable) {
  const TProjectStruct& settings = project.settings;
  UpdateVersionResource(executable, settings.productVersion, settings.manufacturer,
                        settings.summarySubject, settings.summaryComments);
}

std::string PrepareSetupStub(BuildSession& session) {
  // The copy is overwritten on every build, so changes made by an earlier build never carry over.
  const std::string copy = session.workingFolder + kSetupStubCopy;
  // A missing stub shows when the copy is opened.
  CopyFileOverwriting(session.folders.programFolder + kSetupStub, copy);
  const std::string icon = ProjectIconPath(session.project, session.folders.projectFolder);
  if (!icon.empty()) ReplaceIconGroup(copy, icon, kSetupIconGroup);
  // Relocations are stripped after the icon is replaced and before the version strings are
  // written.
  StripRelocations(copy);
  WriteProductVersionStrings(session.project, copy);
  return copy;
}

}  // namespace ziv
