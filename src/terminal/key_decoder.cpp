// The decoder is a small state machine. In the ground state bytes are
// characters. Esc begins a sequence, kept in `sequence_` from its Esc; the
// grammar decides when it ends (kCsi, kSs3, kMouse), and a sequence that the
// grammar ends but that begins a longer known key string goes on in kLonger.
// Every state but the ground one waits for time: Deadline is the last byte's
// time plus the escape delay, and Settle ends what waits then.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "console/cp437.h"
#include "console/keyboard.h"

namespace quaymark {

namespace {

constexpr unsigned char kEsc = 27;
// Longer sequences are still taken whole, but only this much is kept.
constexpr std::size_t kMaxSequence = 32;
constexpr int kMouseReportBytes = 3;

// The PC's scan codes of the letter and digit keys, for Alt with them.
constexpr unsigned char kLetterScan[] = {
    scan::kAltA, scan::kAltB, scan::kAltC, scan::kAltD, scan::kAltE, scan::kAltF, scan::kAltG, scan::kAltH, scan::kAltI,
    scan::kAltJ, scan::kAltK, scan::kAltL, scan::kAltM, scan::kAltN, scan::kAltO, scan::kAltP, scan::kAltQ, scan::kAltR,
    scan::kAltS, scan::kAltT, scan::kAltU, scan::kAltV, scan::kAltW, scan::kAltX, scan::kAltY, scan::kAltZ};
constexpr unsigned char kDigitScan[] = {scan::kAlt0, scan::kAlt1, scan::kAlt2, scan::kAlt3, scan::kAlt4,
                                        scan::kAlt5, scan::kAlt6, scan::kAlt7, scan::kAlt8, scan::kAlt9};
static_assert(std::size(kLetterScan) == 26 && std::size(kDigitScan) == 10);

// The bytes that begin a UTF-8 character: how many continuation bytes
// follow, and the range the first of them must fall in, so that no
// character is taken in a longer form than its own, from among the
// surrogates or beyond U+10FFFF. Every later one is 80-BF.
struct LeadBytes {
  unsigned char first, last;
  int continuations;
  unsigned char low, high;
};

constexpr LeadBytes kLeadBytes[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF}, {0xED, 0xED, 2, 0x80, 0x9F},
    {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF}, {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

std::optional<std::string> AltKey(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return ExtendedKey(kLetterScan[byte - 'a']);
  if (byte >= 'A' && byte <= 'Z') return ExtendedKey(kLetterScan[byte - 'A']);
  if (byte >= '0' && byte <= '9') return ExtendedKey(kDigitScan[byte - '0']);
  return std::nullopt;
}

bool IsParameterOrIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> sequences, TypedCharset charset, std::chrono::milliseconds escape_delay)
    : sequences_(std::move(sequences)), charset_(std::move(charset)), escape_delay_(escape_delay) {}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now, std::vector<DecodedKey>& out) {
  Expire(now, out);
  for (char byte : bytes) TakeByte(static_cast<unsigned char>(byte), out);
  if (!bytes.empty()) last_byte_ = now;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
  if (mode_ == Mode::kGround) return std::nullopt;
  return last_byte_ + escape_delay_;
}

void KeyDecoder::Expire(Clock::time_point now, std::vector<DecodedKey>& out) {
  const auto deadline = Deadline();
  if (deadline && now >= *deadline) Settle(out);
}

void KeyDecoder::Reset() {
  StartOver();
  missing_ = 0;
  multi_.clear();
  reports_expected_ = 0;
}

void KeyDecoder::StartOver() {
  mode_ = Mode::kGround;
  sequence_.clear();
  overlong_ = false;
  alt_ = false;
  mouse_bytes_left_ = 0;
}

// The wait is over: a lone Esc is Esc, Esc O alone is Alt-O, anything else
// begun is dropped.
void KeyDecoder::Settle(std::vector<DecodedKey>& out) {
  if (!alt_ && sequence_ == "\x1b") {
    out.push_back({std::string(1, static_cast<char>(kEsc))});
  } else if (!alt_ && sequence_ == "\x1bO") {
    out.push_back({*AltKey('O')});
  } else if (const KeySequence* known = mode_ == Mode::kLonger && !alt_ ? Find(sequence_) : nullptr) {
    out.push_back({known->key});
  }
  StartOver();
}

void KeyDecoder::TakeByte(unsigned char byte, std::vector<DecodedKey>& out) {
  if (mode_ != Mode::kGround) {
    TakeInSequence(byte, out);
  } else if (byte == kEsc) {
    EndBrokenCharacter(out);
    mode_ = Mode::kEscape;
    sequence_.assign(1, static_cast<char>(kEsc));
  } else {
    TakeCharacterByte(byte, out);
  }
}

void KeyDecoder::TakeInSequence(unsigned char byte, std::vector<DecodedKey>& out) {
  const auto append = [&] {
    if (sequence_.size() < kMaxSequence) {
      sequence_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
  };
  // A byte the grammar has no place for ends the sequence unfinished; the
  // byte starts afresh.
  const auto abandon = [&] {
    StartOver();
    TakeByte(byte, out);
  };
  switch (mode_) {
    case Mode::kEscape: {
      if (byte == kEsc) {
        alt_ = true;  // Esc before a key is Alt with it
        return;
      }
      const std::string candidate = sequence_ + static_cast<char>(byte);
      if (const KeySequence* known = Find(candidate); known != nullptr && !IsPrefixOfLonger(candidate)) {
        if (!alt_) out.push_back({known->key});
        StartOver();
      } else if (byte == '[') {
        sequence_ = candidate;
        mode_ = Mode::kCsi;
      } else if (byte == 'O') {
        sequence_ = candidate;
        mode_ = Mode::kSs3;
      } else if (byte >= 0x80) {
        // Alt with a character of more than one byte: the character is
        // decoded and dropped.
        StartOver();
        alt_ = true;
        TakeCharacterByte(byte, out);
      } else {
        if (!alt_) {
          if (auto key = AltKey(byte)) out.push_back({*key});
        }
        StartOver();
      }
      return;
    }
    case Mode::kCsi:
    case Mode::kSs3:
      if (mode_ == Mode::kCsi && byte == 'M' && sequence_ == "\x1b[") {
        mode_ = Mode::kMouse;
        mouse_bytes_left_ = kMouseReportBytes;
      } else if (IsParameterOrIntermediate(byte)) {
        append();
      } else if (IsFinal(byte)) {
        append();
        EndSequence(out);
      } else {
        abandon();
      }
      return;
    case Mode::kMouse:
      if (--mouse_bytes_left_ == 0) StartOver();
      return;
    case Mode::kLonger:
      if (byte < 0x20 || byte > 0x7E) {
        abandon();
        return;
      }
      append();
      EndSequence(out);
      return;
    case Mode::kGround:
      return;
  }
}

void KeyDecoder::EndSequence(std::vector<DecodedKey>& out) {
  const std::optional<CursorReport> report = overlong_ || alt_ ? std::nullopt : AsReport(sequence_);
  if (report && reports_expected_ > 0) {
    --reports_expected_;
    out.push_back({{}, report});
    StartOver();
    return;
  }
  if (!overlong_ && IsPrefixOfLonger(sequence_)) {
    mode_ = Mode::kLonger;
    return;
  }
  const KeySequence* known = overlong_ ? nullptr : Find(sequence_);
  if (known != nullptr && !alt_) {
    out.push_back({known->key});
  } else if (report) {
    out.push_back({{}, report});
  }
  StartOver();
}

// Esc [ row ; column R, both numbers of one to four digits.
std::optional<CursorReport> KeyDecoder::AsReport(std::string_view sequence) const {
  if (sequence.size() < 6 || sequence.substr(0, 2) != "\x1b[" || sequence.back() != 'R') return std::nullopt;
  const std::string_view body = sequence.substr(2, sequence.size() - 3);
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return -1;
    int value = 0;
    for (char digit : digits) {
      if (digit < '0' || digit > '9') return -1;
      value = value * 10 + (digit - '0');
    }
    return value;
  };
  const int row = number(body.substr(0, semicolon));
  const int column = number(body.substr(semicolon + 1));
  if (row <= 0 || column <= 0) return std::nullopt;
  return CursorReport{row, column};
}

const KeySequence* KeyDecoder::Find(std::string_view bytes) const {
  for (const KeySequence& entry : sequences_)
    if (entry.bytes == bytes) return &entry;
  return nullptr;
}

bool KeyDecoder::IsPrefixOfLonger(std::string_view bytes) const {
  return std::any_of(sequences_.begin(), sequences_.end(), [&](const KeySequence& entry) {
    return entry.bytes.size() > bytes.size() && std::string_view(entry.bytes).substr(0, bytes.size()) == bytes;
  });
}

// ---- Characters ------------------------------------------------------------

void KeyDecoder::TakeCharacterByte(unsigned char byte, std::vector<DecodedKey>& out) {
  if (charset_.kind == TypedCharset::Kind::kMultiByte && TakeMultiByte(byte, out)) return;
  if (byte < 0x80) {
    EndBrokenCharacter(out);
    TakeCharacter(byte, out);
    return;
  }
  if (charset_.kind == TypedCharset::Kind::kSingleByte) {
    const char32_t ch = charset_.high_bytes[byte - 0x80];
    if (ch == kNoCharacter) {
      alt_ = false;
      out.push_back({});
    } else {
      TakeCharacter(ch, out);
    }
    return;
  }
  if (missing_ > 0) {
    if (byte >= low_ && byte <= high_) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--missing_ == 0) TakeCharacter(partial_, out);
      return;
    }
    // The byte that broke the character may begin the next one.
    EndBrokenCharacter(out);
  }
  for (const auto& lead : kLeadBytes) {
    if (byte >= lead.first && byte <= lead.last) {
      partial_ = static_cast<char32_t>(byte & (0x3F >> lead.continuations));
      missing_ = lead.continuations;
      low_ = lead.low;
      high_ = lead.high;
      return;
    }
  }
  alt_ = false;
  out.push_back({});
}

// A byte in a multi-byte locale: the first of a character beyond ASCII, or
// a later one of a character begun (which may be in ASCII's range, as
// BIG5's A3 60 is "ε"). False for a byte left to be read as ASCII.
bool KeyDecoder::TakeMultiByte(unsigned char byte, std::vector<DecodedKey>& out) {
  constexpr std::size_t kLongestCharacter = 8;
  // Control characters are never part of one.
  if (byte < 0x20 || byte == 0x7F || (multi_.empty() && byte < 0x80)) return false;
  multi_.push_back(static_cast<char>(byte));
  char32_t ch = 0;
  const CharacterStep step = charset_.decode(multi_, ch);
  if (step == CharacterStep::kMore && multi_.size() < kLongestCharacter) return true;
  if (step == CharacterStep::kDone) {
    multi_.clear();
    TakeCharacter(ch, out);
    return true;
  }
  // No character: refused whole. A byte that broke one begun may begin the
  // next one, or be ASCII.
  const bool broke_one = multi_.size() > 1;
  multi_.clear();
  alt_ = false;
  out.push_back({});
  if (broke_one) TakeCharacterByte(byte, out);
  return true;
}

// A character whose bytes stopped before its last one is refused.
void KeyDecoder::EndBrokenCharacter(std::vector<DecodedKey>& out) {
  if (missing_ == 0 && multi_.empty()) return;
  missing_ = 0;
  multi_.clear();
  alt_ = false;
  out.push_back({});
}

void KeyDecoder::TakeCharacter(char32_t ch, std::vector<DecodedKey>& out) {
  if (alt_) {
    alt_ = false;  // Alt with anything but a letter or digit
    return;
  }
  switch (ch) {
    case '\r':
    case '\n':
      out.push_back({"\r"});
      return;
    case 8:
    case 127:
      out.push_back({"\b"});
      return;
    case 0:
      return;  // Ctrl-@ would read as the lead of an extended key
  }
  if (ch < 32) {
    out.push_back({std::string(1, static_cast<char>(ch))});
    return;
  }
  // A character code page 437 lacks, or the picture of a control code
  // (U+266A is byte 13, Enter), which would act as the code itself.
  const auto byte = UnicodeToCp437(ch);
  if (!byte || !IsTypable(*byte)) {
    out.push_back({});
    return;
  }
  out.push_back({std::string(1, static_cast<char>(*byte))});
}

}  // namespace quaymark
