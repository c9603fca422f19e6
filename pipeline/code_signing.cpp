/*
 * Signs the setup executable with the signing tool from the program folder, then lets the check
 * tool decide whether the signature holds. SigningParameters builds the tool's command line from
 * the project settings. The certificate and key become host paths, the timestamp and information
 * addresses are added only when set, and the product name and executable come last, each quoted.
 */
#include "pipeline/code_signing.h"

#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_and_wait.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kSigningInstallation = "Signing installation";
constexpr const char* kUnableToSignPackage = "Unable to sign package";
constexpr const char* kSigningTool = "authenticode/signcode.exe";
constexpr const char* kCheckTool = "authenticode/chktrust.exe";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string SigningParameters(const TProjectStruct& settings, const std::string& executable) {
  // The files are read on this machine; the addresses and the name go on as they are.
  std::string parameters = "-spc " + Quoted(ToHostPath(settings.signingCertificateFile)) + " " +
                           "-v " + Quoted(ToHostPath(settings.signingKeyFile)) + " ";
  if (!settings.signingTimestampAddress.empty()) {
    parameters += "-t " + Quoted(settings.signingTimestampAddress) + " ";
  }
  if (!settings.signingInformationAddress.empty()) {
    parameters += "-i " + Quoted(settings.signingInformationAddress) + " ";
  }
  parameters += "-n " + Quoted(settings.productName) + " ";
  parameters += Quoted(executable);
  return parameters;
}

void SignSetupExecutable(BuildSession& session) {
  const std::string& executable = session.deliverables.setupExecutablePath;
  const std::string& programFolder = session.folders.programFolder;
  LogAndCheck(session, kSigningInstallation);
  // The signing tool's own exit code says nothing the check below does not.
  RunAndWait(programFolder + kSigningTool, SigningParameters(session.project.settings, executable),
             false);
  // An abort asked for while the tool ran stops the build before the check.
  AbortCheck(session);
  // Only the check tool's exit code decides success, so a failed signing run also ends in this
  // error.
  if (RunAndWait(programFolder + kCheckTool, "-q " + Quoted(executable), false) != 0) {
    throw Error(kUnableToSignPackage);
  }
}

}  // namespace ziv
