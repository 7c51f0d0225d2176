// The record of a command that ran: how it is filled and how the note row
// and the failure notice tell it.
#include "transfer/transfer_record.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "screen/main_screen.h"
#include "support/fakes.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using Kind = CommandEnd::Kind;

TransferRecord Record(TemplateField template_field, std::chrono::milliseconds taken, CommandEnd end) {
  TransferRecord record;
  record.template_field = template_field;
  record.protocol = "ZMODEM         ";
  record.ended.steady = record.started.steady + taken;
  record.end = end;
  return record;
}

TEST(ResultLine, TellsTheEndTheTimeAndWhatArrived) {
  const SystemEncoding utf8("UTF-8");
  struct Case {
    TransferRecord record;
    std::vector<DirEntry> arrived;
    std::string line;
  } cases[] = {
      {Record(TemplateField::kUploadCommand, 2060ms, {Kind::kExit, 0}), {}, "Send ZMODEM: exit 0, 2.1 s."},
      {Record(TemplateField::kUploadCommand, 49ms, {Kind::kExit, 3}), {}, "Send ZMODEM: exit 3, 0.0 s."},
      {Record(TemplateField::kDownloadCommand, 31000ms, {Kind::kExit, 0}),
       {{.name = "fw.img", .size = 50000}, {.name = "notes.txt", .size = 2}},
       "Receive ZMODEM: exit 0, 31.0 s; arrived fw.img 50,000 B, notes.txt 2 B."},
      {Record(TemplateField::kDownloadCommand, 450ms, {Kind::kExit, 0}),
       {},
       "Receive ZMODEM: exit 0, 0.5 s; nothing arrived."},
      {Record(TemplateField::kDownloadCommand, 19249ms, {Kind::kSignal, SIGINT}),
       {{.name = "fw.img", .size = 1234567890123}},
       "Receive ZMODEM: stopped by SIGINT, 19.2 s; arrived fw.img 1,234,567,890,123 B."},
      // Names through the locale's encoding: a byte that is no character
      // of it, and a character the code page lacks, show as "?".
      {Record(TemplateField::kDownloadCommand, 1000ms, {Kind::kExit, 0}),
       {{.name = "caf\xc3\xa9", .size = 1}, {.name = "caf\xe9", .size = 1}, {.name = "\xe2\x82\xac", .size = 1}},
       "Receive ZMODEM: exit 0, 1.0 s; arrived caf\x82 1 B, caf? 1 B, ? 1 B."},
  };
  for (Case& c : cases) {
    c.record.arrived = c.arrived;
    EXPECT_EQ(ResultLine(c.record, utf8), c.line);
  }
}

// A line whose log line could not be written says so at its end, which
// stays on the note row however long the line is.
TEST(NotLogged, EndsTheResultLineInView) {
  const std::string long_line = "Receive ZMODEM: exit 0, 3.0 s; arrived " + std::string(60, 'a') + " 1 B.";
  const struct {
    std::string line, told;
  } cases[] = {
      {"Send ZMODEM: exit 0, 2.1 s.", "Send ZMODEM: exit 0, 2.1 s; not logged."},
      {long_line, long_line.substr(0, 62) + "...; not logged."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotLogged(c.line), c.told);
    EXPECT_LE(NotLogged(c.line).size(), kNoteWidth);
  }
}

// A send names the files the shell gave it, in its order, as a receive
// names what arrived; without files the line ends after the time.
TEST(ResultLine, ASendNamesWhatItSent) {
  const SystemEncoding utf8("UTF-8");
  TransferRecord record = Record(TemplateField::kUploadCommand, 21380ms, {Kind::kExit, 0});
  record.protocol = "YMODEM";
  record.sent = {{.name = "fw.img", .regular = true, .size = 250000}};
  EXPECT_EQ(ResultLine(record, utf8), "Send YMODEM: exit 0, 21.4 s; sent fw.img 250,000 B.");
  record.sent = {{.name = "z.bin", .regular = true, .size = 2}, {.name = "caf\xc3\xa9", .regular = true, .size = 1}};
  EXPECT_EQ(ResultLine(record, utf8), "Send YMODEM: exit 0, 21.4 s; sent z.bin 2 B, caf\x82 1 B.");
  record.arrived = {{.name = "not told", .size = 1}};
  record.sent.clear();
  EXPECT_EQ(ResultLine(record, utf8), "Send YMODEM: exit 0, 21.4 s.") << "a send tells nothing of arrivals";
  // Too long for the note row: it shows cut, ending in "...".
  for (int i = 0; i < 1000; ++i)
    record.sent.push_back({.name = "part" + std::to_string(i), .regular = true, .size = 9});
  const std::string line = ResultLine(record, utf8);
  EXPECT_LT(line.size(), 120u) << "the names past the row are left out";
  EXPECT_EQ(NoteText(line), line.substr(0, 75) + "...");
}

// The files a send was given are the words as the shell expands them in
// the directory, in its order; what is no regular file is not told, and
// words the shell would not expand without running a command give none.
TEST(SentFiles, AreTheRegularFilesTheShellGaveTheCommand) {
  testing::FakeSystem system;
  system.cwd = "/xfer";
  system.AddFile("/xfer", "b.bin", 20);
  system.AddFile("/xfer", "a.bin", 10);
  system.AddDir("/xfer", "outbox");
  system.AddFile("/xfer/outbox", "c.bin", 30);
  system.expansions["*.bin outbox/* missing"] = std::vector<std::string>{"a.bin", "b.bin", "outbox/c.bin", "missing"};
  system.expansions["$(ls)"] = std::nullopt;
  const auto names = [](const std::vector<DirEntry>& files) {
    std::vector<std::pair<std::string, std::uint64_t>> told;
    for (const DirEntry& file : files) told.emplace_back(file.name, file.size);
    return told;
  };
  EXPECT_EQ(names(SentFiles(system, "*.bin outbox/* missing")),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"a.bin", 10}, {"b.bin", 20}, {"outbox/c.bin", 30}}));
  EXPECT_EQ(names(SentFiles(system, "b.bin outbox")),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"b.bin", 20}}));
  EXPECT_TRUE(SentFiles(system, "$(ls)").empty());
}

// A receive of a million files stops telling them once the row is full.
TEST(ResultLine, StopsOncePastTheRow) {
  TransferRecord record = Record(TemplateField::kDownloadCommand, 1000ms, {Kind::kExit, 0});
  for (int i = 0; i < 100000; ++i) record.arrived.push_back({.name = "file" + std::to_string(i), .size = 1});
  const std::string line = ResultLine(record, SystemEncoding("UTF-8"));
  EXPECT_LT(line.size(), 120u);
  EXPECT_TRUE(line.starts_with("Receive ZMODEM: exit 0, 1.0 s; arrived file0 1 B, file1 1 B, ")) << line;
}

TEST(FailureNotice, TellsAnExitOtherThan0AndASignal) {
  EXPECT_EQ(FailureNotice({Kind::kExit, 0}), "");
  EXPECT_EQ(FailureNotice({Kind::kExit, 2}), "Protocol program ended with exit status 2. Press a key...");
  EXPECT_EQ(FailureNotice({Kind::kExit, 126}),
            "Protocol program ended with exit status 126 (not executable). Press a key...");
  EXPECT_EQ(FailureNotice({Kind::kExit, 127}),
            "Protocol program ended with exit status 127 (not found). Press a key...");
  EXPECT_EQ(FailureNotice({Kind::kSignal, SIGTERM}), "Protocol program was stopped by signal SIGTERM. Press a key...");
  EXPECT_EQ(FailureNotice({Kind::kInterrupted, SIGHUP}), "") << "the program is ending";
}

TEST(EndOfCommand, ReadsTheWaitStatus) {
  EXPECT_EQ(EndOfCommand(0), (CommandEnd{Kind::kExit, 0}));
  EXPECT_EQ(EndOfCommand(127 << 8), (CommandEnd{Kind::kExit, 127}));
  EXPECT_EQ(EndOfCommand(SIGINT), (CommandEnd{Kind::kSignal, SIGINT}));
}

// What changed at or after the start, regular files only, by name; the
// listing keeps nothing else.
TEST(ArrivedFiles, AreTheRegularFilesChangedSinceTheStart) {
  testing::FakeSystem system;
  system.AddFile("/in", "before.txt", 1, 99);
  system.AddFile("/in", "zeta.bin", 20, 100);
  system.AddFile("/in", "alpha.txt", 3, 250);
  system.AddDir("/in", "folder");
  const std::vector<DirEntry> arrived = ArrivedFiles(system, "/in", 100);
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[0].name, "alpha.txt");
  EXPECT_EQ(arrived[1].name, "zeta.bin");
  EXPECT_EQ(arrived[1].size, 20u);
  EXPECT_TRUE(ArrivedFiles(system, "/missing", 0).empty());
}

}  // namespace
}  // namespace quaymark
