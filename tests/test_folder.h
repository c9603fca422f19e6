// A fresh folder for the running test, named after it: CTest runs test cases in parallel
// processes, so fixed names under the temporary folder would collide.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ziv::testing {

inline std::string FreshTestFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "ziv_";
  name += info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised names
  }
  const std::string folder = ::testing::TempDir() + name + "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace ziv::testing
