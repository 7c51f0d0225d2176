#include "terminal/line_terminal.h"

#include <gtest/gtest.h>

namespace quaymark {
namespace {

// Each way a --line run finds itself without a line or a screen has its
// own words; the missing terminal is named first, since without it the
// rest cannot be told.
TEST(LineProblem, NamesWhatIsMissingFirstTheTerminal) {
  struct Case {
    LineFacts facts;
    const char* words;  // found in the text; "" for none
  } cases[] = {
      {{.has_terminal = true, .input_is_device = true, .input_is_terminal = false}, ""},
      {{.has_terminal = false, .input_is_device = true, .input_is_terminal = false}, "no terminal (/dev/tty)"},
      {{.has_terminal = false, .input_is_device = false, .input_is_terminal = false}, "no terminal (/dev/tty)"},
      {{.has_terminal = true, .input_is_device = false, .input_is_terminal = false}, "not a character device"},
      {{.has_terminal = true, .input_is_device = true, .input_is_terminal = true}, "is the terminal"},
  };
  for (const Case& c : cases) {
    const std::string text = LineProblem(c.facts);
    if (*c.words == '\0') {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find(c.words), std::string::npos) << text;
      EXPECT_TRUE(text.starts_with("--line: ")) << text;
    }
  }
}

}  // namespace
}  // namespace quaymark
