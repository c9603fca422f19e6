/*
 * Builds the setup data list line by line, in the fixed order the setup engine reads. The freshly
 * compiled script's commands, keys, parameters and states come first. Then follow the product
 * values, plug-in actions, runtime values, media, build type, component sizes, revision, payload
 * map, runtime flag, language and row keys. ListWriter collects the lines and ends each list with
 * kListEnd.
 */
#include "pipeline/setup_data_list.h"

#include "pipeline/build_session.h"
#include "plugins/plugin_lists.h"
#include "project/compile_pass.h"
#include "project/project_data.h"

namespace ziv {

namespace {

class ListWriter {
 public:
  void Line(std::string text) { lines_.push_back(std::move(text)); }
  template <typename Range>
  void ClosedList(const Range& entries) {
    for (const std::string& entry : entries) lines_.push_back(entry);
    lines_.emplace_back(kListEnd);
  }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> SetupDataList(BuildSession& session) {
  ProjectData& project = session.project;
  const TProjectStruct& settings = project.settings;
  ListWriter list;

  {
    // Only the parameters are needed; the pass's result and message are not.
    std::string message;
    RecompileProject(project, message);
    // The guard releases the pass's parameters and commands when this block is left, including
    // when a later step throws.
    struct ReleaseAfterParameters {
      ProjectData& project;
      ~ReleaseAfterParameters() {
        project.compilePass.Release(project.compiledParams, project.scriptCommands);
      }
    } release{project};
    list.ClosedList(project.scriptCommands);
    list.ClosedList(project.scriptKeys);
    std::vector<std::string> parameters;
    // The parameters of all commands go into one flat list, in command order.
    for (const TextList& params : project.compiledParams) {
      parameters.insert(parameters.end(), params.begin(), params.end());
    }
    list.ClosedList(parameters);
    list.ClosedList(project.scriptStates);
  }

  list.Line(settings.productValueA);
  list.Line(settings.productName);
  list.ClosedList(session.plugIns.PlugInActions);
  for (const std::string& value : settings.runtimeValues) list.Line(value);
  list.ClosedList(project.scriptMedia);
  // The build type is written as its enumerator's integer value.
  list.Line(std::to_string(static_cast<int>(session.buildType)));
  list.ClosedList(session.walk.ComponentSizeEntries());
  list.Line(settings.revisionCode);
  list.ClosedList(session.walk.PayloadMapEntries());
  list.Line(settings.runtimeFlag ? "TRUE" : "FALSE");
  list.Line(settings.language);
  list.ClosedList(session.rowKeys.Entries());
  return list.Take();
}

}  // namespace ziv
