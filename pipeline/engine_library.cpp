/*
 * Copies the program folder's engine library beside the setup executable as vel.dll. When a
 * translation exists for the project's language, the library is rewritten as its own bytes
 * followed by that translation's bytes.
 */
#include "pipeline/engine_library.h"

#include "pipeline/build_session.h"
#include "pipeline/setup_executable.h"
#include "pipeline/translation_files.h"
#include "platform/file_copy.h"
#include "platform/file_operations.h"
#include "platform/file_output.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr const char* kEngineLibrary = "interop/vel.dll";

}  // namespace

void PlaceEngineLibrary(BuildSession& session) {
  const std::string folder = ExtractFileDir(session.deliverables.setupExecutablePath);
  const std::string library = folder + "vel.dll";
  CopyFileOverwriting(session.folders.programFolder + kEngineLibrary, library);

  const std::string translation =
      FindLanguageTranslation(session.folders.programFolder, session.project.settings.language);
  // Without a translation the plain copy stays in place, and the NOEXE check below is not reached.
  if (translation.empty()) return;
  const std::string injected = folder + "vel.dll.inj";
  {
    OutputFile joined(injected);
    joined.AppendFile(library);
    joined.AppendFile(translation);
    joined.Close();
  }
  // The joined copy is closed at the end of the block above before it replaces the plain library;
  // with NOEXE=TRUE no library is left at all.
  DeleteLocalFile(library);
  RenameFileReplacing(injected, library);
  if (NoExeRequested(session.project.settings)) DeleteLocalFile(library);
}

}  // namespace ziv
