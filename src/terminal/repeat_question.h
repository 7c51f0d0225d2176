// The question whether the terminal repeats a glyph with `rep`, asked once
// at the start, as pure functions: what to send, how long the first frame
// waits for the answers, and what the answers mean. Terminal only sends the
// bytes and hands over the cursor reports as they come.
//
// The question measures one copy of the backdrop's glyph (a carriage
// return, the glyph, a cursor report), then writes the glyph again with
// `rep` straight after it and asks again: xterm and VTE forget the glyph
// to repeat after any other control sequence, so nothing stands between
// the two. The terminal repeats when the second answer moved the cursor
// twice as far as the first. A carriage return and `el` then erase the
// copies in the same write, so that no trace of them is left on the screen
// or in the scrollback a clear pushes it into.
//
// Only reports that came by the deadline count. A late one, or one typed as
// a key (xterm's Shift-F3 is Esc [ 1 ; 2 R), decides nothing: once the
// deadline has passed the answer is no.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "terminal/frame_writer.h"
#include "terminal/glyphs.h"
#include "terminal/key_decoder.h"
#include "terminal/terminfo.h"

namespace quaymark {

// The wait for the answers on a line of 9600 baud or more: a round trip on
// any line a user would call quick, and too short to be seen where no
// answer comes.
inline constexpr std::chrono::milliseconds kAnswerWait{50};
// Below this speed the wait grows by the time the question and its answers
// take to cross the line.
inline constexpr int kQuickLine = 9600;

struct RepeatQuestion {
  std::string bytes;  // sent in one write
  Repeats if_yes;     // what an answer that the terminal repeats allows
};

// The question for `terminfo` about `glyph`; none where the entry has no
// `rep`, no `cr` or `el`, or no cursor report (`u7`, with `u6` in the form
// Esc [ %i%d;%d R), or where its `rep` cannot repeat a glyph of several bytes.
std::optional<RepeatQuestion> AskWhetherRepeats(const Terminfo& terminfo, const Glyph& glyph);

// Bits a second for a termios speed (B9600 and the like); 0 for B0 or one
// not known.
int BaudOf(speed_t speed);

// How long the first frame waits for the answers to a question of
// `question_bytes` on a terminal of `rows` rows whose line runs at `baud`
// (0: not known): kAnswerWait, or on a line slower than kQuickLine as long
// as the question and its answers take to cross it (10 bits a byte) plus
// kAnswerWait.
std::chrono::milliseconds AnswerWait(int baud, std::size_t question_bytes, int rows);

// A cursor report and when it came.
struct TimedReport {
  CursorReport report;
  std::chrono::steady_clock::time_point came;
};

enum class Answer { kAwaited, kRepeats, kDoesNot };

// What the reports mean, in the order they came, at `now`: the first two
// that came by `deadline` decide (kRepeats where both are on one row and
// the second moved twice as far as the first, which moved at all); with
// fewer, kAwaited until the deadline has passed, then kDoesNot.
Answer ReadAnswers(const std::vector<TimedReport>& reports, std::chrono::steady_clock::time_point deadline,
                   std::chrono::steady_clock::time_point now);

}  // namespace quaymark
