// Signals and a protocol program that dies. SIGTERM, SIGHUP and SIGINT end
// Quaymark with 128 + the signal's number and give the terminal back as it
// was, in the menu, in a dialogue and while a protocol program runs; the
// program then goes too. While a command runs Quaymark ignores SIGINT, as
// system() does: Ctrl-C is meant for the protocol program. A protocol
// program stopped by a signal is reported and the menu comes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {
namespace {

// A protocol program that says who it is and runs until the file "go"
// appears in the working directory.
constexpr std::string_view kWaiter = "echo $$>pid;while [ ! -e go ];do sleep 0.1;done";

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class SignalTest : public QuaymarkTest {
 protected:
  void SetUp() override {
    dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
    dir_.WriteFile("config/proto.cfg", table_);
  }

  // Sends with the waiting protocol; returns the pid of its shell once it
  // runs, 0 when it did not start.
  pid_t StartTransfer(TerminalSession& term) {
    if (!StartSend(term, " Waiter")) return 0;
    std::string pid;
    if (!term.WaitFor(
            [&] {
              pid = dir_.ReadFile("work/pid").value_or("");
              return pid.ends_with("\n") && RowWith(term, "Command Line: echo $$>pid") != 0;
            },
            "the protocol program running")) {
      return 0;
    }
    return static_cast<pid_t>(std::stol(pid));
  }

  // From the menu to a send with the protocol in the list's first row,
  // answering N to the quit question.
  static testing::AssertionResult StartSend(TerminalSession& term, std::string_view protocol) {
    if (auto menu = WaitForMenu(term); !menu) return menu;
    term.Send("s");
    if (auto list = term.WaitForRow(9, protocol); !list) return list;
    term.Press(WalkKey::kEnter);
    if (auto question = term.WaitForRow(19, "Automatically quit after transfer? [Y/N]: "); !question) return question;
    term.Send("n");
    term.Press(WalkKey::kEnter);
    return testing::AssertionSuccess();
  }

  // The menu again after a transfer: the whole screen repainted, and the
  // note row telling how the command ended.
  static testing::AssertionResult WaitForMenuAfterTransfer(TerminalSession& term) {
    if (auto menu = WaitForMenu(term); !menu) return menu;
    return term.WaitFor([&] { return term.RowTrimmed(23).starts_with("Send Waiter: ") && term.RowTrimmed(24).empty(); },
                        "the result on row 23, row 24 blank again");
  }

  const std::string table_ = Record("Waiter", "", kWaiter, kWaiter);
};

enum class Moment { kMenu, kDialogue, kTransfer };

struct SignalCase {
  const char* name;
  Moment moment;
  int signal_number;
};
void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }

class EndingSignalTest : public SignalTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignalTest, EndsWith128PlusTheSignalAndRestoresTheTerminal) {
  TerminalSession term(Quaymark());
  pid_t protocol = 0;
  switch (GetParam().moment) {
    case Moment::kMenu:
      ASSERT_TRUE(WaitForMenu(term));
      break;
    case Moment::kDialogue:
      ASSERT_TRUE(WaitForMenu(term));
      term.Send("i");
      ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: "));
      term.Send("Zm");
      ASSERT_TRUE(WaitForPrompt(term, "Protocol Name: Zm"));
      break;
    case Moment::kTransfer:
      protocol = StartTransfer(term);
      ASSERT_NE(0, protocol);
      break;
  }

  term.Kill(GetParam().signal_number);

  EXPECT_EQ(ExitStatus::KilledBy(GetParam().signal_number), term.WaitForExit()) << term.Dump();
  ExpectTerminalRestored(term);
  EXPECT_EQ(table_, dir_.ReadFile("config/proto.cfg"));
  if (protocol != 0) {
    EXPECT_FALSE(Alive(protocol)) << "the protocol program outlived Quaymark";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         testing::Values(SignalCase{"TermInTheMenu", Moment::kMenu, SIGTERM},
                                         SignalCase{"HupInTheMenu", Moment::kMenu, SIGHUP},
                                         SignalCase{"IntInTheMenu", Moment::kMenu, SIGINT},
                                         SignalCase{"TermInADialogue", Moment::kDialogue, SIGTERM},
                                         SignalCase{"HupInADialogue", Moment::kDialogue, SIGHUP},
                                         SignalCase{"IntInADialogue", Moment::kDialogue, SIGINT},
                                         SignalCase{"TermDuringATransfer", Moment::kTransfer, SIGTERM},
                                         SignalCase{"HupDuringATransfer", Moment::kTransfer, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalTest, SigintToQuaymarkAloneDuringATransferIsIgnored) {
  TerminalSession term(Quaymark());
  const pid_t protocol = StartTransfer(term);
  ASSERT_NE(0, protocol);

  term.Kill(SIGINT);

  EXPECT_FALSE(term.WaitForExit(milliseconds(500)).ended) << term.Dump();
  EXPECT_TRUE(Alive(protocol));
  dir_.WriteFile("work/go", "");
  ASSERT_TRUE(WaitForMenuAfterTransfer(term));
  EXPECT_FALSE(term.WaitForExit(milliseconds(300)).ended) << "the SIGINT was kept for later";
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  ExpectTerminalRestored(term);
}

struct StopCase {
  const char* name;
  bool by_ctrl_c;  // else SIGKILL to the protocol program alone
  std::string_view notice;
};
void PrintTo(const StopCase& test_case, std::ostream* out) { *out << test_case.name; }

class StoppedProtocolTest : public SignalTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppedProtocolTest, IsReportedAndTheMenuComesBack) {
  TerminalSession term(Quaymark());
  const pid_t protocol = StartTransfer(term);
  ASSERT_NE(0, protocol);

  if (GetParam().by_ctrl_c) {
    term.Send("\x03");
  } else {
    ASSERT_EQ(0, ::kill(protocol, SIGKILL));
  }

  ASSERT_TRUE(term.WaitForText(GetParam().notice)) << "Quaymark must live on";
  const int row = RowWith(term, GetParam().notice);
  EXPECT_EQ(std::string(GetParam().notice), term.RowTrimmed(row));
  EXPECT_EQ((CursorPos{row, 1 + static_cast<int>(GetParam().notice.size())}), term.Cursor());
  term.Send("x");
  ASSERT_TRUE(WaitForMenuAfterTransfer(term));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  ExpectTerminalRestored(term);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedProtocolTest,
    testing::Values(StopCase{"CtrlC", true, "Protocol program was stopped by signal SIGINT. Press a key..."},
                    StopCase{"KilledAlone", false, "Protocol program was stopped by signal SIGKILL. Press a key..."}),
    [](const auto& info) { return std::string(info.param.name); });

// The write end of the pipe `pid`'s signal handlers wake it through, opened
// anew (non-blocking) by the test; -1 when there is none.
int OpenSignalPipe(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!target.starts_with("pipe:")) continue;
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    std::string line;
    while (std::getline(info, line)) {
      if (!line.starts_with("flags:")) continue;
      if ((std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE) == O_WRONLY)
        return ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  return -1;
}

// A flood of SIGWINCH fills the signal pipe faster than the program empties
// it: here it is filled while the program is stopped, as a flood leaves it,
// more SIGWINCH come from several processes, and SIGTERM among them must
// still end the program.
TEST_F(SignalTest, AFloodOfResizesLosesNoSigterm) {
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term));
  const pid_t pid = term.Pid();
  ASSERT_EQ(0, ::kill(pid, SIGSTOP));
  const int pipe = OpenSignalPipe(pid);
  ASSERT_GE(pipe, 0) << "no signal pipe";
  const char bytes[4096] = {};
  std::size_t filled = 0;
  for (ssize_t put; (put = ::write(pipe, bytes, sizeof bytes)) > 0;) filled += static_cast<std::size_t>(put);
  ::close(pipe);
  ASSERT_GT(filled, 0u);
  std::atomic<bool> flooding{true};
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&] {
      while (flooding.load(std::memory_order_relaxed)) ::kill(pid, SIGWINCH);
    });
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  // The flood goes on for a while; a program may well not get to look
  // before it stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  flooding = false;
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(ExitStatus::KilledBy(SIGTERM), term.WaitForExit(milliseconds(3000))) << term.Dump();
}

// ---- Hang-ups without SIGHUP ------------------------------------------------

// How the program is started on a terminal that then hangs up: with SIGHUP
// ignored by whoever started it (nohup), or in a session of its own that
// the terminal is not the controlling terminal of (setsid), so that no
// SIGHUP comes either way.
enum class HangUpStart { kSighupIgnored, kNoControllingTerminal };

struct HangUpRun {
  bool ended = false;
  int status = -1;  // the exit status, or 128 + the signal
  double cpu_seconds = 0;
  std::string output;
};

// Starts `options`' program on a new pseudo-terminal as `how` says, waits
// for its menu, closes the terminal's other side, and waits at most 3 s for
// the end.
HangUpRun RunAndHangUp(const SessionOptions& options, HangUpStart how) {
  HangUpRun run;
  std::map<std::string, std::string> env = CleanEnvironment();
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> texts{options.program};
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> argv{texts[0].data(), nullptr};
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(master);
    setsid();
    if (how == HangUpStart::kSighupIgnored) {
      ioctl(slave, TIOCSCTTY, 0);
      signal(SIGHUP, SIG_IGN);
    }
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    ::close(slave);
    if (chdir(options.working_dir.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(slave);
  const auto menu_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (run.output.find("Quit") == std::string::npos && std::chrono::steady_clock::now() < menu_deadline) {
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 50) > 0) {
      char bytes[4096];
      const ssize_t got = ::read(master, bytes, sizeof bytes);
      if (got <= 0) break;
      run.output.append(bytes, static_cast<std::size_t>(got));
    }
  }
  ::close(master);
  const auto end_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int wait_status = 0;
  rusage usage{};
  while (std::chrono::steady_clock::now() < end_deadline) {
    if (wait4(pid, &wait_status, WNOHANG, &usage) == pid) {
      run.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!run.ended) {
    ::kill(pid, SIGKILL);
    wait4(pid, &wait_status, 0, &usage);
  } else {
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  }
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

class HangUpTest : public SignalTest, public testing::WithParamInterface<HangUpStart> {};

// A read of the terminal that gives its end (0 or EIO) is a hang-up: the
// program ends as SIGHUP ends it, at once, rather than reading nothing for
// ever at full speed.
TEST_P(HangUpTest, EndsAsSighupWouldWithoutSpinning) {
  const HangUpRun run = RunAndHangUp(Quaymark(), GetParam());
  ASSERT_NE(std::string::npos, run.output.find("Quit")) << "no menu: " << testing::PrintToString(run.output);
  EXPECT_TRUE(run.ended) << "still running 3 s after the hang-up, " << run.cpu_seconds << " s of CPU";
  EXPECT_EQ(128 + SIGHUP, run.status);
  EXPECT_LT(run.cpu_seconds, 0.5);
  EXPECT_EQ(table_, dir_.ReadFile("config/proto.cfg"));
}

INSTANTIATE_TEST_SUITE_P(Starts, HangUpTest,
                         testing::Values(HangUpStart::kSighupIgnored, HangUpStart::kNoControllingTerminal),
                         [](const auto& info) {
                           return std::string(info.param == HangUpStart::kSighupIgnored ? "SighupIgnored"
                                                                                        : "NoControllingTerminal");
                         });

// Whether process `pid` runs: neither gone nor ended (a zombie not yet
// reaped has ended).
bool StillRuns(pid_t pid) {
  const auto stat = ReadProcessStat(pid);
  return stat && stat->state != 'Z' && stat->state != 'X';
}

// Whether process `pid` leads a session of its own.
bool LeadsASession(pid_t pid) {
  const auto stat = ReadProcessStat(pid);
  return stat && stat->session == pid;
}

// How the program is ended once a transfer's command has finished, leaving
// orphans behind: one in the background of a subshell, one in a session of
// its own.
struct OrphanCase {
  const char* name;
  int signal_number;  // 0: Quit
};
void PrintTo(const OrphanCase& test_case, std::ostream* out) { *out << test_case.name; }

class OrphanTest : public SignalTest, public testing::WithParamInterface<OrphanCase> {
 protected:
  void SetUp() override {
    dir_.WriteFile("config/quaymark.cfg", kMonochromeSettings);
    dir_.WriteFile("config/proto.cfg", Record("Orphans", "", kOrphans, kOrphans));
  }
  static constexpr std::string_view kOrphans = "(sleep 321 & echo $! >o1); (setsid sleep 322 & echo $! >o2)";
};

TEST_P(OrphanTest, TheOrphansOfAFinishedCommandEndWithTheProgram) {
  TerminalSession term(Quaymark());
  ASSERT_TRUE(StartSend(term, " Orphans"));
  ASSERT_TRUE(term.WaitFor([&] { return term.RowTrimmed(23).starts_with("Send Orphans: "); }, "the command's end"))
      << term.Dump();
  std::vector<pid_t> orphans;
  for (const char* name : {"work/o1", "work/o2"}) {
    const std::string pid = dir_.ReadFile(name).value_or("");
    ASSERT_TRUE(pid.ends_with("\n")) << name;
    orphans.push_back(static_cast<pid_t>(std::stol(pid)));
    EXPECT_TRUE(StillRuns(orphans.back())) << name << " runs once the command has ended";
  }
  // Out of the terminal's reach, which a hang-up of the terminal reaches
  // no more.
  ASSERT_TRUE(term.WaitFor([&] { return LeadsASession(orphans[1]); }, "the second orphan in a session of its own"));

  if (GetParam().signal_number == 0) {
    term.Send("q");
    EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  } else {
    term.Kill(GetParam().signal_number);
    EXPECT_EQ(ExitStatus::KilledBy(GetParam().signal_number), term.WaitForExit()) << term.Dump();
  }
  ExpectTerminalRestored(term);
  for (const pid_t pid : orphans) {
    EXPECT_TRUE(term.WaitFor([&] { return !StillRuns(pid); }, "the orphan's end")) << "process " << pid;
    if (StillRuns(pid)) ::kill(pid, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, OrphanTest,
                         testing::Values(OrphanCase{"Sigterm", SIGTERM}, OrphanCase{"Sighup", SIGHUP},
                                         OrphanCase{"Quit", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quaymark::e2e
