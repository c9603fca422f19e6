// Where the program folder keeps its translations, found as the project names them
// even when the project writes the language in another letter case.
#pragma once

#include <string>

namespace ziv {

inline constexpr const char* kTranslationPrefix = "translations.";

// Path of the program folder's translation file called fileName (e.g.
// "translations.English"); empty when there is none.
std::string FindTranslationFile(const std::string& programFolder, const std::string& fileName);

// The translation of a language ("translations." + language); empty when there is none.
std::string FindLanguageTranslation(const std::string& programFolder, const std::string& language);

// The line-by-line map of the translation files.
std::string TranslationMapPath(const std::string& programFolder);

}  // namespace ziv
