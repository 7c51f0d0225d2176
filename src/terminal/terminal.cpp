// The terminal taken and given back: start and stop, the signals, and the
// shell's turn. The renderer is in terminal_frame.cpp, the keyboard in
// terminal_keys.cpp.
//
// ncurses enters the alternate screen as it starts and endwin() would leave
// it and move the cursor to the bottom-left, so the alternate screen is left
// at once and endwin() is never called: the terminal is given back with
// reset_shell_mode() after the cursor is placed.
//
// Signal handlers only write the signal's number to a pipe; the key waits
// poll that pipe beside standard input and act on what came.
// `pending_signals_` keeps the signals read from the pipe and not yet acted
// on, one bit each.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iterator>

#include "console/failure.h"
#include "terminal/terminal_internal.h"

#include <curses.h>
#include <term.h>

namespace quaymark {

using namespace terminal_internal;

namespace {

constexpr int kEscapeDelayMs = 25;

constexpr int kCaughtSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH};
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

int g_signal_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kCaughtSignals)];

constexpr unsigned Bit(int signal_number) { return 1u << signal_number; }

extern "C" void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void Catch(int signal_number) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started (nohup, a background job of a
// shell without job control) stays ignored.
void InstallSignals() {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(kNeedsTerminal);
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) Catch(kCaughtSignals[i]);
  }
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// The signals that came since the last call, as bits.
unsigned DrainSignalPipe() {
  unsigned signals = 0;
  unsigned char bytes[64];
  ssize_t count;
  while ((count = read(g_signal_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i)
      if (bytes[i] < 32) signals |= Bit(bytes[i]);
  }
  return signals;
}

// newterm() has sent smcup. doupdate() flushes ncurses' output, with the
// clearing of the first update held back, and rmcup goes out through stdio,
// as putp() writes it; the first frame then clears the main screen.
void LeaveAlternateScreen() {
  clearok(curscr, FALSE);
  clearok(newscr, FALSE);
  doupdate();
  if (const char* rmcup = Capability("rmcup")) {
    putp(rmcup);
    std::fflush(stdout);
  }
  clearok(curscr, TRUE);
}

}  // namespace

namespace terminal_internal {

int SignalPipe() { return g_signal_pipe[0]; }

}  // namespace terminal_internal

// ---- Start and stop --------------------------------------------------------

Terminal::Terminal(Screen& screen) : screen_(screen) {}

Terminal::~Terminal() {
  try {
    Stop();
  } catch (...) {
  }
}

void Terminal::Start() {
  if (started_) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw Failure(kNeedsTerminal);
  std::setlocale(LC_CTYPE, "");
  // Look the terminal up before anything is sent to it: one that cannot
  // place the cursor cannot show the screen.
  int setup_error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) throw Failure(kNeedsTerminal);
  const bool addressable = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) throw Failure(kNeedsTerminal);

  // Caught before ncurses starts, so that it installs no handlers of its own.
  InstallSignals();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    RestoreSignals();
    throw Failure(kNeedsTerminal);
  }
  set_escdelay(kEscapeDelayMs);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // No meta(): ncurses already passes all 8 bits of each byte where the tty
  // delivers them, and meta() would send smm, which changes what xterm's
  // Alt key sends and is never undone.
  nodelay(stdscr, TRUE);
  typeahead(-1);
  DefineCommonKeys();
  colour_ = has_colors() && start_color() == OK;
  curs_set(1);
  def_prog_mode();
  LeaveAlternateScreen();

  PrepareRenderer();
  started_ = true;
  // ncurses prefers LINES and COLUMNS from the environment, which may be stale.
  CheckSize();
}

void Terminal::Stop() {
  if (!started_) return;
  if (handed_over_) TakeBack();
  Release();
  RestoreSignals();
  started_ = false;
}

// The terminal as the shell expects it, showing the last frame, with the
// cursor visible where the model has it.
void Terminal::Release() {
  Flush();
  // Through ncurses, so that its record of the attributes stays right.
  EmitStyle(A_NORMAL, 0);
  Emit(Capability("sgr0"));
  Emit(Capability("cnorm"));
  Send();
  reset_shell_mode();
}

// Program modes again after the terminal was away; what it shows now is
// unknown, so the next Flush repaints it all.
void Terminal::Retake() {
  reset_prog_mode();
  // ncurses would send smkx only at its next read, after the first key
  // came in the wrong form.
  Emit(Capability("smkx"));
  Emit(Capability("cnorm"));
  CheckSize();
  screen_.Invalidate();
}

// ---- Signals -----------------------------------------------------------------

int Terminal::TakeEndingSignal() {
  pending_signals_ |= DrainSignalPipe();
  for (int signal_number : kEndingSignals) {
    if (pending_signals_ & Bit(signal_number)) {
      pending_signals_ &= ~Bit(signal_number);
      return signal_number;
    }
  }
  return 0;
}

void Terminal::ActOnSignals() {
  if (const int ending = TakeEndingSignal()) throw ProgramExit{128 + ending};
  bool redraw = false;
  if (pending_signals_ & Bit(SIGTSTP)) {
    Suspend();
    redraw = true;
  }
  if (pending_signals_ & Bit(SIGWINCH)) {
    CheckSize();
    redraw = redraw || layout_changed_;
  }
  pending_signals_ = 0;
  // Only then: a pause after a command keeps its output on screen.
  if (redraw) Flush();
}

// Ctrl-Z: the terminal goes back to the shell while the program is stopped,
// and comes back repainted when it continues.
void Terminal::Suspend() {
  Release();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  Retake();
  Send();
}

// ---- The shell's turn ----------------------------------------------------------

void Terminal::HandOver() {
  if (!started_ || handed_over_) return;
  Flush();
  // The command's output comes in the colours a frame ends in with doupdate.
  EmitStyle(A_NORMAL, 0);
  EmitScrollRegion(0, std::min(Screen::kWindowRows, LINES) - 1);
  // Setting the scroll region homes the cursor.
  EmitText(CursorMove(-1, -1, screen_.Row() - 1, screen_.Column() - 1));
  Send();
  reset_shell_mode();
  handed_over_ = true;
}

void Terminal::TakeBack() {
  if (!started_ || !handed_over_) return;
  handed_over_ = false;
  // The command's last lines stay as they are until the next Flush; saving
  // the cursor keeps it where the command left it.
  Emit(Capability("sc"));
  EmitScrollRegion(0, LINES - 1);
  Emit(Capability("rc"));
  Send();
  // A resize meanwhile is found by Retake.
  pending_signals_ &= ~(Bit(SIGWINCH) | Bit(SIGTSTP));
  Retake();
  Send();
}

int Terminal::WaitHandedOver(int fd, int timeout_ms) {
  if (const int ending = TakeEndingSignal()) return ending;
  pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};  // poll skips fd -1
  poll(fds, 2, timeout_ms);
  return TakeEndingSignal();
}

void Terminal::WriteBelow(std::string_view text) {
  Emit(Capability("sgr0"));
  EmitText("\r\n");
  EmitText(text);
  Send();
}

}  // namespace quaymark
