// The key decoder on tables of bytes and times: whole sequences, dropped
// ones, Alt keys, the Esc deadline, characters of every kind of locale,
// the keys after a byte that is refused, and cursor position reports.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "support/big5_shape.h"
#include "terminal/key_sequences.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using Clock = KeyDecoder::Clock;

// One burst of bytes and when it came, in milliseconds from the start.
struct Burst {
  int at_ms;
  std::string bytes;
};

struct DecodeCase {
  const char* name;
  const char* term;
  std::vector<Burst> bursts;
  std::vector<std::string> keys;  // "" for a refusal
  int escape_delay_ms = 25;
};
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

const std::string kRefused;

std::string Ext(unsigned char scan) { return ExtendedKey(scan); }

// Feeds the bursts at their times and lets a second pass after the last.
std::vector<std::string> Decode(const DecodeCase& c) {
  std::string error;
  const auto terminfo = Terminfo::Load(c.term, error);
  EXPECT_TRUE(terminfo) << error;
  KeyDecoder decoder(KeySequencesFor(*terminfo), TypedCharset::Utf8(), std::chrono::milliseconds(c.escape_delay_ms));
  const Clock::time_point start{};
  std::vector<DecodedKey> decoded;
  for (const Burst& burst : c.bursts)
    decoder.Feed(burst.bytes, start + std::chrono::milliseconds(burst.at_ms), decoded);
  const auto deadline = decoder.Deadline();
  if (deadline) decoder.Expire(*deadline, decoded);
  EXPECT_FALSE(decoder.Deadline()) << "nothing waits after the deadline";
  std::vector<std::string> keys;
  for (const DecodedKey& key : decoded) keys.push_back(key.key);
  return keys;
}

class KeyDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoderTest, GivesThePcKeys) { EXPECT_EQ(GetParam().keys, Decode(GetParam())); }

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyDecoderTest,
    testing::Values(
        DecodeCase{"ArrowsInBothModes",
                   "xterm-256color",
                   {{0, "\033[A\033OB\033[C\033OD"}},
                   {Ext(72), Ext(80), Ext(77), Ext(75)}},
        DecodeCase{"EditingAndFunctionKeys",
                   "xterm-256color",
                   {{0, "\033[2~\033[3~\033[5~\033[6~\033OH\033[F\033OP\033[15~\033[21~\033[24~"}},
                   {Ext(82), Ext(83), Ext(73), Ext(81), Ext(71), Ext(79), Ext(59), Ext(63), Ext(68), Ext(134)}},
        DecodeCase{"LinuxConsoleFunctionKeys",
                   "linux",
                   {{0, "\033[[A\033[[E\033[1~\033[4~"}},
                   {Ext(59), Ext(63), Ext(71), Ext(79)}},
        // The entry's F13 to F24 (xterm's Shift-F1 to Shift-F12, the Linux
        // console's F13 key) and Shift-Tab, which no list of common forms has.
        DecodeCase{"ShiftedFunctionKeysOfTheEntry",
                   "xterm-256color",
                   {{0, "\033[1;2P\033[1;2S\033[24;2~\033[Z"}},
                   {Ext(scan::kShiftF1), Ext(scan::kShiftF4), Ext(scan::kShiftF12), Ext(scan::kShiftTab)}},
        DecodeCase{"LinuxConsoleF13", "linux", {{0, "\033[25~\033[34~"}}, {Ext(scan::kShiftF1), Ext(scan::kShiftF8)}},
        DecodeCase{"KeypadEnterAndControls",
                   "vt100",
                   {{0, "\033OM\r\n\x7f\x08\t\x03"}},
                   {"\r", "\r", "\r", "\b", "\b", "\t", "\x03"}},
        DecodeCase{"LoneEscAfterTheDelay", "xterm-256color", {{0, "\033"}}, {"\033"}},
        DecodeCase{"EscThenALetterLaterIsEscAndTheLetter", "xterm-256color", {{0, "\033"}, {30, "q"}}, {"\033", "q"}},
        DecodeCase{"AltLettersAndDigits",
                   "xterm-256color",
                   {{0, "\033s\033X\033q\0331\0330"}},
                   {Ext(31), Ext(45), Ext(16), Ext(120), Ext(129)}},
        DecodeCase{"AltOAloneAfterTheDelay", "xterm-256color", {{0, "\033O"}}, {Ext(24)}},
        DecodeCase{"AltWithAnythingElseIsDropped",
                   "xterm-256color",
                   {{0, "\033;\033\r\033\x7f"}, {5, "\033\xc3\xa9z"}},
                   {"z"}},
        DecodeCase{"SplitArrowWithinTheDelay", "xterm-256color", {{0, "\033"}, {20, "["}, {40, "A"}}, {Ext(72)}},
        DecodeCase{"SplitArrowPastTheDefaultDelay", "xterm-256color", {{0, "\033"}, {30, "[A"}}, {"\033", "[", "A"}},
        DecodeCase{
            "SplitArrowWithTheDelayRaised", "xterm-256color", {{0, "\033"}, {100, "["}, {200, "A"}}, {Ext(72)}, 150},
        DecodeCase{"CtrlAndShiftArrowsAreDropped", "xterm-256color", {{0, "\033[1;5D\033[1;2Ax"}}, {"x"}},
        DecodeCase{"MouseReportsAreDropped",
                   "xterm-256color",
                   {{0, "\033[M !!\033[M#\xff\xff\033[<0;12;5M\033[<0;12;5m\033[32;10;5Mok"}},
                   {"o", "k"}},
        DecodeCase{
            "FocusAndPasteMarkersAreDropped", "xterm-256color", {{0, "\033[I\033[O\033[200~hi\033[201~"}}, {"h", "i"}},
        DecodeCase{"AltWithASequenceIsDropped", "xterm-256color", {{0, "\033\033[Aa"}}, {"a"}},
        DecodeCase{
            "OverlongSequenceIsDroppedWhole", "xterm-256color", {{0, "\033[" + std::string(200, '1') + "~b"}}, {"b"}},
        DecodeCase{"ABrokenSequenceLetsTheNextKeyThrough", "xterm-256color", {{0, "\033[1\r"}}, {"\r"}},
        DecodeCase{"Utf8Characters", "xterm-256color", {{0, "a\xc3\xa9\xe2\x96\x93"}}, {"a", "\x82", "\xb2"}},
        DecodeCase{"InvalidBytesAreRefusedAndTheKeysAfterThemArrive",
                   "xterm-256color",
                   {{0,
                     "\xff"
                     "a\xc3"
                     "b\xe2\x82"
                     "\033[A"}},
                   {kRefused, "a", kRefused, "b", kRefused, Ext(72)}},
        DecodeCase{"CharactersCodePage437LacksAreRefused", "xterm-256color", {{0, "\xe2\x82\xacx"}}, {kRefused, "x"}},
        // Code page 437's pictures of control codes: typed, U+266A would be
        // Enter, U+25D8 Backspace, U+2190 Esc, U+2302 byte 127, U+263A byte 1.
        DecodeCase{"PicturesOfControlCodesAreRefused",
                   "xterm-256color",
                   {{0,
                     "g\xe2\x99\xaa"
                     ".\xe2\x97\x98\xe2\x86\x90\xe2\x8c\x82\xe2\x98\xba"
                     "3"}},
                   {"g", kRefused, ".", kRefused, kRefused, kRefused, kRefused, "3"}},
        DecodeCase{"CharacterSplitAcrossBursts", "xterm-256color", {{0, "\xc3"}, {1000, "\xa9"}}, {"\x82"}},
        DecodeCase{"CtrlAtIsDropped", "xterm-256color", {{0, std::string("\0z", 2)}}, {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, ALocaleOfOneByteACharacterUsesItsTable) {
  HighBytes latin1;
  for (int byte = 0x80; byte < 0x100; ++byte) latin1[byte - 0x80] = byte >= 0xA0 ? char32_t(byte) : kNoCharacter;
  KeyDecoder decoder({}, TypedCharset::SingleByte(latin1), 25ms);
  std::vector<DecodedKey> decoded;
  decoder.Feed("\xe9\x85\xe4", Clock::time_point{}, decoded);
  EXPECT_EQ((std::vector<DecodedKey>{{"\x82"}, {}, {"\x84"}}), decoded) << "é, a byte that is no character, ä";
}

TEST(KeyDecoder, TheDeadlineFollowsTheLastByteAndResetForgetsWhatWaits) {
  KeyDecoder decoder({}, TypedCharset::Utf8(), 25ms);
  const Clock::time_point start{};
  std::vector<DecodedKey> decoded;
  EXPECT_FALSE(decoder.Deadline());
  decoder.Feed("\033[1", start, decoded);
  EXPECT_EQ(start + 25ms, decoder.Deadline());
  decoder.Feed(";", start + 20ms, decoded);
  EXPECT_EQ(start + 45ms, decoder.Deadline());
  decoder.Expire(start + 44ms, decoded);
  EXPECT_TRUE(decoded.empty());
  decoder.Reset();
  EXPECT_FALSE(decoder.Deadline());
  decoder.Feed("5D", start + 50ms, decoded);
  EXPECT_EQ((std::vector<DecodedKey>{{"5"}, {"D"}}), decoded);
}

// A locale of BIG5's shape, with three of its characters. "ε" is A3 60,
// the trail a backtick in ASCII.
CharacterStep FakeBig5(std::string_view bytes, char32_t& ch) {
  unsigned pair = 0;
  const CharacterStep step = test_locales::Big5Pair(bytes, pair);
  if (step != CharacterStep::kDone) return step;
  switch (pair) {
    case 0xA360:
      ch = U'ε';
      break;
    case 0xA4A4:
      ch = U'中';
      break;
    case 0xA143:
      ch = U'·';  // BIG5's middle dot, which code page 437 has as 250
      break;
    default:
      return CharacterStep::kInvalid;
  }
  return CharacterStep::kDone;
}

struct MultiByteCase {
  const char* name;
  std::vector<Burst> bursts;
  std::vector<std::string> keys;  // "" for a refusal
};
void PrintTo(const MultiByteCase& c, std::ostream* out) { *out << c.name; }

class MultiByteLocaleTest : public testing::TestWithParam<MultiByteCase> {};

TEST_P(MultiByteLocaleTest, TakesWholeCharactersAndRefusesThemWhole) {
  std::string error;
  const auto terminfo = Terminfo::Load("xterm-256color", error);
  ASSERT_TRUE(terminfo) << error;
  KeyDecoder decoder(KeySequencesFor(*terminfo), TypedCharset::MultiByte(FakeBig5), 25ms);
  std::vector<DecodedKey> decoded;
  for (const Burst& burst : GetParam().bursts)
    decoder.Feed(burst.bytes, Clock::time_point{} + std::chrono::milliseconds(burst.at_ms), decoded);
  if (const auto deadline = decoder.Deadline()) decoder.Expire(*deadline, decoded);
  std::vector<std::string> keys;
  for (const DecodedKey& key : decoded) keys.push_back(key.key);
  EXPECT_EQ(GetParam().keys, keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultiByteLocaleTest,
    testing::Values(MultiByteCase{"ATrailInAsciisRangeIsPartOfTheCharacter",
                                  {{0,
                                    "a\xa3\x60"
                                    "b"}},
                                  {"a", "\xee", "b"}},
                    MultiByteCase{"ACharacterCodePage437LacksIsOneRefusal", {{0, "\xa4\xa4x"}}, {kRefused, "x"}},
                    MultiByteCase{"ACharacterSplitAcrossBursts", {{0, "\xa1"}, {500, "\x43"}}, {"\xfa"}},
                    MultiByteCase{"ALeadBeforeAKeyIsRefusedAndTheKeyArrives", {{0, "\xa3\033[A"}}, {kRefused, Ext(72)}},
                    MultiByteCase{
                        "ALeadBeforeAControlIsRefusedAndTheControlArrives", {{0, "\xa3\r"}}, {kRefused, "\r"}},
                    MultiByteCase{"ATrailThatIsNoneBeginsAfresh", {{0, "\xa3 \xa3\x60"}}, {kRefused, " ", "\xee"}},
                    MultiByteCase{"AByteThatLeadsNothingIsRefused", {{0, "\xff\x80z"}}, {kRefused, kRefused, "z"}},
                    MultiByteCase{"AltWithACharacterIsDroppedWhole", {{0, "\033\xa3\x60q"}}, {"q"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The terminal's answers to the question where its cursor is.
TEST(KeyDecoder, CursorPositionReportsAreReportsNotKeys) {
  std::string error;
  const auto terminfo = Terminfo::Load("xterm-256color", error);
  ASSERT_TRUE(terminfo) << error;
  KeyDecoder decoder(KeySequencesFor(*terminfo), TypedCharset::Utf8(), 25ms);
  std::vector<DecodedKey> decoded;
  // Awaited, a report is one even where it reads as xterm's Shift-F3;
  // keys typed before and between arrive as keys.
  decoder.ExpectReports(2);
  decoder.Feed("a\033[1;2Rb\033[1;3", Clock::time_point{}, decoded);
  decoder.Feed("R\033[1;2R\033[12;34R", Clock::time_point{} + 1ms, decoded);
  const std::vector<DecodedKey> want = {{"a"},
                                        {{}, CursorReport{1, 2}},
                                        {"b"},
                                        {{}, CursorReport{1, 3}},
                                        // No more awaited: the key string wins, and any other report is one.
                                        {Ext(scan::kShiftF3)},
                                        {{}, CursorReport{12, 34}}};
  EXPECT_EQ(want, decoded);
  for (const DecodedKey& key : decoded) EXPECT_FALSE(key.Refused());

  // Not reports: no column, a zero, too many digits, Alt before it.
  decoded.clear();
  decoder.ExpectReports(4);
  decoder.Feed("\033[5R\033[0;4R\033[12345;1R\033\033[3;4Rz", Clock::time_point{} + 2ms, decoded);
  EXPECT_EQ((std::vector<DecodedKey>{{"z"}}), decoded);
  decoder.Reset();
  decoded.clear();
  decoder.Feed("\033[1;2R", Clock::time_point{} + 3ms, decoded);
  EXPECT_EQ((std::vector<DecodedKey>{{Ext(scan::kShiftF3)}}), decoded) << "Reset forgets the reports awaited";
}

}  // namespace
}  // namespace quaymark
