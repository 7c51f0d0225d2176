// The question whether the terminal repeats: its bytes for each kind of
// entry and glyph; what terminals that repeat, forget the glyph after a
// control sequence (xterm, VTE), repeat only ASCII (tmux before 3.5) or
// ignore rep (GNU screen) answer, through libvterm, and that no trace of
// the question is left; what answers that come in time, late, garbled,
// typed as keys or not at all mean; and how long the first frame waits on
// a slow line.
#include "terminal/repeat_question.h"

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "support/rep_filter.h"
#include "support/replay_terminal.h"
#include "terminal/key_sequences.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RepKind;

constexpr std::uint8_t kShade = 178;

std::optional<std::string> Utf8(char32_t ch) {
  return Cp437ToUtf8(std::string(1, static_cast<char>(*UnicodeToCp437(ch))));
}
std::optional<std::string> Latin1(char32_t ch) {
  if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF)) return std::string(1, static_cast<char>(ch));
  return std::nullopt;
}

Terminfo Load(const char* term) {
  std::string error;
  auto terminfo = Terminfo::Load(term, error);
  if (!terminfo) throw std::runtime_error(error);
  return *terminfo;
}

Glyph Shade(const Terminfo& terminfo, bool utf8) {
  return MakeGlyphs(utf8, utf8 ? CharacterEncoder(Utf8) : CharacterEncoder(Latin1), terminfo)[kShade];
}

TEST(RepeatQuestion, MeasuresOneGlyphThenRepeatsItStraightAfterItselfAndErasesBoth) {
  const Terminfo xterm = Load("xterm-256color");
  const auto utf8 = AskWhetherRepeats(xterm, Shade(xterm, true));
  ASSERT_TRUE(utf8);
  EXPECT_EQ("\r\xe2\x96\x93\033[6n\xe2\x96\x93\033[1b\033[6n\r\033[K", utf8->bytes);
  EXPECT_EQ(Repeats::kAll, utf8->if_yes);
  // In a locale without UTF-8 the shade is the line-drawing set's
  // checkerboard, and only ASCII glyphs are repeated where it repeats.
  const auto latin1 = AskWhetherRepeats(xterm, Shade(xterm, false));
  ASSERT_TRUE(latin1);
  EXPECT_EQ("\r\033(0a\033[6na\033[1b\033[6n\033(B\r\033[K", latin1->bytes);
  EXPECT_EQ(Repeats::kAscii, latin1->if_yes);
  // Entries without rep, or without a cursor report, ask nothing.
  for (const char* term : {"vt100", "tmux-256color", "screen", "linux"})
    EXPECT_FALSE(AskWhetherRepeats(Load(term), Shade(Load(term), true))) << term;
}

// The question through libvterm behind a filter of what each kind of
// terminal does with rep, the answers read back, what they mean; and the
// terminal afterwards: the row the cursor was on blank, the others as they
// were, the cursor back in column 1.
struct KindCase {
  const char* name;
  RepKind kind;
  bool utf8;
  Answer answer;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class TerminalKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(TerminalKindTest, AnswersAsTheTerminalRepeatsAndLeavesNoTrace) {
  const Terminfo xterm = Load("xterm-256color");
  const auto question = AskWhetherRepeats(xterm, Shade(xterm, GetParam().utf8));
  ASSERT_TRUE(question);
  testing::ReplayTerminal emulator(24, 80, GetParam().utf8);
  testing::RepFilter filter(GetParam().kind);
  // A shell's last lines, the cursor at the start of the row after them.
  emulator.Feed("$ ls\r\nnotes.txt\r\n$ quaymark\r\n");
  emulator.Feed(filter.Pass(question->bytes));

  KeyDecoder decoder(KeySequencesFor(xterm), TypedCharset::Utf8(), 25ms);
  decoder.ExpectReports(2);
  std::vector<DecodedKey> decoded;
  const Clock::time_point start{};
  decoder.Feed(emulator.TakeAnswers(), start + 5ms, decoded);
  std::vector<TimedReport> reports;
  for (const DecodedKey& key : decoded)
    if (key.report) reports.push_back({*key.report, start + 5ms});
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(GetParam().answer, ReadAnswers(reports, start + 50ms, start + 5ms));

  for (int column = 0; column < 80; ++column)
    EXPECT_EQ(0u, emulator.At(3, column).chars[0]) << "column " << column + 1 << " of the cursor's row";
  EXPECT_EQ(U'n', static_cast<char32_t>(emulator.At(1, 0).chars[0])) << "the rows above are as they were";
  EXPECT_EQ(3, emulator.Cursor().row);
  EXPECT_EQ(0, emulator.Cursor().col);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TerminalKindTest,
    ::testing::Values(
        KindCase{"Repeats", RepKind::kRepeats, true, Answer::kRepeats},
        KindCase{"ForgetsAfterControlsAsXtermAndVte", RepKind::kForgetsAfterControls, true, Answer::kRepeats},
        KindCase{"ForgetsAfterControlsLineDrawing", RepKind::kForgetsAfterControls, false, Answer::kRepeats},
        KindCase{"AsciiOnlyAsOldTmuxWithTheShade", RepKind::kAsciiOnly, true, Answer::kDoesNot},
        KindCase{"AsciiOnlyWithTheCheckerboard", RepKind::kAsciiOnly, false, Answer::kRepeats},
        KindCase{"IgnoresAsGnuScreen", RepKind::kIgnores, true, Answer::kDoesNot}),
    [](const auto& info) { return std::string(info.param.name); });

// What the terminal sends back, in bursts at their times (ms from the
// question), decoded as the program decodes it, and what that means once
// the deadline of 50 ms has passed, and just before it.
struct Burst {
  int at_ms;
  std::string bytes;
};
struct AnswerCase {
  const char* name;
  std::vector<Burst> bursts;
  Answer before_deadline;
  Answer after_deadline;
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class AnswersTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswersTest, OnlyTwoConsistentReportsInTimeSayItRepeats) {
  KeyDecoder decoder(KeySequencesFor(Load("xterm-256color")), TypedCharset::Utf8(), 25ms);
  decoder.ExpectReports(2);
  const Clock::time_point start{};
  std::vector<TimedReport> reports;
  for (const Burst& burst : GetParam().bursts) {
    std::vector<DecodedKey> decoded;
    decoder.Feed(burst.bytes, start + std::chrono::milliseconds(burst.at_ms), decoded);
    for (const DecodedKey& key : decoded)
      if (key.report) reports.push_back({*key.report, start + std::chrono::milliseconds(burst.at_ms)});
  }
  EXPECT_EQ(GetParam().before_deadline, ReadAnswers(reports, start + 50ms, start + 49ms));
  EXPECT_EQ(GetParam().after_deadline, ReadAnswers(reports, start + 50ms, start + 51ms));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswersTest,
    ::testing::Values(
        AnswerCase{"InTimeAndRepeated", {{3, "\033[4;2R"}, {4, "\033[4;4R"}}, Answer::kRepeats, Answer::kRepeats},
        AnswerCase{"AWideGlyph", {{3, "\033[4;3R\033[4;7R"}}, Answer::kRepeats, Answer::kRepeats},
        // The old rule (moved as far as the first) took this for repeating.
        AnswerCase{"RepIgnored", {{3, "\033[4;2R\033[4;3R"}}, Answer::kDoesNot, Answer::kDoesNot},
        AnswerCase{"TheSecondLate", {{3, "\033[4;2R"}, {60, "\033[4;4R"}}, Answer::kAwaited, Answer::kDoesNot},
        AnswerCase{"BothLate", {{51, "\033[4;2R\033[4;4R"}}, Answer::kAwaited, Answer::kDoesNot},
        AnswerCase{"None", {}, Answer::kAwaited, Answer::kDoesNot},
        // Typed long after a terminal that never answered: xterm's
        // Shift-F3 then Alt-F3, and Shift-F3 then Shift-Alt-F3 (which moved
        // "twice as far").
        AnswerCase{
            "ShiftF3AndAltF3TypedLater", {{900, "\033[1;2R"}, {1400, "\033[1;3R"}}, Answer::kAwaited, Answer::kDoesNot},
        AnswerCase{"ShiftF3AndShiftAltF3TypedLater",
                   {{900, "\033[1;2R"}, {1400, "\033[1;4R"}},
                   Answer::kAwaited,
                   Answer::kDoesNot},
        // Garbled: no column, so one report only; the row changed (the
        // copies wrapped); nothing drawn; the cursor went back.
        AnswerCase{"NoColumn", {{3, "\033[4;2R\033[4;R"}}, Answer::kAwaited, Answer::kDoesNot},
        AnswerCase{"ASecondRow", {{3, "\033[4;80R\033[5;2R"}}, Answer::kDoesNot, Answer::kDoesNot},
        AnswerCase{"NothingDrawn", {{3, "\033[4;1R\033[4;1R"}}, Answer::kDoesNot, Answer::kDoesNot},
        AnswerCase{"Backwards", {{3, "\033[4;5R\033[4;2R"}}, Answer::kDoesNot, Answer::kDoesNot},
        // Cut between bursts: whole once the rest comes, in time.
        AnswerCase{"CutInTwo", {{3, "\033[4;2R\033[4"}, {20, ";4R"}}, Answer::kRepeats, Answer::kRepeats},
        // Keys typed among the answers are keys; the reports still decide.
        AnswerCase{"KeysBetween", {{3, "x\033[4;2Ry\033[4;4Rz"}}, Answer::kRepeats, Answer::kRepeats},
        // Only the first two count.
        AnswerCase{"AThirdReport", {{3, "\033[4;2R\033[4;3R\033[4;4R"}}, Answer::kDoesNot, Answer::kDoesNot}),
    [](const auto& info) { return std::string(info.param.name); });

// 50 ms at 9600 baud and above, or where the line's speed is not known;
// below, the time the question of 23 bytes and its two answers of 7 bytes
// take at 10 bits a byte, plus 50 ms.
TEST(RepeatQuestion, TheWaitGrowsOnlyOnALineSlowerThan9600Baud) {
  struct {
    speed_t speed;
    int baud;
    int wait_ms;
  } const cases[] = {{B0, 0, 50},        {B115200, 115200, 50}, {B9600, 9600, 50}, {B4800, 4800, 128},
                     {B2400, 2400, 205}, {B1200, 1200, 359},    {B300, 300, 1284}, {B4000000, 4000000, 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.baud, BaudOf(c.speed));
    EXPECT_EQ(std::chrono::milliseconds(c.wait_ms), AnswerWait(BaudOf(c.speed), 23, 25)) << c.baud << " baud";
  }
  EXPECT_EQ(0, BaudOf(static_cast<speed_t>(0777777)));
  EXPECT_EQ(std::chrono::milliseconds(213), AnswerWait(2400, 23, 100)) << "a row of three digits";
}

}  // namespace
}  // namespace quaymark
