/*
 * Holds one script line's compilation. Fields are read through the line's script key, and the
 * feature and condition names come from the row key. RunCommonSteps creates the line's feature and
 * rebuilds the action context around it. Feature-buffer reads and writes are bounded by the
 * wrapper's buffer size.
 */
#include "msidb/line_compilation.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msidb/wrapper_result.h"

namespace ziv {

namespace {

constexpr std::string_view kUnableToCreateFeature = "Unable to create MSI feature ";

}  // namespace

LineCompilation::LineCompilation(const ScriptWalkContext& walk, const FieldLookup& fields,
                                 WalkState& state, int lineIndex, std::string rowKey)
    : walk_(walk),
      fields_(fields),
      state_(state),
      lineIndex_(lineIndex),
      rowKey_(std::move(rowKey)) {
  // Until RunCommonSteps runs, the context has only the database and default component bits, and
  // its feature and condition are null.
  action_.database = walk.database;
  action_.componentAttributes = kDefaultComponentAttributes;
}

const std::string& LineCompilation::Command() const {
  return walk_.project.scriptCommands.At(lineIndex_);
}

std::string LineCompilation::Field(int k) const {
  return fields_.Field(walk_.project.scriptKeys.At(lineIndex_), k);
}

// Row key "7" gives A7 = "TRUE".
std::string LineCompilation::Condition() const { return "A" + rowKey_ + " = \"TRUE\""; }

std::string LineCompilation::Placeholder(int k) const {
  // Row key "7" and k 2 give "$P7_2$".
  return "$P" + rowKey_ + "_" + std::to_string(k) + "$";
}

std::string LineCompilation::FeatureBufferText() const {
  if (walk_.featureBuffer == nullptr) return std::string();
  // strnlen bounds the read, so a buffer without a terminator yields at most MSIDBWRAP_BUFFER_SIZE
  // characters.
  return std::string(walk_.featureBuffer, ::strnlen(walk_.featureBuffer, MSIDBWRAP_BUFFER_SIZE));
}

void LineCompilation::SetFeatureBufferText(const std::string& text) const {
  if (walk_.featureBuffer == nullptr) return;
  // One byte is left for the terminator; longer text is cut.
  const std::size_t length = std::min(text.size(), std::size_t{MSIDBWRAP_BUFFER_SIZE - 1});
  std::memcpy(walk_.featureBuffer, text.data(), length);
  walk_.featureBuffer[length] = '\0';
}

void LineCompilation::RunCommonSteps() {
  feature_ = FeatureName();
  condition_ = Condition();
  // An existing feature of the same name is fine: the wrapper still names it. Any other
  // failure would leave the line's content without its feature.
  CheckWrapperResultAllowingExisting(
      MSIDBWrap_CreateFeature(walk_.database, feature_.c_str(), feature_.c_str(), 1,
                              walk_.featureBuffer),
      std::string(kUnableToCreateFeature) + feature_);
  // The context points into feature_ and condition_, so it is built only after both are set.
  action_ = ActionContext{walk_.database, feature_.c_str(), condition_.c_str(),
                          kDefaultComponentAttributes};
}

}  // namespace ziv
