/*
 * Maps each File key of an uncompressed image to the path of its source file. Directory rows
 * resolve recursively from the folder that holds the database, each component gives its file's
 * folder, and the file's name is joined onto that folder. The summary word count decides whether
 * short or long names are used. Names must be single path segments, and a compressed image is
 * refused.
 */
#include "libs/patchwiz/source_files.h"

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

namespace ziv::patchwiz {
namespace {

constexpr int kWordCountShortNames = 1;
constexpr int kWordCountCompressed = 2;
constexpr int kFileAttributeCompressed = 0x4000;

// "short|long" to the name the image uses.
std::string PickName(const std::string& field, bool shortNames) {
  // "PROG~1|Program Files" gives "PROG~1" for short names and "Program Files" otherwise; a value
  // without a bar is used whole.
  const std::size_t bar = field.find('|');
  if (bar == std::string::npos) return field;
  return shortNames ? field.substr(0, bar) : field.substr(bar + 1);
}

// The source part of "target:source", or the whole value.
std::string SourcePart(const std::string& defaultDir) {
  // "Dir:SrcDir" gives "SrcDir"; a value without a colon is returned unchanged.
  const std::size_t colon = defaultDir.find(':');
  return colon == std::string::npos ? defaultDir : defaultDir.substr(colon + 1);
}

// A name from the database must not climb out of the image.
void CheckSegment(const std::string& name) {
  if (name == ".." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    throw std::runtime_error("the name \"" + name + "\" leaves the image's folder");
  }
}

}  // namespace

std::map<std::string, std::string> SourceFilePaths(const DatabaseImage& image) {
  const bool shortNames = (image.wordCount & kWordCountShortNames) != 0;
  const bool compressed = (image.wordCount & kWordCountCompressed) != 0;
  // The image's folders all hang below the folder that contains the database file.
  const std::filesystem::path root = std::filesystem::path(image.path).parent_path();

  std::map<std::string, std::pair<std::string, std::string>> directories;  // parent, name
  if (const Table* table = image.Find("Directory")) {
    for (const Row& row : table->rows) {
      if (row.size() < 3) continue;
      directories[row[0].bytes] = {row[1].bytes, PickName(SourcePart(row[2].bytes), shortNames)};
    }
  }
  std::map<std::string, std::filesystem::path> resolved;
  std::set<std::string> visiting;
  std::function<std::filesystem::path(const std::string&)> folderOf =
      [&](const std::string& key) -> std::filesystem::path {
    // Each resolved folder is cached, so shared parents are walked once.
    if (auto it = resolved.find(key); it != resolved.end()) return it->second;
    auto entry = directories.find(key);
    if (entry == directories.end())
      throw std::runtime_error("the folder " + key + " is not in the Directory table");
    // A key met again while it is still being resolved means the parent chain loops.
    if (!visiting.insert(key).second)
      throw std::runtime_error("the Directory table loops at " + key);
    const auto& [parent, name] = entry->second;
    std::filesystem::path folder;
    // A row with no parent, or that names itself as parent, is a root and maps to the image's
    // folder.
    if (parent.empty() || parent == key) {
      folder = root;
    } else {
      folder = folderOf(parent);
      // An empty name or "." keeps the parent's folder.
      if (!name.empty() && name != ".") {
        CheckSegment(name);
        folder /= name;
      }
    }
    visiting.erase(key);
    return resolved[key] = folder;
  };

  std::map<std::string, std::string> paths;
  const Table* files = image.Find("File");
  const Table* components = image.Find("Component");
  if (!files || !components) return paths;
  std::map<std::string, std::string> directoryOfComponent;
  const int componentDirectory = components->ColumnIndex("Directory_");
  for (const Row& row : components->rows) {
    if (componentDirectory >= 0) directoryOfComponent[row[0].bytes] = row[componentDirectory].bytes;
  }
  const int componentColumn = files->ColumnIndex("Component_");
  const int nameColumn = files->ColumnIndex("FileName");
  const int attributesColumn = files->ColumnIndex("Attributes");
  if (componentColumn < 0 || nameColumn < 0)
    throw std::runtime_error("the File table lacks its columns");
  for (const Row& row : files->rows) {
    const int attributes = attributesColumn >= 0 ? row[attributesColumn].number : 0;
    // The image is refused if the word count marks it compressed or if any single file has the
    // compressed attribute.
    if (compressed || (attributes & kFileAttributeCompressed) != 0) {
      throw std::runtime_error(
          "the image of " + image.path +
          " keeps its files in cabinets; only uncompressed images can be compared");
    }
    const std::string name = PickName(row[nameColumn].bytes, shortNames);
    CheckSegment(name);
    // A file whose component is not listed looks up an empty folder key, which throws unless the
    // Directory table has an empty key.
    paths[row[0].bytes] =
        (folderOf(directoryOfComponent[row[componentColumn].bytes]) / name).string();
  }
  return paths;
}

}  // namespace ziv::patchwiz
