// A build session over a small project for the stage tests: the kit as program folder,
// a project folder, a build folder, a working folder, and the log bound to this thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/build_session.h"
#include "pipeline/build_test_support.h"
#include "platform/working_folder.h"
#include "plugins/plugin_lists.h"
#include "program_folder.h"
#include "project/project_data.h"
#include "temp_folder.h"

namespace ziv::testing {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KitBuilt()) GTEST_SKIP() << "kit not built";
    folders_.programFolder = std::string(ZIV_PROGRAM_DIR) + "/";
    folders_.projectFolder = temp_.Path() + "Project/";
    std::filesystem::create_directories(folders_.projectFolder);
    buildFolder_ = temp_.Path() + "Out/Release/Single/";
    std::filesystem::create_directories(buildFolder_);
    project_.projectFilePath = folders_.projectFolder + "app.mpr";
    GiveValidProduct(project_.settings);
    project_.settings.language = "English";
  }

  // A new session of the type, as the build thread holds it once the setup executable's
  // path is known.
  BuildSession& NewSession(BuildType type = BuildType::kSingleExe) {
    log_.clear();
    session_.reset();
    session_ = std::make_unique<BuildSession>(project_, plugIns_, folders_);
    session_->state.buildLog = &log_;
    session_->mainThread.BindToCurrentThread();
    session_->buildType = type;
    session_->compressionLevel = "1";
    session_->deliverables.buildFolder = buildFolder_;
    session_->deliverables.setupExecutablePath = buildFolder_ + "app.exe";
    working_ = std::make_unique<ScopedWorkingFolder>(temp_.Path());
    session_->workingFolder = working_->Path();
    return *session_;
  }

  // Runs work on a thread of its own while this thread serves the hand-overs as the
  // monitor does; requests cancel as soon as a compression under prefix has begun.
  // Returns the message of the error that ended the work, empty when none did.
  std::string RunCancellingAt(const std::string& prefix, const std::function<void()>& work) {
    std::string message;
    bool done = false;
    std::thread worker([&] {
      try {
        work();
      } catch (const std::exception& error) {
        message = error.what();
      }
      // The last hand-over: the serving loop below sees it.
      session_->mainThread.Run([&done] { done = true; });
    });
    while (!done) {
      session_->mainThread.ServeUntil(std::chrono::steady_clock::now());
      if (session_->state.progressPrefix == prefix) {
        session_->state.abortRequested.store(true, std::memory_order_release);
      }
    }
    worker.join();
    return message;
  }

  // Files of the folder whose names start with name (an archive and its temporary).
  static std::vector<std::string> FilesStartingWith(const std::string& folder,
                                                    const std::string& name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(name))
        found.push_back(entry.path().string());
    }
    return found;
  }

  TempFolder temp_;
  ProjectData project_;
  PluginLists plugIns_;
  ProcessFolders folders_;
  std::string buildFolder_;
  std::vector<std::string> log_;
  std::unique_ptr<BuildSession> session_;
  std::unique_ptr<ScopedWorkingFolder> working_;
};

}  // namespace ziv::testing
