// Installation language names of the project settings and their Windows language ids.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

// Decimal language id for the name (letter case ignored); "1033" for any other name.
std::string LanguageId(std::string_view name);

}  // namespace ziv
