#include "pipeline/compression_check.h"

#include "pipeline/build_log.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {

void CheckCompressionResult(std::string_view head, const std::string& archivePath,
                            std::string errorText) {
  // The archive library stops with "cancelled" also when it runs out of memory; only
  // a cancel the user asked for keeps that text.
  if (!AbortRequested() && errorText == kOperationCancelled) {
    errorText = kOutOfMemoryDuringCompression;
  }
  const bool exists = FileExists(archivePath);
  if (errorText.empty() && !exists) errorText = kCheckNamesAndFolders;
  if (!exists) throw Error(std::string(head) + errorText);
}

}  // namespace ziv
