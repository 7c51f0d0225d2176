#include "terminal/tty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "os/fd_io.h"

namespace quaymark {

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT};

int g_signal_pipe[2] = {-1, -1};
struct sigaction g_previous[std::size(kCaughtSignals)];
// The signals caught and not yet taken, one bit each.
std::atomic<unsigned> g_caught{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "set from a signal handler");

extern "C" void OnSignal(int signal_number) {
  const int saved_errno = errno;
  g_caught.fetch_or(SignalBit(signal_number), std::memory_order_relaxed);
  // Only a wake-up: when the pipe is full, the wait is woken already.
  const unsigned char byte = 0;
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
bool InstallSignals() {
  if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) Catch(kCaughtSignals[i]);
  }
  return true;
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kCaughtSignals); ++i) sigaction(kCaughtSignals[i], &g_previous[i], nullptr);
  for (int& fd : g_signal_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  g_caught.store(0);
}

// The signals caught since the last time, with the pipe emptied first, so
// that a signal caught meanwhile leaves a byte to wake the next wait.
unsigned TakeCaughtSignals() {
  unsigned char bytes[256];
  while (ReadSome(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
  return g_caught.exchange(0);
}

// Milliseconds for poll until `deadline`; -1 for none.
int PollTimeout(std::optional<TtySession::Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - TtySession::Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// A descriptor of the terminal of `fd` that is the program's alone, so
// that making it non-blocking changes nothing for the shell.
int OpenOutput(int fd) {
  if (const char* name = ttyname(fd)) {
    const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) return fd;
    if (fd >= 0) close(fd);
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

TtySession::~TtySession() { Stop(); }

bool TtySession::Start(int input_fd, int output_fd) {
  if (started_) return true;
  if (!isatty(input_fd) || !isatty(output_fd)) return false;
  if (tcgetattr(input_fd, &shell_modes_) != 0) return false;
  input_fd_ = input_fd;
  output_fd_ = OpenOutput(output_fd);
  if (output_fd_ < 0) return false;
  if (!InstallSignals()) {
    close(output_fd_);
    output_fd_ = -1;
    return false;
  }
  program_modes_ = shell_modes_;
  // Keys byte by byte, unechoed; Ctrl-C, Ctrl-\ and Ctrl-Z still signal,
  // but without the terminal throwing away output not yet shown, so that a
  // frame cut short does not leave the screen other than the program knows
  // it (a suspension's end would be drawn in the wrong place).
  program_modes_.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  program_modes_.c_lflag |= NOFLSH;
  program_modes_.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP);
  // Output byte for byte: a line feed only moves down.
  program_modes_.c_oflag &= ~OPOST;
  program_modes_.c_cc[VMIN] = 1;
  program_modes_.c_cc[VTIME] = 0;
  started_ = true;
  pending_ = 0;
  ProgramModes();
  return true;
}

void TtySession::Stop() {
  if (!started_) return;
  ShellModes();
  RestoreSignals();
  close(output_fd_);
  output_fd_ = -1;
  started_ = false;
}

int TtySession::Write(std::string_view bytes, std::optional<Clock::time_point> deadline) {
  while (!bytes.empty()) {
    const ssize_t count = RetryOnInterrupt([&] { return write(output_fd_, bytes.data(), bytes.size()); });
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return 0;  // the terminal is gone
    // The terminal takes nothing now: wait for room, a signal or the deadline.
    if (const int ending = EndingSignal()) return ending;
    pollfd fds[2] = {{output_fd_, POLLOUT, 0}, {g_signal_pipe[0], POLLIN, 0}};
    const int timeout = PollTimeout(deadline);
    if (poll(fds, 2, timeout) == 0 && deadline) return 0;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return 0;
  }
  return 0;
}

TtySession::Wait TtySession::WaitForInput(std::optional<Clock::time_point> deadline) {
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, PollTimeout(deadline));
  if (ready < 0) return errno == EINTR ? Wait::kSignal : Wait::kHangUp;
  if (ready == 0) return Wait::kTimeout;
  if (fds[1].revents & POLLIN) {
    pending_ |= TakeCaughtSignals();
    return Wait::kSignal;
  }
  if (fds[0].revents & POLLIN) return Wait::kInput;
  return Wait::kHangUp;  // the terminal went away without a hang-up signal
}

std::optional<std::string> TtySession::ReadInput() {
  // A terminal's input queue holds at most 4 KB: a paste comes in blocks of that.
  char buffer[4096];
  // After poll there is at least one byte; with VMIN 1 read takes what is there.
  const ssize_t count = ReadSome(input_fd_, buffer, sizeof buffer);
  if (count > 0) return std::string(buffer, static_cast<std::size_t>(count));
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::string();
  return std::nullopt;  // the end of the terminal's input: it hung up
}

void TtySession::DiscardInput() {
  if (started_) tcflush(input_fd_, TCIFLUSH);
}

unsigned TtySession::PendingSignals() {
  if (g_signal_pipe[0] >= 0) pending_ |= TakeCaughtSignals();
  return pending_;
}

int TtySession::EndingSignal() {
  const unsigned pending = PendingSignals();
  for (int signal_number : kEndingSignals)
    if (pending & SignalBit(signal_number)) return signal_number;
  return 0;
}

int TtySession::TakeEndingSignal() {
  const int ending = EndingSignal();
  if (ending != 0) {
    pending_ &= ~SignalBit(ending);
    ended_by_ = ending;
  }
  return ending;
}

int TtySession::SignalFd() const { return g_signal_pipe[0]; }

void TtySession::ShellModes() {
  if (started_) tcsetattr(input_fd_, TCSANOW, &shell_modes_);
}

void TtySession::ProgramModes() {
  if (started_) tcsetattr(input_fd_, TCSANOW, &program_modes_);
}

void TtySession::RawModes() {
  if (!started_) return;
  termios modes = program_modes_;
  modes.c_lflag &= ~ISIG;
  tcsetattr(input_fd_, TCSANOW, &modes);
}

void TtySession::KeyModes() {
  if (!started_) return;
  termios modes = shell_modes_;
  modes.c_lflag &= ~(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(input_fd_, TCSANOW, &modes);
}

void TtySession::Suspend() {
  ShellModes();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  ProgramModes();
  // The continuation is this suspension's end, not news.
  pending_ = PendingSignals() & ~SignalBit(SIGCONT);
}

std::optional<std::pair<int, int>> TtySession::Size() const {
  winsize size{};
  if (ioctl(output_fd_ >= 0 ? output_fd_ : input_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return std::nullopt;
  return std::pair<int, int>(size.ws_row, size.ws_col);
}

}  // namespace quaymark
