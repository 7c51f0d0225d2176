// The terminal taken and given back: start and stop, output, the signals,
// and the shell's turn. The keyboard is in terminal_keys.cpp.
//
// Control strings that set the program's modes (keypad, character sets)
// wait in `prologue_` and go out with the next frame, so that the first
// frame, with everything before it, is one write; only the question
// whether the terminal repeats goes before it, in a write of its own.
#include "terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "console/failure.h"
#include "terminal/glyphs.h"
#include "terminal/key_sequences.h"
#include "terminal/terminal_internal.h"

namespace quaymark {

using namespace terminal_internal;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kDefaultEscapeDelay{25};
// How long the last frame and the restoring strings may wait for a
// terminal that does not read before the program gives up on them.
constexpr std::chrono::milliseconds kLastWriteLimit{1000};
// How long the bell may wait for such a terminal.
constexpr std::chrono::milliseconds kBellLimit{100};
// The backdrop's glyph, the one the frames repeat most: the question
// whether the terminal repeats is asked with it.
constexpr std::uint8_t kQuestionGlyph = 178;

constexpr unsigned kRedrawSignals = SignalBit(SIGTSTP) | SignalBit(SIGWINCH) | SignalBit(SIGCONT);

std::string MissingDescription(const std::string& error) {
  return error +
         ": install the terminal's terminfo entry, or set TERM to one this system has, such as "
         "xterm-256color";
}

}  // namespace

namespace terminal_internal {

std::chrono::milliseconds EscapeDelay() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 60000) return kDefaultEscapeDelay;
  return std::chrono::milliseconds(value);
}

}  // namespace terminal_internal

// ---- Start and stop --------------------------------------------------------

Terminal::Terminal(Screen& screen, int input_fd, int output_fd)
    : screen_(screen), input_fd_(input_fd), output_fd_(output_fd) {}

Terminal::~Terminal() {
  try {
    Stop();
  } catch (...) {
  }
}

void Terminal::Start() {
  if (started_) return;
  if (!isatty(input_fd_) || !isatty(output_fd_)) throw Failure(kNeedsTerminal);
  // Looked up before anything is sent to the terminal.
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  std::string error;
  terminfo_ = Terminfo::Load(name, error);
  if (!terminfo_) throw Failure(MissingDescription(error));
  if (!terminfo_->Has(Cap::kCup) || !terminfo_->Has(Cap::kClear))
    throw Failure("Quaymark needs a terminal that can place its cursor; TERM=" + EscapedTerm(name) + " cannot");
  GlyphTable glyphs = MakeGlyphs(LocaleIsUtf8(), LocaleEncoder(), *terminfo_);
  const Glyph question_glyph = glyphs[kQuestionGlyph];
  writer_ = std::make_unique<FrameWriter>(*terminfo_, std::move(glyphs));
  decoder_ = std::make_unique<KeyDecoder>(KeySequencesFor(*terminfo_), LocaleCharset(), EscapeDelay());
  if (!tty_.Start(input_fd_, output_fd_)) throw Failure(kNeedsTerminal);
  started_ = true;
  shown_ = ShownTerminal{};
  CheckSize();
  // Asked once the terminal echoes nothing, so that the answer is read and
  // not shown.
  Ask(question_glyph);
  prologue_ = terminfo_->Expand(Cap::kSmkx);
}

void Terminal::Stop() {
  if (!started_) return;
  if (handed_over_) TakeBack();
  // The last frame and the way out, in one write that waits only so long
  // for a terminal that does not read, or until a signal asks to end. Rows
  // below the last one written are erased by the way out, not drawn.
  const std::string frame = NextFrame(LastRowWritten());
  tty_.Write(frame + Leave(), TtySession::Clock::now() + kLastWriteLimit);
  tty_.Stop();
  started_ = false;
}

// The last row the program wrote on, from 1; 0 for none.
int Terminal::LastRowWritten() const {
  if (shown_.notice)
    return (static_cast<int>(std::string_view(kSmallTerminalNotice).size()) + shown_.columns - 1) /
           std::max(shown_.columns, 1);
  int last = 0;
  for (int row = 1; row <= std::min(Screen::kRows, shown_.rows); ++row)
    if (screen_.RowText(row).find_first_not_of(std::string_view(" \0", 2)) != std::string::npos) last = row;
  return last;
}

// The terminal as the shell expects it: normal attributes, the rows below
// the program's last line in the terminal's own colours, the cursor shown
// at the start of a row below that line (the program's cursor, when it is
// lower), the keypad in its normal mode.
std::string Terminal::Leave() {
  const Terminfo& t = *terminfo_;
  std::string out = writer_->Normal(shown_);
  const int last = LastRowWritten();
  // The row, from 0, where the shell's prompt is to start.
  const int prompt = shown_.notice ? last : std::max(last, screen_.Column() == 1 ? screen_.Row() - 1 : screen_.Row());
  if (last < shown_.rows) {
    out += writer_->Move(shown_, last, 0);
    out += t.Expand(Cap::kEd);
  }
  if (prompt < shown_.rows) {
    out += writer_->Move(shown_, prompt, 0);
  } else {
    out += writer_->Move(shown_, shown_.rows - 1, 0);
    out += t.Has(Cap::kInd) ? t.Expand(Cap::kInd) : t.Expand(Cap::kCud1);
    shown_.row = -1;
  }
  out += writer_->CursorVisibility(shown_, true);
  out += t.Expand(Cap::kRmkx);
  return out;
}

// Program modes again after the terminal was away; what it shows now is
// unknown, so the next Flush repaints it all.
void Terminal::Retake() {
  tty_.ProgramModes();
  prologue_ += terminfo_->Expand(Cap::kSmkx);
  shown_.Forget();
  CheckSize();
}

// ---- Whether the terminal repeats ------------------------------------------

// The question goes out in a write of its own, so that its round trip
// overlaps the reading of the files; the decoder reads the two reports
// awaited as reports, even one that looks like a key string.
void Terminal::Ask(const Glyph& glyph) {
  const std::optional<RepeatQuestion> question = AskWhetherRepeats(*terminfo_, glyph);
  if (!question) return;
  tty_.Write(question->bytes, Clock::now() + kLastWriteLimit);
  const int rows = shown_.rows > 0 ? shown_.rows : Screen::kRows;
  answer_deadline_ = Clock::now() + AnswerWait(BaudOf(tty_.OutputSpeed()), question->bytes.size(), rows);
  decoder_->ExpectReports(2);
  if_repeats_ = question->if_yes;
  asking_ = true;
}

// Reads what the terminal sends until the answers decide or their time has
// passed; keys typed meanwhile are kept. What came while the program read
// its files came in time, however long the reading took. Signals are left
// for the next wait to act on, and a hang-up for the next read of a key.
void Terminal::AwaitAnswers() {
  if (!asking_) return;
  const Clock::time_point began = std::min(Clock::now(), answer_deadline_);
  while (!hung_up_ && tty_.WaitForInput(Clock::now()) == TtySession::Wait::kInput) Take(tty_.ReadInput());
  for (TimedReport& report : reports_) report.came = std::min(report.came, began);
  while (asking_) {
    const Answer answer = ReadAnswers(reports_, answer_deadline_, Clock::now());
    if (answer != Answer::kAwaited || hung_up_ || tty_.EndingSignal() != 0) {
      Decide(answer);
      return;
    }
    switch (tty_.WaitForInput(answer_deadline_ + std::chrono::milliseconds(1))) {
      case TtySession::Wait::kInput:
        Take(tty_.ReadInput());
        break;
      case TtySession::Wait::kHangUp:
        hung_up_ = true;
        break;
      case TtySession::Wait::kSignal:
      case TtySession::Wait::kTimeout:
        break;
    }
  }
}

// Settles the question for good: reports that come later are no answer,
// and one that looks like a key string is that key.
void Terminal::Decide(Answer answer) {
  writer_->SetRepeats(answer == Answer::kRepeats ? if_repeats_ : Repeats::kNone);
  decoder_->ExpectReports(0);
  asking_ = false;
  reports_.clear();
}

// ---- Output ----------------------------------------------------------------

void Terminal::Flush() {
  if (!started_ || handed_over_) return;
  Send(NextFrame());
}

// The strings waiting in the prologue, the frame that brings the
// terminal's first `rows` rows up to the model, which is clean afterwards,
// and the bell asked for since the last frame.
std::string Terminal::NextFrame(int rows) {
  AwaitAnswers();
  if (screen_.NeedsRepaint()) shown_.Forget();
  std::string frame = prologue_ + writer_->Frame(screen_, shown_, rows);
  prologue_.clear();
  screen_.MarkClean();
  if (bell_pending_) frame += terminfo_->Expand(Cap::kBel);
  bell_pending_ = false;
  return frame;
}

// Writes `bytes`; a signal that ends the program while the terminal takes
// nothing ends it there.
void Terminal::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  if (tty_.Write(bytes) != 0) ActOnSignals();
}

void Terminal::Bell() {
  if (!started_) return;
  if (handed_over_) {
    tty_.Write(terminfo_->Expand(Cap::kBel), TtySession::Clock::now() + kBellLimit);
  } else {
    bell_pending_ = true;
  }
}

void Terminal::SetSpeaker(Speaker* speaker) { speaker_ = speaker; }

// Follows a change of the terminal's size; the next Flush lays the screen
// out again (the model, or the notice when the terminal is too small).
void Terminal::CheckSize() {
  const auto size = tty_.Size();
  const int rows = size ? size->first : std::max(terminfo_->Number(NumberCap::kLines), 1);
  const int columns = size ? size->second : std::max(terminfo_->Number(NumberCap::kCols), 1);
  if (rows == shown_.rows && columns == shown_.columns) return;
  shown_.rows = rows;
  shown_.columns = columns;
  // Terminals rewrap or keep their old contents on a resize: paint anew.
  shown_.Forget();
}

// ---- Signals ---------------------------------------------------------------

void Terminal::ActOnSignals() {
  if (const int ending = tty_.TakeEndingSignal()) throw ProgramExit{128 + ending};
  const unsigned pending = tty_.PendingSignals();
  tty_.TakeSignals(kRedrawSignals);
  bool redraw = false;
  if (pending & SignalBit(SIGTSTP)) {
    // Ctrl-Z: the terminal goes back to the shell while the program is
    // stopped, and comes back repainted when it continues.
    tty_.Write(Leave(), TtySession::Clock::now() + kLastWriteLimit);
    tty_.Suspend();
    Retake();
    redraw = true;
  }
  if (pending & SignalBit(SIGCONT)) {
    // Stopped and continued from outside: the terminal may show anything.
    shown_.Forget();
    redraw = true;
  }
  if (pending & SignalBit(SIGWINCH)) {
    const int rows = shown_.rows, columns = shown_.columns;
    CheckSize();
    redraw = redraw || rows != shown_.rows || columns != shown_.columns;
  }
  // Only then: a pause after a command keeps its output on screen.
  if (redraw) Flush();
}

// ---- The shell's turn ------------------------------------------------------

void Terminal::HandOver() {
  if (!started_ || handed_over_) return;
  Flush();
  const Terminfo& t = *terminfo_;
  std::string out = writer_->Normal(shown_);
  if (t.Has(Cap::kCsr)) {
    out += t.Expand(Cap::kCsr, 0, std::min(Screen::kWindowRows, shown_.rows) - 1);
    shown_.row = -1;  // setting the scrolling region homes the cursor
  }
  out += writer_->Move(shown_, screen_.Row() - 1, screen_.Column() - 1);
  out += writer_->CursorVisibility(shown_, true);
  out += t.Expand(Cap::kRmkx);
  Send(out);
  tty_.ShellModes();
  handed_over_ = true;
}

void Terminal::TakeBack() {
  if (!started_ || !handed_over_) return;
  handed_over_ = false;
  const Terminfo& t = *terminfo_;
  // Keys typed while the command ran were meant for it.
  tty_.DiscardInput();
  decoder_->Reset();
  keys_.clear();
  // What the command may have left: the alternate screen, the scrolling
  // region (both with the cursor kept where the command left it), the
  // character sets, mouse reports, bracketed paste, no wrapping. Its last
  // lines stay as they are until the next Flush.
  std::string out = t.Expand(Cap::kSc) + t.Expand(Cap::kRmcup);
  if (t.Has(Cap::kCsr)) out += t.Expand(Cap::kCsr, 0, shown_.rows - 1);
  out +=
      t.Expand(Cap::kRc) + t.Expand(Cap::kEnacs) + t.Expand(Cap::kRmacs) + t.Expand(Cap::kXM, 0) + t.Expand(Cap::kBD);
  if (t.Flag(FlagCap::kAm)) out += t.Expand(Cap::kSmam);
  // A resize meanwhile is found by Retake.
  tty_.TakeSignals(kRedrawSignals);
  Retake();
  Send(out);
}

int Terminal::WaitHandedOver(int fd, int timeout_ms) {
  if (const int ending = tty_.TakeEndingSignal()) return ending;
  pollfd fds[2] = {{tty_.SignalFd(), POLLIN, 0}, {fd, POLLIN, 0}};  // poll skips fd -1
  poll(fds, 2, timeout_ms);
  return tty_.TakeEndingSignal();
}

// ---- A command in a terminal of the program's own --------------------------

class TerminalRelay : public TtyPtyHost {
 public:
  explicit TerminalRelay(Terminal& terminal) : TtyPtyHost(terminal.tty_), terminal_(terminal) {
    terminal_.CommandCursorKeys(false);
  }
  ~TerminalRelay() override {
    // What was typed for the command and not yet read stays the command's.
    terminal_.tty_.DiscardInput();
    terminal_.decoder_->Reset();
    terminal_.keys_.clear();
    terminal_.prologue_ += terminal_.terminfo_->Expand(Cap::kSmkx);
  }
  TerminalRelay(const TerminalRelay&) = delete;
  TerminalRelay& operator=(const TerminalRelay&) = delete;

  unsigned TakeSignals() override {
    const unsigned bits = TtyPtyHost::TakeSignals();
    if (bits & SignalBit(SIGCONT)) terminal_.shown_.Forget();
    if (bits & SignalBit(SIGWINCH)) terminal_.CheckSize();
    if (bits & (SignalBit(SIGCONT) | SignalBit(SIGWINCH))) terminal_.Flush();
    return bits;
  }

  // As Ctrl-Z on the program's own screen: the terminal goes back to the
  // shell while the program is stopped, and is repainted when it goes on.
  void Suspend() override {
    Terminal& t = terminal_;
    t.tty_.Write(t.Leave(), TtySession::Clock::now() + kLastWriteLimit);
    TtyPtyHost::Suspend();
    t.Retake();
    t.tty_.RawModes();
    t.Flush();
  }

 private:
  Terminal& terminal_;
};

std::unique_ptr<PtyHost> Terminal::Relay() {
  Flush();
  return std::make_unique<TerminalRelay>(*this);
}

void Terminal::CommandCursorKeys(bool application) {
  if (!started_) return;
  Send(terminfo_->Expand(application ? Cap::kSmkx : Cap::kRmkx));
}

bool Terminal::SlowLine() const {
  const int baud = BaudOf(tty_.OutputSpeed());
  return baud > 0 && baud <= 2400;
}

void Terminal::WriteBelow(std::string_view text) {
  const Terminfo& t = *terminfo_;
  const std::string ind = t.Has(Cap::kInd) ? t.Expand(Cap::kInd) : t.Expand(Cap::kCud1);
  tty_.Write(t.Expand(Cap::kSgr0) + t.Expand(Cap::kCr) + ind + std::string(text));
  shown_.Forget();
}

}  // namespace quaymark
