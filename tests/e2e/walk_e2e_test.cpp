// A walk through the program in real terminal emulators (libvterm, tmux,
// GNU screen, xterm, VTE), for each terminal description a user may have
// set inside them (TERM) and in a UTF-8 and the C locale: the first frame,
// highlight moves, a pick list and Esc, a resize larger and back, Ctrl-Z
// and fg, a transfer and back, and the end. The program is started from a
// shell in the emulator, as a user starts it. After each step the whole
// screen the emulator shows is compared with the expected one: every
// cell's glyph, and where the emulator tells them, its colours and
// attributes.
//
// The expected screens are stored once (golden/walk/STEP.glyphs and
// .colours: the glyphs of a UTF-8 locale, and each cell's PC attribute, or
// "--" for the terminal's own colours); what each emulator shows for them
// follows from the locale and TERM: the line-drawing set in the C locale
// (a double line as a single one, the shade as the checkerboard), ASCII
// stand-ins where the entry has no line-drawing set in ASCII, the colours
// the entry has, and GNU screen's hardcopy keeping only a character's low
// byte. xterm and VTE set TERM=xterm-256color themselves, their own entry,
// which the list has already. The question the program asks at the start
// must leave no trace in the scrollback of either, and be heeded
// (QuestionTest). QUAYMARK_UPDATE_GOLDEN=1 writes the stored screens anew
// from the libvterm walk on xterm-256color in C.UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/emulator_parts.h"
#include "e2e/emulators.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"
#include "e2e/utf8.h"
#include "screen/main_screen.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kGoldenDir = fs::path(QUAYMARK_TESTS_DIR) / "e2e" / "golden" / "walk";

// ---- What a user sees for a stored glyph ------------------------------------

// What a user sees outside a UTF-8 locale for each glyph of the walk's
// screens that is drawn from the line-drawing set: the VT100 letter that
// tmux and GNU screen show (a double line as a single one, the shades as
// the checkerboard), the glyph libvterm shows for that letter, and the
// ASCII stand-in on an entry whose line-drawing set is not in ASCII.
struct LineGlyph {
  char32_t stored;  // the glyph in a UTF-8 locale
  char letter;
  char32_t vterm;
  char ascii;
};
constexpr LineGlyph kLineGlyphs[] = {
    {U'═', 'q', U'─', '-'}, {U'─', 'q', U'─', '-'}, {U'║', 'x', U'│', '|'}, {U'│', 'x', U'│', '|'},
    {U'╒', 'l', U'┌', '+'}, {U'╔', 'l', U'┌', '+'}, {U'┌', 'l', U'┌', '+'}, {U'╕', 'k', U'┐', '+'},
    {U'╗', 'k', U'┐', '+'}, {U'┐', 'k', U'┐', '+'}, {U'╘', 'm', U'└', '+'}, {U'╚', 'm', U'└', '+'},
    {U'└', 'm', U'└', '+'}, {U'╛', 'j', U'┘', '+'}, {U'╝', 'j', U'┘', '+'}, {U'┘', 'j', U'┘', '+'},
    {U'├', 't', U'├', '+'}, {U'┤', 'u', U'┤', '+'}, {U'▓', 'a', U'▒', ':'}, {U'▒', 'a', U'▒', ':'},
    {U'░', 'a', U'▒', ':'},
};

const LineGlyph* LineGlyphOf(char32_t glyph) {
  for (const LineGlyph& line : kLineGlyphs)
    if (line.stored == glyph) return &line;
  return nullptr;
}

struct WalkCase {
  EmulatorKind emulator;
  const char* term;
  const char* locale;  // LANG
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << NameOf(c.emulator) << " " << c.term << " " << c.locale; }

bool IsUtf8(const WalkCase& c) { return std::string_view(c.locale).find("UTF-8") != std::string_view::npos; }
// The entries whose line-drawing set is not in ASCII (the PC font of ansi).
bool HasAsciiLineDrawing(const WalkCase& c) { return std::string_view(c.term) != "ansi"; }
// How many colours the entry gives: 16 and more, 8, or none.
int Colours(const WalkCase& c) {
  const std::string_view term = c.term;
  if (term.ends_with("256color")) return 256;
  if (term == "vt100") return 0;
  return 8;
}

// Whether the emulator of `c` shows the line-drawing set as Unicode (VTE
// works in UTF-8 whatever the locale); else as its letters, marked where
// TellsLineDrawing.
bool ShowsLineDrawingAsUnicode(const WalkCase& c) {
  return c.emulator == EmulatorKind::kLibvterm || c.emulator == EmulatorKind::kVte;
}
bool TellsLineDrawing(EmulatorKind kind) { return kind == EmulatorKind::kTmux || kind == EmulatorKind::kXterm; }

// The cell the emulator of `c` shows for a stored glyph.
ShownCell ExpectedGlyph(const WalkCase& c, char32_t glyph) {
  ShownCell cell;
  cell.code = glyph;
  const LineGlyph* line = LineGlyphOf(glyph);
  if (!IsUtf8(c) && line != nullptr) {
    if (!HasAsciiLineDrawing(c)) {
      cell.code = static_cast<unsigned char>(line->ascii);
    } else if (ShowsLineDrawingAsUnicode(c)) {
      cell.code = line->vterm;
    } else {
      cell.code = static_cast<unsigned char>(line->letter);
      cell.line_drawing = TellsLineDrawing(c.emulator);
    }
  }
  // screen's hardcopy writes one byte a character.
  if (c.emulator == EmulatorKind::kScreen) cell.code &= 0xFF;
  return cell;
}

// xterm's number of PC colour 0-15.
int Xterm(int pc_colour) { return static_cast<int>(PcColour(pc_colour)); }

// The PC colour xterm's colour `xterm` shows, 16 for none.
int PcColourOf(int xterm) {
  int pc_colour = 0;
  while (pc_colour < 16 && Xterm(pc_colour) != xterm) ++pc_colour;
  return pc_colour;
}

// The colours and attributes that show a PC attribute on the entry of `c`;
// the terminal's own for none. Without colours there is nothing to compare.
void ExpectColours(const WalkCase& c, std::optional<std::uint8_t> attribute, ShownCell& cell) {
  if (!attribute) return;
  const int foreground = *attribute & 0x0F, background = (*attribute >> 4) & 0x07;
  cell.blink = (*attribute & 0x80) != 0;
  if (Colours(c) >= 16) {
    cell.fg = Xterm(foreground);
  } else {
    cell.fg = Xterm(foreground & 7);
    cell.bold = foreground >= 8;
  }
  cell.bg = Xterm(background);
}

// ---- Stored screens -----------------------------------------------------------

// Cells whose content is not the program's to decide: the date on the
// status line, and the note row once a transfer may have left its result.
struct Mask {
  int row, column, length;  // from 1
};

struct Step {
  std::string name;
  std::vector<Mask> masks;
  int rows = 25, columns = 80;
};

struct Expected {
  std::vector<std::u32string> glyphs;
  std::vector<std::vector<std::optional<std::uint8_t>>> attributes;  // none: the terminal's own colours
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<Expected> LoadExpected(const Step& step) {
  const auto glyph_lines = Lines(ReadText(kGoldenDir / (step.name + ".glyphs")));
  const auto colour_lines = Lines(ReadText(kGoldenDir / (step.name + ".colours")));
  if (glyph_lines.size() != static_cast<std::size_t>(step.rows) || colour_lines.size() != glyph_lines.size())
    return std::nullopt;
  Expected expected;
  for (std::size_t row = 0; row < glyph_lines.size(); ++row) {
    expected.glyphs.push_back(FromUtf8(glyph_lines[row]));
    auto& attributes = expected.attributes.emplace_back();
    for (std::size_t at = 0; at + 1 < colour_lines[row].size(); at += 2) {
      const std::string pair = colour_lines[row].substr(at, 2);
      if (pair == "--") {
        attributes.push_back(std::nullopt);
      } else {
        attributes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
      }
    }
    if (expected.glyphs.back().size() != static_cast<std::size_t>(step.columns) ||
        attributes.size() != static_cast<std::size_t>(step.columns))
      return std::nullopt;
  }
  return expected;
}

// The stored form of a libvterm screen on xterm-256color: its glyphs, and
// each cell's PC attribute read back from xterm's colours.
void StoreExpected(const Step& step, const ShownScreen& screen) {
  fs::create_directories(kGoldenDir);
  std::string glyphs, colours;
  for (const auto& row : screen) {
    std::u32string text;
    for (const ShownCell& cell : row) {
      text.push_back(cell.code);
      if (cell.fg < 0 && cell.bg < 0) {
        colours += "--";
        continue;
      }
      const int foreground = PcColourOf(cell.fg);
      const int background = PcColourOf(cell.bg);
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", (cell.blink ? 0x80 : 0) | (background & 7) << 4 | (foreground & 15));
      colours += pair;
    }
    glyphs += ToUtf8(text) + "\n";
    colours += "\n";
  }
  std::ofstream(kGoldenDir / (step.name + ".glyphs"), std::ios::binary) << glyphs;
  std::ofstream(kGoldenDir / (step.name + ".colours"), std::ios::binary) << colours;
}

bool Masked(const Step& step, int row, int column) {
  return std::any_of(step.masks.begin(), step.masks.end(), [&](const Mask& mask) {
    return mask.row == row && column >= mask.column && column < mask.column + mask.length;
  });
}

// ---- The walk -----------------------------------------------------------------

// The status line's date; the note row, where a transfer may leave its
// result.
const Mask kDate{kStatusRow, kDateColumn, static_cast<int>(kDateWidth)};
const Mask kNoteRow{23, 1, 80};

class WalkTest : public QuaymarkTest, public testing::WithParamInterface<WalkCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"quaymark.cfg", "quayclr.cfg"})
      fs::copy_file(kDemoDir / name, fs::path(config_dir_) / name);
    dir_.WriteFile("config/proto.cfg",
                   Record("Walk", "", "echo sent", "echo received") + Record("Other", "", "true", "true"));
    // The program as the user starts it: a short command, so that the
    // shell's note of a stopped job is short too.
    dir_.WriteFile("work/q", "#!/bin/sh\nexec env QUAYMARK='" + config_dir_ + "/' TERM='" + GetParam().term +
                                 "' LANG='" + GetParam().locale + "' LC_ALL= '" + QUAYMARK_BINARY + "'\n");
    chmod(dir_.PathOf("work/q").c_str(), 0755);
  }

  // Starts the case's emulator with a shell in the work directory, and the
  // program from the shell: the prompt shown, then the first frame.
  void StartTheProgram(std::unique_ptr<Emulator>& emulator) {
    EmulatorOptions options;
    options.directory = work_dir_;
    options.env["LANG"] = GetParam().locale;
    emulator = StartEmulator(GetParam().emulator, options);
    ASSERT_TRUE(Shows(*emulator, {"prompt", {}}));
    emulator->Type("./q");
    emulator->Press(WalkKey::kEnter);
    ASSERT_TRUE(Shows(*emulator, {"menu", {kDate}}));
  }

  // Waits until the emulator shows what `step` expects; names what differs
  // when it does not within the time.
  testing::AssertionResult Shows(Emulator& emulator, const Step& step) {
    const bool update = std::getenv("QUAYMARK_UPDATE_GOLDEN") != nullptr;
    const std::optional<Expected> expected = update ? std::nullopt : LoadExpected(step);
    if (!update && !expected) return testing::AssertionFailure() << "no stored screen " << step.name;
    const auto deadline = Clock::now() + kDefaultTimeout;
    std::string difference;
    ShownScreen screen;
    for (;;) {
      screen = emulator.Screen();
      if (update) {
        // The screen has settled when two looks a while apart agree.
        emulator.Pump(std::chrono::milliseconds(300));
        const ShownScreen again = emulator.Screen();
        if (again.size() == static_cast<std::size_t>(step.rows) && Same(again, screen)) {
          StoreExpected(step, again);
          return testing::AssertionSuccess();
        }
      } else {
        difference = Difference(emulator, step, *expected, screen);
        if (difference.empty()) return testing::AssertionSuccess();
      }
      if (Clock::now() > deadline) break;
      emulator.Pump(std::chrono::milliseconds(20));
    }
    return testing::AssertionFailure() << "step " << step.name << ": " << difference << "\n"
                                       << Picture(screen) << testing::PrintToString(emulator.LastOutput());
  }

  static bool Same(const ShownScreen& a, const ShownScreen& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t row = 0; row < a.size(); ++row) {
      if (a[row].size() != b[row].size()) return false;
      for (std::size_t column = 0; column < a[row].size(); ++column)
        if (a[row][column].code != b[row][column].code || a[row][column].fg != b[row][column].fg ||
            a[row][column].bg != b[row][column].bg)
          return false;
    }
    return true;
  }

  // The first cell that differs from what is expected, or empty.
  std::string Difference(const Emulator& emulator, const Step& step, const Expected& expected,
                         const ShownScreen& screen) const {
    if (screen.size() != static_cast<std::size_t>(step.rows))
      return "the screen has " + std::to_string(screen.size()) + " rows";
    const bool colours = emulator.TellsColours() && Colours(GetParam()) > 0;
    for (int row = 1; row <= step.rows; ++row) {
      if (screen[row - 1].size() != static_cast<std::size_t>(step.columns))
        return "row " + std::to_string(row) + " has " + std::to_string(screen[row - 1].size()) + " columns";
      for (int column = 1; column <= step.columns; ++column) {
        if (Masked(step, row, column)) continue;
        ShownCell want = ExpectedGlyph(GetParam(), expected.glyphs[row - 1][column - 1]);
        ExpectColours(GetParam(), expected.attributes[row - 1][column - 1], want);
        const ShownCell& have = screen[row - 1][column - 1];
        const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
        if (have.code != want.code || (TellsLineDrawing(emulator.Kind()) && have.line_drawing != want.line_drawing))
          return where + "shows " + Describe(have.code, have.line_drawing) + ", not " +
                 Describe(want.code, want.line_drawing);
        // A blank shows only its background: its foreground, bold and
        // blink are not seen (tmux erases without them).
        const bool blank = want.code == U' ';
        if (colours && have.fg != kUnknown &&
            (have.bg != want.bg || have.reverse != want.reverse ||
             (!blank && (have.fg != want.fg || have.bold != want.bold || have.blink != want.blink))))
          return where + "colours " + Style(have) + ", not " + Style(want);
      }
    }
    return {};
  }

  static std::string Describe(char32_t code, bool line_drawing) {
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase << static_cast<unsigned>(code);
    if (code >= 0x20 && code < 0x7F) out << " '" << static_cast<char>(code) << "'";
    if (line_drawing) out << " (line drawing)";
    return out.str();
  }

  static std::string Style(const ShownCell& cell) {
    return std::to_string(cell.fg) + " on " + std::to_string(cell.bg) + (cell.bold ? " bold" : "") +
           (cell.blink ? " blinking" : "") + (cell.reverse ? " reverse" : "");
  }

  static std::string Picture(const ShownScreen& screen) {
    std::string out;
    for (std::size_t row = 0; row < screen.size(); ++row) {
      std::u32string text;
      for (const ShownCell& cell : screen[row]) text.push_back(cell.code >= 0x20 ? cell.code : U'·');
      out += (row < 9 ? " " : "") + std::to_string(row + 1) + "|" + ToUtf8(text) + "\n";
    }
    return out;
  }
};

// Fails where the emulator of the case is missing, but for one that cannot
// be installed here, which skips.
#define REQUIRE_EMULATOR(kind)                                                                                   \
  do {                                                                                                           \
    if (!Installed(kind) && !Installable(kind))                                                                  \
      GTEST_SKIP() << NameOf(kind) << " is not installed and cannot be here: scripts/setup.sh --tests installs " \
                   << "it from Debian's packages, with apt-get, which this system has not";                      \
    ASSERT_TRUE(Installed(kind)) << NameOf(kind) << " is not installed: scripts/setup.sh --tests installs it";   \
  } while (false)

TEST_P(WalkTest, EveryStepShowsTheExpectedScreen) {
  REQUIRE_EMULATOR(GetParam().emulator);
  const bool update = std::getenv("QUAYMARK_UPDATE_GOLDEN") != nullptr;
  if (update && (GetParam().emulator != EmulatorKind::kLibvterm ||
                 std::string_view(GetParam().term) != "xterm-256color" || !IsUtf8(GetParam())))
    GTEST_SKIP() << "the stored screens come from libvterm on xterm-256color in C.UTF-8";
  std::unique_ptr<Emulator> emulator;
  ASSERT_NO_FATAL_FAILURE(StartTheProgram(emulator));

  emulator->Press(WalkKey::kDown);
  emulator->Press(WalkKey::kDown);
  ASSERT_TRUE(Shows(*emulator, {"menu-item-3", {kDate}}));

  emulator->Type("s");
  ASSERT_TRUE(Shows(*emulator, {"send-list", {kDate}}));
  emulator->Press(WalkKey::kEsc);
  ASSERT_TRUE(Shows(*emulator, {"menu", {kDate}}));

  emulator->Resize(30, 100);
  ASSERT_TRUE(Shows(*emulator, {"menu-larger", {kDate}, 30, 100}));
  emulator->Resize(25, 80);
  ASSERT_TRUE(Shows(*emulator, {"menu", {kDate}}));

  emulator->Press(WalkKey::kCtrlZ);
  ASSERT_TRUE(Shows(*emulator, {"suspended", {kDate}}));
  emulator->Type("fg");
  emulator->Press(WalkKey::kEnter);
  ASSERT_TRUE(Shows(*emulator, {"menu", {kDate}}));

  emulator->Type("s");
  ASSERT_TRUE(Shows(*emulator, {"send-list", {kDate}}));
  emulator->Press(WalkKey::kEnter);
  ASSERT_TRUE(Shows(*emulator, {"quit-question", {kDate}}));
  emulator->Type("n");
  emulator->Press(WalkKey::kEnter);
  ASSERT_TRUE(Shows(*emulator, {"menu-after-transfer", {kDate, kNoteRow}}));

  emulator->Type("q");
  // Scrolled two rows up: the date on row 19, the note row on row 21.
  ASSERT_TRUE(Shows(*emulator, {"end", {{kStatusRow - 2, kDateColumn, kDate.length}, {21, 1, 80}}}));
}

// The lines of the scrollback made of nothing but the start-up question's
// glyph (the backdrop's shade; its letter where the line-drawing set is
// told by letter), numbered from 1, one a line.
std::string QuestionLines(const WalkCase& c, const std::vector<std::u32string>& scrollback) {
  std::string found;
  for (std::size_t line = 0; line < scrollback.size(); ++line) {
    const std::u32string& text = scrollback[line];
    const bool glyphs_only = std::any_of(text.begin(), text.end(), [](char32_t ch) { return ch != U' '; }) &&
                             std::all_of(text.begin(), text.end(), [&](char32_t ch) {
                               return ch == U' ' || ch == U'▓' || ch == U'▒' || ch == U'░' ||
                                      (!IsUtf8(c) && TellsLineDrawing(c.emulator) && ch == U'a');
                             });
    if (glyphs_only) found += std::to_string(line + 1) + ": " + ToUtf8(text) + "\n";
  }
  return found;
}

// The question asked at the start, whether the terminal repeats a glyph
// (xterm and VTE do, given TERM=xterm-256color): it leaves no trace, no
// line of its glyph in the scrollback once the first frame is drawn nor
// after the end, and the answers are heeded.
class QuestionTest : public WalkTest {};

TEST_P(QuestionTest, LeavesNoLineOfItsGlyphInTheScrollback) {
  REQUIRE_EMULATOR(GetParam().emulator);
  std::unique_ptr<Emulator> emulator;
  ASSERT_NO_FATAL_FAILURE(StartTheProgram(emulator));
  EXPECT_EQ(QuestionLines(GetParam(), emulator->Scrollback()), "") << "with the first frame";
  emulator->Type("q");
  ASSERT_TRUE(Shows(*emulator, {"end", {{kStatusRow - 2, kDateColumn, kDate.length}, {21, 1, 80}}}));
  EXPECT_EQ(QuestionLines(GetParam(), emulator->Scrollback()), "") << "after the end";
}

// The answers tell the program that the terminal repeats: its first frame,
// written after the question's last cursor report, repeats a glyph with
// `rep` (CSI Ps b), and is drawn right. What the program writes is kept by
// script(1), between it and the emulator.
TEST_P(QuestionTest, TheFirstFrameRepeatsGlyphs) {
  REQUIRE_EMULATOR(GetParam().emulator);
  ASSERT_EQ(access("/usr/bin/script", X_OK), 0) << "script(1) is not installed (Debian's bsdutils)";
  const std::string typescript = dir_.PathOf("typescript");
  dir_.WriteFile("work/q-kept", "#!/bin/sh\necho $$ >'" + dir_.PathOf("script.pid") +
                                    "'\nexec /usr/bin/script -q -f -e -c ./q '" + typescript + "'\n");
  chmod(dir_.PathOf("work/q-kept").c_str(), 0755);
  EmulatorOptions options;
  options.directory = work_dir_;
  options.env["LANG"] = GetParam().locale;
  const std::unique_ptr<Emulator> emulator = StartEmulator(GetParam().emulator, options);
  // script(1) outlives its terminal's hang-up, and the program with it:
  // both are ended however the test ends.
  struct EndsScript {
    const TempDir& dir;
    ~EndsScript() {
      if (const std::optional<std::string> pid = dir.ReadFile("script.pid")) kill(std::stoi(*pid), SIGTERM);
    }
  } ends_script{dir_};
  ASSERT_TRUE(Shows(*emulator, {"prompt", {}}));
  emulator->Type("./q-kept");
  emulator->Press(WalkKey::kEnter);
  ASSERT_TRUE(Shows(*emulator, {"menu", {kDate}}));
  const std::string output = dir_.ReadFile("typescript").value_or("");
  const std::size_t asked = output.rfind("\033[6n");
  ASSERT_NE(asked, std::string::npos) << "the program asked no cursor report";
  EXPECT_TRUE(std::regex_search(output.begin() + static_cast<std::ptrdiff_t>(asked), output.end(),
                                std::regex("\033\\[[0-9]+b")))
      << "the first frame, " << output.size() - asked << " bytes, repeats no glyph";
}

// What the question's tests read: the lines a shell's output scrolled off
// the top.
TEST_P(QuestionTest, ScrollbackHoldsWhatScrolledOff) {
  REQUIRE_EMULATOR(GetParam().emulator);
  EmulatorOptions options;
  options.directory = work_dir_;
  options.env["LANG"] = GetParam().locale;
  const std::unique_ptr<Emulator> emulator = StartEmulator(GetParam().emulator, options);
  emulator->Type("seq 101 140");
  emulator->Press(WalkKey::kEnter);
  std::vector<std::u32string> scrollback;
  for (const auto deadline = Clock::now() + kDefaultTimeout; Clock::now() < deadline;) {
    scrollback = emulator->Scrollback();
    if (scrollback.size() >= 17 && scrollback.back() == U"116") break;
    emulator->Pump(std::chrono::milliseconds(20));
  }
  ASSERT_GE(scrollback.size(), 17u);
  EXPECT_EQ(scrollback[scrollback.size() - 17], U"$ seq 101 140");
  EXPECT_EQ(scrollback.back(), U"116");
}

INSTANTIATE_TEST_SUITE_P(Emulators, QuestionTest,
                         testing::Values(WalkCase{EmulatorKind::kXterm, "xterm-256color", "C.UTF-8"},
                                         WalkCase{EmulatorKind::kXterm, "xterm-256color", "C"},
                                         WalkCase{EmulatorKind::kVte, "xterm-256color", "C.UTF-8"},
                                         WalkCase{EmulatorKind::kVte, "xterm-256color", "C"}),
                         [](const auto& info) {
                           return std::string(NameOf(info.param.emulator)) + "_" + (IsUtf8(info.param) ? "UTF_8" : "C");
                         });

std::vector<WalkCase> Cases() {
  std::vector<WalkCase> cases;
  for (const EmulatorKind emulator : {EmulatorKind::kLibvterm, EmulatorKind::kTmux, EmulatorKind::kScreen,
                                      EmulatorKind::kXterm, EmulatorKind::kVte}) {
    const char* own = emulator == EmulatorKind::kScreen ? "screen"
                      : emulator == EmulatorKind::kTmux || emulator == EmulatorKind::kLibvterm
                          ? "tmux-256color"
                          : nullptr;  // xterm-256color, the first
    for (const char* term : {"xterm-256color", "xterm", "ansi", own, "linux", "vt100"})
      for (const char* locale : {"C.UTF-8", "C"})
        if (term != nullptr) cases.push_back({emulator, term, locale});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Emulators, WalkTest, testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = std::string(NameOf(info.param.emulator)) + "_" + info.param.term + "_" + info.param.locale;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace quaymark::e2e
