#include "pipeline/plugin_runtime_files.h"

#include <string>

#include "pipeline/build_session.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"

namespace ziv {

void PackPlugInRuntimeFiles(BuildSession& session) {
  const std::string& projectFolder = session.folders.projectFolder;
  const PluginLists& plugIns = session.plugIns;
  for (const std::string& command : session.project.scriptCommands) {
    // The first registration of the action handles the command, as in database compilation.
    const int index = plugIns.FindAction(command);
    if (index < 0) continue;
    const std::string& library = plugIns.PlugInLibraries.At(index);
    const std::string& runtimeFileName = plugIns.PlugInExecutes.At(index);
    const std::string source =
        ExtractFileDir(ToHostPath(library)) + ToHostPath(runtimeFileName);
    // The name comes from the registration; only its file name part may decide where
    // the copy lands, so it stays inside the project folder. The setup takes the file
    // from the support archive, where a missing one shows.
    CopyFileOverwriting(source, projectFolder + ExtractFileName(runtimeFileName));
    session.plugInRuntimeFiles.push_back(source);
  }
}

}  // namespace ziv
