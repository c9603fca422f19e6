/*
 * Guards the build folder before it is cleared. It gathers the project file, the script, the
 * listed project files resolved against the project folder, and the source folders of Install
 * Files script lines. It raises an error when any of them lies at or below the build folder.
 * Clearing raises only when the folder exists and something in it could not be removed.
 */
#include "pipeline/build_folder_guard.h"

#include <vector>

#include "msidb/find_matching_files.h"
#include "msidb/install_files.h"
#include "msidb/install_command.h"
#include "pipeline/build_session.h"
#include "platform/error.h"
#include "platform/folder_clear.h"
#include "platform/paths.h"
#include "platform/raw_file.h"
#include "project/field_lookup.h"
#include "project/project_data.h"

namespace ziv {

namespace {

// Source folders of the script's Install Files lines, commented-out ones too: their
// sources are the author's files all the same.
void AddInstallFilesFolders(const ProjectData& project, std::vector<std::string>& sources) {
  const FieldLookup fields(project.compiledParams);
  for (int i = 0; i < project.scriptCommands.Count(); ++i) {
    if (project.scriptCommands.At(i) != kInstallFilesCommand.name) continue;
    std::string pattern;
    try {
      // Field 1 of the line's compiled parameters is taken as the file pattern; the pattern's
      // folder, not the pattern itself, is the source that gets checked.
      pattern = fields.Field(project.scriptKeys.At(i), 1);
    } catch (const Error&) {
      continue;  // a line without its fields fails later, with its own message
    }
    if (!pattern.empty()) sources.push_back(ExtractFileDir(FullPatternPath(pattern)));
  }
}

void AddProjectFiles(const ProjectData& project, const std::string& projectFolder,
                     std::vector<std::string>& sources) {
  sources.push_back(project.projectFilePath);
  sources.push_back(project.scriptFilePath);
  for (const TextList* list : {&project.includeScripts, &project.dialogFiles, &project.supportFiles,
                               &project.mergeModules, &project.patchReferences}) {
    for (int i = 0; i < list->Count(); ++i) {
      // Empty entries are skipped, and relative ones are resolved against the project folder
      // before the build-folder check.
      if (!list->At(i).empty()) sources.push_back(ResolveAgainst(projectFolder, list->At(i)));
    }
  }
}

}  // namespace

std::string BuildFolderHoldsSourceText(const std::string& buildFolder, const std::string& source) {
  return "The build folder " + buildFolder + " holds " + source +
         ", which the build reads; nothing was deleted. Choose a build folder outside the "
         "project's files and sources";
}

void CheckBuildFolderHoldsNoSources(const BuildSession& session) {
  const std::string& buildFolder = session.deliverables.buildFolder;
  std::vector<std::string> sources;
  AddProjectFiles(session.project, session.folders.projectFolder, sources);
  AddInstallFilesFolders(session.project, sources);
  for (const std::string& source : sources) {
    // The first source found inside the build folder stops the check, before anything is deleted.
    if (IsSameOrBelow(source, buildFolder)) {
      throw Error(BuildFolderHoldsSourceText(buildFolder, source));
    }
  }
}

void ClearBuildFolder(const std::string& buildFolder) {
  const FolderClearResult result = ClearFolderContents(buildFolder);
  // A missing build folder is not an error, since there is nothing to clear.
  if (result.folderFound && !result.Cleared()) {
    throw Error("Unable to clear output folder " + buildFolder + ": \"" + result.firstLeftOver +
                "\" could not be removed. " + rawfile::ErrorText(result.errorCode));
  }
}

}  // namespace ziv
