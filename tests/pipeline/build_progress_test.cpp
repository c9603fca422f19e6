// The progress mailbox: percent formula, one-slot hand-over and the placing of lines.
#include "pipeline/build_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pipeline/build_session.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"

namespace ziv {
namespace {

TEST(ProgressPercentTest, CountsWholeKibibytesAndClamps) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t done, total, percent;
  } const cases[] = {
      {0, 0, 100},                             // nothing to do counts as done
      {2048, 0, 100},                          // 300 before clamping
      {0, 10240, 9},                           // (0 + 1) * 100 / (10 + 1)
      {5120, 10240, 54},                       // (5 + 1) * 100 / 11, truncated
      {1023, 2047, 50},                        // whole KiB only: 1 * 100 / 2
      {10240, 10240, 100}, {kMax, kMax, 100},  // no overflow at the top of the range
      {-5000, 1000, 0},                        // negative results clamp to 0
      {1024, -1024, 0},                        // a divisor of zero does not crash
      {1024, -4096, 0},                        // nor does a negative one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
  }
}

class ProgressMailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.mainThread.BindToCurrentThread();
    state_.buildLog = &log_;
  }

  ProjectData project_;
  PluginLists plugIns_;
  BuildSession session_{project_, plugIns_, ProcessFolders{}};
  BuildState& state_ = session_.state;
  std::vector<std::string> log_;
};

TEST_F(ProgressMailboxTest, SlotTakesOneUpdateAndDropsTheRestUntilTaken) {
  EXPECT_EQ(BuildProgressCallback(state_, "a.txt", 0, 10240), 1);
  EXPECT_EQ(BuildProgressCallback(state_, "b.txt", 10240, 10240), 1);  // slot full: dropped
  EXPECT_TRUE(state_.progressUpdated.load());
  EXPECT_EQ(state_.currentItem, "a.txt");
  EXPECT_EQ(state_.percent, 9);

  BeginProgressPhase(session_, "Compressing install: ");
  // The pending update was taken under the old (empty) group before the new one began.
  EXPECT_FALSE(state_.progressUpdated.load());
  log_.clear();

  EXPECT_EQ(BuildProgressCallback(state_, "c.txt", 5120, 10240), 1);
  EXPECT_EQ(DeliverProgress(state_), "Compressing install: c.txt (54%)");
  EXPECT_FALSE(state_.progressUpdated.load());
  EXPECT_EQ(BuildProgressCallback(state_, "d.txt", 10240, 10240), 1);  // slot free again
  EXPECT_EQ(state_.currentItem, "d.txt");
}

TEST_F(ProgressMailboxTest, OneLinePerItemNotPerPercent) {
  BeginProgressPhase(session_, "Compressing install: ");
  const struct {
    const char* item;
    std::int64_t done;
  } updates[] = {{"a.dll", 0}, {"a.dll", 4096}, {"a.dll", 9000}, {"b.dll", 9500}, {"b.dll", 10240}};
  for (const auto& update : updates) {
    BuildProgressCallback(state_, update.item, update.done, 10240);
    DeliverProgress(state_);
  }
  EXPECT_EQ(log_, (std::vector<std::string>{"Compressing install: a.dll (9%)",
                                            "Compressing install: b.dll (90%)"}));
}

TEST_F(ProgressMailboxTest, LaterItemsGoAfterTheLastLineOfTheirGroup) {
  BeginProgressPhase(session_, "Storing support files: ");
  BuildProgressCallback(state_, "setup.bmp", 0, 0);
  DeliverProgress(state_);
  log_.push_back("Injected runtime files");
  log_.push_back("Storing support files: written by someone else");
  log_.push_back("Compressed setup files");
  BuildProgressCallback(state_, "icon.ico", 0, 0);
  EXPECT_EQ(DeliverProgress(state_), "Storing support files: icon.ico (100%)");
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "Storing support files: setup.bmp (100%)", "Injected runtime files",
                      "Storing support files: written by someone else",
                      "Storing support files: icon.ico (100%)", "Compressed setup files"}));
}

TEST_F(ProgressMailboxTest, ALineWithoutItsGroupInTheLogIsDropped) {
  BeginProgressPhase(session_, "Compressing install: ");
  BuildProgressCallback(state_, "a", 0, 0);
  DeliverProgress(state_);
  log_ = {"Building Project: x"};  // the group's lines are gone
  BuildProgressCallback(state_, "b", 0, 0);
  EXPECT_EQ(DeliverProgress(state_), std::nullopt);
  EXPECT_EQ(log_, std::vector<std::string>{"Building Project: x"});
  EXPECT_FALSE(state_.progressUpdated.load());
}

TEST_F(ProgressMailboxTest, AfterCancelUpdatesAreTakenButNotShownAndTheCallbackSaysStop) {
  BeginProgressPhase(session_, "Compressing install: ");
  state_.abortRequested.store(true);
  EXPECT_EQ(BuildProgressCallback(state_, "a", 0, 0), 0);
  EXPECT_EQ(BuildProgressCallback(state_, "b", 0, 0), 0);  // also while the slot is full
  EXPECT_EQ(DeliverProgress(state_), std::nullopt);
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(state_.progressUpdated.load());
}

TEST_F(ProgressMailboxTest, ANewGroupShowsThePendingItemUnderItsOwnPrefixFirst) {
  BeginProgressPhase(session_, "Storing support files: ");
  BuildProgressCallback(state_, "shared.txt", 0, 0);
  DeliverProgress(state_);
  BuildProgressCallback(state_, "last.txt", 0, 0);  // not yet taken by a poll
  BeginProgressPhase(session_, "Compressing install: ");
  // The next group begins with the same item name as the last one shown.
  BuildProgressCallback(state_, "last.txt", 0, 10240);
  DeliverProgress(state_);
  EXPECT_EQ(log_, (std::vector<std::string>{"Storing support files: shared.txt (100%)",
                                            "Storing support files: last.txt (100%)",
                                            "Compressing install: last.txt (9%)"}));
}

}  // namespace
}  // namespace ziv
