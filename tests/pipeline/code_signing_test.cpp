// The signing tool's command line: only the addresses the project gives are passed.
#include "pipeline/code_signing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_and_wait.h"
#include "project/project_struct.h"

namespace ziv {
namespace {

// Each case keeps the certificate, key and product fixed and varies only the two optional
// addresses. An empty address drops its flag and its value entirely: the first case has neither -t
// nor -i, and the third has only -i.
TEST(SigningParametersTest, OptionalAddressesAreLeftOutWhenEmpty) {
  TProjectStruct settings;
  settings.signingCertificateFile = "/keys/my cert.spc";
  settings.signingKeyFile = "/keys/my.pvk";
  settings.productName = "Demo App";
  const struct {
    std::string timestamp, information, expected;
  } cases[] = {
      {"", "", R"(-spc "/keys/my cert.spc" -v "/keys/my.pvk" -n "Demo App" "/out/app.exe")"},
      {"http://ts.example.com", "https://example.com/demo",
       R"(-spc "/keys/my cert.spc" -v "/keys/my.pvk" -t "http://ts.example.com" )"
       R"(-i "https://example.com/demo" -n "Demo App" "/out/app.exe")"},
      {"", "https://example.com/demo",
       R"(-spc "/keys/my cert.spc" -v "/keys/my.pvk" -i "https://example.com/demo" -n "Demo App" "/out/app.exe")"},
  };
  // The same settings object is reused across cases, so both addresses are assigned on every pass;
  // otherwise one case's address would carry into the next.
  for (const auto& c : cases) {
    settings.signingTimestampAddress = c.timestamp;
    settings.signingInformationAddress = c.information;
    const std::string parameters = SigningParameters(settings, "/out/app.exe");
    EXPECT_EQ(parameters, c.expected);
    // The tool receives each value whole.
    const auto arguments = SplitWindowsCommandLine(parameters);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.back(), "/out/app.exe");
    // Index 0 is the -spc flag, so index 1 must be the certificate path with its space still
    // inside one argument, e.g. "/keys/my cert.spc", not "/keys/my" and "cert.spc".
    EXPECT_EQ(arguments[1], "/keys/my cert.spc");
  }
}

// Backslashes in project paths come out as forward slashes, e.g. "keys\\cert.pem" becomes
// "keys/cert.pem", while the output path is passed exactly as given.
TEST(SigningParametersTest, ProjectPathsWithBackslashesAreReadOnThisMachine) {
  TProjectStruct settings;
  settings.signingCertificateFile = "keys\\cert.pem";
  settings.signingKeyFile = "keys\\key.pem";
  settings.productName = "P";
  EXPECT_EQ(SigningParameters(settings, "/o/a.exe"),
            R"(-spc "keys/cert.pem" -v "keys/key.pem" -n "P" "/o/a.exe")");
}

}  // namespace
}  // namespace ziv
