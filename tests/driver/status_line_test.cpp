// The live status line on standard error.
#include "driver/status_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ziv {
namespace {

TEST(StatusLineTest, RewritesInPlaceCutToTheWidthWithoutControlCharacters) {
  std::ostringstream out;
  StatusLine line(out, true, 12);
  line.Show("Compressing\tinstall: a.dll (5%)");
  line.Show("Compressing\tinstall: b.dll");  // same visible text: nothing written
  line.Show("Done");
  line.Erase();
  line.Erase();  // nothing shown any more
  EXPECT_EQ(out.str(), "\r\x1b[KCompressing\r\x1b[KDone\r\x1b[K");
}

TEST(StatusLineTest, ADisabledLineWritesNothing) {
  std::ostringstream out;
  StatusLine line(out, false, 80);
  line.Show("Cleared output folder /out/");
  line.Erase();
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace ziv
