// How each end of the program leaves the terminal for the shell's prompt:
// Esc, Quit, Ctrl-C, SIGTERM, bad parameters, a missing configuration and
// an empty protocol table each end with their status, the terminal's modes
// restored, and the prompt on a clean line in the terminal's own colours.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

enum class Way { kEsc, kQuit, kCtrlC, kSigterm, kBadParameters, kMissingConfiguration, kNoProtocols };

struct EndCase {
  const char* name;
  Way way;
  int status;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndTest : public QuaymarkTest, public testing::WithParamInterface<EndCase> {
 protected:
  void SetUp() override { CopyDemoConfiguration(config_dir_); }
};

TEST_P(EndTest, LeavesThePromptOnACleanLineInTheTerminalsColours) {
  std::vector<std::string> args;
  if (GetParam().way == Way::kBadParameters) args = {"9", "2400"};
  if (GetParam().way == Way::kMissingConfiguration) fs::remove(dir_.PathOf("config/quaymark.cfg"));
  if (GetParam().way == Way::kNoProtocols) dir_.WriteFile("config/proto.cfg", "");
  SessionOptions options = Quaymark(args);
  options.earlier_output = EarlierOutput();
  TerminalSession term(options);
  const bool menu = GetParam().way != Way::kBadParameters && GetParam().way != Way::kMissingConfiguration;
  if (menu) {
    ASSERT_TRUE(WaitForMenu(term));
  }
  switch (GetParam().way) {
    case Way::kEsc:
      term.Press(WalkKey::kEsc);
      break;
    case Way::kQuit:
      term.Send("q");
      break;
    case Way::kCtrlC:
      term.Send("\x03");
      break;
    case Way::kSigterm:
      term.Kill(SIGTERM);
      break;
    case Way::kNoProtocols:
      term.Send("m");
      ASSERT_TRUE(term.WaitForText("No protocols installed."));
      term.Send("x");
      break;
    default:
      break;
  }
  ASSERT_EQ(GetParam().status, term.WaitForExit().status) << term.Dump();
  ExpectTerminalRestored(term);

  const CursorPos prompt = term.Cursor();
  EXPECT_EQ(1, prompt.col) << term.Dump();
  if (menu) {
    EXPECT_GT(prompt.row, 22) << "below the frame\n" << term.Dump();
  }
  // The shell writes its prompt: it starts a clean line, in the terminal's
  // own colours, with nothing of the program's at or below it.
  term.EmulateOutput("$ ");
  EXPECT_EQ("$", term.RowTrimmed(prompt.row)) << term.Dump();
  for (int row = prompt.row; row <= term.Rows(); ++row) {
    for (int col = 1; col <= term.Cols(); ++col) {
      const Cell cell = term.CellAt(row, col);
      ASSERT_TRUE(cell.fg.is_default && cell.bg.is_default && !cell.bold && !cell.reverse)
          << "row " << row << ", column " << col << " is not in the terminal's own colours\n"
          << term.Dump();
      if (row > prompt.row) {
        ASSERT_EQ(" ", cell.glyph) << "row " << row << "\n" << term.Dump();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest,
                         testing::Values(EndCase{"Esc", Way::kEsc, 0}, EndCase{"Quit", Way::kQuit, 0},
                                         EndCase{"CtrlC", Way::kCtrlC, 130}, EndCase{"Sigterm", Way::kSigterm, 143},
                                         EndCase{"BadParameters", Way::kBadParameters, 2},
                                         EndCase{"MissingConfiguration", Way::kMissingConfiguration, 1},
                                         EndCase{"NoProtocols", Way::kNoProtocols, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
