// The frame writer, checked through libvterm: whatever the model holds and
// however it changes (scrolling included), the emulator fed the frames
// shows the model (glyphs and colours), for each terminal description, both
// kinds of locale, with rep and without; rep only as far as the terminal
// showed it repeats; the terminal's own scrolling where the model scrolled;
// a hidden cursor left where the drawing left it. The frames' sizes are
// checked byte for byte in frame_bytes_test.cpp.
#include "terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "console/cp437.h"
#include "support/replay_terminal.h"
#include "terminal/repeat_question.h"

namespace quaymark {
namespace {

// An ISO 8859-1 locale's encoder, without the locale.
std::optional<std::string> Latin1(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
  if (ch >= 0xA0 && ch <= 0xFF) return std::string(1, static_cast<char>(ch));
  return std::nullopt;
}

std::optional<std::string> Utf8(char32_t ch) {
  return Cp437ToUtf8(std::string(1, static_cast<char>(*UnicodeToCp437(ch))));
}

using Emulator = testing::ReplayTerminal;
using testing::ColourIndex;

struct TerminalCase {
  const char* term;
  bool utf8;
  Repeats repeats = Repeats::kAll;
};
void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.term << (c.utf8 ? " UTF-8" : " Latin-1") << (c.repeats == Repeats::kAll ? "" : " without rep");
}

class FrameWriterTest : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    std::string error;
    terminfo_ = Terminfo::Load(GetParam().term, error);
    ASSERT_TRUE(terminfo_) << error;
    const CharacterEncoder encode = GetParam().utf8 ? CharacterEncoder(Utf8) : CharacterEncoder(Latin1);
    glyphs_ = MakeGlyphs(GetParam().utf8, encode, *terminfo_);
    writer_ = std::make_unique<FrameWriter>(*terminfo_, glyphs_);
    writer_->SetRepeats(GetParam().repeats);
    colours_ = terminfo_->Has(Cap::kSetaf) ? terminfo_->Number(NumberCap::kColors) : 0;
  }

  // What the emulator must show for a model cell's glyph.
  char32_t Expected(std::uint8_t byte) const {
    const Glyph& glyph = glyphs_[byte];
    if (glyph.line_drawing) return U'\0';  // checked apart
    if (GetParam().utf8) return byte == 0 ? U' ' : Cp437ToUnicode(byte);
    return static_cast<unsigned char>(glyph.text[0]);
  }

  // Every cell of the model's area that the emulator shows otherwise.
  std::string Differences(const Screen& model, const Emulator& emulator, int rows) const {
    std::string out;
    for (int row = 0; row < std::min(rows, Screen::kRows); ++row) {
      for (int column = 0; column < Screen::kColumns; ++column) {
        const Cell& cell = model.At(row + 1, column + 1);
        const VTermScreenCell shown = emulator.At(row, column);
        const Style style = StyleFor(cell.attribute, colours_);
        const char32_t want = Expected(cell.glyph);
        // libvterm's line-drawing set has lines, corners and the
        // checkerboard, but no block: its '0' stays '0'.
        const bool glyph_ok =
            want == U'\0' ? shown.chars[0] >= 0x2500 || (glyphs_[cell.glyph].text == "0" && shown.chars[0] == U'0')
                          : (shown.chars[0] == 0 ? U' ' : shown.chars[0]) == want;
        const bool colours_ok =
            colours_ < 8 || (ColourIndex(shown.fg) == style.foreground && ColourIndex(shown.bg) == style.background);
        const bool attributes_ok =
            shown.attrs.bold == style.bold && shown.attrs.blink == style.blink && shown.attrs.reverse == style.reverse;
        if (!glyph_ok || !colours_ok || (!attributes_ok && cell.glyph != ' '))
          out += "(" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ": byte " +
                 std::to_string(cell.glyph) + " shows " + std::to_string(shown.chars[0]) + ") ";
        if (out.size() > 200) return out;
      }
    }
    return out;
  }

  std::optional<Terminfo> terminfo_;
  GlyphTable glyphs_;
  std::unique_ptr<FrameWriter> writer_;
  int colours_ = 0;
};

// A model of random cells, as a hostile file could make it.
void Scribble(Screen& screen, std::mt19937& random, int cells) {
  for (int i = 0; i < cells; ++i) {
    screen.SetColours(static_cast<int>(random() % 32), static_cast<int>(random() % 16));
    screen.Locate(static_cast<int>(random() % 24) + 1, static_cast<int>(random() % 80) + 1);
    std::string run(random() % 12 + 1, static_cast<char>(random() % 256));
    screen.Print(run);
  }
}

// Lines written at the bottom of the window, which scroll it `lines` rows.
void ScrollWindow(Screen& screen, std::mt19937& random, int lines) {
  for (int i = 0; i < lines; ++i) {
    screen.Locate(Screen::kWindowRows, static_cast<int>(random() % 40) + 1);
    screen.PrintLine(std::string(random() % 30 + 1, static_cast<char>('A' + random() % 26)));
  }
}

TEST_P(FrameWriterTest, EveryFrameLeavesTheTerminalShowingTheModel) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{30, 100}}) {
    std::mt19937 random(rows * 7 + columns);
    Emulator emulator(rows, columns, GetParam().utf8);
    if (terminfo_->Flag(FlagCap::kAm) && !terminfo_->Flag(FlagCap::kXenl)) emulator.WatchLastCell();
    Screen model;
    ShownTerminal shown;
    shown.rows = rows;
    shown.columns = columns;
    Scribble(model, random, 400);
    const std::string first = writer_->Frame(model, shown);
    model.MarkClean();
    emulator.Feed(first);
    ASSERT_EQ("", Differences(model, emulator, rows))
        << rows << "x" << columns << ", first frame: " << ::testing::PrintToString(first);
    for (int frame = 1; frame <= 40; ++frame) {
      Scribble(model, random, frame % 5 == 0 ? 60 : 3);
      if (frame % 4 == 0) ScrollWindow(model, random, frame % 8 == 0 ? 1 : 3);
      if (frame % 7 == 0) model.ShowCursor(!model.CursorShown());
      const std::string bytes = writer_->Frame(model, shown);
      model.MarkClean();
      emulator.Feed(bytes);
      ASSERT_EQ("", Differences(model, emulator, rows))
          << rows << "x" << columns << ", frame " << frame << ": " << ::testing::PrintToString(bytes);
      ASSERT_FALSE(emulator.WroteLastCell()) << rows << "x" << columns << ", frame " << frame << ": the last cell";
      // The cursor is where the model has it when it shows; a hidden one
      // may be anywhere.
      if (model.CursorShown()) {
        const VTermPos cursor = emulator.Cursor();
        ASSERT_EQ(model.Row() - 1, cursor.row);
        ASSERT_EQ(model.Column() - 1, cursor.col);
      }
    }
  }
}

TEST_P(FrameWriterTest, AnUnchangedModelCostsNothingAndASmallTerminalShowsTheNotice) {
  Screen model;
  model.PrintLine("hello");
  ShownTerminal shown;
  shown.rows = 25;
  shown.columns = 80;
  EXPECT_NE("", writer_->Frame(model, shown));
  EXPECT_EQ("", writer_->Frame(model, shown));

  shown.columns = 79;
  const std::string notice = writer_->Frame(model, shown);
  EXPECT_NE(std::string::npos, notice.find(kSmallTerminalNotice));
  EXPECT_EQ("", writer_->Frame(model, shown)) << "the notice is written once";
  shown.columns = 80;
  Emulator emulator(25, 80, GetParam().utf8);
  emulator.Feed(writer_->Frame(model, shown));
  EXPECT_EQ("", Differences(model, emulator, 25)) << "the screen comes back when it fits";
}

// ---- Single behaviours, on xterm-256color in a UTF-8 locale ------------------

class FrameFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    terminfo_ = Terminfo::Load("xterm-256color", error);
    ASSERT_TRUE(terminfo_) << error;
    writer_ = std::make_unique<FrameWriter>(*terminfo_, MakeGlyphs(true, Utf8, *terminfo_));
  }
  std::string FirstFrame(Screen& model, int rows = 25) {
    shown_ = ShownTerminal{};
    shown_.rows = rows;
    shown_.columns = 80;
    std::string frame = writer_->Frame(model, shown_);
    model.MarkClean();
    return frame;
  }
  std::string Next(Screen& model) {
    std::string frame = writer_->Frame(model, shown_);
    model.MarkClean();
    return frame;
  }
  std::optional<Terminfo> terminfo_;
  std::unique_ptr<FrameWriter> writer_;
  ShownTerminal shown_;
};

struct RepeatCase {
  const char* name;
  Repeats repeats;
  std::uint8_t glyph;
  const char* row;  // the frame's row of 20 copies
};
void PrintTo(const RepeatCase& c, std::ostream* out) { *out << c.name; }

class RepeatTest : public FrameFormsTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, RepIsUsedAsFarAsTheTerminalShowedItRepeats) {
  writer_->SetRepeats(GetParam().repeats);
  Screen model;
  model.Locate(2, 1);
  model.PrintRun(GetParam().glyph, 20);
  model.Locate(3, 1);
  const std::string frame = FirstFrame(model);
  EXPECT_EQ("\033[H\033[2J\n" + std::string(GetParam().row) + "\r\n\033[?12l\033[?25h",
            frame.substr(frame.find("\033[H")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatTest,
    ::testing::Values(RepeatCase{"AllRepeatsAShade", Repeats::kAll, 178, "\xe2\x96\x93\033[19b"},
                      RepeatCase{"AsciiOnlyWritesTheShadeOut", Repeats::kAscii, 178,
                                 "\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93"
                                 "\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93"
                                 "\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93"},
                      RepeatCase{"AsciiOnlyRepeatsALetter", Repeats::kAscii, 'x', "x\033[19b"},
                      RepeatCase{"NoneWritesALetterOut", Repeats::kNone, 'x', "xxxxxxxxxxxxxxxxxxxx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameFormsTest, AnEntryWithoutRepNeverRepeatsAndAsksNothing) {
  std::string error;
  const auto vt100 = Terminfo::Load("vt100", error);
  ASSERT_TRUE(vt100) << error;
  FrameWriter writer(*vt100, MakeGlyphs(true, Utf8, *vt100));
  writer.SetRepeats(Repeats::kAll);
  Screen model;
  model.Locate(2, 1);
  model.PrintRun('x', 20);
  ShownTerminal shown;
  shown.rows = 25;
  shown.columns = 80;
  EXPECT_NE(std::string::npos, writer.Frame(model, shown).find(std::string(20, 'x')));
  EXPECT_FALSE(AskWhetherRepeats(*vt100, Glyph{"x"}));
}

// A window scrolled by lines written on its last row: the terminal scrolls
// rows 1 to 24 itself (a region where it has more rows, the whole screen
// where it has 24), and only the new lines are written.
struct ScrollCase {
  const char* name;
  int rows;
  const char* frame;
};
void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.name; }

class ScrollTest : public FrameFormsTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, AScrolledWindowIsScrolledOnTheTerminal) {
  writer_->SetRepeats(Repeats::kAll);
  Screen model;
  for (int row = 1; row <= 24; ++row) {
    model.Locate(row, 1);
    model.Print("row " + std::to_string(row));
  }
  FirstFrame(model, GetParam().rows);
  model.Locate(24, 1);
  model.NewLine();
  model.Print("new");
  model.NewLine();
  model.NewLine();
  model.Print("last");
  const std::string frame = Next(model);
  EXPECT_EQ(GetParam().frame, frame);
  Emulator emulator(GetParam().rows, 80, true);
  shown_ = ShownTerminal{};
  shown_.rows = GetParam().rows;
  shown_.columns = 80;
  Screen first;
  for (int row = 1; row <= 24; ++row) {
    first.Locate(row, 1);
    first.Print("row " + std::to_string(row));
  }
  emulator.Feed(writer_->Frame(first, shown_));
  emulator.Feed(frame);
  for (int row = 0; row < 24; ++row) {
    std::string text;
    for (int column = 0; column < 6; ++column) {
      const char32_t ch = emulator.At(row, column).chars[0];
      text += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    const std::string want = row < 21 ? "row " + std::to_string(row + 4) : row == 21 ? "new" : row == 23 ? "last" : "";
    EXPECT_EQ(want, text.substr(0, text.find_last_not_of(' ') + 1)) << "row " << row + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollTest,
                         ::testing::Values(ScrollCase{"InARegion", 25,
                                                      "\033[1;24r\033[24;1H\n\n\n\033[1;25r\033[22;1Hnew\033[K\r\n"
                                                      "\033[K\nlast\033[K"},
                                           ScrollCase{"TheWholeScreen", 24,
                                                      "\r\n\n\n\033[2Anew\033[K\r\n\033[K\nlast\033[K"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameFormsTest, AHiddenCursorStaysWhereTheDrawingLeftItAndAShownOneGoesToTheModels) {
  Screen model;
  model.ShowCursor(false);
  model.Locate(5, 10);
  model.Print("ab");
  model.Locate(13, 1);
  EXPECT_EQ("\033[?25l\033(B\033[m\033[37m\033[40m\033[H\033[2J\033[5;10Hab", FirstFrame(model));
  model.Locate(5, 10);
  model.Print("c");
  model.Locate(13, 1);
  EXPECT_EQ("\b\bc", Next(model)) << "no move back to row 13";
  model.ShowCursor(true);
  EXPECT_EQ("\r\033[8B\033[?12l\033[?25h", Next(model));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameWriterTest,
    ::testing::Values(TerminalCase{"xterm-256color", true}, TerminalCase{"xterm-256color", true, Repeats::kNone},
                      TerminalCase{"xterm-256color", false}, TerminalCase{"xterm-256color", false, Repeats::kAscii},
                      TerminalCase{"xterm", true}, TerminalCase{"ansi", true}, TerminalCase{"ansi", false},
                      TerminalCase{"screen", true}, TerminalCase{"screen", false}, TerminalCase{"tmux-256color", true},
                      TerminalCase{"linux", true}, TerminalCase{"linux", false}, TerminalCase{"vt100", true},
                      TerminalCase{"vt100", false}),
    [](const auto& info) {
      std::string name = std::string(info.param.term) + (info.param.utf8 ? "Utf8" : "Latin1") +
                         (info.param.repeats == Repeats::kNone    ? "NoRep"
                          : info.param.repeats == Repeats::kAscii ? "AsciiRep"
                                                                  : "");
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace
}  // namespace quaymark

namespace quaymark {
namespace {

// A terminal that wraps at once (am without xenl), of exactly 24 rows, so
// that writing its last cell would scroll it: the cell is painted by
// writing it one column early and inserting a blank before it (ich), in
// its colours and with its glyph, and nothing scrolls.
TEST(FrameCornerTest, TheLastCellOfATerminalThatWrapsAtOnceIsPaintedWithoutScrolling) {
  std::string error;
  const auto ansi = Terminfo::Load("ansi", error);
  ASSERT_TRUE(ansi) << error;
  for (const bool utf8 : {false, true}) {
    FrameWriter writer(*ansi, MakeGlyphs(utf8, utf8 ? CharacterEncoder(Utf8) : CharacterEncoder(Latin1), *ansi));
    Screen model;
    model.Locate(1, 1);
    model.Print("top");
    model.Locate(24, 79);
    model.SetColours(14, 4);
    model.Print("yz");
    for (const bool blank_corner : {true, false}) {
      if (blank_corner) {
        model.SetColours(7, 0);
        model.Locate(24, 80);
        model.Print(" ");
      } else {
        model.Locate(24, 80);
        model.SetColours(14, 4);
        model.Print("z");
      }
      ShownTerminal shown;
      shown.rows = 24;
      shown.columns = 80;
      Emulator emulator(24, 80, utf8);
      emulator.WatchLastCell();
      emulator.Feed(writer.Frame(model, shown));
      EXPECT_FALSE(emulator.WroteLastCell()) << "a terminal that wraps at once would scroll";
      const Style want = StyleFor(model.At(24, 80).attribute, 8);
      const VTermScreenCell corner = emulator.At(23, 79);
      EXPECT_EQ(want.foreground, ColourIndex(corner.fg)) << (blank_corner ? "blank" : "letter");
      EXPECT_EQ(want.background, ColourIndex(corner.bg)) << (blank_corner ? "blank" : "letter");
      EXPECT_EQ(blank_corner ? U' ' : U'z', corner.chars[0] == 0 ? U' ' : static_cast<char32_t>(corner.chars[0]));
      EXPECT_EQ(U'y', static_cast<char32_t>(emulator.At(23, 78).chars[0]));
    }
  }
}

}  // namespace
}  // namespace quaymark
