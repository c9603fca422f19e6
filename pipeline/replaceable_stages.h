// The stages that reach into outside libraries (the database wrapper, the merge library),
// behind a small interface so that tests of the build sequence can put fakes in their
// place. Every other stage is called directly.
#pragma once

#include <string>

namespace ziv {

class BuildSession;

class ReplaceableStages {
 public:
  virtual ~ReplaceableStages() = default;

  // Creates and fills the installer database at the session's database path.
  virtual void CompileDatabase(BuildSession& session, bool webBuild) = 0;

  // Merges one merge module into the database; false when it could not be merged.
  virtual bool MergeModule(BuildSession& session, const std::string& modulePath,
                           const std::string& extractionFolder) = 0;
};

// The build's own stages.
class DefaultStages final : public ReplaceableStages {
 public:
  void CompileDatabase(BuildSession& session, bool webBuild) override;
  bool MergeModule(BuildSession& session, const std::string& modulePath,
                   const std::string& extractionFolder) override;
};

}  // namespace ziv
