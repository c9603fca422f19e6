/*
 * Path text helpers that accept both slash and backslash as separators. They convert between host
 * and Windows forms, split a path into folder, name and extension, and test or create folders on
 * disk. Every path handed to the file system goes through ToHostPath first.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ziv {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Scans from the end and stops at the first slash or backslash; npos when there is none.
std::size_t LastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ToHostPath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string ToWindowsPath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '/', '\\');
  return result;
}

// On this platform a path counts as absolute when it begins with a separator, as "/usr" or
// "\tools" do.
bool HasDrivePart(std::string_view path) { return !path.empty() && IsSeparator(path.front()); }

std::string WithTrailingSeparator(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !IsSeparator(result.back())) result += kPathSeparator;
  return result;
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

std::string ExtractFileDir(std::string_view path) {
  const std::size_t pos = LastSeparator(path);
  // The folder keeps its trailing separator: "a/b/c.txt" gives "a/b/", and a bare name gives an
  // empty folder.
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view path) {
  const std::size_t pos = LastSeparator(path);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  // The extension includes its dot: "ab.abc.ab" gives ".ab", a name without a dot gives empty, and
  // ".profile" gives the whole name.
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Only the extension itself goes: removing the first occurrence of its text would turn
// "ab.abc.ab" into "abc.ab".
std::string ExtractBaseName(std::string_view path) {
  std::string name = ExtractFileName(path);
  name.resize(name.size() - ExtractFileExt(name).size());
  return name;
}

std::string ResolveAgainst(std::string_view base, std::string_view path) {
  // An empty or absolute path is not joined to base; base "/out" with "a\b" gives "/out/a/b".
  if (path.empty() || HasDrivePart(path)) return ToHostPath(path);
  return ToHostPath(WithTrailingSeparator(base) + std::string(path));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Only a regular file counts; stat follows links, so a link to a regular file counts as well.
  return !path.empty() && ::stat(ToHostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  namespace fs = std::filesystem;
  const auto resolved = [](const std::string& text, fs::path& out) {
    std::string host = ToHostPath(text);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (host.empty()) return false;
    std::error_code error;
    const fs::path absolute = fs::absolute(host, error);
    if (error) return false;
    // weakly_canonical resolves links and dot parts in the leading part of the path that exists
    // and keeps the rest as written, so a folder not yet created can still be compared.
    out = fs::weakly_canonical(absolute, error);
    return !error;
  };
  fs::path inner, outer;
  if (!resolved(path, inner) || !resolved(folder, outer)) return false;
  auto i = inner.begin();
  // Each component of folder must match the next component of inner. "/out/sub/x" is below "/out",
  // but "/outer" is not, because whole components are compared, not characters.
  for (const fs::path& part : outer) {
    // Empty components, such as one left by a trailing separator, are skipped on both sides.
    if (part.empty()) continue;
    while (i != inner.end() && i->empty()) ++i;
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(ToHostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::filesystem::path host(ToHostPath(path));
  std::filesystem::create_directories(host, ec);
  // The final check makes the result depend on a folder actually being there, not only on the call
  // reporting no error.
  return !ec && DirectoryExists(host.string());
}

std::string CurrentFolder() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  // Empty when the current folder cannot be read; otherwise the path ends in a separator, ready
  // for joining.
  return ec ? std::string() : WithTrailingSeparator(cwd.string());
}

}  // namespace ziv
