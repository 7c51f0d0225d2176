// A locale of BIG5's shape, for the key decoder's tests and its fuzz
// target: a lead byte 81-FE and a trail 40-7E or A1-FE make one character.
// Header only, so that the fuzz build, which has no test library, uses the
// same one.
#pragma once

#include <string_view>

#include "terminal/key_decoder.h"

namespace quaymark::test_locales {

// One step of reading `bytes` as a character of BIG5's shape; at kDone,
// `pair` holds its two bytes (lead << 8 | trail).
inline CharacterStep Big5Pair(std::string_view bytes, unsigned& pair) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x81 || lead == 0xFF) return CharacterStep::kInvalid;
  if (bytes.size() == 1) return CharacterStep::kMore;
  const auto trail = static_cast<unsigned char>(bytes[1]);
  if (bytes.size() > 2 || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE)))
    return CharacterStep::kInvalid;
  pair = static_cast<unsigned>(lead) << 8 | trail;
  return CharacterStep::kDone;
}

}  // namespace quaymark::test_locales
