#include "pipeline/plugin_runtime_files.h"

#include <string>

#include "pipeline/build_session.h"
#include "platform/error.h"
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
    // Without a run-time file there is nothing to pack; the library's folder itself must
    // not reach the support archive.
    if (runtimeFileName.empty()) continue;
    // The registration names a file beside the library; a folder part would let any
    // registry entry copy any file on the machine into the project and the deliverable.
    if (ExtractFileName(runtimeFileName) != runtimeFileName || runtimeFileName == "." ||
        runtimeFileName == "..") {
      throw Error("The plug-in " + library + " names its run-time file \"" + runtimeFileName +
                  "\", which is not a file name beside its library");
    }
    const std::string source = ExtractFileDir(ToHostPath(library)) + runtimeFileName;
    // The setup takes the file from the support archive, where a missing one shows.
    CopyFileOverwriting(source, projectFolder + ExtractFileName(runtimeFileName));
    session.plugInRuntimeFiles.push_back(source);
  }
}

}  // namespace ziv
