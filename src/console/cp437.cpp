#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quaymark {

namespace {

constexpr std::array<char32_t, 256> kUnicode = {
#include "console/cp437_table.inc"
};

// (Unicode, byte) sorted by Unicode, for the way back.
const std::array<std::pair<char32_t, std::uint8_t>, 256>& Reverse() {
  static const auto table = [] {
    std::array<std::pair<char32_t, std::uint8_t>, 256> pairs{};
    for (int byte = 0; byte < 256; ++byte) pairs[byte] = {kUnicode[byte], static_cast<std::uint8_t>(byte)};
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kUnicode[byte]; }

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

bool IsTypable(std::uint8_t byte) { return byte >= 32 && byte != 127; }

bool IsTypableText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return IsTypable(static_cast<std::uint8_t>(ch)); });
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  const auto& table = Reverse();
  auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{ch, 0});
  if (it == table.end() || it->first != ch) return std::nullopt;
  return it->second;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char byte : bytes) AppendUtf8(out, kUnicode[static_cast<std::uint8_t>(byte)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k)
      ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    auto byte = UnicodeToCp437(ch);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace quaymark
