// The check after every archive creation of a build.
#include "pipeline/compression_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pipeline/build_state.h"
#include "temp_folder.h"
#include "platform/error.h"

namespace ziv {
namespace {

// Runs the check and turns a raised Error into its message, so each case compares one optional:
// nullopt when nothing was raised. Exceptions of other types are not caught here and fail the
// test.
std::optional<std::string> CheckMessage(const BuildState& state, const std::string& archive,
                                        const std::string& error) {
  try {
    CheckCompressionResult(state, "Unable to build runtime files: ", archive, error);
  } catch (const Error& raised) {
    return std::string(raised.what());
  }
  return std::nullopt;
}

// Whenever the archive exists, nothing is raised, whatever the error text says. Only a missing
// archive raises, always with the head first. An empty text becomes kCheckNamesAndFolders, and
// "Operation cancelled" becomes kOutOfMemoryDuringCompression unless an abort was requested, in
// which case the text is kept.
TEST(CompressionCheckTest, TheArchiveDecidesAndTheTextExplains) {
  testing::TempFolder temp;
  const std::string present = temp.Path() + "runtime.7zip";
  const std::string missing = temp.Path() + "missing.7zip";
  testing::WriteFile(present);
  const std::string head = "Unable to build runtime files: ";
  const struct {
    bool abort;
    std::string archive, error;
    std::optional<std::string> raised;
  } cases[] = {
      {false, present, "", std::nullopt},
      {false, present, "Operation cancelled", std::nullopt},  // the archive is there
      {false, missing, "Disk full", head + "Disk full"},
      {false, missing, "", head + std::string(kCheckNamesAndFolders)},
      // A cancel nobody asked for is the archive library running out of memory.
      {false, missing, "Operation cancelled", head + std::string(kOutOfMemoryDuringCompression)},
      {true, missing, "Operation cancelled", head + "Operation cancelled"},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps one case's abort flag from reaching the next.
    BuildState state;
    state.abortRequested.store(c.abort);
    // Streaming the error text labels which case failed.
    EXPECT_EQ(CheckMessage(state, c.archive, c.error), c.raised) << c.error;
  }
}

}  // namespace
}  // namespace ziv
