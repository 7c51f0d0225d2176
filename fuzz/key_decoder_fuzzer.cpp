// Arbitrary bytes as what a terminal sends, cut into bursts at arbitrary
// times, typed in UTF-8, in a locale of one byte a character or in one of
// BIG5's shape (the second byte's bits choose). The decoder never gives
// more keys than bytes, every key is one character or code 0 and a scan
// code, the same bytes at the same times in other cuts give the same keys,
// and after its deadline nothing waits: keys typed then, after a byte that
// is refused, all arrive.
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "support/big5_shape.h"
#include "terminal/key_decoder.h"
#include "terminal/key_sequences.h"

namespace quaymark::fuzz {
namespace {

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

const std::vector<KeySequence>& Sequences() {
  static const std::vector<KeySequence> sequences = [] {
    std::string error;
    const auto terminfo = Terminfo::Load("xterm-256color", error);
    return terminfo ? KeySequencesFor(*terminfo) : std::vector<KeySequence>{};
  }();
  return sequences;
}

// A locale of BIG5's shape whose characters fill the CJK block.
CharacterStep Big5Shape(std::string_view bytes, char32_t& ch) {
  unsigned pair = 0;
  const CharacterStep step = test_locales::Big5Pair(bytes, pair);
  if (step == CharacterStep::kDone)
    ch = 0x4E00 + static_cast<char32_t>(((pair >> 8) - 0x81) * 0xBF + ((pair & 0xFF) - 0x40));
  return step;
}

int CharsetChoice(std::string_view input) {
  return input.size() > 1 ? (static_cast<unsigned char>(input[1]) >> 6) % 3 : 0;
}

TypedCharset Charset(std::string_view input) {
  const int choice = CharsetChoice(input);
  if (choice == 1) {
    HighBytes latin1;
    for (int byte = 0x80; byte < 0x100; ++byte) latin1[byte - 0x80] = byte >= 0xA0 ? char32_t(byte) : kNoCharacter;
    return TypedCharset::SingleByte(latin1);
  }
  if (choice == 2) return TypedCharset::MultiByte(Big5Shape);
  return TypedCharset::Utf8();
}

// A byte refused in the locale whatever came before it, and two keys: 85 is
// no character of Latin-1, FF none of UTF-8 nor of BIG5's shape.
std::string RefusedThenKeys(std::string_view input) {
  return CharsetChoice(input) == 1 ? "\x85"
                                     "ab"
                                   : "\xff"
                                     "ab";
}

// Feeds `input` from its third byte on, cut after each byte that equals
// the first (when `cut`), the second byte giving the milliseconds between
// bursts; `bytes` gets how many were fed before the closing test bytes.
std::vector<DecodedKey> Decode(std::string_view input, bool cut, std::size_t& bytes) {
  KeyDecoder decoder(Sequences(), Charset(input), milliseconds(25));
  std::vector<DecodedKey> out;
  const char separator = input.empty() ? 0 : input[0];
  const int gap = input.size() > 1 ? static_cast<unsigned char>(input[1]) % 40 : 0;
  const std::string_view bytes_in = input.size() > 2 ? input.substr(2) : std::string_view();
  Clock::time_point now{};
  std::string burst;
  bytes = 0;
  for (char byte : bytes_in) {
    burst += byte;
    if (cut && byte == separator) {
      decoder.Feed(burst, now, out);
      bytes += burst.size();
      burst.clear();
      now += milliseconds(gap);
    }
  }
  decoder.Feed(burst, now, out);
  bytes += burst.size();
  // Past the deadline: an invalid byte and keys that must all arrive.
  now += milliseconds(1000);
  decoder.Feed(RefusedThenKeys(input), now, out);
  QUAYMARK_PROPERTY(out.size() >= 3);
  QUAYMARK_PROPERTY(out[out.size() - 3].Refused());
  QUAYMARK_PROPERTY(out[out.size() - 2].key == "a" && out.back().key == "b");
  QUAYMARK_PROPERTY(!decoder.Deadline());
  return out;
}

}  // namespace

void TestOneInput(std::string_view input) {
  std::size_t bytes = 0;
  const std::vector<DecodedKey> keys = Decode(input, true, bytes);
  QUAYMARK_PROPERTY(keys.size() <= bytes + 3);
  for (const DecodedKey& key : keys) {
    const std::string& text = key.key;
    QUAYMARK_PROPERTY(text.size() <= 2);
    if (text.size() == 2) QUAYMARK_PROPERTY(text[0] == '\0' && text[1] != '\0');
    if (text.size() == 1) QUAYMARK_PROPERTY(text[0] != '\0');
  }
  // The same bytes in one burst at the first time: cut by time or not, a
  // decoder with no gaps between bursts sees the same.
  if (input.size() > 1 && static_cast<unsigned char>(input[1]) % 40 == 0) {
    KeyDecoder whole(Sequences(), Charset(input), milliseconds(25));
    std::vector<DecodedKey> out;
    whole.Feed(input.substr(2), Clock::time_point{}, out);
    whole.Feed(RefusedThenKeys(input), Clock::time_point{} + milliseconds(1000), out);
    QUAYMARK_PROPERTY(out == keys);
  }
}

}  // namespace quaymark::fuzz
