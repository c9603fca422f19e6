/*
 * Writes autorun.inf with CRLF line ends into the build folder. The setup executable, by file name
 * only, serves as the icon source (index 0) and as the program, and the product name serves as the
 * label.
 */
#include "pipeline/autorun_file.h"

#include "pipeline/build_session.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "project/project_data.h"

namespace ziv {

void WriteAutorunFile(const BuildSession& session) {
  const std::string executable = ExtractFileName(session.deliverables.setupExecutablePath);
  WriteTextLinesCrLf(session.deliverables.buildFolder + "autorun.inf",
                     {"[AutoRun]", "icon=" + executable + ",0",
                      "label=" + session.project.settings.productName, "open=" + executable});
}

}  // namespace ziv
