// Shared fixtures of the resource updater tests: scratch folders, copies of the
// kit's stubs and an outside description of a PE file from python3-pefile.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ziv::test {

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// What python3-pefile reports about a file, as key -> values in report order.
struct PeFacts {
  std::multimap<std::string, std::string> lines;

  std::string Get(const std::string& key) const {
    auto it = lines.find(key);
    return it == lines.end() ? std::string("<missing>") : it->second;
  }
  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> values;
    auto [a, b] = lines.equal_range(key);
    for (auto it = a; it != b; ++it) values.push_back(it->second);
    return values;
  }
};

inline PeFacts DescribeWithPefile(const std::string& path) {
  // Debian's pefile belongs to the system interpreter, not to whatever python3
  // comes first on the PATH.
  std::string text = Run("/usr/bin/python3 " + Quote(ZIV_PE_CHECK) + " " + Quote(path) + " 2>&1");
  PeFacts facts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      facts.lines.emplace("error", line);
    } else {
      facts.lines.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    start = end + 1;
  }
  return facts;
}

// The checks every file the updater wrote must pass: pefile parses it without a
// single warning, its checksum is right and every section's data is in the file.
inline void ExpectValidImage(const PeFacts& facts) {
  EXPECT_TRUE(facts.All("error").empty()) << facts.Get("error");
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  EXPECT_EQ(facts.Get("checksum_ok"), "1");
  EXPECT_EQ(facts.Get("raw_data_in_file"), "1");
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "peres-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string KitFile(const std::string& relative) {
  return std::string(ZIV_PROGRAM_DIR) + "/" + relative;
}

// Copies a kit file into the scratch folder; skips the test when the kit was not built.
#define ZIV_COPY_KIT_FILE(scratch, relative, name, out)                              \
  do {                                                                               \
    if (!std::filesystem::exists(::ziv::test::KitFile(relative))) {                  \
      GTEST_SKIP() << "kit not built (configure with -DZIV_KIT=ON): " << (relative); \
    }                                                                                \
    out = (scratch).File(name);                                                      \
    std::filesystem::copy_file(::ziv::test::KitFile(relative), out,                  \
                               std::filesystem::copy_options::overwrite_existing);   \
  } while (0)

}  // namespace ziv::test
