/*
 * Maps an installation language name to its decimal language id by upper-casing the name and
 * scanning a fixed table. An unknown name, the empty one included, gets the default id.
 */
#include "project/language_table.h"

#include <array>
#include <utility>

#include "platform/ascii_case.h"

namespace ziv {

namespace {

// Returned for every name the table lacks, so a misspelt or empty language silently builds with
// this id.
constexpr std::string_view kDefaultLanguageId = "1033";

// The names are the authoring tool's own, misspellings included.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kLanguages{{
    {"ARABIC", "1025"},
    {"CATALAN", "1027"},
    {"CHINESE (TAIWAN)", "1028"},
    {"CHINESE (PRC)", "2052"},
    {"CZECH", "1029"},
    {"DANISH", "1030"},
    {"GERMAN", "1031"},
    {"GREEK", "1032"},
    {"ENGLISH", "1033"},
    {"SPANISH", "3082"},
    {"ESTONIAN", "1061"},
    {"FINNISH", "1035"},
    {"FRENCH", "1036"},
    {"HEBREW", "1037"},
    {"HUNGARIAN", "1038"},
    {"ITALIAN", "1040"},
    {"JAPANESE", "1041"},
    {"KOREAN", "1042"},
    {"LITHUANIAN", "1063"},
    {"LATVIAN", "1062"},
    {"DUTCH", "1043"},
    {"NORWEGIAN", "1044"},
    {"POLISH", "1045"},
    {"PORTUGESE (BRAZIL)", "1046"},
    {"PORTUGESE (PORTUGAL)", "2070"},
    {"ROMANIAN", "1048"},
    {"RUSSIAN", "1049"},
    {"CROATIAN", "1050"},
    {"SLOVAK", "1051"},
    {"SWEDISH", "1053"},
    {"THAI", "1054"},
    {"TURKISH", "1055"},
    {"SLOVENIAN", "1060"},
    {"VIETNAMESE", "1066"},
    {"BASQUE", "1069"},
}};

}  // namespace

std::string LanguageId(std::string_view name) {
  // The table holds upper-case names, so upper-casing the input once makes the comparison ignore
  // letter case: "german" matches "GERMAN" and gives "1031".
  const std::string upper = UpperCaseAscii(name);
  for (const auto& [languageName, id] : kLanguages) {
    // The first match wins; every table name is distinct, so entry order does not change the
    // result.
    if (upper == languageName) return std::string(id);
  }
  return std::string(kDefaultLanguageId);
}

}  // namespace ziv
