// Quaymark on the terminals users have: each terminal description in UTF-8
// and other locales, 80 x 24 and smaller, escape sequences that name no PC
// key, Alt keys, a slow line with ESCDELAY raised, keys typed while a
// command ran, commands that leave modes behind, a terminfo entry that is
// missing, and a terminal that stops reading. How each end leaves the
// terminal is in terminal_ends_e2e_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/locales.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

class TerminalTest : public QuaymarkTest {
 protected:
  void SetUp() override { CopyDemoConfiguration(config_dir_); }

  SessionOptions Demo(std::vector<std::string> args = {}) const { return Quaymark(std::move(args)); }

  // The menu waiting, in any locale: its last label shown and the program
  // waiting for a key.
  static testing::AssertionResult WaitForAnyMenu(TerminalSession& term) {
    return term.WaitFor([&] { return term.Text(12, 31, 5) == " Quit" && term.WaitsForKey(); }, "the menu");
  }

  // The item the menu highlights, by the colour of its label's first cell.
  static int Highlighted(const TerminalSession& term) {
    for (int item = 1; item <= 7; ++item)
      if (term.CellAt(5 + item, 31).bg.Xterm16() == XtermColour::Cyan) return item;
    return 0;
  }

  static testing::AssertionResult WaitForHighlight(TerminalSession& term, int item) {
    return term.WaitFor([&] { return Highlighted(term) == item; }, "item " + std::to_string(item) + " highlighted");
  }

  // The program still runs after `duration`.
  static testing::AssertionResult StillRuns(TerminalSession& term, milliseconds duration = milliseconds(200)) {
    const ExitStatus status = term.WaitForExit(duration);
    if (!status.ended) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the program ended: " << status << "\n" << term.Dump();
  }

  // A protocol table of one entry whose send template is `command`.
  void OneProtocol(std::string_view command) {
    dir_.WriteFile("config/proto.cfg", Record("Probe", "", command, command));
  }

  // Sends with the one protocol, answering N to the quit question.
  static testing::AssertionResult StartSend(TerminalSession& term) {
    if (auto menu = WaitForAnyMenu(term); !menu) return menu;
    term.Send("s");
    if (auto list = term.WaitForRow(9, " Probe"); !list) return list;
    term.Press(WalkKey::kEnter);
    if (auto asked = term.WaitForRow(19, "Automatically quit after transfer? [Y/N]: "); !asked) return asked;
    term.Send("n\r");
    return testing::AssertionSuccess();
  }
};

// ---- Glyphs in every locale --------------------------------------------------

struct GlyphCase {
  const char* term;
  const char* locale;  // LANG
  bool utf8;
  const char* protocol_shown;  // the protocol "Café" in the pick list
};
void PrintTo(const GlyphCase& c, std::ostream* out) { *out << c.term << " " << c.locale; }

class GlyphTest : public TerminalTest, public testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphTest, TheFrameIsDrawnAndLettersShowAsTheLocaleCan) {
  const GlyphCase& c = GetParam();
  dir_.WriteFile("config/proto.cfg", Record("Caf\x82", "", "true", "true"));
  SessionOptions options = Demo();
  options.env["TERM"] = c.term;
  options.env["LANG"] = c.locale;
  if (std::string_view(c.locale) == "en_US.ISO-8859-1") {
    std::string why;
    const auto locale = Latin1Locale(why);
    ASSERT_TRUE(locale) << why;
    options.env["LOCPATH"] = locale->at("LOCPATH");
    options.charset = "ISO-8859-1";
  }
  TerminalSession term(options);
  ASSERT_TRUE(WaitForAnyMenu(term));

  // Double lines and the dark shade are Unicode glyphs, or the terminal's
  // single lines and checkerboard.
  const std::vector<std::pair<CursorPos, std::string>> cells =
      c.utf8 ? std::vector<std::pair<CursorPos, std::string>>{{{1, 1}, "╒"},  {{1, 2}, "═"},  {{2, 1}, "│"},
                                                              {{2, 2}, "▓"},  {{5, 30}, "╔"}, {{20, 1}, "├"},
                                                              {{22, 80}, "╛"}}
             : std::vector<std::pair<CursorPos, std::string>>{{{1, 1}, "┌"},  {{1, 2}, "─"},  {{2, 1}, "│"},
                                                              {{2, 2}, "▒"},  {{5, 30}, "┌"}, {{20, 1}, "├"},
                                                              {{22, 80}, "┘"}};
  for (const auto& [pos, glyph] : cells) EXPECT_EQ(glyph, term.Text(pos.row, pos.col, 1)) << pos << "\n" << term.Dump();
  EXPECT_EQ(std::string::npos, term.ScreenText().find('?')) << term.Dump();
  EXPECT_EQ(" Communication Port: COM1  Speed: 2400 Baud", term.Text(21, 2, 43));

  term.Send("s");
  ASSERT_TRUE(term.WaitForText(c.protocol_shown));
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForAnyMenu(term));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    TerminalsAndLocales, GlyphTest,
    testing::Values(GlyphCase{"xterm-256color", "C.UTF-8", true, "Café"},
                    GlyphCase{"xterm-256color", "C", false, "Caf?"},
                    GlyphCase{"xterm-256color", "POSIX", false, "Caf?"},
                    GlyphCase{"xterm-256color", "en_US.ISO-8859-1", false, "Café"},
                    GlyphCase{"screen", "C.UTF-8", true, "Café"}, GlyphCase{"screen", "C", false, "Caf?"},
                    GlyphCase{"tmux-256color", "C.UTF-8", true, "Café"},
                    GlyphCase{"tmux-256color", "en_US.ISO-8859-1", false, "Café"},
                    GlyphCase{"linux", "C.UTF-8", true, "Café"}, GlyphCase{"linux", "C", false, "Caf?"},
                    GlyphCase{"vt100", "C.UTF-8", true, "Café"}, GlyphCase{"vt100", "POSIX", false, "Caf?"}),
    [](const auto& info) {
      std::string name = std::string(info.param.term) + "_" + info.param.locale;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Typed in BIG5: "ε" (A3 60, its second byte a backtick in ASCII) is one
// character, which code page 437 has; "中" (A4 A4) is one it lacks, refused
// whole. The record holds the code page 437 bytes.
TEST_F(TerminalTest, AMultiByteLocalesCharactersAreTakenWhole) {
  // Two bytes for a character beyond ASCII, the second of them possibly
  // in ASCII's range.
  const auto locale = MadeLocale("zh_TW", "BIG5", "zh_TW.BIG5");
  ASSERT_TRUE(locale) << "localedef could not make the BIG5 locale";
  dir_.WriteFile("config/proto.cfg", "");
  SessionOptions options = Demo();
  for (const auto& [name, value] : *locale) options.env[name] = value;
  TerminalSession term(options);
  ASSERT_TRUE(WaitForAnyMenu(term));
  term.Send("i");
  const auto question = [&](int row, std::string_view text, int column) {
    return term.WaitFor(
        [&] {
          return term.Text(row, 5, static_cast<int>(text.size())) == text && term.Cursor() == CursorPos{17, column};
        },
        std::string(text));
  };
  ASSERT_TRUE(question(17, "Protocol Name: ", 20));
  term.Send(
      "\xa3\x60"
      "a\xa4\xa4"
      "b");
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(question(17, "Path of executable file for protocol: ", 43));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(question(16, "  Command line for upload", 6));
  term.Send("x");
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(question(16, " Command line for download", 6));
  term.Send("y");
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForAnyMenu(term));
  EXPECT_TRUE(term.WaitFor(
      [&] {
        return dir_.ReadFile("config/proto.cfg") == Record(
                                                        "\xee"
                                                        "ab",
                                                        "", "x", "y");
      },
      "the record, \"\xee\" \"ab\""))
      << testing::PrintToString(dir_.ReadFile("config/proto.cfg").value_or(""));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

// ---- Sizes -------------------------------------------------------------------

struct SizeCase {
  const char* name;
  int rows, cols;
  bool fits;
};
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class SizeTest : public TerminalTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, EightyByTwentyFourIsEnoughAndLessShowsTheNotice) {
  SessionOptions options = Demo();
  options.rows = GetParam().rows;
  options.cols = GetParam().cols;
  TerminalSession term(options);
  if (GetParam().fits) {
    ASSERT_TRUE(WaitForMenu(term));
    term.Press(WalkKey::kDown);
    EXPECT_TRUE(WaitForHighlight(term, 2));
  } else {
    EXPECT_TRUE(term.WaitForRow(1, "Quaymark needs a terminal of at least 80 columns and 24 rows."));
    term.Send("q");
    EXPECT_TRUE(StillRuns(term)) << "keys typed while the notice shows are dropped";
    term.Resize(24, 80);
    ASSERT_TRUE(WaitForMenu(term));
  }
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeTest,
                         testing::Values(SizeCase{"EightyByTwentyFour", 24, 80, true},
                                         SizeCase{"SeventyNineByTwentyFour", 24, 79, false},
                                         SizeCase{"EightyByTwentyThree", 23, 80, false},
                                         SizeCase{"Larger", 40, 120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Keys --------------------------------------------------------------------

struct DroppedCase {
  const char* name;
  const char* bytes;
};
void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }

class DroppedKeysTest : public TerminalTest, public testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedKeysTest, NameNoPcKeyAndAreDroppedWhole) {
  TerminalSession term(Demo());
  ASSERT_TRUE(WaitForMenu(term));
  term.Send(GetParam().bytes);
  EXPECT_TRUE(StillRuns(term));
  EXPECT_TRUE(WaitForMenu(term)) << "no dialogue opened";
  EXPECT_EQ(1, Highlighted(term));
  term.Press(WalkKey::kDown);
  EXPECT_TRUE(WaitForHighlight(term, 2)) << "the next key is read";
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DroppedKeysTest,
    testing::Values(DroppedCase{"MouseX10", "\033[MSME"}, DroppedCase{"MouseSgr", "\033[<0;31;7M\033[<0;31;7m"},
                    DroppedCase{"MouseUrxvt", "\033[32;31;7M"}, DroppedCase{"FocusReports", "\033[I\033[O"},
                    DroppedCase{"BracketedPasteMarkers", "\033[200~\033[201~"}, DroppedCase{"CtrlLeft", "\033[1;5D"},
                    DroppedCase{"ShiftF5", "\033[15;2~"}, DroppedCase{"AltS", "\033s"}, DroppedCase{"AltX", "\033x"},
                    DroppedCase{"AltShiftQ", "\033Q"}, DroppedCase{"AltE", "\033e"}, DroppedCase{"AltDigit", "\0331"},
                    DroppedCase{"AltSemicolon", "\033;"}, DroppedCase{"AltUp", "\033\033[A"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  const char* escdelay;  // empty: unset
  int gap_ms;
  bool moves;  // else the Esc alone quits
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitArrowTest : public TerminalTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitArrowTest, EscdelaySetsTheWaitForTheRestOfAKey) {
  SessionOptions options = Demo();
  if (*GetParam().escdelay != '\0') options.env["ESCDELAY"] = GetParam().escdelay;
  TerminalSession term(options);
  ASSERT_TRUE(WaitForMenu(term));
  for (const char* piece : {"\033", "[", "B"}) {
    term.Send(piece);
    term.Pump(milliseconds(GetParam().gap_ms));
  }
  if (GetParam().moves) {
    EXPECT_TRUE(WaitForHighlight(term, 2));
    EXPECT_TRUE(StillRuns(term));
    term.Send("q");
  }
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Waits, SplitArrowTest,
                         testing::Values(SplitCase{"DefaultWaitEndsAtEsc", "", 80, false},
                                         SplitCase{"DefaultWaitTakesAQuickArrow", "", 5, true},
                                         SplitCase{"RaisedWaitTakesASlowArrow", "500", 120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, TheCursorIsHiddenWhileTheMenuAndTheListsWaitAndShownForTyping) {
  TerminalSession term(Demo());
  ASSERT_TRUE(WaitForMenu(term));
  EXPECT_FALSE(term.CursorVisible()) << "menu";
  term.Send("m");
  ASSERT_TRUE(term.WaitForText("[ Modify Protocols ]"));
  EXPECT_FALSE(term.CursorVisible()) << "pick list";
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("i");
  ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: "));
  EXPECT_TRUE(term.CursorVisible()) << "line input";
}

TEST_F(TerminalTest, ARefusedCharacterRingsTheBellAtOnce) {
  if (fs::exists("/dev/snd")) GTEST_SKIP() << "a sound device beeps instead of the bell";
  TerminalSession term(Demo());
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("\xe2\x82\xac");  // the euro sign, which code page 437 lacks
  EXPECT_TRUE(term.WaitFor([&] { return term.BellCount() == 1; }, "the bell", milliseconds(1000)));
}

// A paste of 100 KB into a name of 15 characters: the rest is refused, and
// the bell rings once a frame, not once for each refused key in a write of
// its own.
TEST_F(TerminalTest, APasteBeyondAFieldsLimitRingsTheBellOnceAFrame) {
  if (fs::exists("/dev/snd")) GTEST_SKIP() << "a sound device beeps instead of the bell";
  TerminalSession term(Demo());
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("i");
  ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: "));
  term.Send(std::string(100 * 1024, 'a'));
  ASSERT_TRUE(term.WaitFor([&] { return term.Text(17, 20, 16) == std::string(15, 'a') + " " && term.WaitsForKey(); },
                           "the name full"));
  EXPECT_GE(term.BellCount(), 1);
  EXPECT_LE(term.BellCount(), 50);
}

// ---- Commands ----------------------------------------------------------------

TEST_F(TerminalTest, AKeyTypedWhileACommandRanIsDropped) {
  OneProtocol("while [ ! -e go ];do sleep 0.02;done");
  TerminalSession term(Demo());
  ASSERT_TRUE(StartSend(term));
  ASSERT_TRUE(term.WaitForText("Command Line: while"));
  term.Send("q");
  term.Pump(milliseconds(100));
  dir_.WriteFile("work/go", "");
  ASSERT_TRUE(WaitForMenu(term));
  EXPECT_TRUE(StillRuns(term, milliseconds(300))) << "the q was the command's";
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

struct ModeCase {
  const char* name;
  const char* command;
  const char* term = "xterm-256color";
};
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class LeftModeTest : public TerminalTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(LeftModeTest, IsUndoneWhenTheProgramTakesTheTerminalBack) {
  OneProtocol(GetParam().command);
  SessionOptions options = Demo();
  options.env["TERM"] = GetParam().term;
  TerminalSession term(options);
  ASSERT_TRUE(StartSend(term));
  ASSERT_TRUE(WaitForMenu(term));
  EXPECT_FALSE(term.AltScreen());
  EXPECT_EQ("╒", term.Text(1, 1, 1)) << "the character set\n" << term.Dump();
  EXPECT_EQ("▓", term.Text(15, 5, 1)) << term.Dump();
  EXPECT_EQ(0, term.MouseMode());
  EXPECT_FALSE(term.BracketedPaste());
  term.Press(WalkKey::kDown);
  EXPECT_TRUE(WaitForHighlight(term, 2));
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  ExpectTerminalRestored(term);
  EXPECT_EQ("\033[A", term.KeyBytes(WalkKey::kUp)) << "the cursor keys in their normal mode";
  // The shell's output scrolls the whole screen.
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "\r\nline " + std::to_string(i);
  term.EmulateOutput(lines);
  EXPECT_EQ("line 29", term.RowTrimmed(25));
  EXPECT_EQ("line 5", term.RowTrimmed(1)) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Modes, LeftModeTest,
                         testing::Values(ModeCase{"AlternateScreen", "printf '\\033[?1049h'"},
                                         ModeCase{"CharacterSet", "printf '\\033(0'"},
                                         // xterm's description has no shift-in: a terminal that shifts.
                                         ModeCase{"ShiftedCharacterSet", "printf '\\033)0\\016'", "screen"},
                                         ModeCase{"ScrollRegion", "printf '\\033[5;10r'"},
                                         ModeCase{"HiddenCursor", "printf '\\033[?25l'"},
                                         ModeCase{"Mouse", "printf '\\033[?1000h\\033[?1006h'"},
                                         ModeCase{"BracketedPaste", "printf '\\033[?2004h'"},
                                         ModeCase{"Keypad", "printf '\\033[?1h\\033='"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures of the terminal ------------------------------------------------

// A terminfo entry of our own, compiled with tic into a directory for
// TERMINFO: `source` with xterm-256color's for the rest.
std::string CompiledEntry(const TempDir& dir, const std::string& source) {
  dir.WriteFile("entry.src", source + ", use=xterm-256color,\n");
  const std::string command =
      "TERMINFO='" + dir.PathOf("terminfo") + "' tic -x '" + dir.PathOf("entry.src") + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 ? dir.PathOf("terminfo") : std::string();
}

// An entry whose cup takes a string parameter: tiparm would read a number
// as the string's address. Such a cup counts as missing, so the program
// says it cannot place its cursor, and leaves the terminal as it was.
TEST_F(TerminalTest, ACursorAddressTakingAStringIsNone) {
  const std::string terminfo = CompiledEntry(dir_, "odd-terminal|cup with a string,\n\tcup=\\E[%p1%s;%p2%dH");
  ASSERT_NE("", terminfo) << "tic failed";
  SessionOptions options = Demo();
  options.env["TERM"] = "odd-terminal";
  options.env["TERMINFO"] = terminfo;
  TerminalSession term(options);
  EXPECT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  EXPECT_NE(
      std::string::npos,
      (term.Row(1) + term.Row(2)).find("Quaymark needs a terminal that can place its cursor; TERM=odd-terminal cannot"))
      << term.Dump();
  EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
}

// A TERM that holds control sequences (a title, say) is shown escaped, so
// that none of it acts on the terminal.
TEST_F(TerminalTest, ATermWithoutAnEntryIsShownEscaped) {
  SessionOptions options = Demo();
  options.env["TERM"] = "x\033]2;owned\007y";
  TerminalSession term(options);
  EXPECT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  EXPECT_NE(std::string::npos, (term.Row(1) + term.Row(2)).find("no terminfo entry for TERM=x\\x1B]2;owned\\x07y"))
      << term.Dump();
  EXPECT_EQ(std::string::npos, term.Output().find('\033')) << testing::PrintToString(term.Output());
}

// An exception no part of the program knows still ends as an unhandled
// failure: the terminal given back, the text on the screen, status 1.
TEST_F(TerminalTest, AFailureOfAnUnknownKindEndsAsAnUnhandledFailure) {
  SessionOptions options = Demo();
  options.program = QUAYMARK_SHARED_RUNTIME_BINARY;
  options.env["LD_PRELOAD"] = QUAYMARK_UNKNOWN_EXCEPTION;
  // A sanitized program lets the library come before its runtime.
  if (const char* asan = std::getenv("ASAN_OPTIONS"))
    options.env["ASAN_OPTIONS"] = std::string(asan) + ":verify_asan_link_order=0";
  TerminalSession term(options);
  EXPECT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  ExpectReport(term, "Unhandled failure: an allocation went wrong");
  ExpectTerminalRestored(term);
}

// The program asks the terminal whether it repeats a glyph with rep: one
// that answers and repeats gets rep; one that never answers gets the
// glyphs written out, and its screen right all the same.
TEST_F(TerminalTest, RepOnlyWhereTheTerminalAnswersThatItRepeats) {
  // Whether a frame repeats: a rep after the probe's own, which comes first.
  const auto repeats = [](const std::string& output) {
    const std::size_t probe = output.find("\033[1b");
    if (probe == std::string::npos) return false;
    static const std::regex rep("\033\\[[0-9]+b");
    return std::regex_search(output.begin() + static_cast<long>(probe) + 4, output.end(), rep);
  };
  for (const bool answers : {true, false}) {
    TerminalSession term(Demo());
    term.AnswerQuestions(answers);
    ASSERT_TRUE(WaitForMenu(term)) << (answers ? "answering" : "silent");
    EXPECT_EQ(answers, repeats(term.Output())) << testing::PrintToString(term.Output().substr(0, 300));
    EXPECT_EQ("╒═════════════════[ Quaymark v2.00 - Protocol Transfer Menu ]══════════════════╕", term.RowTrimmed(1));
    EXPECT_EQ("│" + std::string(), term.Text(2, 1, 1));
    term.Send("q");
    EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  }
}

// Reports that come after the first frame decide nothing: on a terminal
// that never answered, xterm's Shift-F3 and Alt-F3 typed later
// (Esc [ 1 ; 2 R, Esc [ 1 ; 3 R) once switched rep on for the next repaint.
TEST_F(TerminalTest, KeysThatLookLikeTheAnswersComeTooLateToSwitchRepOn) {
  TerminalSession term(Demo());
  term.AnswerQuestions(false);
  ASSERT_TRUE(WaitForMenu(term));
  const std::size_t first = term.Output().size();
  term.Send("\033[1;2R");
  term.Pump(milliseconds(50));
  term.Send("\033[1;3R");
  term.Pump(milliseconds(50));
  // A repaint of the whole screen, as after a resize.
  term.Resize(24, 80);
  term.Pump(milliseconds(200));
  term.Resize(25, 80);
  term.Pump(milliseconds(200));
  ASSERT_TRUE(WaitForMenu(term));
  static const std::regex rep("\033\\[[0-9]+b");
  const std::string repaints = term.Output().substr(first);
  ASSERT_GT(repaints.size(), 4000u) << "two repaints";
  EXPECT_FALSE(std::regex_search(repaints, rep)) << testing::PrintToString(repaints.substr(0, 300));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

TEST_F(TerminalTest, AMissingTerminfoEntryIsNamed) {
  SessionOptions options = Demo();
  options.env["TERM"] = "xterm-kitty-unknown";
  TerminalSession term(options);
  EXPECT_EQ(ExitStatus::Exited(1), term.WaitForExit()) << term.Dump();
  const std::string said = term.Row(1) + term.Row(2);
  EXPECT_NE(std::string::npos, said.find("no terminfo entry for TERM=xterm-kitty-unknown")) << term.Dump();
  EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
}

class StoppedOutputTest : public TerminalTest, public testing::WithParamInterface<int> {};

TEST_P(StoppedOutputTest, ASignalEndsTheProgramWhileTheTerminalTakesNothing) {
  TerminalSession term(Demo());
  ASSERT_TRUE(WaitForMenu(term));
  term.Send("\x13");  // Ctrl-S: the terminal stops the program's output
  term.Press(WalkKey::kDown);
  term.Pump(milliseconds(100));
  term.Kill(GetParam());
  EXPECT_EQ(ExitStatus::KilledBy(GetParam()), term.WaitForExit(milliseconds(4000))) << term.Dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedOutputTest, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace quaymark::e2e
