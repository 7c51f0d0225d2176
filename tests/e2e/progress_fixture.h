// The fixture of the end-to-end tests of a transfer watched while it runs.
// The line is the throttled relay of tools/ (two pseudo-terminal pairs, a
// byte rate), its near end COM1 in ports.cfg and its far end worked by a
// real program (lrzsz, Kermit). The program is started as a user starts
// it, `quaymark 1 115200` typed to a shell in a real emulator (libvterm,
// tmux, ...), and what the emulator shows is read back as rows of text:
// UTF-8, without trailing blanks, row 1 first. While a command runs, each
// change of rows 23 and 24 (the progress) is kept in order, every line of
// rows 1 to 19 (the command's own) is kept, and rows 20 to 22 (the status
// frame) are compared with what they were at the menu.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/emulators.h"
#include "e2e/helper_process.h"
#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {

// A throttled line of `rate` bytes a second each way (0: no limit), its
// ends linked at `near` and `far`; the relay's log of what crossed goes to
// `log`.
class ThrottledLine {
 public:
  ThrottledLine(const std::string& near, const std::string& far, const std::string& log, int rate);
  // Whether the line is there; else what the relay said.
  testing::AssertionResult Ready();
  const std::string& Near() const { return near_; }
  const std::string& Far() const { return far_; }

 private:
  std::string near_, far_, out_;
  Helper relay_;
  bool ready_ = false;
};

// The rows of a screen as text.
using Rows = std::vector<std::string>;
Rows RowsOf(const ShownScreen& screen);
// Row `row` (from 1) of `rows`, empty where there is none.
const std::string& RowAt(const Rows& rows, int row);
// The rows numbered, for a failure's message.
std::string Picture(const Rows& rows);

// The status frame, rows 20 to 22, with the date of the status line masked
// (it may turn while a test runs).
Rows FrameOf(const Rows& rows);

// The percentage a send's name row "Sending NAME [####....]  47%" shows
// for `name`; -1 for the row without a bar ("Sending NAME"); nothing for
// any other row. A bar must be 18 cells of "#" then ".", full only at 100%.
std::optional<int> SendPercent(std::string_view row, std::string_view name);

// Whether `row` is a send's figure row "1.20 of 2.50 MiB  11.3 KB/s  1:52
// left  1:41 gone" whose whole is `whole` ("195 KiB"); the rate and the
// time left may be missing while there is none yet.
bool IsSendFigures(std::string_view row, std::string_view whole);
// Whether `row` is a receive's figure row: "48 KiB  11.3 KB/s  0:05 gone",
// the rate missing while there is none, and never a time left.
bool IsReceiveFigures(std::string_view row);
// Whether `row` is the time gone alone, "0:07 gone".
bool IsTimeGone(std::string_view row);

// The average rate in KB/s that a result line "... at 11.2 KB/s." ends
// in, or nothing.
std::optional<double> ResultRate(std::string_view row);

// What the screen showed while a command ran.
struct Watched {
  std::vector<std::pair<std::string, std::string>> progress;  // rows 23 and 24, each change
  std::set<std::string> command_lines;                        // every line of rows 1 to 19
  std::vector<Rows> screens;                                  // each that differed from the one before
  std::string frame_lost;                                     // the first screen without the frame
  Rows last;                                                  // the last screen before the end
  Rows end;                                                   // the screen the watch ended on
  bool ended = false;                                         // the menu came back in time
};

// Rows 23 and 24 as they changed, one change a line, for a failure's
// message.
std::string ProgressText(const Watched& watched);

// The percentages of the name rows seen, in order, each once.
std::vector<int> Percentages(const Watched& watched, std::string_view name);

class ProgressTest : public TransferTest {
 protected:
  ProgressTest();
  ~ProgressTest() override;

  // A line of `rate` bytes a second whose near end is COM1.
  void UseLine(int rate);
  // Starts `command` through /bin/sh in the far end's directory far/,
  // where `{far}` in it stands for the line's far end; its output goes to
  // far.log.
  void StartFarEnd(const std::string& command);
  // The far end's log, for a failure's message.
  std::string FarLog() const;

  // Starts `kind` with a shell in the working directory, and from the shell
  // the program with `1 115200`, after `before` (shell words run first);
  // waits for the menu.
  void StartProgram(EmulatorKind kind, const std::string& before = "");
  // The program's process, as its start noted it.
  pid_t ProgramPid() const;

  // The screen now.
  Rows Shown();
  // Waits until `ready` holds for the screen.
  testing::AssertionResult WaitUntil(const std::function<bool(const Rows&)>& ready, std::string_view what,
                                     milliseconds timeout = kDefaultTimeout);
  // Waits until row `row` is `text`, trailing blanks aside.
  testing::AssertionResult WaitForRowText(int row, std::string_view text, milliseconds timeout = kDefaultTimeout);

  // From the menu, a send of `names` with the list's first protocol (no
  // names: a template without "%f", which asks for none), or a receive
  // with it, answering N to the quit question.
  void StartSend(const std::vector<std::string>& names);
  void StartReceive();
  // A protocol `protocol` whose send runs `upload`, a line of `rate` with
  // `far_end` on it, the program started in `kind`, and a send of `names`.
  void StartSendOver(const std::string& protocol, const std::string& upload, int rate, const std::string& far_end,
                     const std::vector<std::string>& names, EmulatorKind kind = EmulatorKind::kLibvterm);
  // Writes `text` as the protocol program `script`, a protocol `protocol`
  // whose send runs "./SCRIPT %d" on a line without a limit, starts the
  // program and the send.
  void StartScript(const std::string& protocol, const std::string& script, const std::string& text);

  // Whether the menu is shown, the command's screen gone, with its result
  // on row 23.
  static bool MenuWithResult(const Rows& rows);
  // Whether a notice of the protocol program's end waits on row 23 or 24.
  static bool IsNotice(const Rows& rows);
  // Watches the screen until the menu is back with a result line, or a
  // notice of the protocol program's end waits on row 23 or 24; fails on
  // neither within `timeout`.
  Watched WatchTransfer(milliseconds timeout = kTransferTimeout);

  // Whether rows 20 to 22 show the frame as it was at the menu.
  bool FrameKept(const Rows& rows) const;

  // The process named `name` that holds the line's near end open, or 0.
  pid_t NearHolder(std::string_view name) const;
  // The terminal the process `pid` has as its standard input.
  static std::string TerminalOf(pid_t pid);
  // The size of the terminal the process `pid` has as descriptor `fd`,
  // "ROWS COLUMNS" as `stty size` tells it; empty when it has none.
  static std::string TerminalSize(pid_t pid, int fd);

  // Waits until each of `files` (name, bytes) is whole at the far end, in
  // far/.
  testing::AssertionResult ArrivedWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                        milliseconds timeout = kTransferTimeout);

  // Opens the list with `key`, waits for its `title` and takes its first
  // protocol.
  void OpenList(char key, std::string_view title);
  // Waits for the quit question and answers N.
  void AnswerQuitNo();

  std::unique_ptr<ThrottledLine> line_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<Helper> far_;
  Rows frame_;  // rows 20 to 22 at the first menu
  const std::string far_dir_ = dir_.MakeDir("far");
  // The line's links are named for this test alone: a UUCP lock file
  // takes the last part of the name, and other tests run meanwhile.
  const std::string unique_ = "qp" + std::to_string(getpid());
};

// Skips the test unless the relay can run and lrzsz is installed.
#define QUAYMARK_NEED_RELAY()                                                                              \
  do {                                                                                                     \
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 for the relay"; \
    for (const char* program : {"sz", "rz", "sb", "rb", "sx", "rx"})                                       \
      if (!OnPath(program)) GTEST_SKIP() << program << " is not on PATH (package lrzsz)";                  \
  } while (false)

}  // namespace quaymark::e2e
