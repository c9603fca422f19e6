/*
 * Validates the project's product settings before a build: three character-level checkers test a
 * GUID shape, a version of up to four parts and a bare file name, and CheckProductSettings applies
 * them in a fixed order (manufacturer, product name, product code, revision code, version, output
 * base name), raising on the first failing setting with its value quoted.
 */
#include "msidb/product_settings_check.h"

#include <array>
#include <cstdint>

#include "platform/error.h"
#include "project/project_struct.h"

namespace ziv {

namespace {

constexpr std::string_view kGuidForm = "a GUID in braces with upper-case digits";
constexpr std::string_view kVersionForm =
    "up to four dot-separated numbers, at most 255.255.65535.65535";

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::string Quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

}  // namespace

bool IsRegistryGuid(std::string_view text) {
  // Each 'X' position accepts only 0-9 or A-F and every other position must match the shape
  // exactly, so lower-case digits, missing braces or a wrong length fail.
  constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'X' ? !IsUpperHex(text[i]) : text[i] != kShape[i]) return false;
  }
  return true;
}

bool IsProductVersion(std::string_view text) {
  constexpr std::array<std::uint32_t, 4> kLimits{255, 255, 65535, 65535};
  std::size_t field = 0;
  std::size_t start = 0;
  while (true) {
    // A fifth field is refused before it is parsed: "1.2.3.4.5" fails when field reaches 4.
    if (field == kLimits.size()) return false;
    // With no further dot, find gives npos and min clamps it to the text's end, so the last field
    // runs to the end; a trailing dot as in "1.2." leaves an empty last field that fails below, as
    // does empty text.
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view digits = text.substr(start, dot - start);
    // At most five digits keeps value within 99999 before the limit test, so the sum cannot
    // overflow; "256.0" passes this but fails the first field's limit of 255.
    if (digits.empty() || digits.size() > 5) return false;
    std::uint32_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > kLimits[field]) return false;
    ++field;
    if (dot == text.size()) return true;
    start = dot + 1;
  }
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
  for (const char c : name) {
    // The cast makes bytes of 0x80 and above count as allowed, so only 0x00 to 0x1F are refused as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

void CheckProductSettings(const TProjectStruct& settings) {
  if (settings.manufacturer.empty()) throw Error("The project's manufacturer is empty");
  if (settings.productName.empty()) throw Error("The project's product name is empty");
  if (!IsRegistryGuid(settings.productValueA)) {
    throw Error("The project's product code " + Quoted(settings.productValueA) + " is not " +
                std::string(kGuidForm));
  }
  if (!IsRegistryGuid(settings.revisionCode)) {
    throw Error("The project's revision code " + Quoted(settings.revisionCode) + " is not " +
                std::string(kGuidForm));
  }
  if (!IsProductVersion(settings.productVersion)) {
    throw Error("The project's product version " + Quoted(settings.productVersion) + " is not " +
                std::string(kVersionForm));
  }
  // The deliverables are named after it inside the build folder; a folder part would
  // place them anywhere.
  if (!IsPlainFileName(settings.outputBaseName) && !settings.outputBaseName.empty()) {
    // An empty output base name is accepted; only a non-empty name that fails IsPlainFileName
    // raises.
    throw Error("The project's output base name " + Quoted(settings.outputBaseName) +
                " is not a file name: no folder part, no name of dots only, none of "
                "\\ / : * ? \" < > | or control characters");
  }
}

}  // namespace ziv
