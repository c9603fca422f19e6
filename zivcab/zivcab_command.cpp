/*
 * Turns a zivcab command line into work for the cabinet writer TkFwCAB or reader TkFwUNCAB.
 * RunZivcab picks Create, ListCommand or Extract by the first argument; each fills the component's
 * fields and event callbacks, then calls MakeCabinet, ListCabinet or ExtractCabinet. Errors
 * reported through a callback are kept in a Failure (the first one only) or printed, and become
 * exit code 1; command-line mistakes print the usage and give 2. Extract lists the cabinet first
 * to learn every entry's name, then extracts all of them.
 */
#include "zivcab/zivcab_command.h"

#include <cctype>
#include <cstdio>
#include <optional>

#include "archive/tkfw_cab.h"
#include "archive/tkfw_uncab.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {
namespace {

// Printed after each command-line mistake, after the message that names it.
constexpr const char* kUsage =
    "usage: zivcab c [-m none|mszip|lzx:15..21] [-r] [-P] [-d BYTES] CABFILE FILE_OR_FOLDER...\n"
    "       zivcab l CABFILE\n"
    "       zivcab x CABFILE FOLDER\n"
    "  -m  compression (default mszip)   -r  descend into subfolders\n"
    "  -P  store paths relative to the folder given   -d  largest cabinet size: a set\n";

// A path with a drive part is kept; any other is joined to CurrentFolder().
std::string Absolute(const std::string& path) {
  if (HasDrivePart(path)) return path;
  return CurrentFolder() + path;
}

// The size guard keeps a lone separator, so "/" stays "/" while "dir//" becomes "dir".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
  return path;
}

// The n-th cabinet of a set: "app.cab", "app2.cab", "app3.cab", ...
std::string SetMemberName(const std::string& first, int number) {
  // With first "out/app.cab" and number 2, the stem "out/app" gets "2" and then ".cab", giving
  // "out/app2.cab"; a name without an extension just gets the number.
  const std::string ext = ExtractFileExt(first);
  return first.substr(0, first.size() - ext.size()) + std::to_string(number) + ext;
}

// The first error a component reported: its id and text.
struct Failure {
  int id = 0;
  std::string text;
};

int Create(const std::vector<std::string>& args, std::ostream& err) {
  TkFwCAB cab;
  bool recurse = false;
  bool relative = false;
  size_t i = 1;
  // Options end at the first argument that does not start with '-' or is just "-"; i starts at 1
  // to skip the command letter.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& option = args[i];
    if (option == "-r") {
      recurse = true;
    } else if (option == "-P") {
      relative = true;
    } else if ((option == "-m" || option == "-d") && i + 1 < args.size()) {
      const std::string value = args[++i];
      if (option == "-d") {
        try {
          // Non-numbers (invalid_argument), too-large numbers and the explicit range throw all
          // land in the same catch and message.
          const long long size = std::stoll(value);
          if (size < 1024 || size > 2147483647) throw std::out_of_range(value);
          cab.DiskSize = static_cast<int32_t>(size);
        } catch (const std::exception&) {
          err << "zivcab: -d wants a size from 1024 to 2147483647 bytes\n" << kUsage;
          return 2;
        }
      } else if (value == "none") {
        cab.CompType = ctNone;
      } else if (value == "mszip") {
        cab.CompType = ctMsZip;
      } else if (value.rfind("lzx:", 0) == 0) {
        const std::string digits = value.substr(4);
        // Anything but exactly two digits becomes 0, which the range check rejects without stoi
        // ever throwing.
        const int window = digits.size() == 2 &&
                                   std::isdigit(static_cast<unsigned char>(digits[0])) &&
                                   std::isdigit(static_cast<unsigned char>(digits[1]))
                               ? std::stoi(digits)
                               : 0;
        if (window < 15 || window > 21) {
          err << "zivcab: the LZX window is 15 to 21\n" << kUsage;
          return 2;
        }
        cab.CompType = ctLzx;
        // Maps the window to a factor: lzx:15 gives 1, lzx:21 gives 7.
        cab.CompFactor = window - 14;
      } else {
        err << "zivcab: unknown compression \"" << value << "\"\n" << kUsage;
        return 2;
      }
    } else {
      err << "zivcab: unknown option \"" << option << "\"\n" << kUsage;
      return 2;
    }
  }
  // After the options there must be the cabinet and at least one file or folder.
  if (args.size() < i + 2) {
    err << kUsage;
    return 2;
  }
  cab.CabFile = Absolute(args[i]);
  // Folders given, without their drive part and with the cabinet's separator: a stored
  // path is the file's path below the one it was found in.
  std::vector<std::string> roots;
  for (size_t k = i + 1; k < args.size(); ++k) {
    // Trailing separators are removed so the folder test and the appended separator below see one
    // form: "src/" becomes CurrentFolder() + "src".
    const std::string path = WithoutTrailingSeparators(Absolute(args[k]));
    if (DirectoryExists(path)) {
      const std::string entry = WithTrailingSeparator(path) + "*";
      (recurse ? cab.RecurseFiles : cab.AddFiles).push_back(entry);
      // Leading backslashes are dropped, so each root starts with its first folder name.
      std::string root = ToWindowsPath(WithTrailingSeparator(path));
      while (!root.empty() && root.front() == '\\') root.erase(0, 1);
      roots.push_back(root);
    } else if (FileExists(path)) {
      cab.AddFiles.push_back(path);
    } else {
      // A missing argument stops the command before MakeCabinet runs.
      err << "zivcab: no such file or folder: " << args[k] << "\n";
      return 1;
    }
  }
  if (relative) {
    // The longest matching root wins, so with roots "a\" and "a\b\" the name "a\b\f.txt" becomes
    // "f.txt"; a name under no root keeps only its file name. roots outlives the callback because
    // MakeCabinet runs within Create.
    cab.OnRenameFileInCabinet = [&roots](TkFwCAB&, const std::string& name, std::string& newName) {
      size_t best = 0;
      for (const std::string& root : roots) {
        if (root.size() > best && name.compare(0, root.size(), root) == 0) best = root.size();
      }
      newName = best != 0 ? name.substr(best) : ExtractFileName(name);
    };
  }
  const std::string first = cab.CabFile;
  // Names each cabinet of a set from the first one: number 3 of "app.cab" is "app3.cab", without
  // its folder, used as the disk name too.
  cab.OnMessageNotify = [&first](TkFwCAB&, std::string& cabName, std::string& diskName, int cabNo,
                                 int&, bool&) {
    cabName = ExtractFileName(SetMemberName(first, cabNo));
    diskName = cabName;
  };
  std::optional<Failure> failure;
  // Only the first error is kept; action -1 is the value that, per Extract, ends the operation.
  cab.OnErrorNotify = [&failure](TkFwCAB&, int id, int, const std::string& text, int& action) {
    if (!failure) failure = Failure{id, text};
    action = -1;
  };
  cab.MakeCabinet();
  if (failure) {
    err << "zivcab: " << failure->text << " (" << failure->id << ")\n";
    return 1;
  }
  // MakeCabinet can finish without an error yet write no cabinet; that is reported as nothing
  // matched.
  if (!FileExists(cab.CabFile)) {
    err << "zivcab: nothing to store: no file matched\n";
    return 1;
  }
  return 0;
}

// Lists the cabinet; false after reporting the error.
bool List(TkFwUNCAB& uncab, std::vector<std::string>* names, std::ostream* out, std::ostream& err) {
  // names collects entries for Extract and out prints them for the l command; either may be null.
  // The error handler set here stays on uncab until replaced.
  std::optional<Failure> failure;
  uncab.OnErrorNotify = [&failure](TkFwUNCAB&, int id, int, const std::string& text, int& action) {
    if (!failure) failure = Failure{id, text};
    action = -1;
  };
  uncab.OnFileInfo = [&](TkFwUNCAB&, const std::string& name, int size, const TCabDateTime& when) {
    if (names != nullptr) names->push_back(name);
    if (out != nullptr) {
      char line[64];
      // The fixed part is 33 characters, well inside 64; the name is streamed separately so it is
      // never cut.
      std::snprintf(line, sizeof(line), "%10u  %04d-%02d-%02d %02d:%02d:%02d  ",
                    static_cast<unsigned>(size), when.year, when.month, when.day, when.hour,
                    when.minute, when.second);
      *out << line << name << "\n";
    }
  };
  uncab.ListCabinet();
  if (failure) {
    err << "zivcab: " << uncab.CabFile << ": " << failure->text << " (" << failure->id << ")\n";
    return false;
  }
  return true;
}

int ListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Exactly "l CABFILE".
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  TkFwUNCAB uncab;
  uncab.CabFile = Absolute(args[1]);
  return List(uncab, nullptr, &out, err) ? 0 : 1;
}

int Extract(const std::vector<std::string>& args, std::ostream& err) {
  // Exactly "x CABFILE FOLDER".
  if (args.size() != 3) {
    err << kUsage;
    return 2;
  }
  TkFwUNCAB uncab;
  uncab.CabFile = Absolute(args[1]);
  std::vector<std::string> names;
  // Listing first yields every entry's name, so extraction asks for all of them; a failed listing
  // stops before the target folder is made.
  if (!List(uncab, &names, nullptr, err)) return 1;
  uncab.ExtractFiles = names;
  uncab.TargetFolder = WithTrailingSeparator(Absolute(args[2]));
  // The target folder and its parents are made before extraction starts.
  if (!ForceDirectories(uncab.TargetFolder)) {
    err << "zivcab: cannot create folder " << args[2] << "\n";
    return 1;
  }
  bool failed = false;
  // Replaces List's handler: during extraction every error is printed, not only the first.
  uncab.OnErrorNotify = [&](TkFwUNCAB&, int id, int, const std::string& text, int& action) {
    err << "zivcab: " << text << " (" << id << ")\n";
    failed = true;
    // A refused or unwritable entry is skipped; everything else ends the extraction.
    action = id == kUncabErrFileOperation ? 0 : -1;
  };
  uncab.ExtractCabinet();
  return failed ? 1 : 0;
}

}  // namespace

// Only Error exceptions become exit code 1 here; any other exception leaves RunZivcab.
int RunZivcab(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  try {
    if (args[0] == "c") return Create(args, err);
    if (args[0] == "l") return ListCommand(args, out, err);
    if (args[0] == "x") return Extract(args, err);
  } catch (const Error& error) {
    err << "zivcab: " << error.what() << "\n";
    return 1;
  }
  err << "zivcab: unknown command \"" << args[0] << "\"\n" << kUsage;
  return 2;
}

}  // namespace ziv
