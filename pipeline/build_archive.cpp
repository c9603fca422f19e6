/*
 * Creates one archive between the start and end of a progress phase, passing the build's progress
 * callback as the archive's progress function. Afterwards it checks the result using the request's
 * message head.
 */
#include "pipeline/build_archive.h"

#include "archive/archive_operations.h"
#include "archive/compression_switches.h"
#include "pipeline/build_progress.h"
#include "pipeline/build_session.h"
#include "pipeline/compression_check.h"

namespace ziv {

void CreateBuildArchive(BuildSession& session, const BuildArchiveRequest& request) {
  BeginProgressPhase(session, request.progressPrefix);
  BuildState& state = session.state;
  // The build callback's integer result becomes the boolean the archive library expects, with
  // nonzero mapping to true.
  const ArchiveProgress progress = [&state](const std::string& item, std::int64_t done,
                                            std::int64_t total) {
    return BuildProgressCallback(state, item, done, total) != 0;
  };
  const ArchiveResult result = ArchiveCreate(
      request.archivePath, request.password, CompressionSwitches(request.compressionLevel),
      progress, request.folderMasks, request.files, request.baseFolder);
  EndProgressPhase(session);
  CheckCompressionResult(state, request.messageHead, request.archivePath, result.errorText);
}

}  // namespace ziv
