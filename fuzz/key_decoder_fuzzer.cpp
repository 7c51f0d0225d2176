// Arbitrary bytes as what a terminal sends, cut into bursts at arbitrary
// times. The decoder never gives more keys than bytes, every key is one
// character or code 0 and a scan code, the same bytes at the same times in
// other cuts give the same keys, and after its deadline nothing waits:
// keys typed then, after a byte that is refused, all arrive.
#include <string>
#include <vector>

#include "fuzz_target.h"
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

// Feeds `input` from its third byte on, cut after each byte that equals
// the first (when `cut`), the second byte giving the milliseconds between
// bursts; `bytes` gets how many were fed before the closing test bytes.
std::vector<DecodedKey> Decode(std::string_view input, bool cut, std::size_t& bytes) {
  KeyDecoder decoder(Sequences(), std::nullopt, milliseconds(25));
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
  decoder.Feed("\xff" "ab", now, out);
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
    KeyDecoder whole(Sequences(), std::nullopt, milliseconds(25));
    std::vector<DecodedKey> out;
    whole.Feed(input.substr(2), Clock::time_point{}, out);
    whole.Feed("\xff" "ab", Clock::time_point{} + milliseconds(1000), out);
    QUAYMARK_PROPERTY(out == keys);
  }
}

}  // namespace quaymark::fuzz
