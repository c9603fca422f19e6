// The summary information stream ("\005SummaryInformation") of a transform: one property
// set section of numbers and 8-bit texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ziv::patchwiz {

struct ShortValue {
  int16_t value;
};
using SummaryValue = std::variant<ShortValue, int32_t, std::string>;  // texts in the code page

std::vector<uint8_t> BuildSummaryStream(const std::map<uint32_t, SummaryValue>& properties);

inline const std::string kSummaryStreamName = "\005SummaryInformation";

}  // namespace ziv::patchwiz
