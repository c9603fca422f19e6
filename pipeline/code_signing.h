// Signing the final setup executable with the program folder's signing tools, and
// checking that the signature verifies.
#pragma once

#include <string>

namespace ziv {

class BuildSession;
struct TProjectStruct;

// The signing tool's parameters for the executable at path.
std::string SigningParameters(const TProjectStruct& settings, const std::string& executable);

// Signs the session's setup executable; raises "Unable to sign package" when the
// check tool does not accept the signature.
void SignSetupExecutable(BuildSession& session);

}  // namespace ziv
