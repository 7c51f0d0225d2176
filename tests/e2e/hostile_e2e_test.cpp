// Quaymark fed hostile files, settings and keys: a protocol table that is
// a directory, damaged or full of control bytes, settings with odd line
// ends or of ten megabytes, colour numbers out of range, a QUAYMARK that
// names no usable directory, a terminal resized in the middle of a
// dialogue, and typed lines that are too long or not UTF-8. Each case says
// what the user sees, how the program ends and which files stay unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/small_tmpfs.h"
#include "e2e/test_bytes.h"
#include "e2e/utf8.h"
#include "support/other_user.h"

namespace quaymark::e2e {
namespace {

using quaymark::testing::GiveTo;
using quaymark::testing::Unprivileged;

constexpr std::string_view kSmallTerminalNotice = "Quaymark needs a terminal of at least 80 columns and 24 rows.";

// Code page 437 as the terminal should show it, byte n being glyph n; the
// NUL byte shows as a blank.
constexpr std::string_view kCodePage437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The UTF-8 glyph of each byte.
const std::vector<std::string>& Glyphs() {
  static const std::vector<std::string> glyphs = [] {
    std::vector<std::string> out;
    for (const char32_t glyph : FromUtf8(kCodePage437)) AppendUtf8(out.emplace_back(), glyph);
    return out;
  }();
  return glyphs;
}

std::string GlyphsOf(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) text += Glyphs()[static_cast<unsigned char>(byte)];
  return text;
}

// Everything the terminal shows in one cell, as a comparable text.
std::string CellText(const TerminalSession& term, int row, int col) {
  const Cell cell = term.CellAt(row, col);
  return cell.glyph + "/" + std::to_string(cell.fg.index) + "/" + std::to_string(cell.bg.index) +
         (cell.blink ? "b" : "") + (cell.bold ? "B" : "") + (cell.reverse ? "r" : "");
}

// The terminal's 80 x 25 cells.
std::vector<std::string> Cells(const TerminalSession& term) {
  std::vector<std::string> cells;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) cells.push_back(CellText(term, row, col));
  return cells;
}

// The cells that differ from `before`, outside the rows `top` to `bottom`
// of columns `left` to `right`, as "row,col" texts.
std::string ChangedOutside(const TerminalSession& term, const std::vector<std::string>& before, int top, int bottom,
                           int left, int right) {
  std::string changed;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool inside = row >= top && row <= bottom && col >= left && col <= right;
      if (!inside && CellText(term, row, col) != before[(row - 1) * 80 + (col - 1)]) {
        changed += std::to_string(row) + "," + std::to_string(col) + " ";
      }
    }
  }
  return changed;
}

// `text` from column `from` + 1 on, without trailing blanks.
std::string TrimmedFrom(const std::string& text, int from) {
  const std::u32string cells = FromUtf8(text);
  std::string rest = ToUtf8(std::u32string_view(cells).substr(std::min<std::size_t>(cells.size(), from)));
  return rest.substr(0, rest.find_last_not_of(' ') + 1);
}

// Fifteen bytes that would clear, reset or ring a terminal if they reached
// it as they are.
constexpr std::string_view kControlName =
    "\x1b[2J\a\r\n\x1b"
    "c\x0e\x0fZm\x7f\x9b";

// ---- The protocol table ------------------------------------------------------

enum class TableShape { kFile, kDirectory, kUnreadable };

struct TableCase {
  const char* name;
  TableShape shape;
  std::string bytes;
  int listed;               // entries in the pick list; 0: no protocols; -1: a failure
  std::string_view report;  // the failure's report
};
void PrintTo(const TableCase& test_case, std::ostream* out) { *out << test_case.name; }

class HostileTableTest : public QuaymarkTest, public testing::WithParamInterface<TableCase> {};

TEST_P(HostileTableTest, SendShowsTheListAsGlyphsOrEndsCleanly) {
  const TableCase& table = GetParam();
  dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  const std::string table_path = dir_.PathOf("config/proto.cfg");
  if (table.shape == TableShape::kDirectory) {
    dir_.MakeDir("config/proto.cfg");
  } else {
    dir_.WriteFile("config/proto.cfg", table.bytes);
  }
  SessionOptions options = Quaymark();
  if (table.shape == TableShape::kUnreadable) {
    // Mode 000 holds for a user without privileges, not for root: the
    // program runs as that user, owner of its files.
    GiveTo(dir_.Path().c_str(), Unprivileged());
    ::chmod(table_path.c_str(), 0);
    options.unprivileged = true;
  }
  TerminalSession term(options);
  ASSERT_TRUE(WaitForMenu(term));
  const std::vector<std::string> menu = Cells(term);

  term.Send("s");

  if (table.listed < 0) {
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
    ExpectReport(term, table.report);
    ExpectTerminalRestored(term);
  } else if (table.listed == 0) {
    ASSERT_TRUE(term.WaitForRow(18, kNoProtocols));
    EXPECT_EQ(std::string(kNoProtocols), term.Text(18, 5, kNoProtocols.size()));
    term.Send("x");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
    ExpectTerminalRestored(term);
  } else {
    const int n = table.listed;
    const int top = 8 - n / 2;
    ASSERT_TRUE(term.WaitForRow(top, "╔══[ Send File(s) ]═════╗"));
    ASSERT_TRUE(term.WaitForRow(top + n + 1, "╚═══════════════════════╝"));
    for (int entry = 1; entry <= n; ++entry) {
      // The name is the record's first 15 bytes; bytes past the end read as NUL.
      std::string name = table.bytes.substr(std::min(table.bytes.size(), (entry - 1) * kRecordSize), 15);
      name.resize(15, '\0');
      EXPECT_EQ("║ " + GlyphsOf(name) + "       ║", term.Text(top + entry, 3, 25)) << "entry " << entry << "\n"
                                                                                   << term.Dump();
    }
    EXPECT_EQ("", ChangedOutside(term, menu, top, top + n + 1, 3, 27)) << "only the list's area may change\n"
                                                                       << term.Dump();
    EXPECT_EQ(0, term.BellCount()) << "a bell byte reached the terminal";

    term.Press(WalkKey::kEsc);
    ASSERT_TRUE(term.WaitFor([&] { return Cells(term) == menu; }, "the menu screen as before"));
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  }
  EXPECT_EQ((std::vector<std::string>{"proto.cfg", "quaymark.cfg"}), dir_.List("config"));
  if (table.shape == TableShape::kDirectory) {
    EXPECT_TRUE(std::filesystem::is_directory(table_path));
  } else {
    if (table.shape == TableShape::kUnreadable) ::chmod(table_path.c_str(), 0600);
    EXPECT_EQ(table.bytes, dir_.ReadFile("config/proto.cfg")) << "the table changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTableTest,
    testing::Values(TableCase{"Directory", TableShape::kDirectory, "", -1, "Path/File access error in Send File(s)"},
                    TableCase{"Unreadable", TableShape::kUnreadable, Table(2), -1, "Permission denied in Send File(s)"},
                    TableCase{"Empty", TableShape::kFile, "", 0, ""},
                    TableCase{"PartOfOneRecord", TableShape::kFile, Record(kControlName, "", "", "").substr(0, 191), 1,
                              ""},
                    TableCase{"TenMegabytesOfRandomBytes", TableShape::kFile, RandomBytes(10 << 20, 1992), 12, ""},
                    TableCase{"NulBytes", TableShape::kFile, std::string(3 * kRecordSize, '\0'), 3, ""},
                    TableCase{"EscBytes", TableShape::kFile, std::string(2 * kRecordSize, '\x1b'), 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The settings and colour files --------------------------------------------

struct ConfigCase {
  const char* name;
  std::string settings;
  std::string colours;      // empty: no colour file
  std::string_view status;  // the status row of a good start, else empty
  std::string_view report;  // the failure's report, else empty
};
void PrintTo(const ConfigCase& test_case, std::ostream* out) { *out << test_case.name; }

class HostileConfigTest : public QuaymarkTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(HostileConfigTest, StartsOrReportsTheFailure) {
  const ConfigCase& config = GetParam();
  dir_.WriteFile("config/quaymark.cfg", config.settings);
  if (!config.colours.empty()) dir_.WriteFile("config/quayclr.cfg", config.colours);
  TerminalSession term(Quaymark());

  if (!config.status.empty()) {
    ASSERT_TRUE(WaitForMenu(term));
    EXPECT_EQ(std::string(config.status), term.Text(21, 2, static_cast<int>(config.status.size())));
    term.Send("q");
    ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  } else {
    ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
    ExpectReport(term, config.report);
  }
  ExpectTerminalRestored(term);
  const std::vector<std::string> files = config.colours.empty()
                                             ? std::vector<std::string>{"quaymark.cfg"}
                                             : std::vector<std::string>{"quayclr.cfg", "quaymark.cfg"};
  EXPECT_EQ(files, dir_.List("config")) << "a file was made";
  EXPECT_EQ(config.settings, dir_.ReadFile("config/quaymark.cfg"));
  if (!config.colours.empty()) {
    EXPECT_EQ(config.colours, dir_.ReadFile("config/quayclr.cfg"));
  }
}

constexpr std::string_view kMonochromeStatus = " Communication Port: COM3  Speed: 1200 Baud  Video: Monochrome";

// A colour file whose line `line` (1-4) is `text`, the others good.
std::string ColoursWith(int line, std::string_view text) {
  std::string lines[] = {"Backdrop=1;3", "Frame=14;1", "Text=15;1", "Highlight=1;7", "End"};
  lines[line - 1] = std::string(text);
  std::string file;
  for (const std::string& one : lines) file += one + "\r\n";
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileConfigTest,
    testing::Values(
        ConfigCase{"SettingsOfOneLine", "M\r\n", "", "", "Input past end of file in settings file"},
        ConfigCase{"SettingsOfTenMegabytesOnOneLine", std::string(10 << 20, '7') + "\r\n", "", "",
                   "Input past end of file in settings file"},
        ConfigCase{"FiveValuesOnOneLineBeforeTenMegabytes", "M,3,1200,N,N," + std::string(10 << 20, 'x'), "",
                   kMonochromeStatus, ""},
        ConfigCase{"LineFeeds", "M\n3\n1200\nN\nN\n", "", kMonochromeStatus, ""},
        ConfigCase{"ReturnsAndLineFeeds", "M\r\n3\r\n1200\r\nN\r\nN\r\n", "", kMonochromeStatus, ""},
        ConfigCase{"ReturnsAlone", "M\r3\r1200\rN\rN\r", "", kMonochromeStatus, ""},
        ConfigCase{"ForegroundAbove31", kColourSettings, ColoursWith(2, "Frame=32;1"), "", "Illegal function call"},
        ConfigCase{"BackgroundAbove15", kColourSettings, ColoursWith(1, "Backdrop=1;16"), "", "Illegal function call"},
        ConfigCase{"NegativeHighlight", kColourSettings, ColoursWith(4, "Highlight=-1;7"), "", "Illegal function call"},
        ConfigCase{"HugeNumber", kColourSettings, ColoursWith(3, "Text=1E300;1"), "", "Illegal function call"},
        ConfigCase{"HugeDigits", kColourSettings, ColoursWith(1, "Backdrop=1;99999999999999999999999"), "",
                   "Illegal function call"},
        ConfigCase{"EqualsWithoutSemicolon", kColourSettings, ColoursWith(3, "Text=14"), "",
                   "Illegal function call in colour file"},
        ConfigCase{"SemicolonBeforeEquals", kColourSettings, ColoursWith(2, "14;1=2"), "",
                   "Illegal function call in colour file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure in the first drawing of the screen names where it happened,
// like every other unhandled failure.
TEST_F(QuaymarkTest, ColourOutOfRangeReportNamesWhereItHappened) {
  dir_.WriteFile("config/quaymark.cfg", kColourSettings);
  dir_.WriteFile("config/quayclr.cfg", ColoursWith(1, "Backdrop=1;16"));
  TerminalSession term(Quaymark());

  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  ExpectReport(term, "Illegal function call in ");
}

TEST_F(QuaymarkTest, ColourNumbersInHexadecimalAndOctalAreApplied) {
  dir_.WriteFile("config/quaymark.cfg", kColourSettings);
  dir_.WriteFile("config/quayclr.cfg",
                 "Backdrop=&H1;&H3\r\nFrame=&HE;&h1\r\nText=&O17;&o1\r\n"
                 "Highlight=&H0;&O7\r\nEnd\r\n");
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term));

  struct Role {
    const char* what;
    int row, col, foreground, background;
  };
  const Role roles[] = {
      {"backdrop (the frame)", 1, 1, 1, 3},
      {"frame colours (the status row)", 21, 2, 14, 1},
      {"text colours (an unselected item)", 7, 31, 15, 1},
      {"highlight (the selected item)", 6, 31, 0, 7},
  };
  for (const Role& role : roles) {
    const Cell cell = term.CellAt(role.row, role.col);
    EXPECT_EQ(PcColour(role.foreground), cell.fg.Xterm16()) << role.what;
    EXPECT_EQ(PcColour(role.background), cell.bg.Xterm16()) << role.what;
  }
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

// ---- Where QUAYMARK points -------------------------------------------------------

TEST_F(QuaymarkTest, QuaymarkNamingAFileIsAMissingConfiguration) {
  dir_.WriteFile("file", kMonochromeSettings);
  SessionOptions options = Quaymark();
  options.env["QUAYMARK"] = dir_.PathOf("file");
  TerminalSession term(options);

  ASSERT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  EXPECT_EQ("No QUAYMARK or QUAYCLR configuration file. Run QUAYMARK /C to configure,", term.RowTrimmed(3));
  EXPECT_EQ(std::string(kMonochromeSettings), dir_.ReadFile("file"));
}

TEST_F(QuaymarkTest, ReadOnlyStartDirectoryIsNoObstacle) {
  SmallTmpfs start(dir_.PathOf("start"), "64k");
  if (!start.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << start.Error();
  ASSERT_TRUE(start.MakeReadOnly());
  dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  SessionOptions options = Quaymark();
  options.working_dir = dir_.PathOf("start");
  TerminalSession term(options);

  ASSERT_TRUE(WaitForMenu(term));
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_NE(0, RowWith(term, "Thank you for using Quaymark v2.00...")) << term.Dump();
  EXPECT_EQ(std::vector<std::string>{}, dir_.List("start"));
}

// ---- The terminal and the keyboard --------------------------------------------------

TEST_F(QuaymarkTest, ResizeDuringADialogueShowsTheNoticeAndThenTheDialogueAgain) {
  dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("i");
  ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: "));
  term.Send("Zm");
  ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: Zm"));
  const std::vector<std::string> dialogue = Cells(term);

  for (auto [rows, cols] : {std::pair{25, 79}, {24, 80}, {10, 40}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    term.Resize(rows, cols);
    const std::string notice = std::string(kSmallTerminalNotice).substr(0, cols);
    ASSERT_TRUE(
        term.WaitFor([&] { return term.RowTrimmed(1) == notice && term.ScreenText().find("▓") == std::string::npos; },
                     "the notice alone"));
  }
  term.Resize(30, 100);
  ASSERT_TRUE(term.WaitFor([&] { return Cells(term) == dialogue; }, "the dialogue as it was"));
  EXPECT_EQ((CursorPos{17, 22}), term.Cursor());
  for (int row = 1; row <= 30; ++row) {
    EXPECT_EQ("", TrimmedFrom(term.Row(row), row <= 25 ? 80 : 0)) << "row " << row << " beside the screen";
  }

  for (std::string_view answer : {"odem\r", "\r", "sz %f\r", "rz\r"}) {
    term.Send(answer);
    term.Pump(milliseconds(50));
  }
  ASSERT_TRUE(term.WaitFor([&] { return term.Text(15, 3, 1) == "▓"; }, "the entry box cleared"));
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(Record("Zmodem", "", "sz %f", "rz"), dir_.ReadFile("config/proto.cfg"));
}

class TypedNameTest : public QuaymarkTest {
 protected:
  // Sends with a protocol that writes the typed names to the file "names";
  // returns what it wrote, empty when the transfer did not run.
  std::string SendWithTypedName(TerminalSession& term, std::string_view typed) {
    if (!WaitForMenu(term)) return "";
    term.Send("s");
    if (!term.WaitForRow(9, " Echo")) return "";
    term.Press(WalkKey::kEnter);
    if (!term.WaitForRow(19, " File # 1 : ")) return "";
    term.Send(typed);
    term.Press(WalkKey::kEnter);
    if (auto asked = term.WaitForRow(19, " File # 2 : "); !asked) {
      ADD_FAILURE() << asked.message();
      return "";
    }
    term.Press(WalkKey::kEnter);
    if (!term.WaitForRow(19, "Automatically quit after transfer? [Y/N]: ")) return "";
    term.Send("n");
    term.Press(WalkKey::kEnter);
    if (!WaitForMenu(term)) return "";
    return dir_.ReadFile("work/names").value_or("");
  }

  void SetUp() override {
    dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
    dir_.WriteFile("config/proto.cfg", Record("Echo", "", "echo %f>names", "echo %f>names"));
  }
};

TEST_F(TypedNameTest, ALineKeeps255CharactersAndBeepsForTheRest) {
  TerminalSession term(Quaymark());

  EXPECT_EQ(std::string(255, 'a') + "\n", SendWithTypedName(term, std::string(300, 'a')));
  // The 45 refused keys came in one burst and are answered by one frame,
  // which rings the bell once.
  if (BeepRingsTheBell()) {
    EXPECT_EQ(1, term.BellCount());
  }
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

// An invalid byte is refused on its own: the keys that reach the program
// together with it (here the rest of the name and the Enter) still count,
// as in a paste of Latin-1 text.
TEST_F(TypedNameTest, BytesThatAreNotUtf8AreRefused) {
  TerminalSession term(Quaymark());

  EXPECT_EQ("abcdef\n", SendWithTypedName(term,
                                          "ab\xff"
                                          "c\xc3"
                                          "d\x80"
                                          "e\xf0\x9f"
                                          "f"));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

TEST_F(TypedNameTest, ACharacterCodePage437LacksIsRefusedWithABeep) {
  TerminalSession term(Quaymark());

  EXPECT_EQ("ab\n", SendWithTypedName(term, "a€b"));
  if (BeepRingsTheBell()) {
    EXPECT_EQ(1, term.BellCount());
  }
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit());
}

}  // namespace
}  // namespace quaymark::e2e
