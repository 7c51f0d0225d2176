// Arbitrary bytes as the text of a number, read the way the colour file's
// numbers are read. The input up to its first NUL is the text; what follows
// the NUL is used as an exponent to write after it.
//
// The value is never NaN. Blanks, tabs and line feeds in front do not
// change it, and neither does anything after a ";", which is how the
// colour file's foreground text, ";" included, still reads as its number.
// A decimal number written with a further exponent after it grows with
// "E+" and shrinks with "E-", never the other way round.
#include <cmath>
#include <string>

#include "console/text.h"
#include "fuzz_target.h"

namespace quaymark::fuzz {
namespace {

// True when the text, after what is skipped in front, is in the &H or &O
// form, where an E is a digit rather than an exponent.
bool Ampersand(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t\n");
  return at != std::string_view::npos && text[at] == '&';
}

}  // namespace

void TestOneInput(std::string_view input) {
  const std::size_t nul = input.find('\0');
  const std::string text(input.substr(0, nul));
  const std::string exponent(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

  const double value = NumberFromText(text);
  QUAYMARK_PROPERTY(!std::isnan(value));
  QUAYMARK_PROPERTY(NumberFromText(" \t\n" + text) == value);
  QUAYMARK_PROPERTY(NumberFromText(text + ";" + exponent) == value);
  if (Ampersand(text)) return;
  QUAYMARK_PROPERTY(std::fabs(NumberFromText(text + "E+" + exponent)) >= std::fabs(value));
  QUAYMARK_PROPERTY(std::fabs(NumberFromText(text + "E-" + exponent)) <= std::fabs(value));
}

}  // namespace quaymark::fuzz
