// The cursor-key mode a command asks for, read from what it writes.
#include "terminal/cursor_key_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quaymark {
namespace {

TEST(CursorKeyMode, FollowsDecckmAloneOrAmongOtherModesAndAReset) {
  const struct {
    const char* name;
    std::vector<std::string> writes;  // one Feed each
    std::optional<bool> mode;         // what the last write says
  } cases[] = {
      {"curses' smkx", {"\x1b[?1h\x1b="}, true},
      {"curses' rmkx", {"\x1b[?1l\x1b>"}, false},
      {"among other modes", {"\x1b[?1049;1h"}, true},
      {"the last of two wins", {"\x1b[?1h text \x1b[?1l"}, false},
      {"cut between writes", {"\x1b[", "?", "1", "h"}, true},
      {"a reset",
       {"\x1b[?1h\x1b"
        "c"},
       false},
      {"the alternate screen alone", {"\x1b[?1049h"}, std::nullopt},
      {"mode 12 is not mode 1", {"\x1b[?12h"}, std::nullopt},
      {"not private: insert mode", {"\x1b[1h"}, std::nullopt},
      {"a cursor report question", {"\x1b[6n"}, std::nullopt},
      {"text", {"?1h"}, std::nullopt},
      {"an interrupted sequence", {"\x1b[?1\x1b[2J"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CursorKeyMode watch;
    std::optional<bool> last;
    for (const std::string& write : c.writes) last = watch.Feed(write);
    EXPECT_EQ(last, c.mode);
  }
}

}  // namespace
}  // namespace quaymark
