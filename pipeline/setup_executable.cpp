/*
 * Names and writes the setup executable: the prepared stub's bytes followed by the setup data list
 * as CRLF text. The list passes through a temporary file in the working folder, which is deleted
 * once it has been appended.
 */
#include "pipeline/setup_executable.h"

#include "pipeline/build_session.h"
#include "pipeline/setup_data_list.h"
#include "platform/file_operations.h"
#include "platform/file_output.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kNoExe = "NOEXE=TRUE";
constexpr const char* kSetupDataListFile = "temp.lst";

}  // namespace

std::string SetupExecutableName(const ProjectData& project) {
  // An output base name "setup" gives "setup.exe"; otherwise a project file with the base name
  // "demo" gives "demo.exe".
  if (!project.settings.outputBaseName.empty()) return project.settings.outputBaseName + ".exe";
  const std::string projectBase = ExtractBaseName(project.projectFilePath);
  if (!projectBase.empty()) return projectBase + ".exe";
  return "untitled.exe";
}

bool NoExeRequested(const TProjectStruct& settings) {
  return settings.compilerVariables.find(kNoExe) != std::string::npos;
}

void WriteSetupExecutable(BuildSession& session, const std::string& stubCopy) {
  const std::string stub = ReadWholeFile(stubCopy);
  OutputFile executable(session.deliverables.setupExecutablePath);
  // The stub is still read, but with NOEXE=TRUE the file holds the data list alone.
  if (!NoExeRequested(session.project.settings)) executable.Write(stub);

  const std::string listPath = session.workingFolder + kSetupDataListFile;
  WriteTextLinesCrLf(listPath, SetupDataList(session));
  executable.AppendFile(listPath);
  executable.Close();
  DeleteLocalFile(listPath);
}

}  // namespace ziv
