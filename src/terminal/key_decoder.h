// The key decoder: what the terminal sends, as bytes and the times they
// came, turned into PC key texts. It does no input or output of its own, so
// that the same bytes at the same times always give the same keys.
//
// An escape sequence is taken whole, by the grammar terminals send: CSI
// (Esc [, parameter and intermediate bytes, one final byte), SS3 (Esc O and
// one final byte), the three raw bytes of an X10 mouse report after Esc [ M,
// and any longer form one of the known key strings names (the Linux
// console's Esc [ [ A). A sequence that is one of the known key strings
// gives its key; any other is dropped, never read as Esc and letters. Esc
// with a letter or digit is the PC's Alt key (code 0 and the letter's scan
// code); Esc before anything else is dropped with it. A lone Esc is Esc once
// the wait (`escape_delay`) after the last byte has passed with nothing
// more: Deadline says when, and a later Feed or Expire acts on it.
//
// Typed characters come in the locale's encoding (UTF-8, one byte a
// character, or several by the locale's own rules, as BIG5, GBK and
// GB18030 have them) and become code page 437 bytes. A byte that cannot be
// part of a character, a character cut short, one that code page 437
// lacks, or one whose byte is the picture of a control code (IsTypable), is
// refused whole, and decoding goes on with the next byte.
//
// A cursor position report (Esc [ row ; column R) that the terminal sends
// in answer to a question is given as a report, not as a key: always while
// reports are awaited (ExpectReports), else when it is no key string.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark {

// A key string the terminal sends and the PC key text it stands for.
struct KeySequence {
  std::string bytes;  // begins with Esc
  std::string key;
};

// What a single-byte locale's bytes 128-255 are as Unicode; kNoCharacter
// where a byte is none.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
using HighBytes = std::array<char32_t, 128>;

// The bytes of one character of a multi-byte locale read so far: a whole
// character (kDone, with `ch` set), the start of one (kMore), or no
// character at all (kInvalid).
enum class CharacterStep { kDone, kMore, kInvalid };
using MultiByteDecode = std::function<CharacterStep(std::string_view bytes, char32_t& ch)>;

// How typed characters are encoded.
struct TypedCharset {
  enum class Kind { kUtf8, kSingleByte, kMultiByte };
  Kind kind = Kind::kUtf8;
  HighBytes high_bytes{};  // kSingleByte: bytes 128-255
  MultiByteDecode decode;  // kMultiByte: the locale's characters, ASCII being one byte each

  static TypedCharset Utf8() { return {}; }
  static TypedCharset SingleByte(const HighBytes& high) { return {Kind::kSingleByte, high, {}}; }
  static TypedCharset MultiByte(MultiByteDecode decode) { return {Kind::kMultiByte, {}, std::move(decode)}; }
};

// Where the terminal says its cursor is, from 1.
struct CursorReport {
  int row = 0;
  int column = 0;
  bool operator==(const CursorReport&) const = default;
};

// One result of decoding: a key text, a cursor position report, or a
// refusal (neither).
struct DecodedKey {
  std::string key;
  std::optional<CursorReport> report{};
  bool Refused() const { return key.empty() && !report; }
  bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // `sequences`: the terminal's key strings, the first of equal strings
  // winning; `charset`: how typed characters are encoded.
  KeyDecoder(std::vector<KeySequence> sequences, TypedCharset charset, std::chrono::milliseconds escape_delay);

  // Decodes `bytes` that came at `now`, appending what they complete to
  // `out`. What waited past its deadline is settled first.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<DecodedKey>& out);
  // When what waits (an Esc, a sequence begun) is settled; none when
  // nothing waits for time.
  std::optional<Clock::time_point> Deadline() const;
  // Settles what waits if its deadline is past at `now`.
  void Expire(Clock::time_point now, std::vector<DecodedKey>& out);
  // Forgets everything begun, as for keys typed while another program had
  // the terminal, and the reports awaited.
  void Reset();
  // `count` cursor position reports are awaited, to be read as reports
  // even where one looks like a key string (xterm's Shift-F3).
  void ExpectReports(int count) { reports_expected_ = count; }

 private:
  enum class Mode { kGround, kEscape, kCsi, kSs3, kMouse, kLonger };

  void TakeByte(unsigned char byte, std::vector<DecodedKey>& out);
  void TakeInSequence(unsigned char byte, std::vector<DecodedKey>& out);
  void TakeCharacterByte(unsigned char byte, std::vector<DecodedKey>& out);
  void TakeCharacter(char32_t ch, std::vector<DecodedKey>& out);
  void EndBrokenCharacter(std::vector<DecodedKey>& out);
  // A sequence ended by the grammar: its key, a longer known form awaited,
  // or dropped.
  void EndSequence(std::vector<DecodedKey>& out);
  void Settle(std::vector<DecodedKey>& out);
  const KeySequence* Find(std::string_view bytes) const;
  bool IsPrefixOfLonger(std::string_view bytes) const;
  void StartOver();

  bool TakeMultiByte(unsigned char byte, std::vector<DecodedKey>& out);
  std::optional<CursorReport> AsReport(std::string_view sequence) const;

  std::vector<KeySequence> sequences_;
  TypedCharset charset_;
  std::chrono::milliseconds escape_delay_;
  int reports_expected_ = 0;

  Mode mode_ = Mode::kGround;
  std::string sequence_;      // the sequence begun, from its Esc (cut at kMaxSequence)
  bool overlong_ = false;     // the sequence outgrew kMaxSequence and is dropped
  bool alt_ = false;          // an Esc came before the character or sequence begun
  int mouse_bytes_left_ = 0;  // raw bytes of an X10 mouse report still to come
  Clock::time_point last_byte_{};

  // A UTF-8 character begun: its bits so far, the continuation bytes still
  // to come, and the range the next must fall in.
  char32_t partial_ = 0;
  int missing_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  // A character of a multi-byte locale begun: its bytes so far.
  std::string multi_;
};

}  // namespace quaymark
