// The program as picocom's send and receive command (quaymark --line):
// picocom runs in the suite's pty as the user's terminal, its line is one
// end of a socat pair, and real lrzsz works the far end. The screen is read
// through the emulator of the pty; the far end's bytes are read from the
// other end of the pair, so that a byte of the screen sent down the line
// shows. Also the ways a --line run refuses to start.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <regex>

#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

constexpr std::string_view kCtrlA = "\x01";
constexpr std::string_view kSendKey = "\x13";     // C-a C-s
constexpr std::string_view kReceiveKey = "\x12";  // C-a C-r
constexpr std::string_view kExitKey = "\x18";     // C-a C-x
constexpr std::string_view kPicocomReady = "Terminal ready";
constexpr std::string_view kPicocomPrompt = "*** file:";
// The demo table's form of a template, which sets the line with stty and
// redirects to it: in a --line run %d is the line and %s its speed.
const std::string kDemoForm = "t=%d;stty -F \"$t\" %s raw -echo&&";
const std::string kDemoLine = " <\"$t\" >\"$t\"";

// YMODEM's far end. lrzsz's rb leaves the end of the batch unanswered,
// and sb would wait a minute for it: the far end answers it.
constexpr const char* kYmodemFarEnd = "timeout 90 rb -y <../ttyB >../ttyB; got=$?; printf '\\006' >../ttyB; exit $got";

#define QUAYMARK_NEED_PICOCOM() \
  QUAYMARK_NEED_LRZSZ();        \
  if (!OnPath("picocom")) GTEST_SKIP() << "picocom is not on PATH (package picocom)";

// The far end of the line as the test itself holds it, to see what comes.
class FarEnd {
 public:
  explicit FarEnd(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~FarEnd() {
    if (fd_ >= 0) close(fd_);
  }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Everything that came until `quiet` passed without a byte.
  std::string Read(milliseconds quiet = milliseconds(300)) {
    std::string bytes;
    pollfd fds{fd_, POLLIN, 0};
    while (poll(&fds, 1, static_cast<int>(quiet.count())) > 0) {
      char buffer[4096];
      const ssize_t count = read(fd_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int fd_;
};

// The output speed the line at `path` is set to.
std::optional<speed_t> SpeedOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios modes{};
  const bool read = fd >= 0 && tcgetattr(fd, &modes) == 0;
  if (fd >= 0) close(fd);
  return read ? std::optional<speed_t>(cfgetospeed(&modes)) : std::nullopt;
}

class LineTest : public TransferTest {
 protected:
  LineTest() { dir_.MakeDir("in"); }

  // picocom on the line's end A, with the program as both its commands.
  SessionOptions Picocom() const {
    const std::string command = std::string(QUAYMARK_BINARY) + " --line";
    SessionOptions options = Quaymark({"-b", "115200", "--send-cmd", command, "--receive-cmd", command, line_a_});
    options.program = "/usr/bin/picocom";
    options.env["HOME"] = dir_.PathOf("");  // picocom keeps the names typed at its prompt there
    return options;
  }

  // The main screen drawn: the program below picocom cannot be watched
  // waiting, but a key typed meanwhile waits for it in the terminal.
  static testing::AssertionResult WaitForLineMenu(TerminalSession& term, int item, std::string_view what,
                                                  milliseconds timeout = kDefaultTimeout) {
    return term.WaitFor([&] { return MenuShown(term, item); }, what, timeout);
  }

  // Starts a transfer from picocom: C-a and `key`, `names` at its prompt;
  // `fresh`: picocom has only just started.
  static testing::AssertionResult StartFromPicocom(TerminalSession& term, std::string_view key, std::string_view names,
                                                   bool fresh = true) {
    if (fresh) {
      if (auto ready = term.WaitForText(kPicocomReady); !ready) return ready;
    }
    term.Send(std::string(kCtrlA) + std::string(key));
    if (auto prompt = term.WaitForText(kPicocomPrompt); !prompt) return prompt;
    term.Send(names);
    term.Press(WalkKey::kEnter);
    if (auto menu = WaitForLineMenu(term, 1, "the main menu on picocom's terminal"); !menu) return menu;
    // The speed shown and given as %s is the line's.
    if (term.RowTrimmed(21).find("Speed: 115200 Baud") == std::string::npos)
      return testing::AssertionFailure() << "not the line's speed: " << term.RowTrimmed(21);
    return testing::AssertionSuccess();
  }

  // What is typed to the terminal program reaches the far end, and nothing
  // else does, from the moment `far` was opened.
  static void ExpectTypingReachesTheLine(TerminalSession& term, FarEnd& far) {
    // A ZMODEM sender's last words are "OO" (over and out), which a
    // receiver already done may leave unread on the line: nothing else
    // may wait there.
    const std::string waiting = far.Read(milliseconds(100));
    EXPECT_TRUE(waiting.empty() || waiting == "OO") << "on the line before typing: " << waiting;
    term.Send("hello");
    std::string arrived;
    EXPECT_TRUE(term.WaitFor(
        [&] {
          arrived += far.Read(milliseconds(50));
          return arrived.size() >= 5;
        },
        "the typed text on the line"));
    term.Pump(milliseconds(200));
    arrived += far.Read();
    EXPECT_EQ("hello", arrived);
  }

  // Quits the program and then picocom, which must still work: what is
  // typed to it reaches the line, and only that.
  void QuitBoth(TerminalSession& term) {
    // The line is as picocom set it: what a template gave stty was its own speed.
    EXPECT_EQ(std::optional<speed_t>(B115200), SpeedOf(line_a_));
    FarEnd far(line_b_);
    ASSERT_TRUE(far.Open());
    term.Send("q");
    ASSERT_TRUE(term.WaitForText(kClosingLine));
    ASSERT_TRUE(term.WaitForText("*** exit status: 0 ***")) << term.Dump();
    ExpectTypingReachesTheLine(term, far);
    term.Send(std::string(kCtrlA) + std::string(kExitKey));
    EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  }

  // The terminal programs lock the line by a UUCP lock file of its last
  // name, which another test's program must not hold: a name of this
  // test's own.
  const std::string line_a_ = dir_.PathOf("ttyLine" + std::to_string(getpid()));
  const std::string line_b_ = dir_.PathOf("ttyB");
};

// ZMODEM with its names typed in the program, YMODEM with its name typed
// at picocom's prompt and taken with Enter; the YMODEM entry names the
// line as %d, which is then the line itself and passes the port check
// although picocom holds the line locked, and is watched while it runs (its
// standard error on the program's own terminal, the line kept as its input
// and output), so that its result tells the rate.
struct SendCase {
  const char* name;
  const char* far_end;    // the far end's command, run in the receive directory
  const char* at_prompt;  // typed at picocom's prompt
  const char* sent;       // how the result line ends
};

void PrintTo(const SendCase& c, std::ostream* out) { *out << c.name; }

class LineSendTest : public LineTest, public testing::WithParamInterface<SendCase> {};

TEST_P(LineSendTest, SendsFromPicocomWithTheScreenOffTheLine) {
  QUAYMARK_NEED_PICOCOM();
  const SendCase& c = GetParam();
  const std::string firmware = RandomBytes(48 * 1024, 7);
  dir_.WriteFile("b/fw.bin", firmware);
  WriteTable({Protocol("Zmodem", bin_dir_, "sz -vv %f", "rz -vv -y"),
              Protocol("Ymodem", bin_dir_, kDemoForm + "sb -vv %f" + kDemoLine, kDemoForm + "rb -vv" + kDemoLine)});
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());

  std::optional<FarEnd> watch(std::in_place, line_b_);
  ASSERT_TRUE(watch->Open());
  TerminalSession term(Picocom());
  ASSERT_TRUE(StartFromPicocom(term, kSendKey, c.at_prompt));
  // The whole main screen is drawn, and not a byte of it went down the line.
  term.Pump(milliseconds(200));
  EXPECT_EQ("", watch->Read());
  watch.reset();

  auto receiver = std::make_unique<Helper>("cd " + dir_.PathOf("in") + " && " + c.far_end, dir_.PathOf("far.log"));
  ASSERT_TRUE(receiver->Started());
  Choose(term, 's', kSendTitle, std::string_view(c.name) == "Zmodem" ? 1 : 2);
  if (*c.at_prompt == '\0') {
    TypeFileNames(term, {"fw.bin"});
  } else {
    // The name picocom was given waits at the first prompt.
    ASSERT_TRUE(term.WaitFor(
        [&] {
          constexpr std::string_view offered = " File # 1 : fw.bin";
          const int width = static_cast<int>(offered.size());
          return term.Text(kEntryRow, kEntryColumn, width) == offered &&
                 term.Cursor() == CursorPos{kEntryRow, kEntryColumn + width};
        },
        "fw.bin offered at \"File # 1 :\""));
    term.Press(WalkKey::kEnter);
    TypeFileName(term, 2, "");
  }
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForLineMenu(term, 1, "the menu after the transfer", kTransferTimeout));
  EXPECT_TRUE(term.WaitFor([&] { return dir_.ReadFile("in/fw.bin") == firmware; }, "fw.bin whole on the far end",
                           kTransferTimeout))
      << dir_.ReadFile("in/fw.bin").value_or("").size() << " bytes came\n"
      << dir_.ReadFile("far.log").value_or("");
  const std::string result = term.RowTrimmed(23);
  EXPECT_TRUE(result.starts_with(std::string("Send ") + c.name + ": exit 0, ")) << result;
  EXPECT_TRUE(std::regex_search(result, std::regex(c.sent))) << result;
  receiver.reset();
  QuitBoth(term);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, LineSendTest,
    testing::Values(SendCase{"Zmodem", "exec timeout 90 rz -y <../ttyB >../ttyB", "", "; sent fw\\.bin 49,152 B\\.$"},
                    SendCase{"Ymodem", kYmodemFarEnd, "fw.bin", "; sent fw\\.bin 49,152 B at [0-9.]+ [KM]B/s\\.$"}),
    [](const auto& info) { return std::string(info.param.name); });

// A receive from picocom with ZMODEM's entry as a --line run would write
// it and with YMODEM's in the demo's form; the far end sends.
struct ReceiveCase {
  const char* name;
  std::string download;
  std::string far_end;  // the far end's command, run in its directory
};

void PrintTo(const ReceiveCase& c, std::ostream* out) { *out << c.name; }

class LineReceiveTest : public LineTest, public testing::WithParamInterface<ReceiveCase> {};

TEST_P(LineReceiveTest, ReceivesFromPicocom) {
  QUAYMARK_NEED_PICOCOM();
  const ReceiveCase& c = GetParam();
  const std::string log = RandomBytes(20 * 1024, 11);
  dir_.WriteFile("in/boot.log", log);
  WriteTable({Protocol(c.name, bin_dir_, "sz -vv %f", c.download)});
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());

  TerminalSession term(Picocom());
  ASSERT_TRUE(StartFromPicocom(term, kReceiveKey, ""));
  auto sender = std::make_unique<Helper>("cd " + dir_.PathOf("in") + " && " + c.far_end, dir_.PathOf("far.log"));
  ASSERT_TRUE(sender->Started());
  Choose(term, 'r', kReceiveTitle);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForLineMenu(term, 2, "the menu after the transfer", kTransferTimeout));
  EXPECT_EQ(log, dir_.ReadFile("b/boot.log").value_or("")) << dir_.ReadFile("far.log").value_or("");
  sender.reset();
  QuitBoth(term);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LineReceiveTest,
                         testing::Values(ReceiveCase{"Zmodem", "rz -vv -y", ZmodemSend(".", "boot.log", "../ttyB")},
                                         ReceiveCase{"Ymodem", kDemoForm + "rb -vv" + kDemoLine,
                                                     "exec timeout 90 sb boot.log <../ttyB >../ttyB"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The firmware loop from picocom: the first send takes C-a C-s, the name
// at picocom's prompt, Enter; each one after it C-a C-s, Enter, F3, Enter.
TEST_F(LineTest, AFirmwareSendRepeatsWithF3AndEnter) {
  QUAYMARK_NEED_PICOCOM();
  WriteTable({Protocol("Ymodem", bin_dir_, kDemoForm + "sb -vv %f" + kDemoLine, kDemoForm + "rb -vv" + kDemoLine)});
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  TerminalSession term(Picocom());
  for (const std::uint32_t build : {1u, 2u}) {
    SCOPED_TRACE("build " + std::to_string(build));
    const std::string firmware = RandomBytes(16 * 1024, build);
    dir_.WriteFile("b/fw.bin", firmware);
    std::filesystem::remove(dir_.PathOf("in/fw.bin"));
    Helper receiver("cd " + dir_.PathOf("in") + " && " + kYmodemFarEnd, dir_.PathOf("far.log"));
    ASSERT_TRUE(receiver.Started());
    ASSERT_TRUE(StartFromPicocom(term, kSendKey, build == 1 ? "fw.bin" : "", build == 1));
    if (build == 1) {
      Choose(term, 's', kSendTitle);
      ASSERT_TRUE(term.WaitForText(" File # 1 : fw.bin"));
      term.Press(WalkKey::kEnter);
      TypeFileName(term, 2, "");
    } else {
      term.Press(WalkKey::kF3);
    }
    AnswerQuitQuestion(term, "");
    ASSERT_TRUE(term.WaitFor([&] { return receiver.Exited().has_value(); }, "rb's end", kTransferTimeout));
    EXPECT_EQ(firmware, dir_.ReadFile("in/fw.bin").value_or("")) << dir_.ReadFile("far.log").value_or("");
    ASSERT_TRUE(WaitForLineMenu(term, 1, "the menu after the transfer"));
    term.Send("q");
    ASSERT_TRUE(term.WaitForText("*** exit status: 0 ***")) << term.Dump();
    // What the next round waits for is not mistaken for this one's.
    term.EmulateOutput("\033[H\033[2J");
  }
  term.Send(std::string(kCtrlA) + std::string(kExitKey));
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

// A command that changes the line (its speed, here) does not leave it so:
// the terminal program gets its line back as it was.
TEST_F(LineTest, TheLineIsGivenBackAsItWas) {
  QUAYMARK_NEED_PICOCOM();
  WriteTable({Protocol("Stty", bin_dir_, "stty 9600 -opost", "stty 9600 -opost")});
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  TerminalSession term(Picocom());
  ASSERT_TRUE(StartFromPicocom(term, kSendKey, ""));
  Choose(term, 's', kSendTitle);
  AnswerQuitQuestion(term, "y");
  ASSERT_TRUE(term.WaitForText("*** exit status: 0 ***")) << term.Dump();
  EXPECT_EQ(std::optional<speed_t>(B115200), SpeedOf(line_a_));
  FarEnd far(line_b_);
  ASSERT_TRUE(far.Open());
  ExpectTypingReachesTheLine(term, far);
  term.Send(std::string(kCtrlA) + std::string(kExitKey));
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

// Exit to DOS starts the shell on the terminal, not on the line: what it
// is told and what it says are on the screen, and nothing reaches the far
// end; its standard input, output and error are the terminal.
TEST_F(LineTest, ExitToDosStartsTheShellOnTheTerminal) {
  QUAYMARK_NEED_PICOCOM();
  WriteTable({Protocol("Zmodem", bin_dir_, "sz -vv %f", "rz -vv -y")});
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  SessionOptions options = Picocom();
  options.env["SHELL"] = "/bin/sh";
  options.env["PS1"] = "$ ";
  TerminalSession term(options);
  ASSERT_TRUE(StartFromPicocom(term, kSendKey, ""));
  FarEnd far(line_b_);
  ASSERT_TRUE(far.Open());
  term.Send("e");
  ASSERT_TRUE(term.WaitFor([&] { return term.Row(24).starts_with("$ "); }, "the shell's prompt at row 24"));
  term.Send("for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done; echo $((6*7))\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowTrimmed(23) == "42"; }, "the shell's answer on the screen"));
  for (int row = 20; row <= 22; ++row) EXPECT_EQ("/dev/tty", term.RowTrimmed(row)) << term.Dump();
  term.Send("exit\r");
  ASSERT_TRUE(WaitForLineMenu(term, 6, "the menu after the shell"));
  EXPECT_EQ("", far.Read());
  QuitBoth(term);
}

// minicom, driven through a minirc file whose protocol table has the
// program as a full-screen upload with redirected I/O (and no file
// selection window, which would ask for names before the program can).
TEST_F(LineTest, SendsFromMinicomsFullScreenProtocol) {
  QUAYMARK_NEED_LRZSZ();
  if (!OnPath("minicom")) GTEST_SKIP() << "minicom is not on PATH (package minicom)";
  const std::string firmware = RandomBytes(32 * 1024, 5);
  dir_.WriteFile("b/fw.bin", firmware);
  WriteTable({Protocol("Zmodem", bin_dir_, "sz -vv %f", "rz -vv -y")});
  const std::string command = std::string(QUAYMARK_BINARY) + " --line";
  dir_.WriteFile(".minirc.dfl", "pu fselw            No\npu pname1           NUYYNQuaymark\npu pprog1           " +
                                    command + "\npu pname2           NDYYNQuaymark\npu pprog2           " + command +
                                    "\n");
  SerialLine line(line_a_, line_b_, dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  SessionOptions options = Quaymark({"-o", "-b", "115200", "-D", line_a_});
  options.program = "/usr/bin/minicom";
  options.env["HOME"] = dir_.PathOf("");
  std::optional<FarEnd> watch(std::in_place, line_b_);
  ASSERT_TRUE(watch->Open());
  TerminalSession term(options);
  ASSERT_TRUE(term.WaitForText("Welcome to minicom")) << term.Dump();
  term.Send(std::string(kCtrlA) + "s");
  ASSERT_TRUE(term.WaitForText("| Quaymark  |")) << term.Dump();
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForLineMenu(term, 1, "the main menu on minicom's terminal"));
  term.Pump(milliseconds(200));
  EXPECT_EQ("", watch->Read());
  watch.reset();

  auto receiver = std::make_unique<Helper>("cd " + dir_.PathOf("in") + " && exec timeout 90 rz -y <../ttyB >../ttyB",
                                           dir_.PathOf("far.log"));
  ASSERT_TRUE(receiver->Started());
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"fw.bin"});
  AnswerQuitQuestion(term, "y");
  EXPECT_TRUE(term.WaitFor([&] { return dir_.ReadFile("in/fw.bin") == firmware; }, "fw.bin whole on the far end",
                           kTransferTimeout))
      << dir_.ReadFile("far.log").value_or("");
  // minicom has its screen and the line back. The file is whole before
  // the session's end is agreed, and sz waits for rz's answer to it, so
  // rz is ended only once sz is done.
  ASSERT_TRUE(term.WaitFor([&] { return term.RowTrimmed(2).starts_with("Welcome to minicom"); },
                           "minicom's screen again", kTransferTimeout))
      << dir_.ReadFile("far.log").value_or("");
  receiver.reset();
  FarEnd far(line_b_);
  ASSERT_TRUE(far.Open());
  ExpectTypingReachesTheLine(term, far);
  term.Send(std::string(kCtrlA) + "q");
  ASSERT_TRUE(term.WaitForText("Leave without reset?")) << term.Dump();
  term.Press(WalkKey::kEnter);
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
}

// Without a terminal program around it the run says why and ends with the
// status of bad parameters, before it draws anything.
TEST_F(LineTest, RefusesToRunWithoutALine) {
  dir_.WriteFile("plain.txt", "not a line\n");
  const std::string program = std::string(QUAYMARK_BINARY) + " --line";
  struct Case {
    const char* what;
    std::vector<std::string> argv;  // run through /bin/sh -c
    std::string_view text;
  } cases[] = {
      {"standard input the terminal",
       {"/bin/sh", "-c", "exec " + program},
       "standard input is the terminal, not a serial line."},
      {"standard input a file",
       {"/bin/sh", "-c", "exec " + program + " <" + dir_.PathOf("plain.txt")},
       "standard input is not a character device"},
      {"no controlling terminal",
       {"/usr/bin/setsid", "-w", "/bin/sh", "-c", "exec " + program + " </dev/null"},
       "there is no terminal (/dev/tty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions options = Quaymark(std::vector<std::string>(c.argv.begin() + 1, c.argv.end()));
    options.program = c.argv.front();
    TerminalSession term(options);
    EXPECT_EQ(ExitStatus::Exited(2), term.WaitForExit()) << term.Dump();
    EXPECT_NE(0, RowWith(term, c.text)) << term.Dump();
    EXPECT_NE(0, RowWith(term, "Try 'quaymark --help'.")) << term.Dump();
    EXPECT_EQ(std::string::npos, term.Output().find("\033[")) << "drew on the terminal: " << term.Dump();
  }
}

}  // namespace
}  // namespace quaymark::e2e
