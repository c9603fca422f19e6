/*
 * Keeps registry keys and their values in memory and reads and writes them as a registry editor
 * export file. Load parses the file into keys_ in file order, and index_ maps each upper-cased key
 * name to its position so that lookups ignore ASCII case. The getters and setters work on that
 * copy, and Save writes the whole store to a temporary file and renames it over the file. Value
 * data stays as the raw text after the equals sign, so only quoted string values can be read back.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace ziv {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

std::string NormaliseKey(std::string_view key) {
  std::string result(key);
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::string NormaliseName(std::string_view name) {
  return name == "@" ? std::string() : std::string(name);
}

std::string QuoteString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Only backslash and double quote are escaped; for example, a"b becomes "a\"b" with its
    // surrounding quotes.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Reads a quoted string starting at pos (on the opening quote); returns the index after
// the closing quote, or npos when it is not closed.
std::size_t UnquoteString(std::string_view line, std::size_t pos, std::string& out) {
  out.clear();
  for (std::size_t i = pos + 1; i < line.size(); ++i) {
    // A backslash takes the next character literally, which undoes QuoteString; a lone backslash
    // at the very end is kept as text.
    if (line[i] == '\\' && i + 1 < line.size()) {
      out += line[++i];
    } else if (line[i] == '"') {
      return i + 1;
    } else {
      out += line[i];
    }
  }
  return std::string_view::npos;
}

// The registry editor writes long values over several lines: each but the last ends in a
// backslash, the next starts with blanks. Key lines and comments never continue.
std::vector<std::string> JoinContinuedLines(std::vector<std::string> lines) {
  std::vector<std::string> joined;
  joined.reserve(lines.size());
  // continues says the previous joined line ended in a backslash, so this line's text, without its
  // leading blanks, belongs to it.
  bool continues = false;
  for (std::string& line : lines) {
    if (continues) {
      const std::size_t text = line.find_first_not_of(" \t");
      joined.back() += text == std::string::npos ? std::string() : line.substr(text);
    } else {
      joined.push_back(std::move(line));
    }
    std::string& last = joined.back();
    continues = !last.empty() && last.back() == '\\' && last.front() != '[' && last.front() != ';';
    if (continues) last.pop_back();
  }
  return joined;
}

}  // namespace

std::string RegistryStore::DefaultPath() {
  // The environment variable names the file directly when it is set and not empty; otherwise the
  // file lies under the XDG config folder or under HOME's .config.
  if (const char* env = std::getenv("ZIVEREDU_REGISTRY"); env != nullptr && *env != '\0') {
    return env;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    return WithTrailingSeparator(xdg) + "quillmark/registry.reg";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/quillmark/registry.reg";
}

RegistryStore::RegistryStore(std::string path) : path_(std::move(path)) {}

void RegistryStore::Load() {
  keys_.clear();
  index_.clear();
  // A missing file leaves an empty store instead of failing, so a first run starts from nothing.
  if (!FileExists(path_)) return;
  const std::vector<std::string> lines = JoinContinuedLines(ReadTextLines(path_));
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  std::string_view header = first < lines.size() ? std::string_view(lines[first]) : "";
  // A three-byte prefix that the file may start with is stripped before the header is compared.
  if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
  if (header != kHeader) throw Error("\"" + path_ + "\" is not a registry file");

  Key* current = nullptr;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw Error("Bad key line in \"" + path_ + "\": " + lines[i]);
      const std::string name = NormaliseKey(line.substr(1, line.size() - 2));
      // A key that appears twice in the file, in any case, continues the same Key, so its values
      // are appended to the first one.
      current = FindKey(name);
      if (current == nullptr) current = &AddKey(name);
      continue;
    }
    if (current == nullptr) throw Error("Value outside a key in \"" + path_ + "\"");
    Value value;
    std::size_t eq;
    if (line.front() == '@') {
      eq = 1;
    } else if (line.front() == '"') {
      eq = UnquoteString(line, 0, value.name);
      if (eq == std::string_view::npos) throw Error("Bad value line in \"" + path_ + "\"");
    } else {
      throw Error("Bad value line in \"" + path_ + "\": " + lines[i]);
    }
    if (eq >= line.size() || line[eq] != '=') {
      throw Error("Bad value line in \"" + path_ + "\": " + lines[i]);
    }
    // The data is kept exactly as written, type prefix and quotes included, so Save writes it back
    // unchanged.
    value.data = std::string(line.substr(eq + 1));
    current->values.push_back(std::move(value));
  }
}

void RegistryStore::Save() const {
  const std::string host = ToHostPath(path_);
  const std::string folder = ExtractFileDir(host);
  if (!folder.empty() && !ForceDirectories(folder)) {
    throw Error("Cannot create folder \"" + folder + "\"");
  }
  // Lines end in CR LF, and a blank line comes before each key, matching the layout the registry
  // editor writes.
  std::string content(kHeader);
  content += "\r\n";
  for (const Key& key : keys_) {
    content += "\r\n[" + key.name + "]\r\n";
    for (const Value& value : key.values) {
      content += (value.name.empty() ? std::string("@") : QuoteString(value.name)) + "=" +
                 value.data + "\r\n";
    }
  }

  std::string temp = host + ".XXXXXX";
  // mkstemp replaces the XXXXXX with a unique name in the same folder, so the final rename stays
  // on one file system and swaps the file in one step.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw Error("Cannot write \"" + path_ + "\". " + std::strerror(errno));
  bool ok = true;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // fsync before the rename makes the new content durable before the old file is replaced; close
  // is checked too, since it can report delayed write errors.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temp.c_str(), host.c_str()) == 0;
  if (!ok) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Error("Cannot write \"" + path_ + "\". " + std::strerror(err));
  }
}

std::optional<std::string> RegistryStore::GetValue(std::string_view key,
                                                   std::string_view name) const {
  const Key* k = FindKey(NormaliseKey(key));
  if (k == nullptr) return std::nullopt;
  const std::string wanted = NormaliseName(name);
  for (const Value& value : k->values) {
    if (!SameTextIgnoreCase(value.name, wanted)) continue;
    // Only data stored as a quoted string is returned; a type prefix or any other form gives
    // nullopt.
    if (value.data.empty() || value.data.front() != '"') return std::nullopt;  // not a string
    std::string text;
    if (UnquoteString(value.data, 0, text) == std::string::npos) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

void RegistryStore::SetValue(std::string_view key, std::string_view name, std::string_view value) {
  const std::string keyName = NormaliseKey(key);
  Key* k = FindKey(keyName);
  if (k == nullptr) k = &AddKey(keyName);
  const std::string wanted = NormaliseName(name);
  for (Value& v : k->values) {
    // Names match ignoring ASCII case; a match keeps its stored spelling, and only its data
    // changes.
    if (SameTextIgnoreCase(v.name, wanted)) {
      v.data = QuoteString(value);
      return;
    }
  }
  k->values.push_back(Value{wanted, QuoteString(value)});
}

std::vector<std::string> RegistryStore::SubKeys(std::string_view key) const {
  const std::string prefix = NormaliseKey(key) + "\\";
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;  // upper case
  for (const Key& k : keys_) {
    if (k.name.size() <= prefix.size() ||
        !SameTextIgnoreCase(std::string_view(k.name).substr(0, prefix.size()), prefix)) {
      continue;
    }
    std::string rest = k.name.substr(prefix.size());
    // Only the first level below key is returned, so A\B\C\D under A\B yields C.
    rest = rest.substr(0, rest.find('\\'));
    // seen holds upper-cased names, so a child reached through several deeper keys, or spelled in
    // another case, is listed once, in the spelling met first.
    if (seen.insert(UpperCaseAscii(rest)).second) names.push_back(rest);
  }
  return names;
}

std::vector<std::string> RegistryStore::ValueNames(std::string_view key) const {
  std::vector<std::string> names;
  if (const Key* k = FindKey(NormaliseKey(key))) {
    for (const Value& v : k->values) names.push_back(v.name);
  }
  return names;
}

RegistryStore::Key* RegistryStore::FindKey(std::string_view name) {
  const auto found = index_.find(UpperCaseAscii(name));
  return found == index_.end() ? nullptr : &keys_[found->second];
}

const RegistryStore::Key* RegistryStore::FindKey(std::string_view name) const {
  const auto found = index_.find(UpperCaseAscii(name));
  return found == index_.end() ? nullptr : &keys_[found->second];
}

RegistryStore::Key& RegistryStore::AddKey(std::string name) {
  index_.emplace(UpperCaseAscii(name), keys_.size());
  return keys_.emplace_back(Key{std::move(name), {}});
}

}  // namespace ziv
