// The script state that database compilation carries from line to line (media folder,
// component and its running size) and the tables it hands to the later build stages.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_pool.h"

namespace ziv {

inline constexpr const char* kPredefinedComponent = "TARN-PREDEF-COMPONENT";
inline constexpr const char* kOfflineMediaFolder = "OFFLINE\\";

struct ComponentSize {
  std::string component;
  std::uint64_t totalBytes = 0;
};

// One file recorded by Install Files, for advertised entries and the pipeline.
struct InstalledFile {
  std::string destination;    // the script's destination text + sub-folder + name, '\'
  std::string fileReference;  // what the wrapper named the file
  std::string feature;        // the feature buffer's text after the file was recorded
  std::string sourcePath;     // full path on the build machine
};

// Where a payload file lies below "data\": all three in the setup's '\' form.
struct PayloadEntry {
  std::string mediaFolder;    // without its trailing '\'
  std::string storagePath;    // source storage path
  std::string storageFolder;  // media folder + row key + sub-folder, trailing '\'
};

// One build's walk: database compilation fills it, the later stages read its tables.
class WalkState {
 public:
  WalkState() { Reset(); }

  // The state before the first line of a build.
  void Reset();

  // Media folder: set by "Web Media Block", never cleared once set. Ends in '\'.
  [[nodiscard]] const std::string& CurrentMediaFolder() const { return currentMediaFolder_; }
  void SetCurrentMediaFolder(std::string folder) { currentMediaFolder_ = std::move(folder); }

  // Folders whose content the build keeps out of separate web media blocks (may repeat).
  [[nodiscard]] const std::vector<std::string>& ExcludedWebMediaBlocks() const { return excluded_; }
  void ExcludeWebMediaBlock(std::string folder) { excluded_.push_back(std::move(folder)); }
  // Letter case ignored.
  [[nodiscard]] bool IsExcludedWebMediaBlock(std::string_view folder) const;

  // Component state: the running size counts the bytes of the current component.
  void AddToRunningSize(std::uint64_t bytes) { runningSize_ += bytes; }
  // Makes the component current, continuing its earlier total when it has one.
  void EnterComponent(const std::string& name);
  // Writes the running size into the current component's total (nothing while the
  // current component is the empty name).
  void StoreRunningSize();
  // Alternating component name and decimal total, the form the setup data takes.
  [[nodiscard]] std::vector<std::string> ComponentSizeEntries() const;

  // The files Install Files recorded, in their order. Stored packed (a payload may hold
  // hundreds of thousands of files whose texts share folders and names); each read
  // makes the record.
  [[nodiscard]] std::size_t InstalledFileCount() const { return installed_.size(); }
  [[nodiscard]] InstalledFile InstalledFileAt(std::size_t index) const;
  [[nodiscard]] std::string InstalledDestinationAt(std::size_t index) const;
  void AddInstalledFile(const InstalledFile& file);

  [[nodiscard]] std::size_t PayloadCount() const { return payload_.size(); }
  [[nodiscard]] PayloadEntry PayloadAt(std::size_t index) const;
  void AddPayload(const PayloadEntry& entry);
  // Three texts per payload file, in the order they were added.
  [[nodiscard]] std::vector<std::string> PayloadMapEntries() const;

 private:
  // Highest index whose name equals the text ignoring letter case, or -1.
  [[nodiscard]] int FindComponent(std::string_view name) const;

  std::string currentMediaFolder_;
  std::vector<std::string> excluded_;
  std::string currentComponent_;
  int currentComponentIndex_ = -1;
  std::uint64_t runningSize_ = 0;
  std::vector<ComponentSize> sizes_;
  // Texts as numbers in texts_, paths as their folder and their name.
  struct StoredInstalledFile {
    std::uint32_t destinationFolder, destinationName, fileReference, feature, sourceFolder,
        sourceName;
  };
  struct StoredPayload {
    std::uint32_t mediaFolder, storagePathFolder, storagePathName, storageFolder;
  };
  [[nodiscard]] std::string Joined(std::uint32_t folder, std::uint32_t name) const;
  std::pair<std::uint32_t, std::uint32_t> AddPath(std::string_view path);

  TextPool texts_;
  // Blocks of entries, never a copy of them all while growing.
  std::deque<StoredInstalledFile> installed_;
  std::deque<StoredPayload> payload_;
};

}  // namespace ziv
