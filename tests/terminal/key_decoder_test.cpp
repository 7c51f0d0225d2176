// The key decoder on tables of bytes and times: whole sequences, dropped
// ones, Alt keys, the Esc deadline, characters of both kinds of locale, and
// the keys after a byte that is refused.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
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
  KeyDecoder decoder(KeySequencesFor(*terminfo), std::nullopt, std::chrono::milliseconds(c.escape_delay_ms));
  const Clock::time_point start{};
  std::vector<DecodedKey> decoded;
  for (const Burst& burst : c.bursts) decoder.Feed(burst.bytes, start + std::chrono::milliseconds(burst.at_ms), decoded);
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
        DecodeCase{"ArrowsInBothModes", "xterm-256color", {{0, "\033[A\033OB\033[C\033OD"}}, {Ext(72), Ext(80), Ext(77), Ext(75)}},
        DecodeCase{"EditingAndFunctionKeys", "xterm-256color",
                   {{0, "\033[2~\033[3~\033[5~\033[6~\033OH\033[F\033OP\033[15~\033[21~\033[24~"}},
                   {Ext(82), Ext(83), Ext(73), Ext(81), Ext(71), Ext(79), Ext(59), Ext(63), Ext(68), Ext(134)}},
        DecodeCase{"LinuxConsoleFunctionKeys", "linux", {{0, "\033[[A\033[[E\033[1~\033[4~"}}, {Ext(59), Ext(63), Ext(71), Ext(79)}},
        DecodeCase{"KeypadEnterAndControls", "vt100", {{0, "\033OM\r\n\x7f\x08\t\x03"}}, {"\r", "\r", "\r", "\b", "\b", "\t", "\x03"}},
        DecodeCase{"LoneEscAfterTheDelay", "xterm-256color", {{0, "\033"}}, {"\033"}},
        DecodeCase{"EscThenALetterLaterIsEscAndTheLetter", "xterm-256color", {{0, "\033"}, {30, "q"}}, {"\033", "q"}},
        DecodeCase{"AltLettersAndDigits", "xterm-256color", {{0, "\033s\033X\033q\0331\0330"}}, {Ext(31), Ext(45), Ext(16), Ext(120), Ext(129)}},
        DecodeCase{"AltOAloneAfterTheDelay", "xterm-256color", {{0, "\033O"}}, {Ext(24)}},
        DecodeCase{"AltWithAnythingElseIsDropped", "xterm-256color", {{0, "\033;\033\r\033\x7f"}, {5, "\033\xc3\xa9z"}}, {"z"}},
        DecodeCase{"SplitArrowWithinTheDelay", "xterm-256color", {{0, "\033"}, {20, "["}, {40, "A"}}, {Ext(72)}},
        DecodeCase{"SplitArrowPastTheDefaultDelay", "xterm-256color", {{0, "\033"}, {30, "[A"}}, {"\033", "[", "A"}},
        DecodeCase{"SplitArrowWithTheDelayRaised", "xterm-256color", {{0, "\033"}, {100, "["}, {200, "A"}}, {Ext(72)}, 150},
        DecodeCase{"CtrlAndShiftArrowsAreDropped", "xterm-256color", {{0, "\033[1;5D\033[1;2Ax"}}, {"x"}},
        DecodeCase{"MouseReportsAreDropped", "xterm-256color",
                   {{0, "\033[M !!\033[M#\xff\xff\033[<0;12;5M\033[<0;12;5m\033[32;10;5Mok"}}, {"o", "k"}},
        DecodeCase{"FocusAndPasteMarkersAreDropped", "xterm-256color", {{0, "\033[I\033[O\033[200~hi\033[201~"}}, {"h", "i"}},
        DecodeCase{"AltWithASequenceIsDropped", "xterm-256color", {{0, "\033\033[Aa"}}, {"a"}},
        DecodeCase{"OverlongSequenceIsDroppedWhole", "xterm-256color",
                   {{0, "\033[" + std::string(200, '1') + "~b"}}, {"b"}},
        DecodeCase{"ABrokenSequenceLetsTheNextKeyThrough", "xterm-256color", {{0, "\033[1\r"}}, {"\r"}},
        DecodeCase{"Utf8Characters", "xterm-256color", {{0, "a\xc3\xa9\xe2\x96\x93"}}, {"a", "\x82", "\xb2"}},
        DecodeCase{"InvalidBytesAreRefusedAndTheKeysAfterThemArrive", "xterm-256color",
                   {{0, "\xff" "a\xc3" "b\xe2\x82" "\033[A"}}, {kRefused, "a", kRefused, "b", kRefused, Ext(72)}},
        DecodeCase{"CharactersCodePage437LacksAreRefused", "xterm-256color", {{0, "\xe2\x82\xacx"}}, {kRefused, "x"}},
        DecodeCase{"CharacterSplitAcrossBursts", "xterm-256color", {{0, "\xc3"}, {1000, "\xa9"}}, {"\x82"}},
        DecodeCase{"CtrlAtIsDropped", "xterm-256color", {{0, std::string("\0z", 2)}}, {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, ALocaleOfOneByteACharacterUsesItsTable) {
  HighBytes latin1;
  for (int byte = 0x80; byte < 0x100; ++byte) latin1[byte - 0x80] = byte >= 0xA0 ? char32_t(byte) : kNoCharacter;
  KeyDecoder decoder({}, latin1, 25ms);
  std::vector<DecodedKey> decoded;
  decoder.Feed("\xe9\x85\xe4", Clock::time_point{}, decoded);
  EXPECT_EQ((std::vector<DecodedKey>{{"\x82"}, {}, {"\x84"}}), decoded) << "é, a byte that is no character, ä";
}

TEST(KeyDecoder, TheDeadlineFollowsTheLastByteAndResetForgetsWhatWaits) {
  KeyDecoder decoder({}, std::nullopt, 25ms);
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

}  // namespace
}  // namespace quaymark
