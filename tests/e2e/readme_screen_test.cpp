// The README shows the main screen as the program draws it. This test starts
// the program on the demo configuration and compares its rows 1 to 22 with
// the README's block (the date aside); with QUAYMARK_UPDATE_README set it
// writes the block instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/quaymark_test.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTop = fs::path(__FILE__).parent_path() / "../..";
constexpr std::string_view kBegin = "<!-- main screen: begin -->\n```text\n";
constexpr std::string_view kEnd = "```\n<!-- main screen: end -->";

// Rows 1 to 22 with trailing blanks removed, the date on row 21 masked.
std::string ScreenBlock(const TerminalSession& term) {
  std::string block;
  for (int row = 1; row <= 22; ++row) block += term.RowTrimmed(row) + "\n";
  return block;
}

std::string MaskDate(std::string block) {
  // Row 21 is "│ Communication Port: ...  MM-DD-YYYY │"; the date is the
  // last ten characters before the blank and the frame.
  std::istringstream lines(block);
  std::string line, out;
  for (int row = 1; std::getline(lines, line); ++row) {
    if (row == 21) {
      const auto frame = line.rfind(" \xE2\x94\x82");
      if (frame != std::string::npos && frame >= 10) line.replace(frame - 10, 10, "MM-DD-YYYY");
    }
    out += line + "\n";
  }
  return out;
}

class ReadmeScreen : public QuaymarkTest {};

TEST_F(ReadmeScreen, IsTheScreenTheProgramDraws) {
  SessionOptions options = Quaymark();
  options.env["QUAYMARK"] = kDemoDir.string();
  TerminalSession term(options);
  ASSERT_TRUE(term.WaitForRow(12, "Quit"));
  ASSERT_TRUE(term.WaitForRow(21, "Video: Color"));
  // Row 22 as well: the screen may come in more than one read, and rows 1
  // to 22 are compared.
  ASSERT_TRUE(term.WaitForRow(22, "╛"));
  const std::string screen = ScreenBlock(term);
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());

  const fs::path readme = kTop / "README.md";
  std::ifstream in(readme, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string contents = text.str();
  const auto begin = contents.find(kBegin);
  const auto end = contents.find(kEnd);
  ASSERT_NE(begin, std::string::npos) << "README.md has no main screen block";
  ASSERT_NE(end, std::string::npos);
  const auto first = begin + kBegin.size();

  if (std::getenv("QUAYMARK_UPDATE_README")) {
    contents.replace(first, end - first, screen);
    std::ofstream(readme, std::ios::binary) << contents;
    return;
  }
  EXPECT_EQ(MaskDate(contents.substr(first, end - first)), MaskDate(screen))
      << "run with QUAYMARK_UPDATE_README=1 to write the README's block anew";
}

}  // namespace
}  // namespace quaymark::e2e
