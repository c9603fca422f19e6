// The registry of this platform: a file in the Windows ".reg" export format. Keys keep
// their root names and compare without regard to case; every write replaces the file
// atomically and keeps every key and value it did not touch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ziv {

class RegistryStore {
 public:
  // $ZIVEREDU_REGISTRY, else $XDG_CONFIG_HOME/quillmark/registry.reg,
  // else ~/.config/quillmark/registry.reg.
  static std::string DefaultPath();

  explicit RegistryStore(std::string path);

  // Reads the file; a missing file is an empty registry. Raises ziv::Error when the
  // file exists but is not a registry file.
  void Load();
  // Writes to a temporary file beside the target and renames it over the target.
  void Save() const;

  // String value of a key (the name "" or "@" is the default value).
  [[nodiscard]] std::optional<std::string> GetValue(std::string_view key,
                                                    std::string_view name) const;
  void SetValue(std::string_view key, std::string_view name, std::string_view value);
  // Names of the direct sub-keys of a key, in file order.
  [[nodiscard]] std::vector<std::string> SubKeys(std::string_view key) const;
  [[nodiscard]] std::vector<std::string> ValueNames(std::string_view key) const;

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  struct Value {
    std::string name;  // "" is the default value
    std::string data;  // the text after '=' as stored, e.g. "\"text\"" or dword:00000001
  };
  struct Key {
    std::string name;
    std::vector<Value> values;
  };

  Key* FindKey(std::string_view name);
  [[nodiscard]] const Key* FindKey(std::string_view name) const;
  Key& AddKey(std::string name);

  std::string path_;
  std::vector<Key> keys_;  // in file order
  // Upper-case key name -> position in keys_, so a lookup does not walk every key.
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace ziv
