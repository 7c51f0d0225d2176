/*
 * Builds one string that makes the terminal measure its own `rep`, works out how long to wait for
 * the reply, and judges the two cursor reports that come back. The functions keep no state: the
 * caller sends the bytes, turns the line speed and question length into a deadline, and passes in
 * the timed reports until the verdict is no longer kAwaited.
 */
#include "terminal/repeat_question.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace quaymark {

namespace {

using Clock = std::chrono::steady_clock;

// The answer's form the reports are read in.
constexpr std::string_view kReportForm = "\033[%i%d;%dR";

// termios speeds are codes that need not equal the bit rate, hence a table; B0 is left out and so
// comes back as 0.
constexpr std::pair<speed_t, int> kSpeeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

int Digits(int value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

}  // namespace

std::optional<RepeatQuestion> AskWhetherRepeats(const Terminfo& t, const Glyph& glyph) {
  const std::string* form = t.String(Cap::kU6);
  if (!t.Has(Cap::kRep) || !t.Has(Cap::kU7) || !t.Has(Cap::kCr) || !t.Has(Cap::kEl) || form == nullptr ||
      *form != kReportForm || glyph.text.empty())
    return std::nullopt;
  // rep writes one byte and repeats it: the byte is left out, so that the
  // glyph written just before is what it repeats, once.
  const std::string repeated = t.Expand(Cap::kRep, 'x', 2);
  // With a count of 2, an expansion such as x Esc [ 1 b starts with the byte itself; cutting that
  // off leaves the part that repeats once.
  if (repeated.size() < 2 || repeated[0] != 'x') return std::nullopt;
  const std::string report = t.Expand(Cap::kU7);
  const std::string cr = t.Expand(Cap::kCr);
  std::string out = cr;
  if (glyph.line_drawing) out += t.Expand(Cap::kSmacs);
  out += glyph.text + report + glyph.text + repeated.substr(1) + report;
  if (glyph.line_drawing) out += t.Expand(Cap::kRmacs);
  out += cr + t.Expand(Cap::kEl);
  // The cast matters where char is signed: a byte of 0x80 or more would be negative and pass as
  // ASCII.
  const bool ascii = glyph.text.size() == 1 && static_cast<unsigned char>(glyph.text[0]) < 0x80;
  return RepeatQuestion{std::move(out), ascii ? Repeats::kAscii : Repeats::kAll};
}

int BaudOf(speed_t speed) {
  const auto found =
      std::find_if(std::begin(kSpeeds), std::end(kSpeeds), [&](const auto& s) { return s.first == speed; });
  return found == std::end(kSpeeds) ? 0 : found->second;
}

std::chrono::milliseconds AnswerWait(int baud, std::size_t question_bytes, int rows) {
  // An unknown speed of 0 must leave here, before the division below.
  if (baud <= 0 || baud >= kQuickLine) return kAnswerWait;
  // Two reports, Esc [ row ; column R, the column a single digit (at most
  // three glyphs of two columns past the first).
  const std::size_t report_bytes = 5 + static_cast<std::size_t>(Digits(std::max(rows, 1)));
  // For 40 question bytes, 24 rows and 1200 baud: (40 + 2 * 7) * 10 = 540 bits, 450 ms, so the
  // wait is 500 ms.
  const std::size_t bits = (question_bytes + 2 * report_bytes) * 10;
  const auto crossing = std::chrono::ceil<std::chrono::milliseconds>(
      std::chrono::duration<double, std::milli>(1000.0 * static_cast<double>(bits) / baud));
  return crossing + kAnswerWait;
}

Answer ReadAnswers(const std::vector<TimedReport>& reports, Clock::time_point deadline, Clock::time_point now) {
  std::vector<CursorReport> in_time;
  for (const TimedReport& timed : reports)
    if (timed.came <= deadline && in_time.size() < 2) in_time.push_back(timed.report);
  // At the deadline itself the answer is still awaited, so a caller must wait past it to get a no.
  if (in_time.size() < 2) return now > deadline ? Answer::kDoesNot : Answer::kAwaited;
  const CursorReport& after_one = in_time[0];
  const CursorReport& after_two = in_time[1];
  // The carriage return put the cursor in column 1.
  const int width = after_one.column - 1;
  // A glyph one column wide reports column 2, then 4 if repeated or 3 if not. Without the width
  // test, two reports at column 1 would count as a yes.
  const bool repeats = width > 0 && after_two.row == after_one.row && after_two.column - after_one.column == 2 * width;
  return repeats ? Answer::kRepeats : Answer::kDoesNot;
}

}  // namespace quaymark
