// The product settings Windows Installer requires, checked before a build starts.
#include "msidb/product_settings_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/error.h"
#include "project/project_struct.h"

namespace ziv {
namespace {

// Each case says whether the text is a registry GUID and whether it is a product version, and no
// case is both. A version has one to four dot-separated decimal fields, the first two at most 255
// and the last two at most 65535, with no empty field and no other characters.
TEST(ProductSettingsCheck, GuidsAndVersionsOfTheInstallersForm) {
  const struct {
    const char* text;
    bool guid;
    bool version;
  } cases[] = {
      {"{6E1F3C2A-1111-4A4A-9B9B-0123456789AB}", true, false},
      {"{6e1f3c2a-1111-4a4a-9b9b-0123456789ab}", false, false},  // lower case
      {"6E1F3C2A-1111-4A4A-9B9B-0123456789AB", false, false},    // no braces
      {"{6E1F3C2A-1111-4A4A-9B9B-0123456789A}", false, false},   // one digit short
      {"{6E1F3C2A-1111-4A4A-9B9B-0123456789AG}", false, false},
      {"", false, false},
      {"1", false, true},
      {"1.0.0", false, true},
      {"255.255.65535.65535", false, true},
      {"256.0.0", false, false},
      {"1.256", false, false},
      {"1.0.65536", false, false},
      {"1.0.0.0.0", false, false},
      {"1..0", false, false},
      {"1.0.", false, false},
      {"1.0-beta", false, false},
      {"99999999999.0", false, false},  // no overflow into a small number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRegistryGuid(c.text), c.guid) << c.text;
    EXPECT_EQ(IsProductVersion(c.text), c.version) << c.text;
  }
}

// Starts from settings that pass, then breaks one setting at a time, so each failure message names
// exactly that setting and quotes its value.
TEST(ProductSettingsCheck, NamesTheSettingAndItsValue) {
  TProjectStruct valid;
  valid.manufacturer = "Maker";
  valid.productName = "Product";
  valid.productValueA = "{6E1F3C2A-1111-4A4A-9B9B-0123456789AB}";
  valid.revisionCode = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
  valid.productVersion = "1.2.3";
  EXPECT_NO_THROW(CheckProductSettings(valid));

  // Each case pairs a change that breaks one setting with its exact message. The product and
  // revision codes share the GUID wording, and the version uses the range wording tested above.
  const struct {
    std::function<void(TProjectStruct&)> spoil;
    std::string message;
  } cases[] = {
      {[](TProjectStruct& s) { s.manufacturer.clear(); }, "The project's manufacturer is empty"},
      {[](TProjectStruct& s) { s.productName.clear(); }, "The project's product name is empty"},
      {[](TProjectStruct& s) { s.productValueA.clear(); },
       "The project's product code \"\" is not a GUID in braces with upper-case digits"},
      {[](TProjectStruct& s) { s.revisionCode = "{REV}"; },
       "The project's revision code \"{REV}\" is not a GUID in braces with upper-case digits"},
      {[](TProjectStruct& s) { s.productVersion = "1.0 beta"; },
       "The project's product version \"1.0 beta\" is not up to four dot-separated numbers, "
       "at most 255.255.65535.65535"},
  };
  // Each name has a folder part, consists of dots only, or holds a forbidden or control character;
  // all of them get the same message, which quotes the name.
  for (const std::string name :
       {"../../../escaped", "sub\\app", "/tmp/app", "..", "a:b", "a?", "tab\tname", "pipe|name"}) {
    TProjectStruct settings = valid;
    settings.outputBaseName = name;
    try {
      CheckProductSettings(settings);
      ADD_FAILURE() << "accepted the output base name " << name;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()),
                "The project's output base name \"" + name +
                    "\" is not a file name: no folder part, no name of dots only, none of \\ / : "
                    "* ? \" < > | or control characters");
    }
  }
  // An empty name passes, as do inner double dots and letters outside ASCII. Dots are refused only
  // when the name holds nothing else.
  for (const std::string name : {"", "Setup-1.0", "my..app", "Übersicht"}) {
    TProjectStruct settings = valid;
    settings.outputBaseName = name;
    EXPECT_NO_THROW(CheckProductSettings(settings)) << name;
  }
  for (const auto& c : cases) {
    TProjectStruct settings = valid;
    c.spoil(settings);
    // The settings are copied from valid for each case, so only the one spoiled setting can cause
    // the throw, and it must arrive as Error.
    try {
      CheckProductSettings(settings);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace ziv
