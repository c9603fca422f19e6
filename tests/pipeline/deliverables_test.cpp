// The deliverables of whole builds, judged from outside: the ziveredu program builds a
// copy of the sample project, and 7-Zip, python3-pefile and osslsigncode read the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/test_support.h"
#include "platform/child_process.h"
#include "program_folder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunProgram;
using testing::TechnicalListing;
using testing::TempFolder;
using testing::WriteFile;
using Lines = std::vector<std::string>;
using Names = std::set<std::string>;

// Lines of the sample project file that the cases change (counted from 0).
constexpr std::size_t kDialogFilesLine = 1;
// Build replaces this single line with the whole support list closed by "$", so the line count
// after this point grows by the list's length.
constexpr std::size_t kSupportFilesLine = 2;
// SetUp asserts that this starts as "FALSE"; cases write "TRUE" or "FALSE" into lines_ before
// Build.
constexpr std::size_t kDebugBuildLine = 25;
// SignedBuild also writes the four lines after this one: certificate, key, timestamp address and
// information address.
constexpr std::size_t kCodeSigningLine = 28;
constexpr std::size_t kEncryptLine = 46;

// Both paths come from folders fixed at compile time; SetUp skips every test when the program is
// not there.
const std::string kProgram = std::string(ZIV_PROGRAM_DIR) + "/ziveredu";
const std::string kIcon = std::string(ZIV_SOURCE_DIR) + "/kit/icons/icon.ico";
// Built with an explicit length of six bytes; it is compared with the bytes right after the SFX
// text and with the start of a NOEXE build.
const std::string kSevenZipSignature("7z\xBC\xAF\x27\x1C", 6);

// Splits on "\r\n" only, so a lone "\n" stays inside a line. A final "\r\n" adds no empty line:
// "a\r\nb\r\n" gives {"a","b"}, while "a\r\n\r\n" gives {"a",""}.
Lines SplitCrLf(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Lists only the folder's direct entries, files and folders alike, so a folder such as "data"
// appears as one name.
Names Entries(const std::string& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs a checker and reads "key=value" lines into a map. Lines without "=" are skipped, and only
// the first "=" splits, so values may contain "=". emplace keeps the first value of a repeated
// key. A non-zero exit is reported, but parsing goes on, so a later at() on a missing key throws.
std::map<std::string, std::string> Facts(const std::vector<std::string>& command) {
  const ChildResult result = RunProgram(command);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  std::map<std::string, std::string> facts;
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    const std::string line = result.output.substr(start, end - start);
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) facts.emplace(line.substr(0, eq), line.substr(eq + 1));
    start = end + 1;
  }
  return facts;
}

std::map<std::string, std::string> PeFacts(const std::string& path) {
  return Facts({"/usr/bin/python3", ZIV_PE_CHECK, path});
}

// The checker gets the resource group name and the reference icon, and reports icon_group_matches
// and overlay_start, which the tests read.
std::map<std::string, std::string> IconFacts(const std::string& path, const std::string& group) {
  return Facts({"/usr/bin/python3", ZIV_DELIVERABLE_CHECK, path, group, kIcon});
}

// The setup data list as the setup reads it: sixteen items, lists closed by "$".
struct SetupDataList {
  // The items in the order they were read; fewer than sixteen means the lines ran out.
  std::vector<Lines> items;
  // True only when all sixteen items were read and no line was left over.
  bool complete = false;
};

SetupDataList ParseSetupDataList(const Lines& lines) {
  // true: a list closed by "$"; false: one line (item 8 is five single lines).
  const std::vector<int> shape = {-1, -1, -1, -1, 1, 1, -1, 5, -1, 1, -1, 1, -1, 1, 1, -1};
  // A negative entry reads lines up to a "$" and drops it; a positive entry takes that many lines
  // as one item. Running out returns the items so far with complete still false. For example,
  // lines holding only three "$"-closed lists give three items.
  SetupDataList list;
  std::size_t at = 0;
  for (const int kind : shape) {
    Lines item;
    if (kind < 0) {
      while (at < lines.size() && lines[at] != "$") item.push_back(lines[at++]);
      // A list with no closing "$" ends the parse here.
      if (at >= lines.size()) return list;
      ++at;  // the "$"
    } else {
      for (int i = 0; i < kind; ++i) {
        if (at >= lines.size()) return list;
        item.push_back(lines[at++]);
      }
    }
    list.items.push_back(item);
  }
  // A seventeenth item or stray lines after the last one leave complete false.
  list.complete = at == lines.size();
  return list;
}

// Indexes the technical listing by its "Path" field; a repeated path keeps the last item. The
// password is needed to list encrypted archives.
std::map<std::string, std::map<std::string, std::string>> ListingByPath(
    const std::string& archive, const std::string& password = "") {
  std::map<std::string, std::map<std::string, std::string>> byPath;
  for (auto& item : TechnicalListing(archive, password)) byPath[item["Path"]] = item;
  return byPath;
}

// An item counts as a folder when its Attributes start with "D"; an item with no Attributes is
// taken as a file.
bool IsFolder(const std::map<std::string, std::string>& item) {
  const auto attributes = item.find("Attributes");
  return attributes != item.end() && attributes->second.starts_with("D");
}

class DeliverableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::KitBuilt() || !fs::exists(kProgram)) GTEST_SKIP() << "program or kit not built";
    const fs::path demo = fs::path(ZIV_SOURCE_DIR) / "examples/demo";
    project_ = temp_.Path() + "Project/";
    // Each test works on its own copy of the sample, so rewriting demo.mpr never touches the
    // source tree.
    fs::copy(demo, project_, fs::copy_options::recursive);
    fs::copy_file(kIcon, project_ + "icon.ico");
    WriteFile(project_ + "Setup.BMP", "BM not really a bitmap");
    // Kept as lines so that cases edit single entries by index and Build writes them back.
    lines_ = SplitCrLf(ReadFile(project_ + "demo.mpr"));
    // These asserts check that the index constants still point at the expected flags; if the
    // sample's layout moved, edits would land on the wrong lines.
    ASSERT_EQ(lines_.at(kDebugBuildLine), "FALSE");
    ASSERT_EQ(lines_.at(kCodeSigningLine), "FALSE");
    ASSERT_EQ(lines_.at(kEncryptLine), "FALSE");
    // The support files of a real project: its icon and a bitmap named in capitals.
    support_ = {"icon.ico", "Setup.BMP"};
    out_ = temp_.Path() + "Out Folder/";
  }

  // Writes the project file with the changes made to lines_ and runs a build of the type.
  ChildResult Build(int type, Lines extra = {}, std::vector<std::string> environment = {}) {
    // Copies are edited, so lines_ and support_ stay as they were and builds in a loop all start
    // from the same base.
    Lines lines = lines_;
    Lines support = support_;
    support.push_back("$");
    // Replacing one line with, e.g., {"icon.ico","Setup.BMP","$"} shifts later lines by two. That
    // is why cases edit lines_ by the original indexes before this step and never edit lines.
    lines.erase(lines.begin() + kSupportFilesLine);
    lines.insert(lines.begin() + kSupportFilesLine, support.begin(), support.end());
    std::string text;
    // Every line, the last one too, is written with "\r\n".
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(project_ + "demo.mpr", text);
    // DEMOROOT points at the copied project; cases append further arguments after these.
    Lines argv = {kProgram, project_ + "demo.mpr", "/o=" + out_, "/b=" + std::to_string(type),
                  "DEMOROOT=" + project_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    testing::ProgramRunOptions options;
    options.environment = std::move(environment);
    ChildResult result = RunProgram(argv, options);
    // Kept for failure messages and for the checks on log text.
    log_ = result.output;
    return result;
  }

  std::string Folder(int type) const {
    // Only types 0, 1 and 2 have a folder here; the type indexes the array without a range check.
    const char* names[] = {"Release/Uncompressed/", "Release/Single/", "Release/Web/"};
    return out_ + names[type];
  }

  TempFolder temp_;
  std::string project_;
  std::string out_;
  Lines lines_;
  Lines support_;
  std::string log_;
};

// Non-debug builds differ: type 0 leaves the full folder with autorun.inf, type 1 only demo.exe,
// and type 2 the web block beside demo.exe. Debug builds of types 1 and 2 leave the folder layout
// without autorun.inf. data/demo.msi remains only for type 0 and debug type 1.
TEST_F(DeliverableTest, EachBuildTypeLeavesExactlyItsDeliverables) {
  const Names folderLayout = {"autorun.inf", "data",      "demo.exe", "demo.msi",
                              "demo.res",    "setup.bmp", "vel.dll"};
  const Names debugLayout = {"data", "demo.exe", "demo.msi", "demo.res", "setup.bmp", "vel.dll"};
  const struct {
    int type;
    bool debug;
    Names expected;
    bool databaseCopy;
  } cases[] = {
      {0, false, folderLayout, true},
      {1, false, {"demo.exe"}, false},
      {2, false, {"core.7zip", "demo.exe"}, false},
      {1, true, debugLayout, true},
      {2, true, debugLayout, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + (c.debug ? " debug" : ""));
    // lines_ persists across passes, so every case sets the flag explicitly.
    lines_.at(kDebugBuildLine) = c.debug ? "TRUE" : "FALSE";
    const ChildResult result = Build(c.type);
    ASSERT_EQ(result.exitCode, 0) << log_ << result.errors;
    EXPECT_EQ(Entries(Folder(c.type)), c.expected) << log_;
    EXPECT_EQ(fs::exists(Folder(c.type) + "data/demo.msi"), c.databaseCopy);
  }
}

TEST_F(DeliverableTest, TheUncompressedSetupIsItsPreparedStubFollowedByTheSixteenItems) {
  ASSERT_EQ(Build(0).exitCode, 0) << log_;
  const std::string folder = Folder(0);
  const std::string exe = folder + "demo.exe";

  // The stub part, as an outside PE reader sees it.
  const auto pe = PeFacts(exe);
  // The prepared stub has no relocation directory; the SFX stub in the single-file build keeps its
  // relocations.
  EXPECT_EQ(pe.at("reloc_dir"), "0x0,0x0");
  EXPECT_EQ(pe.count("relocation_blocks"), 0u);
  EXPECT_EQ(pe.at("file_version"), "1.0.0.0");
  EXPECT_EQ(pe.at("version_040904e4_CompanyName"), "Demo Corp");
  EXPECT_EQ(pe.at("version_040904e4_FileDescription"), "Demo App");
  EXPECT_EQ(pe.at("version_040904e4_LegalCopyright"), "Copyright (C) Demo Corp");
  const auto icon = IconFacts(exe, "MAINICON");
  EXPECT_EQ(icon.at("icon_group_matches"), "1");

  // What follows the image is the setup data list.
  const std::string bytes = ReadFile(exe);
  // overlay_start is the file offset where data after the PE image begins; everything from there
  // on must be the setup data list.
  const std::size_t stubEnd = std::stoul(icon.at("overlay_start"));
  ASSERT_LT(stubEnd, bytes.size());
  const std::string tail = bytes.substr(stubEnd);
  // SplitCrLf gives the same lines whether or not the last "\r\n" is there, so the final
  // terminator is checked separately.
  ASSERT_TRUE(tail.ends_with("\r\n"));
  const SetupDataList list = ParseSetupDataList(SplitCrLf(tail));
  // All sixteen items read; complete also rules out extra lines.
  ASSERT_EQ(list.items.size(), 16u);
  EXPECT_TRUE(list.complete) << "lines after the sixteenth item";
  EXPECT_EQ(list.items[0].size(), 26u);  // one command per script line of the sample
  EXPECT_EQ(list.items[0][0], "Comment");
  EXPECT_EQ(list.items[1].size(), 26u);
  EXPECT_EQ(list.items[3].size(), 26u);
  EXPECT_EQ(list.items[4], Lines{"{3F2A8C11-5B7D-4E90-A1C3-2D6E8F40B915}"});
  EXPECT_EQ(list.items[5], Lines{"Demo App"});
  EXPECT_TRUE(list.items[6].empty());  // no plug-ins registered
  EXPECT_EQ(list.items[8].size(), 26u);
  EXPECT_EQ(list.items[9], Lines{"0"});
  ASSERT_GE(list.items[10].size(), 2u);
  EXPECT_EQ(Lines(list.items[10].begin(), list.items[10].begin() + 2),
            (Lines{"TARN-PREDEF-COMPONENT", "0"}));
  // Item 12 holds three texts per file; five files give fifteen lines.
  EXPECT_EQ(list.items[12].size() % 3, 0u);
  EXPECT_EQ(list.items[12].size(), 5u * 3);  // five payload files, three texts each
  EXPECT_EQ(list.items[13], Lines{"FALSE"});
  EXPECT_EQ(list.items[14], Lines{"English"});
  EXPECT_FALSE(list.items[15].empty());
  // Item 15 holds pairs of lines, so its length must be even.
  EXPECT_EQ(list.items[15].size() % 2, 0u);

  // The engine library carries the default language, autorun.inf names the setup.
  EXPECT_EQ(ReadFile(folder + "vel.dll"),
            ReadFile(std::string(ZIV_PROGRAM_DIR) + "/interop/vel.dll") +
                ReadFile(std::string(ZIV_PROGRAM_DIR) + "/trans/translations.English"));
  EXPECT_EQ(ReadFile(folder + "autorun.inf"),
            "[AutoRun]\r\nicon=demo.exe,0\r\nlabel=Demo App\r\nopen=demo.exe\r\n");
  // The bitmap is copied under a lower-case name and is byte-identical to the project's Setup.BMP.
  EXPECT_EQ(ReadFile(folder + "setup.bmp"), "BM not really a bitmap");

  // The runtime support archive: stored, never encrypted, the bitmap copied not packed.
  const auto runtime = ListingByPath(folder + "demo.res");
  // Only icon.ico is packed, because the bitmap went beside the setup instead of into the archive.
  ASSERT_EQ(runtime.size(), 1u) << log_;
  EXPECT_EQ(runtime.begin()->first, "icon.ico");
  EXPECT_EQ(runtime.begin()->second.at("Method"), "Copy");
  EXPECT_EQ(runtime.begin()->second.at("Encrypted"), "-");
}

TEST_F(DeliverableTest, TheSingleFileExecutableIsTheSfxStubItsTextAndTheEncryptedInstall) {
  // Encryption is switched on in the project, and the password is given on the command line with
  // /p=.
  lines_.at(kEncryptLine) = "TRUE";
  ASSERT_EQ(Build(1, {"/p=Secret Word"}).exitCode, 0) << log_;
  const std::string exe = Folder(1) + "demo.exe";

  const auto pe = PeFacts(exe);
  EXPECT_EQ(pe.at("version_040904e4_CompanyName"), "Demo Corp");
  EXPECT_NE(pe.count("relocation_blocks"), 0u);  // the SFX stub keeps them
  // Its messages come from the English translation's first "STUB" line on.
  const Lines map = SplitCrLf(ReadFile(std::string(ZIV_PROGRAM_DIR) + "/trans/translations.Map"));
  const Lines english =
      SplitCrLf(ReadFile(std::string(ZIV_PROGRAM_DIR) + "/trans/translations.English"));
  // The position of the first "STUB" in the map picks the English line expected as string table
  // entry 9.
  const auto firstStub = std::find(map.begin(), map.end(), "STUB") - map.begin();
  EXPECT_EQ(pe.at("string_9"), english.at(static_cast<std::size_t>(firstStub)));
  const auto icon = IconFacts(exe, "IDI_ICON3");
  EXPECT_EQ(icon.at("icon_group_matches"), "1");

  const std::string bytes = ReadFile(exe);
  const std::size_t stubEnd = std::stoul(icon.at("overlay_start"));
  const std::string sfxText =
      ";!@Install@!UTF-8!\r\nRunProgram=\"demo.exe\"\r\n;!@InstallEnd@!\r\n";
  // The file must extend past both the SFX text and the archive signature, so both substr reads
  // below stay within it.
  ASSERT_GT(bytes.size(), stubEnd + sfxText.size() + kSevenZipSignature.size());
  EXPECT_EQ(bytes.substr(stubEnd, sfxText.size()), sfxText);
  EXPECT_EQ(bytes.substr(stubEnd + sfxText.size(), kSevenZipSignature.size()), kSevenZipSignature);

  // Unpacked, the archive is the build folder, every file encrypted.
  const auto items = ListingByPath(exe, "Secret Word");
  for (const char* name :
       {"demo.exe", "demo.msi", "demo.res", "vel.dll", "setup.bmp", "data/demo.msi", "data/Core"}) {
    // Each named path must appear exactly once in the unpacked build folder.
    EXPECT_EQ(items.count(name), 1u) << name;
  }
  int files = 0;
  for (const auto& [path, item] : items) {
    // Folders and empty files carry no data to encrypt, so they are skipped.
    if (IsFolder(item) || item.at("Size") == "0") continue;  // nothing to encrypt
    ++files;
    EXPECT_EQ(item.at("Encrypted"), "+") << path;
    EXPECT_NE(item.at("Method").find("LZMA"), std::string::npos) << path;
    EXPECT_NE(item.at("Method").find("7zAES"), std::string::npos) << path;
  }
  // At least ten files were checked, so the loop cannot pass with nothing in it.
  EXPECT_GE(files, 10);
}

TEST_F(DeliverableTest, WithNoExeTheSingleFileIsTheArchiveAlone) {
  // NOEXE=TRUE makes the output a bare archive that starts with the signature and has no stub.
  ASSERT_EQ(Build(1, {"NOEXE=TRUE"}).exitCode, 0) << log_;
  const std::string exe = Folder(1) + "demo.exe";
  EXPECT_TRUE(ReadFile(exe).starts_with(kSevenZipSignature));
  const auto items = ListingByPath(exe);
  ASSERT_EQ(items.count("demo.exe"), 1u);
  // The packed setup has no stub either, and the engine library stayed out because the
  // default language has a translation.
  EXPECT_EQ(items.count("vel.dll"), 0u);
  EXPECT_EQ(items.count("data/demo.msi"), 1u);
  // Extracting with 7zz shows that the packed demo.exe begins with the "Comment" line, the first
  // command of the setup data list.
  ASSERT_EQ(RunProgram({"7zz", "x", "-o" + temp_.Path() + "unpacked", exe}).exitCode, 0);
  EXPECT_TRUE(ReadFile(temp_.Path() + "unpacked/demo.exe").starts_with("Comment\r\n"));
}

// Each path in the web block starts with "Core" and is packed with LZMA, and the installer holds
// nothing under data/Core. The log lines are matched with their newline so that partial lines do
// not count.
TEST_F(DeliverableTest, AWebBuildPacksEachBlockBesideTheSetupAndKeepsItOutOfTheInstall) {
  ASSERT_EQ(Build(2).exitCode, 0) << log_;
  const auto block = ListingByPath(Folder(2) + "core.7zip");
  ASSERT_FALSE(block.empty());
  for (const auto& [path, item] : block) {
    EXPECT_TRUE(path.starts_with("Core")) << path;
    if (!IsFolder(item)) {
      EXPECT_NE(item.at("Method").find("LZMA"), std::string::npos) << path;
    }
  }
  for (const auto& [path, item] : ListingByPath(Folder(2) + "demo.exe")) {
    EXPECT_FALSE(path.starts_with("data/Core")) << path;
  }
  EXPECT_NE(log_.find("Compressed web media block core\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("Finished generating web media blocks\n"), std::string::npos);
}

TEST_F(DeliverableTest, TwoBuildsAtOnceFromAReadOnlyProgramFolderKeepTheirOwnStubs) {
  // An installed copy: the program and its kit in a folder nobody may write to.
  const std::string program = temp_.Path() + "installed/";
  fs::create_directories(program);
  testing::CopyKitInto(program);
  fs::copy_file(kProgram, program + "ziveredu");
  // Write bits are taken from every entry for all users, and then owner write is taken from the
  // top folder as well.
  for (const auto& entry : fs::recursive_directory_iterator(program)) {
    fs::permissions(entry.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  fs::permissions(program, fs::perms::owner_write, fs::perm_options::remove);
  // Permissions do not bind every user (root); the folder's contents show any write.
  auto contents = [&program] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(program)) {
      files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "";
    }
    return files;
  };
  // This snapshot of every file's content catches any write, even one that the permissions would
  // not have blocked.
  const auto before = contents();

  // Two projects of different makers, built at the same time.
  const std::string makers[] = {"First Maker", "Second Maker"};
  std::vector<ChildProcess> builds;
  for (int i = 0; i < 2; ++i) {
    const std::string folder = temp_.Path() + "Project" + std::to_string(i) + "/";
    fs::copy(project_, folder, fs::copy_options::recursive);
    Lines lines = lines_;
    // Entry 9 of the project file gets the maker's name, which the check below expects as each
    // executable's CompanyName.
    lines.at(9) = makers[i];
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(folder + "demo.mpr", text);
    ChildProcessOptions options;
    options.argv = {program + "ziveredu", folder + "demo.mpr", "/o=" + folder + "out", "/b=1",
                    "DEMOROOT=" + folder};
    // Output is discarded; both children are created before either is waited on, so the two builds
    // overlap.
    options.output = ChildStream::kNull;
    options.errors = ChildStream::kNull;
    builds.emplace_back(options);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(makers[i]);
    EXPECT_EQ(builds[static_cast<std::size_t>(i)].Wait(), 0);
    const std::string exe =
        temp_.Path() + "Project" + std::to_string(i) + "/out/Release/Single/demo.exe";
    // Each executable carries its own maker's name, so neither build used the other's stub.
    EXPECT_EQ(PeFacts(exe).at("version_040904e4_CompanyName"), makers[i]);
    EXPECT_FALSE(ListingByPath(exe).empty());
  }
  EXPECT_TRUE(contents() == before) << "the builds wrote into the program folder";
  // Owner write on the top folder is given back once the checks are done.
  fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);
}

class SigningTest : public DeliverableTest {
 protected:
  void SetUp() override {
    DeliverableTest::SetUp();
    // When the base SetUp skipped the test, no keys are made.
    if (IsSkipped()) return;
    keys_ = temp_.Path() + "keys/";
    fs::create_directories(keys_);
    // A self-signed certificate valid for two days, with its key encrypted under "key secret";
    // SignedBuild passes that password through the environment.
    const ChildResult made =
        RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", keys_ + "key.pem",
                    "-out", keys_ + "cert.pem", "-days", "2", "-subj", "/CN=Ziveredu Test Signer",
                    "-passout", "pass:key secret"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  ChildResult SignedBuild(const std::string& certificate, const std::string& key,
                          const std::string& timestamp = "", const std::string& information = "") {
    // Switches signing on and fills the four lines after the flag; the edits stay in lines_ for
    // any later build in the same test.
    lines_.at(kCodeSigningLine) = "TRUE";
    lines_.at(kCodeSigningLine + 1) = certificate;
    lines_.at(kCodeSigningLine + 2) = key;
    lines_.at(kCodeSigningLine + 3) = timestamp;
    lines_.at(kCodeSigningLine + 4) = information;
    // Always a single-file build. The environment supplies the key password and the certificate
    // file to trust.
    return Build(1, {},
                 {"ZIVEREDU_SIGNING_KEY_PASSWORD=key secret",
                  "ZIVEREDU_TRUSTED_CERTIFICATES=" + keys_ + "cert.pem"});
  }

  ChildResult Verify(const std::string& file) {
    // Verification uses the test certificate as its own CA, which a self-signed certificate needs.
    return RunProgram({"osslsigncode", "verify", "-CAfile", keys_ + "cert.pem", "-in", file});
  }

  std::string keys_;
};

TEST_F(SigningTest, TheFinalExecutableIsSignedWithTheProjectsCertificate) {
  // PEM as it comes (the key encrypted, its password from the environment), and the
  // Windows tools' own forms: the certificate in an SPC file, the key in a PVK file.
  ASSERT_EQ(RunProgram({"openssl", "crl2pkcs7", "-nocrl", "-certfile", keys_ + "cert.pem",
                        "-outform", "DER", "-out", keys_ + "cert.spc"})
                .exitCode,
            0);
  // -pvk-none writes the PVK without encryption.
  ASSERT_EQ(RunProgram({"openssl", "rsa", "-in", keys_ + "key.pem", "-passin", "pass:key secret",
                        "-outform", "PVK", "-pvk-none", "-out", keys_ + "key.pvk"})
                .exitCode,
            0);
  // The same key pair in both forms must give an executable that verifies.
  for (const auto& [certificate, key] :
       {std::pair{"cert.pem", "key.pem"}, std::pair{"cert.spc", "key.pvk"}}) {
    SCOPED_TRACE(std::string(certificate) + " " + key);
    const ChildResult result = SignedBuild(keys_ + certificate, keys_ + key);
    ASSERT_EQ(result.exitCode, 0) << log_;
    EXPECT_NE(log_.find("Signing installation\n"), std::string::npos);
    const ChildResult verified = Verify(Folder(1) + "demo.exe");
    EXPECT_EQ(verified.exitCode, 0) << verified.output << verified.errors;
    // Signing keeps the archive readable behind the stub.
    EXPECT_FALSE(ListingByPath(Folder(1) + "demo.exe").empty());
  }
}

TEST_F(SigningTest, ASigningThatFailsEndsTheBuild) {
  // A missing key file makes signing fail: the build exits with 1, its last log line is the
  // signing error, and the output does not verify.
  const ChildResult result = SignedBuild(keys_ + "cert.pem", keys_ + "missing.pem");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(log_.ends_with("\nError during build: Unable to sign package\n")) << log_;
  EXPECT_NE(Verify(Folder(1) + "demo.exe").exitCode, 0);
}

}  // namespace
}  // namespace ziv
