// What a user of the edit-build-flash loop meets: the result of a transfer
// that ends the program stays on the terminal for the shell's prompt, a
// send names the files it sent, F3 and Enter repeat the last transfer
// after a restart, and Tab tells of names that cannot be typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

// Whether `row` is `head`, seconds to a tenth and " s", then `tail`.
bool ResultIs(const std::string& row, const std::string& head, const std::string& tail) {
  if (!row.starts_with(head) || !row.ends_with(tail) || row.size() < head.size() + tail.size() + 5) return false;
  const std::string middle = row.substr(head.size(), row.size() - head.size() - tail.size());
  const std::size_t point = middle.find('.');
  return point != std::string::npos && point > 0 && middle.substr(point + 2) == " s" &&
         middle.substr(0, point).find_first_not_of("0123456789") == std::string::npos;
}

class TransferRepeatTest : public TransferTest {
 protected:
  // The file the loop sends each time.
  void WriteFirmware() const { dir_.WriteFile("b/fw.img", std::string(250000, 'f')); }
};

// After a failure and its "Press a key...", the answer "Y" ends the program
// on a cleared screen that keeps the result on row 1; the shell's prompt
// comes at the start of row 2.
TEST_F(TransferRepeatTest, TheAnswerYLeavesTheResultOnRow1ForThePrompt) {
  WriteFirmware();
  WriteScript("flash.sh", "#!/bin/sh\necho flashing \"$@\"\nexit 3\n");
  WriteTable({Protocol("Flash", bin_dir_, "./flash.sh %f", "true")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"fw.img"});
  AnswerQuitQuestion(term, "y");
  ASSERT_TRUE(term.WaitForText("Protocol program ended with exit status 3. Press a key..."));
  term.Send("x");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();

  EXPECT_TRUE(ResultIs(term.RowTrimmed(1), "Send Flash: exit 3, ", "; sent fw.img 250,000 B.")) << term.Dump();
  EXPECT_EQ("1|" + term.RowTrimmed(1) + "\n", NonBlankRows(term, 1, 25)) << "the rest cleared";
  EXPECT_EQ((CursorPos{2, 1}), term.Cursor());
  ExpectTerminalRestored(term);
  term.EmulateOutput("$ ");
  EXPECT_EQ("$", term.RowTrimmed(2)) << "the prompt under the result";
}

// With the automatic quit, the result stands above the closing line: both
// written at rows 23 and 24 and scrolled up twice.
TEST_F(TransferRepeatTest, TheAutomaticQuitLeavesTheResultAboveTheClosingLine) {
  dir_.WriteFile("c/quaymark.cfg", MonochromeSettings("Y"));
  WriteFirmware();
  WriteTable({Protocol("Copy", bin_dir_, "cp %f ../copy.img", "true")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle);
  TypeFileNames(term, {"fw.img"});
  AnswerQuitQuestion(term, "");
  ASSERT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_TRUE(ResultIs(term.RowTrimmed(21), "Send Copy: exit 0, ", "; sent fw.img 250,000 B.")) << term.Dump();
  EXPECT_EQ("21|" + term.RowTrimmed(21) + "\n22|" + std::string(kClosingLine) + "\n", NonBlankRows(term, 1, 25));
  ExpectTerminalRestored(term);
}

// F3 with nothing to repeat says so; after a send and a restart, F3 shows
// the command and asks the quit question, and Enter runs the same command
// with the same names in the same directory.
TEST_F(TransferRepeatTest, F3AndEnterRepeatTheLastSendAfterARestart) {
  WriteRecorder();
  WriteFirmware();
  dir_.WriteFile("b/my notes.txt", "notes\n");
  WriteTable({Protocol("Other", bin_dir_, "true", "true"), Protocol("Recorder", bin_dir_, "./record.sh %f", "true")});
  const Call call{bin_dir_, {"fw.img", "my notes.txt"}};
  {
    TerminalSession term(Quaymark());
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    term.Press(WalkKey::kF3);
    ASSERT_TRUE(term.WaitForRow(23, "Nothing to repeat."));
    EXPECT_TRUE(BackdropShown(term)) << "nothing asked or drawn";
    Choose(term, 's', kSendTitle, 2);
    TypeFileNames(term, {"fw.img", "\"my notes.txt\""});
    AnswerQuitQuestion(term, "n");
    EXPECT_EQ(call, TakeCall(term));
    term.Press(WalkKey::kEnter);
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the send"));
    EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Send Recorder: exit 0, ", "; sent fw.img 250,000 B, my notes.txt 6 B."))
        << term.Dump();
    QuitWithClosingLine(term);
  }

  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after a restart"));
  term.Press(WalkKey::kDown);
  term.Press(WalkKey::kDown);
  term.Press(WalkKey::kF3);
  const std::string command = "Command Line: ./record.sh fw.img 'my notes.txt'";
  ASSERT_TRUE(term.WaitFor(
      [&] {
        return term.RowTrimmed(23) == command &&
               term.Text(kEntryRow, kEntryColumn, static_cast<int>(kQuitPrompt.size())) == kQuitPrompt;
      },
      "the command on row 23 and the quit question"));
  EXPECT_EQ(Shade(25), term.Text(8, 3, 25)) << "no pick list";
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForCommandLine(term, "./record.sh fw.img 'my notes.txt'"));
  EXPECT_EQ(call, TakeCall(term));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 3, "the menu after the repeat, the highlight where it was"));
  EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Send Recorder: exit 0, ", "; sent fw.img 250,000 B, my notes.txt 6 B."));

  // A protocol of that name gone: nothing runs.
  WriteTable({Protocol("Other", bin_dir_, "true", "true")});
  term.Press(WalkKey::kF3);
  ASSERT_TRUE(term.WaitForRow(23, "No protocol Recorder to repeat."));
  QuitWithClosingLine(term);
}

// Names outside the code page are not offered; Tab says how many there
// are, for a wildcard to reach them.
TEST_F(TransferRepeatTest, TabTellsOfNamesThatCannotBeTyped) {
  WriteRecorder();
  for (const char* name : {"plain.bin", "fw-\u20ac.bin", "\u56fa\u4ef6-v2.bin"})
    dir_.WriteFile(std::string("b/") + name, "");
  WriteTable({Protocol("Recorder", bin_dir_, "./record.sh %f", "true")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  term.Send("f\t\t");
  ASSERT_TRUE(term.WaitForRow(23, "1 name here cannot be typed; a wildcard reaches it."));
  term.Press(WalkKey::kBackspace);
  ASSERT_TRUE(term.WaitFor([&] { return term.RowTrimmed(23).empty(); }, "the note gone with the change"));
  term.Send("*-v2.bin");
  term.Press(WalkKey::kEnter);
  TypeFileName(term, 2, "");
  AnswerQuitQuestion(term, "n");
  EXPECT_EQ((Call{bin_dir_, {"\u56fa\u4ef6-v2.bin"}}), TakeCall(term)) << "the wildcard reaches it";
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the transfer"));
  QuitWithClosingLine(term);
}

}  // namespace
}  // namespace quaymark::e2e
