// The fixture of the end-to-end tests of transfers: the real program runs
// shell scripts as its protocol programs, one of which, the recorder,
// notes its arguments and working directory in a file. Each run has its
// configuration directory, its start directory and the protocol programs'
// directory apart, so that a command run in the wrong place, or a start
// directory not restored, shows; their names are short, so that their
// paths fit a record's ProgramPath.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/helper_process.h"
#include "e2e/program_screens.h"
#include "e2e/quaymark_test.h"
#include "e2e/serial_line.h"
#include "e2e/test_bytes.h"

namespace quaymark::e2e {

inline constexpr std::string_view kQuitPrompt = " Automatically quit after transfer? [Y/N]: ";
inline constexpr std::string_view kSendTitle = "[ Send File(s) ]";
inline constexpr std::string_view kReceiveTitle = "[ Receive File(s) ]";
inline constexpr int kEntryRow = 19, kEntryColumn = 20;
inline constexpr milliseconds kTransferTimeout{60000};

// How the recorder was run.
struct Call {
  std::string directory;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call);

class TransferTest : public QuaymarkTest {
 protected:
  // Monochrome settings without automatic quit.
  TransferTest();

  // Writes proto.cfg with `records`.
  void WriteTable(const std::vector<std::string>& records) const;

  // A protocol record whose ProgramPath is `program_dir`, which must fit.
  static std::string Protocol(std::string_view name, const std::string& program_dir, std::string_view upload,
                              std::string_view download);

  // Writes an executable script into the protocol programs' directory.
  void WriteScript(const std::string& name, const std::string& text, mode_t mode = 0755) const;

  // The recorder as record.sh in the protocol programs' directory.
  void WriteRecorder() const;

  // Opens the list with `key` and chooses entry `entry`.
  static void Choose(TerminalSession& term, char key, std::string_view title, int entry = 1);

  // Waits for the prompt of file `number` on row 19 and types `name`.
  static void TypeFileName(TerminalSession& term, int number, std::string_view name);

  // Types each name, then the empty one that ends the list.
  static void TypeFileNames(TerminalSession& term, const std::vector<std::string>& names);

  // Waits for the quit question on row 19 and answers it.
  static void AnswerQuitQuestion(TerminalSession& term, std::string_view answer);

  // Waits for the recorder's note, takes it away for the next call, and
  // lets the recorder end.
  std::optional<Call> TakeCall(TerminalSession& term);

  // Row `row` shows the command while it runs, and the rows below it are
  // blank, with the cursor on row 24 for the command's own output.
  static testing::AssertionResult WaitForCommandLine(TerminalSession& term, const std::string& command, int row = 23);

  // The lines of the transfer log, quaymark.log, each split at its tabs.
  std::vector<std::vector<std::string>> LogLines() const;

  // The program ended the way the Quit item ends it.
  static void QuitWithClosingLine(TerminalSession& term);

  const std::string bin_dir_ = std::filesystem::canonical(dir_.MakeDir("b")).string();
  const std::string record_path_ = dir_.PathOf("record");
};

}  // namespace quaymark::e2e
