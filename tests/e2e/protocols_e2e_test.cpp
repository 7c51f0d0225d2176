// The protocol table edited through the screen: Install, Modify and Delete
// Protocols answered by typed keys on the demo configuration, with the
// bytes of proto.cfg checked after each, the dialogues abandoned (empty
// answers, OOPS, Esc in the list) and the empty table's message. After
// every dialogue the screen must be the start-up screen again, but for the
// highlighted menu item.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"
#include "e2e/test_bytes.h"
#include "e2e/utf8.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModifyList = "[ Modify Protocols ]";
constexpr const char* kDeleteList = "[ Delete Protocols ]";
const std::vector<std::string> kConfigFiles = {"proto.cfg", "quayclr.cfg", "quaymark.cfg"};

// The number of terminal cells the UTF-8 text `text` takes.
int Cells(std::string_view text) { return static_cast<int>(FromUtf8(text).size()); }

// UTF-8 text padded with blanks to `cells` cells.
std::string PaddedCells(std::string_view text, int cells) {
  return std::string(text) + std::string(std::max(0, cells - Cells(text)), ' ');
}

// Where a question waits for its answer: a text that only it shows, and the
// cursor after its prompt on row 17.
struct Question {
  int row, col;
  std::string_view shows;
  int cursor_col;
};

constexpr Question kInstallQuestions[] = {
    {17, 5, "Protocol Name: ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓", 20},
    {17, 5, "Path of executable file for protocol: ▓▓▓▓", 43},
    {16, 5, "  Command line for upload (use %p for port, %s for speed, %f for file):", 6},
    {16, 5, " Command line for download (use %p for port, %s for speed, %f for file):", 6},
};

constexpr Question kModifyQuestions[] = {
    {17, 5, "Protocol Name: ▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓", 20},
    {17, 5, "Path of executable file for protocol: ▓▓▓▓", 43},
    {18, 5, "[ Enter Upload Command ]", 6},
    {18, 5, "[ Enter Download Command ]", 6},
};

enum class Dialogue { kInstall, kModify };

testing::AssertionResult WaitForQuestion(TerminalSession& term, Dialogue dialogue, int number) {
  const Question& question = (dialogue == Dialogue::kInstall ? kInstallQuestions : kModifyQuestions)[number - 1];
  return term.WaitFor(
      [&] {
        return term.Text(question.row, question.col, Cells(question.shows)) == question.shows &&
               term.Cursor() == CursorPos{17, question.cursor_col};
      },
      "question " + std::to_string(number) + " of the " +
          (dialogue == Dialogue::kInstall ? "installation" : "modification"));
}

// Answers the questions of `dialogue` in turn, each once it is asked.
testing::AssertionResult Answer(TerminalSession& term, Dialogue dialogue, const std::vector<std::string>& answers) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (auto asked = WaitForQuestion(term, dialogue, static_cast<int>(i) + 1); !asked) return asked;
    term.Send(answers[i]);
    term.Press(WalkKey::kEnter);
  }
  return testing::AssertionSuccess();
}

bool SameCell(const Cell& a, const Cell& b) {
  return a.code == b.code && a.fg.Xterm16() == b.fg.Xterm16() && a.bg.Xterm16() == b.bg.Xterm16();
}

// The terminal's cells, rows 1 to 25.
using Snapshot = std::vector<std::vector<Cell>>;

Snapshot Take(const TerminalSession& term) {
  Snapshot cells(25);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) cells[row - 1].push_back(term.CellAt(row, col));
  }
  return cells;
}

std::string Describe(const Cell& cell) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(cell.code) << std::dec << " in "
      << cell.fg.Xterm16() << " on " << cell.bg.Xterm16();
  return out.str();
}

// Whether the terminal shows the start-up screen `start` (item 1
// highlighted) again, with item `selection` highlighted instead; names the
// first cell that differs.
testing::AssertionResult ShowsStartScreen(const TerminalSession& term, const Snapshot& start, int selection) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row == 21 && col >= 69 && col <= 78) continue;  // the date may turn
      Cell expected = start[row - 1][col - 1];
      if (row >= 6 && row <= 12 && col >= 31 && col <= 49) {
        // A label takes the colours of the highlighted item 1 or of item 2.
        const Cell& colours = start[(row == 5 + selection ? 6 : 7) - 1][col - 1];
        expected.fg = colours.fg;
        expected.bg = colours.bg;
      }
      const Cell actual = term.CellAt(row, col);
      if (!SameCell(expected, actual)) {
        return testing::AssertionFailure() << "row " << row << ", column " << col << " shows " << Describe(actual)
                                           << ", not " << Describe(expected);
      }
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult WaitForStartScreen(TerminalSession& term, const Snapshot& start, int selection) {
  testing::AssertionResult waited =
      term.WaitFor([&] { return static_cast<bool>(ShowsStartScreen(term, start, selection)); },
                   "the backdrop back and item " + std::to_string(selection) + " highlighted");
  if (!waited) waited << ShowsStartScreen(term, start, selection).message();
  return waited;
}

// Whether the cell at `row`, `col` has the colours of the highlighted menu
// item of the start-up screen (`highlight`) or of an unselected one.
bool ColouredAs(const TerminalSession& term, int row, int col, const Snapshot& start, bool highlight) {
  const Cell& model = start[highlight ? 6 - 1 : 7 - 1][31 - 1];
  const Cell cell = term.CellAt(row, col);
  return cell.fg.Xterm16() == model.fg.Xterm16() && cell.bg.Xterm16() == model.bg.Xterm16();
}

// Waits until entry `entry` of the pick list whose top line is row `top` is
// the one highlighted among its `count` entries.
testing::AssertionResult WaitForHighlight(TerminalSession& term, const Snapshot& start, int top, int count, int entry) {
  return term.WaitFor(
      [&] {
        for (int i = 1; i <= count; ++i) {
          for (int col = 54; col <= 76; ++col) {
            if (!ColouredAs(term, top + i, col, start, i == entry)) return false;
          }
        }
        return true;
      },
      "entry " + std::to_string(entry) + " of the list highlighted");
}

// Types `hot_key` and waits for the pick list at columns 53 to 77: `title`
// in its top line on row `top`, `count` entries, entry 1 highlighted.
testing::AssertionResult OpenList(TerminalSession& term, const Snapshot& start, const char* hot_key,
                                  std::string_view title, int top, int count) {
  term.Send(hot_key);
  const std::string top_line = "╔══" + std::string(title) + "═╗";
  const std::string bottom_line = "╚═══════════════════════╝";
  if (auto drawn = term.WaitFor(
          [&] { return term.Text(top, 53, 25) == top_line && term.Text(top + count + 1, 53, 25) == bottom_line; },
          "the list " + std::string(title) + " on rows " + std::to_string(top) + " to " +
              std::to_string(top + count + 1));
      !drawn) {
    return drawn;
  }
  return WaitForHighlight(term, start, top, count, 1);
}

class ProtocolsTest : public QuaymarkTest {
 protected:
  // The demo configuration in the configuration directory.
  ProtocolsTest() { CopyDemoConfiguration(config_dir_); }

  // The demo table's five records, ZMODEM to "Local copy".
  std::vector<std::string> DemoRecords() const { return Records(dir_.ReadFile("config/proto.cfg").value()); }

  // The demo configuration with `table` as proto.cfg.
  void WriteConfiguration(const std::string& table) const { dir_.WriteFile("config/proto.cfg", table); }

  // Quaymark on a terminal full of earlier output.
  SessionOptions Quaymark() const {
    SessionOptions options = QuaymarkTest::Quaymark();
    options.earlier_output = EarlierOutput();
    return options;
  }

  // Waits for the whole start-up screen and returns it.
  Snapshot WaitForStart(TerminalSession& term) {
    EXPECT_TRUE(WaitForMenu(term, 0, "the main screen"));
    for (int row = 1; row <= 22; ++row) {
      EXPECT_NE(" ", term.Text(row, 1, 1)) << "row " << row << " has no frame\n" << term.Dump();
      EXPECT_NE(" ", term.Text(row, 80, 1)) << "row " << row << " has no frame\n" << term.Dump();
    }
    EXPECT_EQ(" Communication Port: COM1 ", term.Text(21, 2, 26)) << term.Dump();
    EXPECT_NE(" ", term.Text(21, 69, 1)) << "no date\n" << term.Dump();
    return Take(term);
  }
};

TEST_F(ProtocolsTest, InstalledProtocolIsListedChangedAndDeletedAgain) {
  const std::vector<std::string> demo = DemoRecords();
  ASSERT_EQ(5u, demo.size());
  WriteConfiguration(Joined(demo));
  TerminalSession term(Quaymark());
  const Snapshot start = WaitForStart(term);
  ASSERT_FALSE(HasFailure());

  // Install: the answers are taken exactly as typed, commas and quotes too;
  // the é typed as UTF-8 is stored as its code page 437 byte.
  term.Send("i");
  ASSERT_TRUE(WaitForQuestion(term, Dialogue::kInstall, 1));
  EXPECT_EQ("┌─[ Install Protocol ]─", term.Text(15, 3, 23));
  EXPECT_EQ("└", term.Text(18, 3, 1));
  EXPECT_EQ("┘", term.Text(18, 79, 1));
  ASSERT_TRUE(Answer(term, Dialogue::kInstall, {"Tést proto", "/opt/xfer", "sz -b %s %f", "rz, \"quoted\" %p"}));
  ASSERT_TRUE(WaitForStartScreen(term, start, 3));
  EXPECT_EQ(Joined(demo) + Record("T\x82st proto", "/opt/xfer", "sz -b %s %f", "rz, \"quoted\" %p"),
            dir_.ReadFile("config/proto.cfg"));

  // Modify: six entries make a list on rows 5 to 12.
  ASSERT_TRUE(OpenList(term, start, "m", kModifyList, 5, 6));
  const char* const entries[] = {"ZMODEM", "YMODEM", "XMODEM", "Kermit", "Local copy", "Tést proto"};
  for (int entry = 1; entry <= 6; ++entry) {
    EXPECT_EQ("║ " + PaddedCells(entries[entry - 1], 22) + "║", term.Text(5 + entry, 53, 25));
  }
  for (int i = 0; i < 5; ++i) term.Press(WalkKey::kDown);
  ASSERT_TRUE(WaitForHighlight(term, start, 5, 6, 6));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForQuestion(term, Dialogue::kModify, 1));
  constexpr std::string_view kModifyTitle = "[ Input new entry, leave blank for no change, or OOPS to abort. ]";
  EXPECT_EQ(kModifyTitle, term.Text(15, 5, kModifyTitle.size()));
  // Each question shows the stored value on row 16; an empty answer keeps it.
  struct ModifyStep {
    int col;
    std::string stored;
    std::string answer;
  };
  const ModifyStep steps[] = {
      {19, "[Tést proto     ]", ""},
      {42, "[" + Padded("/opt/xfer", 30) + "]", "/usr/local/bin"},
      {5, "[" + Padded("sz -b %s %f", 72) + "]", ""},
      {5, "[" + Padded("rz, \"quoted\" %p", 72) + "]", "rz %p"},
  };
  for (int number = 1; number <= 4; ++number) {
    const ModifyStep& step = steps[number - 1];
    ASSERT_TRUE(WaitForQuestion(term, Dialogue::kModify, number));
    EXPECT_EQ(step.stored, term.Text(16, step.col, Cells(step.stored))) << "question " << number;
    term.Send(step.answer);
    term.Press(WalkKey::kEnter);
  }
  ASSERT_TRUE(WaitForStartScreen(term, start, 4));
  EXPECT_EQ(Joined(demo) + Record("T\x82st proto", "/usr/local/bin", "sz -b %s %f", "rz %p"),
            dir_.ReadFile("config/proto.cfg"));

  // Delete: Up on entry 1 goes to the last entry.
  ASSERT_TRUE(OpenList(term, start, "d", kDeleteList, 5, 6));
  term.Press(WalkKey::kUp);
  ASSERT_TRUE(WaitForHighlight(term, start, 5, 6, 6));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForStartScreen(term, start, 5));
  EXPECT_EQ(Joined(demo), dir_.ReadFile("config/proto.cfg"));
  EXPECT_EQ(kConfigFiles, dir_.List("config")) << "no $tmpdel$.$!$ is left";
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("work"));

  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
}

struct DeleteCase {
  const char* name;
  std::vector<int> marked;    // records carrying "DEL" before the deletion
  std::vector<WalkKey> keys;  // in the list, before Enter
  std::vector<int> left;      // the records left, in order
  bool leftover = false;      // a $tmpdel$.$!$ of an interrupted run is there
};
void PrintTo(const DeleteCase& test_case, std::ostream* out) { *out << test_case.name; }

class DeleteTest : public ProtocolsTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, CompactsTheTable) {
  std::vector<std::string> records = DemoRecords();
  for (int number : GetParam().marked) records[number - 1].replace(189, 3, "DEL");
  WriteConfiguration(Joined(records));
  if (GetParam().leftover) dir_.WriteFile("config/$tmpdel$.$!$", records[0] + records[1]);
  TerminalSession term(Quaymark());
  const Snapshot start = WaitForStart(term);
  ASSERT_FALSE(HasFailure());

  ASSERT_TRUE(OpenList(term, start, "d", kDeleteList, 6, 5));
  for (WalkKey key : GetParam().keys) term.Press(key);
  term.Press(WalkKey::kEnter);

  ASSERT_TRUE(WaitForStartScreen(term, start, 5));
  std::vector<std::string> left;
  for (int number : GetParam().left) left.push_back(records[number - 1]);
  EXPECT_EQ(Joined(left), dir_.ReadFile("config/proto.cfg"));
  EXPECT_EQ(kConfigFiles, dir_.List("config")) << "no $tmpdel$.$!$ is left";
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteTest,
    testing::Values(DeleteCase{"FirstRecord", {}, {}, {2, 3, 4, 5}},
                    DeleteCase{"MiddleRecord", {}, {WalkKey::kDown, WalkKey::kDown}, {1, 2, 4, 5}},
                    DeleteCase{"LastRecordByUp", {}, {WalkKey::kUp}, {1, 2, 3, 4}},
                    // A mark left by an interrupted deletion goes with the next one.
                    DeleteCase{"MarkedRecordsToo", {2}, {WalkKey::kDown, WalkKey::kDown, WalkKey::kDown}, {1, 3, 5}},
                    DeleteCase{"OverALeftoverTemporaryFile", {}, {WalkKey::kDown}, {1, 3, 4, 5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnchangedCase {
  const char* name;
  const char* hot_key;
  const char* list_title;          // nullptr for Install, which has no list
  std::vector<WalkKey> list_keys;  // in the pick list
  std::vector<std::string> answers;
  int selection;
  bool esc = false;  // Esc, after some typing, at the question after the answers
};
void PrintTo(const UnchangedCase& test_case, std::ostream* out) { *out << test_case.name; }

class UnchangedTest : public ProtocolsTest, public testing::WithParamInterface<UnchangedCase> {};

TEST_P(UnchangedTest, LeavesTheTableAsItWasAndTheMenuGoesOn) {
  const std::string table = Joined(DemoRecords());
  WriteConfiguration(table);
  TerminalSession term(Quaymark());
  const Snapshot start = WaitForStart(term);
  ASSERT_FALSE(HasFailure());

  const bool install = GetParam().list_title == nullptr;
  if (install) {
    term.Send(GetParam().hot_key);
  } else {
    ASSERT_TRUE(OpenList(term, start, GetParam().hot_key, GetParam().list_title, 6, 5));
    for (WalkKey key : GetParam().list_keys) term.Press(key);
  }
  const Dialogue dialogue = install ? Dialogue::kInstall : Dialogue::kModify;
  ASSERT_TRUE(Answer(term, dialogue, GetParam().answers));
  if (GetParam().esc) {
    ASSERT_TRUE(WaitForQuestion(term, dialogue, static_cast<int>(GetParam().answers.size()) + 1));
    term.Send("typed");
    term.Press(WalkKey::kEsc);
  }

  ASSERT_TRUE(WaitForStartScreen(term, start, GetParam().selection));
  EXPECT_EQ(table, dir_.ReadFile("config/proto.cfg"));
  EXPECT_EQ(kConfigFiles, dir_.List("config"));
  term.Press(WalkKey::kUp);
  ASSERT_TRUE(WaitForStartScreen(term, start, GetParam().selection - 1)) << "the menu goes on";
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedTest,
    testing::Values(
        UnchangedCase{"InstallEmptyName", "i", nullptr, {}, {""}, 3},
        UnchangedCase{"InstallEmptyDownload", "i", nullptr, {}, {"Name", "", "up %f", ""}, 3},
        UnchangedCase{"ModifyOopsFirst", "m", kModifyList, {WalkKey::kEnter}, {"oops"}, 4},
        UnchangedCase{
            "ModifyOopsLast", "m", kModifyList, {WalkKey::kDown, WalkKey::kEnter}, {"New name", "/new", "", "OoPs"}, 4},
        UnchangedCase{"ModifyEsc", "m", kModifyList, {WalkKey::kDown, WalkKey::kEsc}, {}, 4},
        UnchangedCase{"DeleteEsc", "d", kDeleteList, {WalkKey::kDown, WalkKey::kEsc}, {}, 5},
        // Esc at each question of Install and Modify leaves the dialogue.
        UnchangedCase{"InstallEscAtTheName", "i", nullptr, {}, {}, 3, true},
        UnchangedCase{"InstallEscAtThePath", "i", nullptr, {}, {"Name"}, 3, true},
        UnchangedCase{"InstallEscAtTheUpload", "i", nullptr, {}, {"Name", "/p"}, 3, true},
        UnchangedCase{"InstallEscAtTheDownload", "i", nullptr, {}, {"Name", "/p", "up %f"}, 3, true},
        UnchangedCase{"ModifyEscAtTheName", "m", kModifyList, {WalkKey::kEnter}, {}, 4, true},
        UnchangedCase{"ModifyEscAtThePath", "m", kModifyList, {WalkKey::kEnter}, {"New"}, 4, true},
        UnchangedCase{"ModifyEscAtTheUpload", "m", kModifyList, {WalkKey::kEnter}, {"New", "/new"}, 4, true},
        UnchangedCase{"ModifyEscAtTheDownload", "m", kModifyList, {WalkKey::kEnter}, {"New", "/new", "up"}, 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 13th protocol is stored as any other, and row 24 says where it went
// and that the lists do not offer it, until a key.
TEST_F(ProtocolsTest, AThirteenthProtocolIsStoredAndRow24SaysSo) {
  std::vector<std::string> twelve;
  for (int n = 1; n <= 12; ++n) twelve.push_back(Record("P" + std::to_string(n), "", "sz %f", "rz"));
  WriteConfiguration(Joined(twelve));
  TerminalSession term(Quaymark());
  const Snapshot start = WaitForStart(term);
  ASSERT_FALSE(HasFailure());

  term.Send("i");
  ASSERT_TRUE(Answer(term, Dialogue::kInstall, {"Thirteen", "", "sz %f", "rz"}));
  constexpr std::string_view kStored = "Stored as entry 13; the lists offer the first 12. Press a key...";
  ASSERT_TRUE(term.WaitForRow(24, kStored));
  EXPECT_EQ(std::string(kStored), term.RowTrimmed(24));
  EXPECT_EQ(Joined(twelve) + Record("Thirteen", "", "sz %f", "rz"), dir_.ReadFile("config/proto.cfg"));
  EXPECT_FALSE(term.WaitForExit(milliseconds(200)).ended);
  EXPECT_TRUE(term.Text(15, 3, 1) == "┌") << "the box stays until the key\n" << term.Dump();
  term.Send("x");
  ASSERT_TRUE(WaitForStartScreen(term, start, 3));
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

struct EmptyTableCase {
  const char* name;
  const char* hot_key;
  bool table_present;
};
void PrintTo(const EmptyTableCase& test_case, std::ostream* out) { *out << test_case.name; }

class EmptyTableTest : public ProtocolsTest, public testing::WithParamInterface<EmptyTableCase> {};

TEST_P(EmptyTableTest, SaysNoProtocolsAndEndsWithStatus0AfterAKey) {
  WriteConfiguration("");
  if (!GetParam().table_present) fs::remove(dir_.PathOf("config/proto.cfg"));
  TerminalSession term(Quaymark());
  WaitForStart(term);
  ASSERT_FALSE(HasFailure());

  term.Send(GetParam().hot_key);

  ASSERT_TRUE(term.WaitFor([&] { return term.Text(18, 5, kNoProtocols.size()) == kNoProtocols; },
                           "the message at row 18, column 5"));
  EXPECT_FALSE(term.WaitForExit(milliseconds(300)).ended) << "ended before a key was pressed";
  term.Send("x");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(std::string(), dir_.ReadFile("config/proto.cfg")) << "an empty table is left";
  EXPECT_EQ("╘", term.Text(22, 1, 1)) << "the screen stays as it was";
  EXPECT_FALSE(term.AltScreen());
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ((CursorPos{23, 1}), term.Cursor()) << "the shell's prompt follows the screen, below its frame";
  EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyTableTest,
                         testing::Values(EmptyTableCase{"Modify", "m", true}, EmptyTableCase{"Delete", "d", true},
                                         EmptyTableCase{"DeleteWithoutTable", "D", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WidthCase {
  const char* name;
  Dialogue dialogue;
  int question, width, col;
  std::string after;  // what stands right of the field on row 17
};
void PrintTo(const WidthCase& test_case, std::ostream* out) { *out << test_case.name; }

class FieldWidthTest : public ProtocolsTest, public testing::WithParamInterface<WidthCase> {};

// A key past the field's width beeps and is not taken: nothing is cut
// unseen, and the echo never runs over the guide, the "]" or the frame.
TEST_P(FieldWidthTest, AKeyPastTheFieldBeepsAndTheEchoStaysInTheBox) {
  const WidthCase& run = GetParam();
  const bool install = run.dialogue == Dialogue::kInstall;
  TerminalSession term(Quaymark());
  const Snapshot start = WaitForStart(term);
  ASSERT_FALSE(HasFailure());
  if (install) {
    term.Send("i");
  } else {
    ASSERT_TRUE(OpenList(term, start, "m", kModifyList, 6, 5));
    term.Press(WalkKey::kEnter);
  }
  // Install gets a value for each question; Modify keeps each stored one.
  const std::vector<std::string> values =
      install ? std::vector<std::string>{"N", "", "sz %f", "rz"} : std::vector<std::string>{"", "", "", ""};
  std::vector<std::string> answers = values;
  answers[run.question - 1] = "";
  ASSERT_TRUE(Answer(term, run.dialogue, {answers.begin(), answers.begin() + run.question - 1}));
  ASSERT_TRUE(WaitForQuestion(term, run.dialogue, run.question));
  term.Send(std::string(run.width + 1, 'x'));
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.BellCount() == 1 && term.Cursor() == CursorPos{17, run.col + run.width};
      },
      "a bell for the key past the field"));
  EXPECT_EQ(std::string(run.width, 'x'), term.Text(17, run.col, run.width));
  EXPECT_EQ(run.after, term.Text(17, run.col + run.width, 1));
  term.Press(WalkKey::kEnter);
  for (int number = run.question + 1; number <= 4; ++number) {
    ASSERT_TRUE(WaitForQuestion(term, run.dialogue, number));
    term.Send(answers[number - 1]);
    term.Press(WalkKey::kEnter);
  }
  ASSERT_TRUE(WaitForStartScreen(term, start, install ? 3 : 4));
  EXPECT_EQ(1, term.BellCount());

  // The field holds what was shown, the record is whole.
  constexpr int kOffsets[] = {0, 15, 45, 117};
  const std::vector<std::string> records = Records(dir_.ReadFile("config/proto.cfg").value_or(""));
  ASSERT_EQ(records.size(), install ? 6u : 5u);
  const std::string& record = install ? records[5] : records[0];
  EXPECT_EQ(std::string(run.width, 'x'), record.substr(kOffsets[run.question - 1], run.width));
  if (install) {
    std::string expected = Record("N", "", "sz %f", "rz");
    expected.replace(kOffsets[run.question - 1], run.width, std::string(run.width, 'x'));
    EXPECT_EQ(expected, record);
  }
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldWidthTest,
                         testing::Values(WidthCase{"InstallName16", Dialogue::kInstall, 1, 15, 20, " "},
                                         WidthCase{"InstallPath31", Dialogue::kInstall, 2, 30, 43, "\u2593"},
                                         WidthCase{"InstallUpload73", Dialogue::kInstall, 3, 72, 6, "]"},
                                         WidthCase{"InstallDownload73", Dialogue::kInstall, 4, 72, 6, "]"},
                                         WidthCase{"ModifyName16", Dialogue::kModify, 1, 15, 20, " "},
                                         WidthCase{"ModifyUpload73", Dialogue::kModify, 3, 72, 6, "]"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
