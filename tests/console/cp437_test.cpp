#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace quaymark {
namespace {

TEST(Cp437, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t ch = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(ch).second) << "byte " << byte << " shares its character";
    auto back = UnicodeToCp437(ch);
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
}

TEST(Cp437, TheGlyphsTheScreensUse) {
  struct Case {
    std::uint8_t byte;
    char32_t ch;
  } cases[] = {{178, U'▓'}, {213, U'╒'}, {205, U'═'}, {184, U'╕'}, {179, U'│'},  {195, U'├'},
               {196, U'─'}, {180, U'┤'}, {212, U'╘'}, {190, U'╛'}, {201, U'╔'},  {187, U'╗'},
               {186, U'║'}, {200, U'╚'}, {188, U'╝'}, {218, U'┌'}, {191, U'┐'},  {192, U'└'},
               {217, U'┘'}, {'A', U'A'}, {1, U'☺'},   {127, U'⌂'}, {0x84, U'ä'}, {255, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.ch) << int(c.byte);
}

TEST(Cp437, TextsConvertBothWays) {
  EXPECT_EQ(Cp437ToUtf8("\xB2\xC9x"), "▓╔x");
  EXPECT_EQ(Utf8ToCp437("Grüße ▓"),
            "Gr\x81\xE1"
            "e \xB2");
  EXPECT_EQ(Utf8ToCp437("€"), "?");
  EXPECT_FALSE(UnicodeToCp437(U'€').has_value());
}

// The pictures of the control codes are no typed text: bytes 0 to 31 and
// 127. Every other byte is.
TEST(Cp437, TypableBytesAreAllButThePicturesOfControlCodes) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(IsTypable(static_cast<std::uint8_t>(byte)), byte >= 32 && byte != 127) << byte;
  }
  EXPECT_TRUE(IsTypableText("song.mp3 caf\x82 \xdb"));
  EXPECT_TRUE(IsTypableText(""));
  EXPECT_FALSE(IsTypableText("notes\ntouch PWNED"));
  EXPECT_FALSE(IsTypableText(std::string("a\0b", 3)));
  EXPECT_FALSE(IsTypableText("x\x7f"));
}

}  // namespace
}  // namespace quaymark
