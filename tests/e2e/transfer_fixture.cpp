#include "e2e/transfer_fixture.h"

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <thread>

namespace quaymark::e2e {
namespace {

// The protocol program that notes how it was run: the directory it runs in,
// then each argument on a line of its own, written whole in one rename. It
// then waits for a line from the terminal, so that the test sees the screen
// as it stood while the command ran.
std::string RecorderScript(const std::string& record_path) {
  return "#!/bin/sh\n"
         "{ pwd -P; for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done; } > '" +
         record_path +
         ".part'\n"
         "mv '" +
         record_path + ".part' '" + record_path +
         "'\n"
         "read reply\n";
}

Call ParseCall(const std::string& text) {
  std::istringstream lines(text);
  Call call;
  std::getline(lines, call.directory);
  for (std::string arg; std::getline(lines, arg);) call.args.push_back(arg);
  return call;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << "in " << call.directory << ":";
  for (const std::string& arg : call.args) out << " [" << arg << "]";
  return out;
}

TransferTest::TransferTest() : QuaymarkTest("c", "w") { dir_.WriteFile("c/quaymark.cfg", MonochromeSettings("N")); }

void TransferTest::WriteTable(const std::vector<std::string>& records) const {
  dir_.WriteFile("c/proto.cfg", Joined(records));
}

std::string TransferTest::Protocol(std::string_view name, const std::string& program_dir, std::string_view upload,
                                   std::string_view download) {
  EXPECT_LE(program_dir.size(), kPathWidth) << program_dir;
  EXPECT_LE(upload.size(), kCommandWidth) << upload;
  EXPECT_LE(download.size(), kCommandWidth) << download;
  return Record(name, program_dir, upload, download);
}

// A receive tells what arrived by the change times at or after its
// command's start, on the file system's clock, which moves in ticks of a
// few milliseconds: a script is not taken for an arrival only once the
// clock has passed the tick it was written in, as a user's files have.
void TransferTest::WriteScript(const std::string& name, const std::string& text, mode_t mode) const {
  const std::string path = dir_.PathOf("b/" + name);
  dir_.WriteFile("b/" + name, text);
  chmod(path.c_str(), mode);
  struct stat written {};
  timespec resolution{}, now{};
  if (stat(path.c_str(), &written) != 0 || clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return;
  const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (ns(now) <= ns(written.st_ctim) + ns(resolution));
}

void TransferTest::WriteRecorder() const { WriteScript("record.sh", RecorderScript(record_path_)); }

void TransferTest::Choose(TerminalSession& term, char key, std::string_view title, int entry) {
  term.Send(std::string(1, key));
  ASSERT_TRUE(term.WaitForText(title));
  for (int i = 1; i < entry; ++i) term.Press(WalkKey::kDown);
  term.Press(WalkKey::kEnter);
}

void TransferTest::TypeFileName(TerminalSession& term, int number, std::string_view name) {
  const std::string prompt = " File # " + std::to_string(number) + " : ";
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.Text(kEntryRow, kEntryColumn, static_cast<int>(prompt.size())) == prompt &&
               term.Cursor() == CursorPos{kEntryRow, kEntryColumn + static_cast<int>(prompt.size())};
      },
      "the prompt \"" + prompt + "\" on row 19"));
  term.Send(name);
  term.Press(WalkKey::kEnter);
}

void TransferTest::TypeFileNames(TerminalSession& term, const std::vector<std::string>& names) {
  for (std::size_t i = 0; i <= names.size(); ++i) {
    TypeFileName(term, static_cast<int>(i) + 1, i < names.size() ? names[i] : "");
  }
}

void TransferTest::AnswerQuitQuestion(TerminalSession& term, std::string_view answer) {
  const CursorPos input{kEntryRow, kEntryColumn + static_cast<int>(kQuitPrompt.size())};
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.Text(kEntryRow, kEntryColumn, static_cast<int>(kQuitPrompt.size())) == kQuitPrompt &&
               term.Cursor() == input;
      },
      "the quit question on row 19"));
  term.Send(answer);
  term.Press(WalkKey::kEnter);
}

std::optional<Call> TransferTest::TakeCall(TerminalSession& term) {
  const testing::AssertionResult noted =
      term.WaitFor([&] { return std::filesystem::exists(record_path_); }, "the recorder's note");
  EXPECT_TRUE(noted);
  if (!noted) return std::nullopt;
  const Call call = ParseCall(*dir_.ReadFile("record"));
  std::filesystem::remove(record_path_);
  return call;
}

testing::AssertionResult TransferTest::WaitForCommandLine(TerminalSession& term, const std::string& command, int row) {
  return term.WaitFor(
      [&] {
        return term.RowTrimmed(row) == "Command Line: " + command && NonBlankRows(term, row + 1, 25).empty() &&
               term.Cursor() == CursorPos{24, 1};
      },
      "\"Command Line: " + command + "\" on row " + std::to_string(row));
}

std::vector<std::vector<std::string>> TransferTest::LogLines() const {
  std::vector<std::vector<std::string>> lines;
  std::istringstream log(dir_.ReadFile("c/quaymark.log").value_or(""));
  for (std::string line; std::getline(log, line);) {
    std::istringstream in(line);
    std::vector<std::string>& fields = lines.emplace_back();
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  }
  return lines;
}

void TransferTest::QuitWithClosingLine(TerminalSession& term) {
  term.Send("q");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_NE(0, RowWith(term, kClosingLine)) << term.Dump();
  ExpectTerminalRestored(term);
}

}  // namespace quaymark::e2e
