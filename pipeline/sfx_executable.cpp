/*
 * Writes the SFX data naming the setup executable and joins the stub, the data and the archive
 * into that executable. The data must be written before the join, since the join appends the build
 * folder's sfx.txt.
 */
#include "pipeline/sfx_executable.h"

#include "pipeline/build_session.h"
#include "pipeline/sfx_configuration.h"
#include "pipeline/sfx_stub.h"
#include "platform/file_output.h"
#include "platform/paths.h"

namespace ziv {

void WriteSessionSfxConfiguration(BuildSession& session) {
  WriteSfxConfiguration(session.deliverables.buildFolder + kSfxConfigurationFile,
                        ExtractFileName(session.deliverables.setupExecutablePath));
}

void JoinSfxExecutable(BuildSession& session, const std::string& archive, bool withStub) {
  // The stub is prepared even when withStub is false.
  const std::string stub = PrepareSfxStub(session);
  OutputFile executable(session.deliverables.setupExecutablePath);
  if (withStub) {
    executable.AppendFile(stub);
    executable.AppendFile(session.deliverables.buildFolder + kSfxConfigurationFile);
  }
  executable.AppendFile(archive);
  executable.Close();
}

}  // namespace ziv
