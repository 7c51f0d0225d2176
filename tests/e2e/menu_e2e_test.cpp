// Quaymark's main screen and main menu seen from a terminal: the whole
// screen of a start on the demo configuration, in colour and in monochrome,
// the highlight moved by the arrows, the closing line of Esc and Quit, and
// Exit to DOS with a real shell. Each run starts on a terminal full of
// earlier shell output, with the configuration directory apart from the
// working directory, so that an uncleared screen shows.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kShellPrompt = "dos> ";

struct Pair {
  int fg, bg;
};

// The colours of the four roles, by PC colour number.
struct Scheme {
  const char* name;
  bool demo_settings;  // the demo quaymark.cfg (colour), else a monochrome one
  Pair backdrop, frame, text, highlight;
  std::string_view status;
};
void PrintTo(const Scheme& scheme, std::ostream* out) { *out << scheme.name; }

// The demo quayclr.cfg: Backdrop=3;1, Frame=11;1, Text=15;1, Highlight=1;3.
constexpr Scheme kDemoColours{
    "DemoColours", true, {3, 1}, {11, 1}, {15, 1}, {1, 3}, " Communication Port: COM1  Speed: 2400 Baud  Video: Color"};
constexpr Scheme kMonochrome{"Monochrome",
                             false,
                             {0, 7},
                             {15, 0},
                             {7, 0},
                             {0, 7},
                             " Communication Port: COM1  Speed: 2400 Baud  Video: Monochrome"};

// Today as the status line shows it, MM-DD-YYYY, in UTC as the program runs.
std::string TodayUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &parts);
  return text;
}

// A screen as the user should see it: a glyph and a colour role for each
// cell. Roles: B backdrop, F frame, T text, H highlight, G light grey on
// black (the blank rows of the clearing), '.' anything.
struct Picture {
  std::vector<std::u32string> glyphs = std::vector<std::u32string>(25, std::u32string(80, U' '));
  std::vector<std::string> roles = std::vector<std::string>(25, std::string(80, '.'));

  void Put(int row, int col, std::u32string_view text, char role) {
    glyphs[row - 1].replace(col - 1, text.size(), text);
    roles[row - 1].replace(col - 1, text.size(), text.size(), role);
  }
  // The picture moved up by `rows` rows inside the text window, rows 1-24,
  // as line ends at the bottom move it; the new rows are blanks in `role`.
  void ScrollWindow(int rows, char role) {
    for (int i = 0; i < rows; ++i) {
      glyphs.erase(glyphs.begin());
      roles.erase(roles.begin());
      glyphs.insert(glyphs.begin() + 23, std::u32string(80, U' '));
      roles.insert(roles.begin() + 23, std::string(80, role));
    }
  }
};

std::u32string Times(char32_t glyph, int count) { return std::u32string(count, glyph); }

std::u32string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::u32string Padded(std::string_view ascii, std::size_t width) {
  std::u32string text = Widen(ascii);
  text.resize(width, U' ');
  return text;
}

constexpr std::string_view kLabels[] = {
    " Send File(s)", " Receive File(s)", " Install Protocols", " Modify Protocols", " Delete Protocols", " Exit to DOS",
    " Quit",
};

// The main screen with the menu box, item `selection` highlighted.
Picture MainScreen(std::string_view status, std::string_view date, int selection) {
  Picture picture;
  picture.Put(1, 1, U"╒" + Times(U'═', 17) + U"[ Quaymark v2.00 - Protocol Transfer Menu ]" + Times(U'═', 18) + U"╕",
              'B');
  for (int row = 2; row <= 19; ++row) picture.Put(row, 1, U"│" + Times(U'▓', 78) + U"│", 'B');
  picture.Put(20, 1, U"├" + Times(U'─', 78) + U"┤", 'B');
  picture.Put(21, 1, U"│", 'B');
  picture.Put(21, 2, Padded(status, 78), 'F');
  picture.Put(21, 69, Widen(date), 'F');
  picture.Put(21, 80, U"│", 'B');
  picture.Put(22, 1, U"╘" + Times(U'═', 78) + U"╛", 'B');
  for (int row = 23; row <= 24; ++row) picture.Put(row, 1, Times(U' ', 80), 'G');

  picture.Put(5, 30, U"╔" + Times(U'═', 19) + U"╗", 'F');
  picture.Put(5, 32, U"[ Choose Action ]", 'F');
  for (int item = 1; item <= 7; ++item) {
    picture.Put(5 + item, 30, U"║", 'F');
    picture.Put(5 + item, 31, Padded(kLabels[item - 1], 19), item == selection ? 'H' : 'T');
    picture.Put(5 + item, 50, U"║", 'F');
  }
  picture.Put(13, 30, U"╚" + Times(U'═', 19) + U"╝", 'F');
  return picture;
}

// The screen left when the program ended with its closing line: written
// at row 24 in the text colours, its line end and the empty line after it
// move the text window, rows 1 to 24, up by two rows.
Picture ClosingScreen(std::string_view status, std::string_view date, int selection) {
  Picture picture = MainScreen(status, date, selection);
  picture.Put(24, 1, Widen(kClosingLine), 'T');
  picture.ScrollWindow(2, 'T');
  return picture;
}

Pair RolePair(const Scheme& scheme, char role) {
  switch (role) {
    case 'B':
      return scheme.backdrop;
    case 'F':
      return scheme.frame;
    case 'T':
      return scheme.text;
    case 'H':
      return scheme.highlight;
    default:
      return {7, 0};
  }
}

std::string CodeText(char32_t code) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(code);
  return out.str();
}

// Whether rows `first` to `last` of the terminal show `picture` in the
// colours of `scheme`; names the first differing cells.
testing::AssertionResult Shows(const TerminalSession& term, const Picture& picture, const Scheme& scheme, int first = 1,
                               int last = 25) {
  std::ostringstream faults;
  int count = 0;
  for (int row = first; row <= last; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const Cell cell = term.CellAt(row, col);
      const char32_t glyph = picture.glyphs[row - 1][col - 1];
      const char role = picture.roles[row - 1][col - 1];
      std::string fault;
      if (cell.code != glyph && !(glyph == U' ' && cell.code == 0)) {
        fault = "glyph " + CodeText(cell.code) + " for " + CodeText(glyph);
      }
      if (role != '.') {
        const Pair pair = RolePair(scheme, role);
        if (cell.fg.Xterm16() != PcColour(pair.fg) || cell.bg.Xterm16() != PcColour(pair.bg)) {
          std::ostringstream colours;
          colours << cell.fg.Xterm16() << " on " << cell.bg.Xterm16() << " for role " << role << " ("
                  << PcColour(pair.fg) << " on " << PcColour(pair.bg) << ")";
          fault += (fault.empty() ? "" : ", ") + colours.str();
        }
      }
      if (!fault.empty() && ++count <= 8) faults << "  row " << row << ", column " << col << ": " << fault << "\n";
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << count << " cell(s) differ from the expected screen:\n"
                                     << faults.str() << term.Dump();
}

// Waits until the terminal shows `picture`.
testing::AssertionResult WaitToShow(TerminalSession& term, const Picture& picture, const Scheme& scheme,
                                    std::string_view what, int first = 1, int last = 25) {
  testing::AssertionResult waited = term.WaitFor([&] { return Shows(term, picture, scheme, first, last); }, what);
  if (!waited) return waited << "\n" << Shows(term, picture, scheme, first, last).message();
  return waited;
}

class MenuTest : public QuaymarkTest {
 protected:
  // Writes the demo configuration, or a monochrome quaymark.cfg beside the
  // demo's other files, into the configuration directory.
  void WriteConfiguration(const Scheme& scheme) const {
    CopyDemoConfiguration(config_dir_);
    if (!scheme.demo_settings) dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  }

  // Quaymark in UTC with /bin/sh as its shell, on a terminal full of
  // earlier output.
  SessionOptions Quaymark() const {
    SessionOptions options = QuaymarkTest::Quaymark();
    options.env.insert({{"TZ", "UTC"}, {"SHELL", "/bin/sh"}, {"PS1", std::string(kShellPrompt)}});
    options.earlier_output = EarlierOutput();
    return options;
  }

  // Waits for the start-up screen with today's date; returns the date.
  std::string WaitForMainScreen(TerminalSession& term, const Scheme& scheme) {
    const std::string before = TodayUtc();
    std::string date;
    EXPECT_TRUE(term.WaitFor(
        [&] {
          date = term.Text(21, 69, 10);
          return date == before || date == TodayUtc();
        },
        "today's date at row 21, columns 69 to 78"));
    EXPECT_TRUE(
        WaitToShow(term, MainScreen(scheme.status, date, 1), scheme, "the main screen with item 1 highlighted"));
    return date;
  }
};

class MainScreenTest : public MenuTest, public testing::WithParamInterface<Scheme> {};

TEST_P(MainScreenTest, ShowsTheFramedScreenAndTheArrowsMoveTheHighlight) {
  const Scheme& scheme = GetParam();
  WriteConfiguration(scheme);
  TerminalSession term(Quaymark());
  const std::string date = WaitForMainScreen(term, scheme);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ("[ Quaymark v2.00 - Protocol Transfer Menu ]", term.Text(1, 19, 43));
  EXPECT_EQ(" Send File(s)", term.Text(6, 31, 13));
  EXPECT_EQ(" Quit", term.Text(12, 31, 5));

  struct Step {
    WalkKey key;
    int selection;  // the item highlighted afterwards
  };
  const Step steps[] = {{WalkKey::kDown, 2}, {WalkKey::kUp, 1},   {WalkKey::kUp, 7},  {WalkKey::kUp, 6},
                        {WalkKey::kDown, 7}, {WalkKey::kDown, 1}, {WalkKey::kDown, 2}};
  for (const Step& step : steps) {
    term.Press(step.key);
    ASSERT_TRUE(WaitToShow(term, MainScreen(scheme.status, date, step.selection), scheme,
                           "item " + std::to_string(step.selection) + " highlighted"));
  }

  // Other extended keys and letters that are no hot key change nothing; the
  // keys are handled in order, so at the end of the program all were.
  for (WalkKey key : {WalkKey::kLeft, WalkKey::kRight, WalkKey::kHome, WalkKey::kPageDown, WalkKey::kF1})
    term.Press(key);
  term.Send("xz1 ");
  term.Press(WalkKey::kEsc);

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_TRUE(Shows(term, ClosingScreen(scheme.status, date, 2), scheme, 1, 22));
  EXPECT_EQ(0, term.BellCount()) << "sound is off";
}

INSTANTIATE_TEST_SUITE_P(Schemes, MainScreenTest, testing::Values(kDemoColours, kMonochrome),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuitCase {
  const char* name;
  std::vector<WalkKey> keys;  // pressed first
  const char* typed;          // then typed
  int selection;              // the item highlighted at the end
};
void PrintTo(const QuitCase& test_case, std::ostream* out) { *out << test_case.name; }

class QuitTest : public MenuTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, LeavesTheClosingLineAboveTheShellPromptAndEndsWithStatus0) {
  WriteConfiguration(kDemoColours);
  TerminalSession term(Quaymark());
  const std::string date = WaitForMainScreen(term, kDemoColours);
  ASSERT_FALSE(HasFailure());

  for (WalkKey key : GetParam().keys) term.Press(key);
  term.Send(GetParam().typed);

  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_TRUE(Shows(term, ClosingScreen(kDemoColours.status, date, GetParam().selection), kDemoColours, 1, 22));
  EXPECT_EQ(kClosingLine, term.RowTrimmed(22));
  EXPECT_EQ("", term.RowTrimmed(25)) << "the earlier output was not cleared";
  ExpectTerminalRestored(term, PromptPlace{24, 24, 1});
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitTest,
                         testing::Values(QuitCase{"Esc", {WalkKey::kEsc}, "", 1}, QuitCase{"SmallQ", {}, "q", 7},
                                         QuitCase{"CapitalQ", {WalkKey::kDown}, "Q", 7},
                                         QuitCase{"EnterOnQuit", {WalkKey::kUp}, "\r", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, ExitToDosRunsTheShellAtRow24AndRepaintsTheScreenAfterIt) {
  WriteConfiguration(kDemoColours);
  TerminalSession term(Quaymark());
  const std::string date = WaitForMainScreen(term, kDemoColours);
  ASSERT_FALSE(HasFailure());
  const Picture exit_chosen = MainScreen(kDemoColours.status, date, 6);

  term.Send("e");

  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.Row(24).starts_with(kShellPrompt) && term.Cursor() == CursorPos{24, 6};
      },
      "the shell's prompt at row 24"));
  EXPECT_TRUE(Shows(term, exit_chosen, kDemoColours, 1, 22)) << "the screen is not cleared for the shell";

  term.Send("echo hello-from-shell\r");

  // The shell's lines scroll the text window, rows 1 to 24, and nothing else.
  Picture scrolled = exit_chosen;
  scrolled.ScrollWindow(2, '.');
  ASSERT_TRUE(
      term.WaitFor([&] { return term.RowTrimmed(23) == "hello-from-shell" && term.Row(24).starts_with(kShellPrompt); },
                   "the command's output at row 23 and the prompt again at row 24"));
  EXPECT_EQ(std::string(kShellPrompt) + "echo hello-from-shell", term.RowTrimmed(22));
  EXPECT_TRUE(Shows(term, scrolled, kDemoColours, 1, 20));
  EXPECT_EQ("", term.RowTrimmed(25));

  term.Send("exit\r");

  ASSERT_TRUE(WaitToShow(term, exit_chosen, kDemoColours, "the main screen repainted after the shell", 1, 24));
  term.Press(WalkKey::kDown);
  ASSERT_TRUE(WaitToShow(term, MainScreen(kDemoColours.status, date, 7), kDemoColours,
                         "the menu going on with item 7 highlighted", 1, 24));
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  ExpectTerminalRestored(term, PromptPlace{24, 24, 1});
}

TEST_F(MenuTest, WaitingForAKeyUsesNoProcessorTime) {
  WriteConfiguration(kDemoColours);
  TerminalSession term(Quaymark());
  WaitForMainScreen(term, kDemoColours);
  ASSERT_FALSE(HasFailure());
  term.Pump(milliseconds(200));

  const long before = CpuTicks(term.Pid());
  term.Pump(milliseconds(1000));
  const long after = CpuTicks(term.Pid());

  ASSERT_GE(before, 0);
  EXPECT_EQ(before, after) << "clock ticks used while the menu waited for a key";
  term.Press(WalkKey::kEsc);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

}  // namespace
}  // namespace quaymark::e2e
