/*
 * Checks ReadTextLines and WriteTextLinesCrLf against files whose exact bytes the Write helper
 * lays down. Reading splits at CRLF or LF, keeps blank lines and drops a leading byte order mark.
 * It throws Error for folders, missing or binary files, CR-only line endings and anything that is
 * not a regular file. Writing ends every line with CRLF.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/error.h"

#include "temp_folder.h"

namespace ziv {
namespace {

std::string Write(const std::string& name, const std::string& bytes) {
  const std::string path = testing::FreshTestFolder() + name;
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // path is returned; binary mode stops any newline translation.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(TextFileTest, SplitsCrLfAndLfAndKeepsBlanks) {
  // Traced: "a\r\n" gives "a", " b \n" keeps its blanks, "\r\n" gives an empty line, and "last"
  // counts although no terminator follows it.
  const auto lines = ReadTextLines(Write("t1.txt", "a\r\n b \n\r\n$\nlast"));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", " b ", "", "$", "last"}));
  EXPECT_TRUE(ReadTextLines(Write("t2.txt", "")).empty());
  EXPECT_EQ(ReadTextLines(Write("t3.txt", "x\r\n")), std::vector<std::string>{"x"});
  // 8-bit text passes through unchanged.
  EXPECT_EQ(ReadTextLines(Write("t4.txt", "caf\xE9\n"))[0], "caf\xE9");
}

TEST(TextFileTest, RejectsFoldersMissingAndBinaryFiles) {
  EXPECT_THROW(ReadTextLines(::testing::TempDir()), Error);
  EXPECT_THROW(ReadTextLines(testing::FreshTestFolder() + "does-not-exist.txt"), Error);
  // The length argument keeps the two NUL bytes, which a plain literal would cut off.
  EXPECT_THROW(ReadTextLines(Write("bin.dat", std::string("MZ\0\0", 4))), Error);
}

TEST(TextFileTest, AByteOrderMarkIsNotTextAndCrAloneIsRefusedBySaying) {
  EXPECT_EQ(ReadTextLines(Write("bom.txt",
                                "\xEF\xBB\xBF"
                                "app.vel\r\n$\r\n")),
            (std::vector<std::string>{"app.vel", "$"}));
  try {
    ReadTextLines(Write("mac.txt", "app.vel\r$\r$\r"));
    ADD_FAILURE() << "CR-only lines were read";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("CR alone"), std::string::npos) << error.what();
  }
  // A CR inside a line of a file with line feeds is text like any other.
  EXPECT_EQ(ReadTextLines(Write("cr.txt", "a\rb\n")), std::vector<std::string>{"a\rb"});
}

TEST(TextFileTest, OnlyRegularFilesAreOpened) {
  const std::string pipe = testing::FreshTestFolder() + "script.vel";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Nobody writes to the pipe: reading it would block, so getting here at all is the test.
  for (const std::string& path : {pipe, std::string("/dev/zero")}) {
    try {
      ReadTextLines(path);
      ADD_FAILURE() << "read " << path;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()),
                "Cannot open file \"" + path + "\". It is not a regular file");
    }
  }
}

TEST(TextFileTest, WritesCrLf) {
  const std::string path = testing::FreshTestFolder() + "out.txt";
  WriteTextLinesCrLf(path, {"one", "", "two"});
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "one\r\n\r\ntwo\r\n");
}

}  // namespace
}  // namespace ziv
