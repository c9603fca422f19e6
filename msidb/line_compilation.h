// What the compiler of one install command gets from the script walk: the line and its
// fields, the names derived from its row key, and the line's action context.
#pragma once

#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "msidb/script_walk.h"
#include "msidb/walk_state.h"
#include "project/field_lookup.h"

namespace ziv {

inline constexpr std::uint32_t kDefaultComponentAttributes = 64;

class LineCompilation {
 public:
  LineCompilation(const ScriptWalkContext& walk, const FieldLookup& fields, WalkState& state,
                  int lineIndex, std::string rowKey);
  LineCompilation(const LineCompilation&) = delete;
  LineCompilation& operator=(const LineCompilation&) = delete;

  [[nodiscard]] const ScriptWalkContext& Walk() const { return walk_; }
  [[nodiscard]] WalkState& State() const { return state_; }
  [[nodiscard]] BuildReporter& Reporter() const { return walk_.reporter; }
  [[nodiscard]] const std::string& Command() const;
  // Field k (1-based) of the line.
  [[nodiscard]] std::string Field(int k) const;

  [[nodiscard]] const std::string& RowKey() const { return rowKey_; }
  // "F" + row key
  [[nodiscard]] std::string FeatureName() const { return "F" + rowKey_; }
  // A + row key + " = \"TRUE\""
  [[nodiscard]] std::string Condition() const;
  // "$P" + row key + "_" + k + "$": an install-time value of the line.
  [[nodiscard]] std::string Placeholder(int k) const;
  // The feature buffer's text as the wrapper left it.
  [[nodiscard]] std::string FeatureBufferText() const;
  // Puts a feature key into the feature buffer, as the wrapper would (cut to fit).
  void SetFeatureBufferText(const std::string& text) const;

  // The line's own feature, and the action context that names it and its condition.
  void RunCommonSteps();
  // Valid after RunCommonSteps; its texts live as long as this object.
  [[nodiscard]] const ActionContext& Action() const { return action_; }

 private:
  const ScriptWalkContext& walk_;
  const FieldLookup& fields_;
  WalkState& state_;
  int lineIndex_;
  std::string rowKey_;
  std::string feature_;
  std::string condition_;
  ActionContext action_{};
};

}  // namespace ziv
