// The transfer log as a user reads it after a session: a send that worked,
// a send whose program failed, and a ZMODEM receive with lrzsz over a socat
// line, in which one file arrives and one that is there already is skipped
// by rz, so only the one that arrived is listed. A transfer left with Esc
// leaves no line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/transfer_fixture.h"

namespace quaymark::e2e {
namespace {

// "2026-12-22T09:30:00+0100": a date, a time and an offset.
bool LooksLikeATime(const std::string& text) {
  if (text.size() != 24) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : 0;
    if (expected != 0 ? text[i] != expected : i == 19 ? text[i] != '+' && text[i] != '-' : !std::isdigit(text[i])) {
      return false;
    }
  }
  return true;
}

// Seconds to the millisecond: "0.042".
bool LooksLikeSeconds(const std::string& text) {
  const std::size_t point = text.find('.');
  return point != std::string::npos && point > 0 && text.size() == point + 4 &&
         text.find_first_not_of("0123456789.") == std::string::npos;
}

TEST_F(TransferTest, TheLogHasALineForEachTransferThatRan) {
  QUAYMARK_NEED_LRZSZ();
  dir_.WriteFile("b/a.txt", "to send\n");
  WriteScript("fail.sh", "#!/bin/sh\necho 'no answer on the line'\nexit 3\n");
  const std::string in = dir_.MakeDir("in");
  dir_.WriteFile("in/old.txt", "here before\n");
  dir_.WriteFile("in/kept.txt", "left alone\n");
  dir_.MakeDir("out");
  dir_.WriteFile("out/old.txt", "a newer old.txt\n");
  dir_.WriteFile("out/new.bin", RandomBytes(3000));
  WriteTable({Protocol("Copy", bin_dir_, "cp %f ../sent.txt", "true"),
              Protocol("Failing", bin_dir_, "./fail.sh %f", "./fail.sh"),
              Protocol("Zmodem", in, "sz %f", "rz <../ttyA >../ttyA")});
  SerialLine line(dir_.PathOf("ttyA"), dir_.PathOf("ttyB"), dir_.PathOf("socat.log"));
  ASSERT_TRUE(line.Ready());

  TerminalSession term(Quaymark());
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
  Choose(term, 's', kSendTitle, 1);
  TypeFileNames(term, {"a.txt"});
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the send"));

  Choose(term, 's', kSendTitle, 2);
  TypeFileNames(term, {"a.txt"});
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(term.WaitForText("Protocol program ended with exit status 3. Press a key..."));
  term.Send("x");
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after the failed send"));

  // Left with Esc: no line.
  Choose(term, 's', kSendTitle, 1);
  ASSERT_TRUE(term.WaitForRow(kEntryRow, " File # 1 : "));
  term.Press(WalkKey::kEsc);
  ASSERT_TRUE(WaitForMenu(term, 1, "the menu after Esc"));

  Helper sender(ZmodemSend(dir_.PathOf("out"), "old.txt new.bin", dir_.PathOf("ttyB")), dir_.PathOf("sz.log"));
  ASSERT_TRUE(sender.Started());
  Choose(term, 'r', kReceiveTitle, 3);
  AnswerQuitQuestion(term, "n");
  ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the receive", kTransferTimeout))
      << dir_.ReadFile("sz.log").value_or("");
  QuitWithClosingLine(term);
  EXPECT_EQ(dir_.ReadFile("in/old.txt"), "here before\n") << "rz skipped it";
  EXPECT_EQ(dir_.ReadFile("in/new.bin"), RandomBytes(3000));

  const std::string log = dir_.ReadFile("c/quaymark.log").value_or("");
  const std::vector<std::vector<std::string>> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(log.back(), '\n');
  EXPECT_EQ(log.find('\r'), std::string::npos) << "LF line ends";
  const std::vector<std::vector<std::string>> expected = {
      {"Send", "Copy", bin_dir_, "cp a.txt  ../sent.txt", "exit 0"},
      {"Send", "Failing", bin_dir_, "./fail.sh a.txt", "exit 3"},
      {"Receive", "Zmodem", in, "rz <../ttyA >../ttyA", "exit 0"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(lines[i].size(), 7u);
    EXPECT_TRUE(LooksLikeATime(lines[i][0])) << lines[i][0];
    EXPECT_EQ(std::vector<std::string>(lines[i].begin() + 1, lines[i].begin() + 6), expected[i]);
    EXPECT_TRUE(LooksLikeSeconds(lines[i][6])) << lines[i][6];
  }
  EXPECT_EQ(std::vector<std::string>(lines[0].begin() + 7, lines[0].end()), (std::vector<std::string>{"a.txt", "8"}))
      << "the file sent";
  EXPECT_EQ(std::vector<std::string>(lines[2].begin() + 7, lines[2].end()),
            (std::vector<std::string>{"new.bin", "3000"}))
      << "the file that arrived, not the one rz skipped nor the one left alone";

  struct stat status {};
  ASSERT_EQ(stat(dir_.PathOf("c/quaymark.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quaymark::e2e

namespace quaymark::e2e {
namespace {

// The line tells the command, not what came after it: the time spent at
// "Press a key..." after a failure is not its time, and a hang-up that ends
// the program there leaves the command's own end in the log.
TEST_F(TransferTest, TheLogTellsTheCommandNotTheWaitAfterIt) {
  WriteScript("fail.sh", "#!/bin/sh\nexit 1\n");
  WriteTable({Protocol("Failing", bin_dir_, "./fail.sh", "./fail.sh")});
  const std::string notice = "Protocol program ended with exit status 1. Press a key...";
  const auto fail = [&](TerminalSession& term) {
    Choose(term, 'r', kReceiveTitle);
    AnswerQuitQuestion(term, "n");
    ASSERT_TRUE(term.WaitForText(notice));
  };
  {
    TerminalSession term(Quaymark());
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    fail(term);
    term.Pump(milliseconds(1500));
    term.Send("x");
    ASSERT_TRUE(WaitForMenu(term, 2, "the menu after the key"));
    QuitWithClosingLine(term);
  }
  {
    TerminalSession term(Quaymark());
    ASSERT_TRUE(WaitForMenu(term, 1, "the menu at start"));
    fail(term);
    term.Kill(SIGHUP);
    EXPECT_EQ(ExitStatus::Exited(128 + SIGHUP), term.WaitForExit()) << term.Dump();
  }
  const std::vector<std::vector<std::string>> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 7u) << dir_.ReadFile("c/quaymark.log").value_or("");
    EXPECT_EQ(line[4], "./fail.sh") << "without the template's filling blanks";
    EXPECT_EQ(line[5], "exit 1") << "how the command ended";
    EXPECT_TRUE(LooksLikeSeconds(line[6])) << line[6];
    EXPECT_LT(std::stod(line[6]), 1.0) << "the wait at the notice is counted";
  }
}

}  // namespace
}  // namespace quaymark::e2e
