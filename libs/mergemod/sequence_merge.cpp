/*
 * Adds each module sequence table's actions to the matching standard sequence table of the
 * database. MergeSequences reads a module table into ModuleAction records, creates the standard
 * table when it is missing, and hands both to a SequencePlacer. The placer first loads the
 * database's actions and numbers, then places pending actions one at a time, placing a base action
 * before the action that follows it. Every number it places joins taken_, so later relative
 * placements avoid it.
 */
#include "libs/mergemod/sequence_merge.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace ziv::mergemod {
namespace {

// Each name is also the suffix of a module table: ModuleInstallExecuteSequence feeds
// InstallExecuteSequence.
constexpr const char* kSequenceTables[] = {"InstallExecuteSequence", "InstallUISequence",
                                           "AdminExecuteSequence",   "AdminUISequence",
                                           "AdvtExecuteSequence",    "AdvtUISequence"};

struct ModuleAction {
  std::string action;
  Cell sequence;
  std::string baseAction;
  bool after = true;
  Cell condition;
};

class SequencePlacer {
 public:
  SequencePlacer(Database& database, std::string table, std::vector<ModuleAction> actions)
      : database_(database), table_(std::move(table)) {
    // placed_ records every database action, with nullopt for one that has no number. original_
    // keeps only the database's own numbers, which bound relative slots, while taken_ also grows
    // as module actions are added.
    for (const Row& row : database_.Select("SELECT `Action`, `Sequence` FROM " + Quoted(table_))) {
      const std::optional<int32_t> number =
          row[1].IsNull() ? std::nullopt : std::optional<int32_t>(row[1].integer);
      placed_[row[0].bytes] = number;
      if (number) original_.insert(*number), taken_.insert(*number);
    }
    // emplace keeps the first of two module actions that share a name.
    for (ModuleAction& action : actions) pending_.emplace(action.action, std::move(action));
  }

  // Each Place call from here either removes the first pending entry or throws, so the loop ends.
  void Run() {
    while (!pending_.empty()) Place(pending_.begin()->first, 0);
  }

 private:
  // By value: the name may be the key of the pending entry that placing it removes.
  void Place(const std::string name, int depth) {
    const auto it = pending_.find(name);
    if (it == pending_.end()) return;
    // A pending base action is placed first by recursion; actions that name each other as bases
    // keep recursing until this depth limit is reached.
    if (depth > 1000)
      throw MergeError("The module's " + table_ + " orders its actions in a circle");
    const ModuleAction action = it->second;
    if (placed_.count(name) != 0) {
      pending_.erase(it);
      return;
    }
    int32_t number = 0;
    if (!action.sequence.IsNull()) {
      number = action.sequence.integer;
    } else if (!action.baseAction.empty()) {
      Place(action.baseAction, depth + 1);
      const auto base = placed_.find(action.baseAction);
      // The base must end up with a number, either from the database or from an earlier placement;
      // a base that the database lists with a null sequence also fails here.
      if (base == placed_.end() || !base->second) {
        throw MergeError("The module's action " + name + " in " + table_ + " follows the action " +
                         action.baseAction + ", which the database does not sequence");
      }
      number = Slot(*base->second, action.after, name);
    } else {
      throw MergeError("The module's action " + name + " in " + table_ +
                       " has neither a sequence nor a base action");
    }
    pending_.erase(name);
    Row row{Cell::Text(name), action.condition, Cell::Integer(number)};
    database_.Execute(
        "INSERT INTO " + Quoted(table_) + " (`Action`, `Condition`, `Sequence`) VALUES (?, ?, ?)",
        row);
    placed_[name] = number;
    taken_.insert(number);
  }

  // A free number next to the base, before the database's own neighbour.
  int32_t Slot(int32_t base, bool after, const std::string& name) const {
    // Example: with base 100, after, database numbers 100 and 110, and a module action already at
    // 101, the search returns 102; with no database number above 100 it searches up to 10099. For
    // before, lower_bound finds the first number not below the base, and the entry before it is
    // the nearest lower database number.
    if (after) {
      const auto next = original_.upper_bound(base);
      const int32_t limit = next == original_.end() ? base + 10000 : *next;
      for (int32_t n = base + 1; n < limit; ++n) {
        if (taken_.count(n) == 0) return n;
      }
    } else {
      auto previous = original_.lower_bound(base);
      const int32_t limit = previous == original_.begin() ? base - 10000 : *std::prev(previous);
      for (int32_t n = base - 1; n > limit; --n) {
        if (taken_.count(n) == 0) return n;
      }
    }
    throw MergeError("No free sequence number in " + table_ + " for the module's action " + name);
  }

  Database& database_;
  std::string table_;
  std::map<std::string, std::optional<int32_t>> placed_;
  std::set<int32_t> original_;
  std::set<int32_t> taken_;
  std::map<std::string, ModuleAction> pending_;
};

void EnsureSequenceTable(Database& database, const std::string& table) {
  if (database.HasTable(table)) return;
  database.Execute("CREATE TABLE " + Quoted(table) +
                   " (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY "
                   "KEY `Action`)");
}

}  // namespace

bool IsModuleSequenceTable(const std::string& table) {
  for (const char* standard : kSequenceTables) {
    if (table == std::string("Module") + standard) return true;
  }
  return false;
}

void MergeSequences(Database& database, Database& module) {
  for (const char* standard : kSequenceTables) {
    const std::string moduleTable = std::string("Module") + standard;
    if (!module.HasTable(moduleTable)) continue;
    std::vector<ModuleAction> actions;
    for (const Row& row :
         module.Select("SELECT `Action`, `Sequence`, `BaseAction`, `After`, `Condition` FROM " +
                       Quoted(moduleTable))) {
      // A null After counts as after, as does any non-zero value.
      actions.push_back(
          {row[0].bytes, row[1], row[2].bytes, row[3].IsNull() || row[3].integer != 0, row[4]});
    }
    // A module table without rows does not create the standard table.
    if (actions.empty()) continue;
    EnsureSequenceTable(database, standard);
    SequencePlacer(database, standard, std::move(actions)).Run();
  }
}

}  // namespace ziv::mergemod
