// The worker that runs one build: the build sequence, reporting into the monitor's log,
// until it sets the finished flag.
#pragma once

#include <thread>

namespace ziv {

class BuildSession;
class ReplaceableStages;

class TBuildThread {
 public:
  // The session and the stages must outlive the thread.
  TBuildThread(BuildSession& session, ReplaceableStages& stages);
  ~TBuildThread();
  TBuildThread(const TBuildThread&) = delete;
  TBuildThread& operator=(const TBuildThread&) = delete;

  // Runs Execute on a new thread.
  void Start();
  // Waits for the thread when it was started and has not been waited for yet.
  void Join();

  // The whole build. Sets succeeded when every stage ran, and finished in any case
  // as its last action; an error ends it with the line "Error during build: " + message.
  void Execute();

 private:
  BuildSession& session_;
  ReplaceableStages& stages_;
  std::thread thread_;
};

}  // namespace ziv
