// ziveredu: builds a Windows setup from a project file on the command line.
#include <iostream>
#include <string>
#include <vector>

#include "archive/codec_setup.h"
#include "driver/build_monitor.h"
#include "driver/front_end.h"
#include "platform/process_info.h"
#include "project/process_folders.h"

int main(int argc, char** argv) {
  // Start-up, before the command line is read: the archive codecs, then the folders.
  ziv::SetupCodecs();
  ziv::FrontEndOptions options;
  options.programFolder = ziv::ProgramFolder();
  options.tempFolder = ziv::TempFolder();

  std::vector<std::string> args(argv + 1, argv + argc);
  options.runMonitor = [](ziv::ProjectData& project, const ziv::PluginLists& plugins,
                          const ziv::ProcessFolders& folders, std::vector<std::string>& buildLog) {
    return ziv::RunBuildMonitor(project, plugins, folders, buildLog, std::cout);
  };
  return ziv::RunFrontEnd(args, std::cout, options);
}
