// Real commands in a pseudo-terminal of the program's own. The real
// terminal is a host of pipes: the test types into one and wakes the loop
// through the other with the signals it says came.
#include "terminal/pty_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "os/fd_io.h"
#include "os/proc_table.h"
#include "terminal/terminal_shell.h"
#include "terminal/tty_session.h"

namespace quaymark {
namespace {

using std::chrono::milliseconds;

class PipeHost : public PtyHost {
 public:
  PipeHost() {
    EXPECT_EQ(pipe2(keys_, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(pipe2(wake_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  ~PipeHost() override {
    for (int fd : {keys_[0], keys_[1], wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  PipeHost(const PipeHost&) = delete;
  PipeHost& operator=(const PipeHost&) = delete;

  int KeysFd() override { return keys_[0]; }
  int WakeFd() override { return wake_[0]; }
  std::optional<std::string> ReadKeys() override {
    char buffer[256];
    const ssize_t count = read(keys_[0], buffer, sizeof buffer);
    if (count > 0) return std::string(buffer, static_cast<std::size_t>(count));
    if (count < 0 && errno == EAGAIN) return std::string();
    return std::nullopt;
  }
  unsigned TakeSignals() override {
    char buffer[64];
    while (read(wake_[0], buffer, sizeof buffer) > 0) {
    }
    const unsigned bits = pending_;
    pending_ = 0;
    return bits;
  }
  void Suspend() override {
    ++suspensions;
    if (on_suspend) on_suspend();
  }

  void Type(const std::string& bytes) { EXPECT_TRUE(WriteAll(keys_[1], bytes)); }
  void Signal(int signal_number) {
    pending_ |= SignalBit(signal_number);
    EXPECT_TRUE(WriteAll(wake_[1], std::string(1, '\0')));
  }
  void HangUp() {
    close(keys_[1]);
    keys_[1] = -1;
  }

  int suspensions = 0;
  std::function<void()> on_suspend;

 private:
  int keys_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  unsigned pending_ = 0;
};

// A run of `command`: what it wrote and how it ended.
struct Ran {
  std::string output;
  PtyCommandEnd end;
  int ticks = 0;
};

Ran RunIn(PipeHost& host, const std::string& command, const std::function<void(int)>& at_tick = {},
          PtyCommandOptions options = {.tick = milliseconds(50)}) {
  ProcTable processes;
  PtyCommand pty(host, processes);
  Ran ran;
  ran.end = pty.Run(
                   command, options,
                   [&](std::string_view bytes) {
                     ran.output += bytes;
                     return std::string();
                   },
                   [&] {
                     ++ran.ticks;
                     if (at_tick) at_tick(ran.ticks);
                   })
                .value();
  return ran;
}

// The states of the processes below this one.
std::string ChildStates() {
  ProcTable processes;
  std::string states;
  for (const ProcessStat& stat : Descendants(processes, processes.Self())) states += stat.state;
  return states;
}

TEST(PtyCommand, ShowsWhatTheCommandWritesOnATerminalOf80By24) {
  const struct {
    std::string command;
    const char* shown;  // as the terminal's output processing gives it
    int exit_status;
  } cases[] = {
      {"printf 'one\\rtwo\\n'", "one\rtwo\r\n", 0},
      {"stty size", "24 80\r\n", 0},
      {"[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && tty -s && echo terminal", "terminal\r\n", 0},
      // A session of its own with the terminal as its controlling one.
      {"ps -o sid= -o tpgid= -o pgid= -p $$ | awk '$1 == $2 && $2 == $3 {print \"leader\"}'", "leader\r\n", 0},
      {"exit 3", "", 3},
      {"echo gone; exec 0<&- 1>&- 2>&-; sleep 0.2", "gone\r\n", 0},
      {": " + std::string(200 * 1024, 'x') + "; echo long", "long\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command).substr(0, 60));
    PipeHost host;
    const Ran ran = RunIn(host, c.command);
    EXPECT_EQ(ran.output, c.shown);
    ASSERT_TRUE(WIFEXITED(ran.end.status));
    EXPECT_EQ(WEXITSTATUS(ran.end.status), c.exit_status);
    EXPECT_EQ(ran.end.ending_signal, 0);
  }
}

TEST(PtyCommand, PassesTheKeysTypedToTheCommandsTerminal) {
  PipeHost host;
  host.Type("hello\r");
  const Ran ran = RunIn(host, "read line; echo got $line");
  // Echoed by the command's terminal, then the command's answer.
  EXPECT_EQ(ran.output, "hello\r\ngot hello\r\n");
  EXPECT_TRUE(WIFEXITED(ran.end.status));
}

TEST(PtyCommand, WritesBackWhatTheOutputAnswersAndTellsTheEnd) {
  // An emulator answers a cursor report's question; the command reads the
  // answer as typed. The end is told once, with the status returned.
  PipeHost host;
  ProcTable processes;
  PtyCommand pty(host, processes);
  std::string output;
  std::optional<int> ended;
  int ends = 0;
  const std::optional<PtyCommandEnd> end = pty.Run(
      "stty -echo; printf 'ask\\033[6n'; read -r answer; echo \"got $answer\"; sleep 0.2; echo last",
      {.tick = milliseconds(50)},
      [&](std::string_view bytes) {
        output += bytes;
        return output.ends_with("ask\x1b[6n") ? std::string("\x1b[3;7R\r") : std::string();
      },
      [] {},
      [&](int wait_status) {
        ended = wait_status;
        ++ends;
      });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(output, "ask\x1b[6ngot \x1b[3;7R\r\nlast\r\n");
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, end->status);
  EXPECT_EQ(ends, 1);
}

TEST(PtyCommand, CtrlCAndCtrlBackslashReachTheCommandAsFromItsTerminal) {
  const struct {
    const char* key;
    int signal_number;
  } cases[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    PipeHost host;
    const Ran ran = RunIn(host, "sleep 30", [&](int tick) {
      if (tick == 2) host.Type(c.key);
    });
    ASSERT_TRUE(WIFSIGNALED(ran.end.status));
    EXPECT_EQ(WTERMSIG(ran.end.status), c.signal_number);
    EXPECT_EQ(ran.end.ending_signal, 0);
  }
}

TEST(PtyCommand, SigtermOrSighupToTheProgramEndsTheCommand) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    PipeHost host;
    const Ran ran = RunIn(host, "sleep 30", [&](int tick) {
      if (tick == 2) host.Signal(signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(ran.end.status));
    EXPECT_EQ(WTERMSIG(ran.end.status), signal_number);
    EXPECT_EQ(ran.end.ending_signal, signal_number);
  }
}

TEST(PtyCommand, ARealTerminalThatHangsUpEndsTheCommandAsSighup) {
  PipeHost host;
  const Ran ran = RunIn(host, "sleep 30", [&](int tick) {
    if (tick == 2) host.HangUp();
  });
  ASSERT_TRUE(WIFSIGNALED(ran.end.status));
  EXPECT_EQ(WTERMSIG(ran.end.status), SIGHUP);
  EXPECT_EQ(ran.end.ending_signal, SIGHUP);
}

TEST(PtyCommand, CtrlZSuspendsTheProgramWithTheCommandAndAResizeChangesNothing) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "the Ctrl-Z byte" : "SIGTSTP");
    PipeHost host;
    std::string while_suspended;
    host.on_suspend = [&] {
      // A stop takes effect when each process next runs in the kernel.
      for (int i = 0; i < 100; ++i) {
        while_suspended = ChildStates();
        if (!while_suspended.empty() && while_suspended.find_first_not_of('T') == std::string::npos) break;
        usleep(10000);
      }
    };
    const Ran ran = RunIn(host, "sleep 0.5; stty size", [&](int tick) {
      if (tick == 2) by_key ? host.Type("\x1a") : host.Signal(SIGTSTP);
      if (tick == 3) host.Signal(SIGWINCH);
    });
    EXPECT_EQ(host.suspensions, 1);
    ASSERT_FALSE(while_suspended.empty());
    EXPECT_EQ(while_suspended.find_first_not_of('T'), std::string::npos) << while_suspended;
    // Continued, it carries on to its end, on a terminal still 80 x 24.
    EXPECT_EQ(ran.output, "24 80\r\n");
    ASSERT_TRUE(WIFEXITED(ran.end.status));
    EXPECT_EQ(WEXITSTATUS(ran.end.status), 0);
  }
}

// The orphan is in a session of its own: one in the command's process
// group gets the SIGHUP of its session leader's end (the pause lets it
// leave the group first).
TEST(PtyCommand, EndsWithTheCommandThoughAnOrphanStillHoldsItsTerminal) {
  PipeHost host;
  const Ran ran = RunIn(host, "(setsid sleep 20 &); sleep 0.3; echo parent done");
  EXPECT_EQ(ran.output, "parent done\r\n");
  EXPECT_TRUE(WIFEXITED(ran.end.status));
  // The orphan, adopted by the program, still runs: the run did not wait for it.
  EXPECT_NE(ChildStates().find('S'), std::string::npos);
  ProcTable processes;
  EndOrphans(processes, SIGTERM);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
}

TEST(PtyCommand, CallsTheTickAtItsPeriod) {
  PipeHost host;
  const auto start = std::chrono::steady_clock::now();
  const Ran ran = RunIn(host, "sleep 1");
  const auto periods = (std::chrono::steady_clock::now() - start) / milliseconds(50);
  // Never more often than the period; not starved by the waits between.
  EXPECT_LE(ran.ticks, periods + 1);
  EXPECT_GE(ran.ticks, periods / 2);
  EXPECT_GE(ran.ticks, 5);
}

TEST(PtyCommand, KeepsTheStandardInputAndOutputGivenOnlyStandardErrorOnItsTerminal) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_TRUE(WriteAll(in[1], "line\n"));
  close(in[1]);
  PipeHost host;
  const Ran ran = RunIn(
      host, "read word; echo out $word; ! [ -t 0 ] && ! [ -t 1 ] && [ -t 2 ] && stty size <&2 >&2 && echo err >&2", {},
      {.tick = milliseconds(50), .stdin_fd = in[0], .stdout_fd = out[1]});
  close(in[0]);
  close(out[1]);
  std::string piped(64, '\0');
  const ssize_t count = read(out[0], piped.data(), piped.size());
  close(out[0]);
  piped.resize(static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
  EXPECT_EQ(piped, "out line\n");
  EXPECT_EQ(ran.output, "24 80\r\nerr\r\n");
  EXPECT_TRUE(WIFEXITED(ran.end.status) && WEXITSTATUS(ran.end.status) == 0);
}

}  // namespace
}  // namespace quaymark

namespace quaymark {
namespace {

// The real terminal is one end of a pseudo-terminal pair, held by a tty
// session; the test types at the other end and signals the program itself.
class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far_, 0);
    char name[128];
    ASSERT_EQ(grantpt(far_) | unlockpt(far_) | ptsname_r(far_, name, sizeof name), 0);
    near_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(near_, 0);
    ASSERT_TRUE(session_.Start(near_, near_));
  }
  void TearDown() override {
    session_.Stop();
    if (near_ >= 0) close(near_);
    if (far_ >= 0) close(far_);
  }
  bool SignalKeys() const {
    termios modes{};
    tcgetattr(near_, &modes);
    return (modes.c_lflag & ISIG) != 0;
  }

  int far_ = -1;
  int near_ = -1;
  TtySession session_;
};

TEST_F(RealTerminal, KeysReachTheCommandAsTypedCtrlCIncludedInRawModesWhileItRuns) {
  ProcTable processes;
  std::string output;
  PtyCommandEnd end;
  {
    TtyPtyHost host(session_);
    // Else Ctrl-C would signal the real terminal's foreground, not come as a byte.
    EXPECT_FALSE(SignalKeys());
    PtyCommand pty(host, processes);
    int ticks = 0;
    end = pty.Run(
                 "read line; echo got $line; sleep 30", {.tick = milliseconds(50)},
                 [&](std::string_view bytes) {
                   output += bytes;
                   return std::string();
                 },
                 [&] {
                   ++ticks;
                   if (ticks == 2) {
                     EXPECT_TRUE(WriteAll(far_, "hello\r"));
                   } else if (ticks == 6) {
                     EXPECT_TRUE(WriteAll(far_, "\x03"));
                   }
                 })
              .value();
  }
  EXPECT_TRUE(SignalKeys());
  // The command's terminal echoes Ctrl-C as a terminal does.
  EXPECT_EQ(output, "hello\r\ngot hello\r\n^C");
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGINT);
  EXPECT_EQ(end.ending_signal, 0);
  EXPECT_EQ(session_.EndedBy(), 0);
}

TEST_F(RealTerminal, ASigtermToTheProgramEndsTheCommandAndIsTheSessionsEnd) {
  ProcTable processes;
  TtyPtyHost host(session_);
  PtyCommand pty(host, processes);
  int ticks = 0;
  const PtyCommandEnd end =
      pty.Run(
             "sleep 30", {.tick = milliseconds(50)}, [](std::string_view) { return std::string(); },
             [&] {
               if (++ticks == 2) raise(SIGTERM);
             })
          .value();
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
  EXPECT_EQ(end.ending_signal, SIGTERM);
  EXPECT_EQ(session_.EndedBy(), SIGTERM);
}

}  // namespace
}  // namespace quaymark
