// Writes a product's version strings and file version into an executable's
// version resource in place, without changing the resource's size.
#pragma once

#include <cstdint>
#include <string>

namespace ziv {

struct ProductFileVersion {
  uint32_t high = 0;
  uint32_t low = 0;
};

// Dotted text to the file version's two halves: up to four 16-bit numbers; a part
// that is no number in 0..65535 leaves its half and the halves after it at 0,
// missing parts count 0 and parts after the fourth are ignored.
ProductFileVersion ParseProductVersion(const std::string& text);

// Writes company name, file description, product version text and legal notice
// over the "040904e4" strings and sets the fixed file version. Never raises: a
// file it cannot update is left as it was.
void UpdateVersionResource(const std::string& path, const std::string& productVersion,
                           const std::string& companyName, const std::string& fileDescription,
                           const std::string& legalNotice);

// The same update, raising the reason ("Resource update error: ...", or the file
// error) instead of swallowing it.
void UpdateVersionResourceOrThrow(const std::string& path, const std::string& productVersion,
                                  const std::string& companyName,
                                  const std::string& fileDescription,
                                  const std::string& legalNotice);

}  // namespace ziv
