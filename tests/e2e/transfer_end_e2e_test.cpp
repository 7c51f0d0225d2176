// The end of a transfer as a user meets it: the note row after real ZMODEM
// transfers with lrzsz over a socat line (a send, a receive where nothing
// arrived, one where a file did, a failure), the names a send was given
// recalled with Up, also after a restart, and the orphans a command leaves
// ended with it when a signal ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process_table.h"
#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

// Whether `row` is `head`, seconds to a tenth ("2.1"), " s" and `tail`.
testing::AssertionResult ResultIs(const std::string& row, const std::string& head, const std::string& tail) {
  const bool framed = row.size() >= head.size() + tail.size() + 5 && row.starts_with(head) && row.ends_with(tail);
  const std::string middle = framed ? row.substr(head.size(), row.size() - head.size() - tail.size()) : "";
  const std::size_t point = middle.find('.');
  const bool seconds = point != std::string::npos && point > 0 && middle.size() == point + 4 &&
                       middle.substr(point + 2) == " s" &&
                       middle.substr(0, point).find_first_not_of("0123456789") == std::string::npos &&
                       std::isdigit(static_cast<unsigned char>(middle[point + 1]));
  if (framed && seconds) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "row 23 is \"" << row << "\", not \"" << head << "N.N s" << tail << "\"";
}

class TransferEndTest : public TransferTest {
 protected:
  // A receiver of what the program sends over the line's other end.
  std::unique_ptr<Helper> Receiver(const std::string& into) {
    return std::make_unique<Helper>(
        "cd '" + into + "' && exec timeout 90 rz -y <'" + dir_.PathOf("ttyB") + "' >'" + dir_.PathOf("ttyB") + "'",
        dir_.PathOf("rz.log"));
  }
  // The program's ZMODEM: sz then "over and out" once more, so that the
  // receiver does not wait half a minute for a lost one.
  static constexpr std::string_view kSend = "sz %f <../ttyA >../ttyA; s=$?; printf OO >../ttyA; exit $s";
  static constexpr std::string_view kReceive = "rz <../ttyA >../ttyA";
};

TEST_F(TransferEndTest, TheNoteRowTellsHowEachTransferEnded) {
  QUAYMARK_NEED_LRZSZ();
  const std::string in = dir_.MakeDir("in");
  const std::string got = dir_.MakeDir("got");
  const std::string out = dir_.MakeDir("out");
  dir_.WriteFile("in/fw.img", RandomBytes(50000));
  dir_.WriteFile("in/old.txt", "here before\n");
  dir_.WriteFile("out/old.txt", "another old.txt\n");
  dir_.WriteFile("out/new.bin", RandomBytes(3000));
  WriteTable({Protocol("Zmodem", in, kSend, kReceive)});
  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  EXPECT_EQ("", term.RowTrimmed(23)) << "nothing to tell yet";

  {
    SCOPED_TRACE("a send");
    const auto receiver = Receiver(got);
    Choose(term, 's', kSendTitle);
    TypeFileNames(term, {"fw.img"});
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the send", kTransferTimeout));
    EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Send Zmodem: exit 0, ", "; sent fw.img 50,000 B."));
    EXPECT_TRUE(term.WaitFor([&] { return receiver->Exited().has_value(); }, "rz done", kTransferTimeout));
    EXPECT_EQ(dir_.ReadFile("got/fw.img"), RandomBytes(50000));
  }
  {
    SCOPED_TRACE("a receive of a file that is there already, which rz skips");
    Helper sender(ZmodemSend(out, "old.txt", dir_.PathOf("ttyB")), dir_.PathOf("sz.log"));
    term.Send("r");
    ASSERT_TRUE(term.WaitForText(kReceiveTitle));
    EXPECT_EQ("", term.RowTrimmed(23)) << "the next action clears the note";
    term.Press(WalkKey::kEnter);
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the receive", kTransferTimeout));
    EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Receive Zmodem: exit 0, ", "; nothing arrived."));
    EXPECT_EQ(dir_.ReadFile("in/old.txt"), "here before\n");
    EXPECT_TRUE(term.WaitFor([&] { return sender.Exited().has_value(); }, "sz done", kTransferTimeout));
  }
  {
    SCOPED_TRACE("a receive in which a file arrives");
    Helper sender(ZmodemSend(out, "new.bin", dir_.PathOf("ttyB")), dir_.PathOf("sz.log"));
    Choose(term, 'r', kReceiveTitle);
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the receive", kTransferTimeout));
    EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Receive Zmodem: exit 0, ", "; arrived new.bin 3,000 B."));
    EXPECT_TRUE(term.WaitFor([&] { return sender.Exited().has_value(); }, "sz done", kTransferTimeout));
  }
  {
    SCOPED_TRACE("a send that fails: sz finds no file to send");
    Choose(term, 's', kSendTitle);
    TypeFileNames(term, {"missing.img"});
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(term.WaitForText("Protocol program ended with exit status 128. Press a key..."));
    term.Send("x");
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the failed send"));
    EXPECT_TRUE(ResultIs(term.RowTrimmed(23), "Send Zmodem: exit 128, ", "."));
  }
  QuitWithClosingLine(term);
}

// Up at "File # 1 :" puts back the names of the last send with this
// protocol, one prompt each, as if typed; the history outlives the run.
TEST_F(TransferEndTest, UpRecallsTheNamesOfTheLastSendAlsoAfterARestart) {
  QUAYMARK_NEED_LRZSZ();
  const std::string in = dir_.MakeDir("in");
  const std::string got = dir_.MakeDir("got");
  dir_.WriteFile("in/fw.img", RandomBytes(20000));
  dir_.WriteFile("in/my notes.txt", "notes\n");
  WriteTable({Protocol("Zmodem", in, kSend, kReceive)});
  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());

  {
    const auto receiver = Receiver(got);
    TerminalSession term(Quaymark());
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    Choose(term, 's', kSendTitle);
    TypeFileNames(term, {"fw.img", "\"my notes.txt\""});
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the send", kTransferTimeout));
    EXPECT_TRUE(term.WaitFor([&] { return receiver->Exited().has_value(); }, "rz done", kTransferTimeout));
    EXPECT_EQ(std::vector<std::string>({"fw.img", "my notes.txt"}), dir_.List("got"));
    QuitWithClosingLine(term);
  }
  struct stat status {};
  ASSERT_EQ(0, stat(dir_.PathOf("c/quaymark.hst").c_str(), &status));
  EXPECT_EQ(0600u, status.st_mode & 0777);
  std::filesystem::remove_all(got);
  dir_.MakeDir("got");

  const auto receiver = Receiver(got);
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after a restart"));
  Choose(term, 's', kSendTitle);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  term.Press(WalkKey::kUp);
  const auto shows = [&](const std::string& text) {
    const std::string row = " File # " + text;
    return term.WaitFor(
        [&] {
          return term.Text(kEntryRow, kEntryColumn, static_cast<int>(row.size())) == row &&
                 term.Cursor() == CursorPos{kEntryRow, kEntryColumn + static_cast<int>(row.size())};
        },
        "\"" + row + "\" on row 19, the cursor after it");
  };
  ASSERT_TRUE(shows("1 : fw.img"));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(shows("2 : \"my notes.txt\""));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(shows("3 : "));
  term.Press(WalkKey::kEnter);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the second send", kTransferTimeout));
  EXPECT_TRUE(term.WaitFor([&] { return receiver->Exited().has_value(); }, "rz done", kTransferTimeout));
  EXPECT_EQ(std::vector<std::string>({"fw.img", "my notes.txt"}), dir_.List("got"));
  QuitWithClosingLine(term);
}

// A command's processes that outlive their parent, or move to a session of
// their own, are found below the program (their reaper) and get the signal
// that ends it.
TEST_F(TransferEndTest, AnOrphanOfTheCommandEndsWithTheProgram) {
  WriteScript("prog.sh",
              "#!/bin/sh\n"
              "(sleep 300 & echo $! >orphan.pid)\n"
              "(setsid sleep 301 & echo $! >session.pid)\n"
              "echo started\n"
              "exec sleep 302\n");
  WriteTable({Protocol("Leaver", bin_dir_, "./prog.sh", "./prog.sh")});
  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 'r', kReceiveTitle);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(term.WaitForText("started"));
  std::vector<pid_t> orphans;
  for (const char* file : {"b/orphan.pid", "b/session.pid"}) {
    ASSERT_TRUE(term.WaitFor([&] { return dir_.ReadFile(file).value_or("").ends_with("\n"); }, file));
    orphans.push_back(static_cast<pid_t>(std::stol(*dir_.ReadFile(file))));
  }
  for (const pid_t orphan : orphans) ASSERT_TRUE(Alive(orphan)) << orphan;

  term.Kill(SIGTERM);
  EXPECT_EQ(ExitStatus::Exited(128 + SIGTERM), term.WaitForExit()) << term.Dump();
  for (const pid_t orphan : orphans) {
    EXPECT_TRUE(Eventually([&] { return !Alive(orphan); }, milliseconds(3000))) << "process " << orphan << " runs on";
    if (Alive(orphan)) kill(orphan, SIGKILL);
  }
}

}  // namespace
}  // namespace quaymark::e2e
