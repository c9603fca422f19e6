// The self-extracting stub's readers of what the build appends to it (the
// configuration text) and of its command line, run natively.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include "sfx/sfx_command_line.h"
#include "sfx/sfx_config.h"
}

namespace ziv {
namespace {

struct ConfigRead {
  bool found = false;
  std::string runProgram;
  bool hasRunProgram = false;
  std::size_t archiveOffset = 0;
};

ConfigRead Read(const std::string& bytes, std::size_t start) {
  SfxConfig config;
  ConfigRead read;
  read.found = SfxReadConfig(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), start,
                             &config) != 0;
  if (config.runProgram != nullptr) {
    read.hasRunProgram = true;
    read.runProgram.assign(reinterpret_cast<const char*>(config.runProgram),
                           config.runProgramLength);
  }
  read.archiveOffset = config.archiveOffset;
  return read;
}

TEST(SfxConfig, FindsRunProgramAndTheArchiveRightAfterTheClosingLine) {
  // What the build writes, behind some stub bytes.
  const std::string stub = "MZ stub bytes\r\n";
  const std::string text =
      ";!@Install@!UTF-8!\r\nRunProgram=\"Setup F\xC3\xBCr.exe\"\r\n;!@InstallEnd@!\r\n";
  const std::string bytes = stub + text + "7z\xBC\xAF";
  const ConfigRead read = Read(bytes, stub.size());
  ASSERT_TRUE(read.found);
  EXPECT_EQ(read.runProgram, "Setup F\xC3\xBCr.exe");
  EXPECT_EQ(read.archiveOffset, stub.size() + text.size());

  // Other keys are passed over; a line without quotes names no program.
  const ConfigRead other = Read(
      ";!@Install@!UTF-8!\r\nTitle=\"x\"\r\nRunProgram=\"a.exe\"\r\nGUIMode=\"2\"\r\n;!@InstallEnd@"
      "!\r\n",
      0);
  ASSERT_TRUE(other.found);
  EXPECT_EQ(other.runProgram, "a.exe");
  EXPECT_FALSE(
      Read(";!@Install@!UTF-8!\r\nRunProgram=a.exe\r\n;!@InstallEnd@!\r\n", 0).hasRunProgram);
}

TEST(SfxConfig, TextThatIsNotACompleteConfigurationIsNotFound) {
  const std::string good = ";!@Install@!UTF-8!\r\nRunProgram=\"a.exe\"\r\n;!@InstallEnd@!\r\n";
  for (const std::string& bytes : {
           std::string(),
           std::string("7z\xBC\xAF\x27\x1C"),  // an archive with no text before it
           std::string(";!@Install@!UTF-8!\nRunProgram=\"a.exe\"\n;!@InstallEnd@!\n"),  // LF only
           good.substr(0, good.size() - 2),  // closing line not ended
           good.substr(0, good.size() / 2),  // cut short
           std::string(
               ";!@Install@!UTF-8!\r\nRunProgram=\"a.exe\r\n;!@InstallEnd@!\r\n"),  // quote not
                                                                                    // closed
           " " + good,  // not at the start
       }) {
    EXPECT_FALSE(Read(bytes, 0).found) << bytes;
  }
  EXPECT_FALSE(Read(good, good.size() + 1).found);  // start beyond the end
}

SfxCommandLine Parse(const std::u16string& line) {
  SfxCommandLine parsed;
  EXPECT_TRUE(SfxParseCommandLine(reinterpret_cast<const uint16_t*>(line.c_str()), &parsed));
  return parsed;
}

std::u16string PassedOn(const SfxCommandLine& parsed) {
  return std::u16string(reinterpret_cast<const char16_t*>(parsed.passOn));
}

std::u16string Password(const SfxCommandLine& parsed) {
  return std::u16string(reinterpret_cast<const char16_t*>(parsed.password), parsed.passwordLength);
}

TEST(SfxCommandLine, LeadingSwitchesAreTheStubsAndTheRestGoesToTheSetupUnchanged) {
  struct Case {
    std::u16string line;
    bool silent;
    bool hasPassword;
    std::u16string password;
    std::u16string passOn;
  };
  for (const Case& c : {
           Case{u"setup.exe", false, false, u"", u""},
           Case{u"\"C:\\my setups\\setup.exe\"  /quiet  \"a b\"", false, false, u"",
                u"/quiet  \"a b\""},
           Case{u"setup.exe -s -psecret /log x.txt", true, true, u"secret", u"/log x.txt"},
           Case{u"setup.exe -p\"two words\" -S", true, true, u"two words", u""},
           Case{u"setup.exe \"-ptwo words\" \"-s\" go", true, true, u"two words", u"go"},
           // After the first argument of the setup's, nothing more is the stub's.
           Case{u"setup.exe /quiet -s -px", false, false, u"", u"/quiet -s -px"},
           // "-p" alone is no password, "-silent" is not "-s": both go on.
           Case{u"setup.exe -p -silent", false, false, u"", u"-p -silent"},
       }) {
    const SfxCommandLine parsed = Parse(c.line);
    EXPECT_EQ(parsed.silent != 0, c.silent);
    EXPECT_EQ(parsed.hasPassword != 0, c.hasPassword);
    EXPECT_TRUE(Password(parsed) == c.password);
    EXPECT_TRUE(PassedOn(parsed) == c.passOn);
  }
  SfxCommandLine parsed;
  const std::u16string tooLong = u"setup.exe -p" + std::u16string(129, u'x');
  EXPECT_FALSE(SfxParseCommandLine(reinterpret_cast<const uint16_t*>(tooLong.c_str()), &parsed));
}

}  // namespace
}  // namespace ziv
