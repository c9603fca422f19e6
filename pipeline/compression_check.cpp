#include "pipeline/compression_check.h"

#include "archive/archive_errors.h"
#include "pipeline/build_log.h"
#include "pipeline/build_state.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {

void CheckCompressionResult(const BuildState& state, std::string_view head,
                            const std::string& archivePath, std::string errorText) {
  // The archive library stops with "cancelled" also when it runs out of memory; only
  // a cancel the user asked for keeps that text.
  if (!AbortRequested(state) && errorText == kArchiveCancelledText) {
    errorText = kOutOfMemoryDuringCompression;
  }
  const bool exists = FileExists(archivePath);
  if (errorText.empty() && !exists) errorText = kCheckNamesAndFolders;
  if (!exists) throw Error(std::string(head) + errorText);
}

}  // namespace ziv
