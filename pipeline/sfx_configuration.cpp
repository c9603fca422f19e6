/*
 * Writes the three CRLF lines of SFX data that make the stub run programName, after refusing any
 * name that would break out of its quoted value.
 */
#include "pipeline/sfx_configuration.h"

#include "platform/error.h"
#include "platform/text_file.h"

namespace ziv {

void WriteSfxConfiguration(const std::string& path, const std::string& programName) {
  if (programName.find_first_of("\"\r\n") != std::string::npos) {
    throw Error("The setup executable's name \"" + programName +
                "\" holds a double quote or a line break, which the SFX data cannot hold");
  }
  WriteTextLinesCrLf(
      path, {";!@Install@!UTF-8!", "RunProgram=\"" + programName + "\"", ";!@InstallEnd@!"});
}

}  // namespace ziv
