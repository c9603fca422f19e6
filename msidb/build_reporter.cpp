/*
 * Turns an abort request into an Error carrying kAbortedByUser.
 */
#include "msidb/build_reporter.h"

#include "platform/error.h"

namespace ziv {

void BuildReporter::CheckAbort() const {
  if (AbortRequested()) throw Error(kAbortedByUser);
}

}  // namespace ziv
