// Small .NET assemblies for tests, compiled from C# by the mono compiler and, when asked,
// strong-named with a key made by sn. The outside tools also give the expected answers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "run_program.h"

namespace ziv::testing {

struct MonoAssembly {
  std::string path;
  std::string publicKeyToken;  // as sn -T prints it; "null" without a key
};

// Compiles source (C#) in folder into name; keyed: strong-named with a new key.
inline MonoAssembly CompileMonoAssembly(const std::string& folder, const std::string& name,
                                        const std::string& source, bool keyed) {
  const std::string sourcePath = folder + name + ".cs";
  std::ofstream(sourcePath) << source;
  std::vector<std::string> compile{"mcs", "-nologo", "-target:library", "-out:" + folder + name};
  MonoAssembly made{folder + name, "null"};
  if (keyed) {
    const std::string key = folder + name + ".snk";
    const ChildResult made_key = RunProgram({"sn", "-q", "-k", key});
    EXPECT_EQ(made_key.exitCode, 0) << made_key.errors;
    compile.push_back("-keyfile:" + key);
  }
  compile.push_back(sourcePath);
  const ChildResult compiled = RunProgram(compile);
  EXPECT_EQ(compiled.exitCode, 0) << compiled.output << compiled.errors;
  if (keyed) {
    const ChildResult token = RunProgram({"sn", "-T", made.path});
    const std::string marker = "Public Key Token: ";
    const std::size_t at = token.output.find(marker);
    EXPECT_NE(at, std::string::npos) << token.output;
    if (at != std::string::npos) made.publicKeyToken = token.output.substr(at + marker.size(), 16);
  }
  return made;
}

}  // namespace ziv::testing
