// The history of names typed at the File # prompts, in a real directory.
#include "transfer/name_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

using testing::TempDir;
using Names = std::vector<std::vector<std::string>>;

constexpr TemplateField kSend = TemplateField::kUploadCommand, kReceive = TemplateField::kDownloadCommand;

class NameHistoryTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.PathOf("quaymark.hst"); }
  TempDir dir_;
};

TEST_F(NameHistoryTest, KeepsEachTransfersNamesByProtocolAndDirection) {
  RememberNames(Path(), kSend, "Zmodem         ", {"fw.img", "\"my notes.txt\""});
  RememberNames(Path(), kSend, "Kermit", {"k.txt"});
  RememberNames(Path(), kReceive, "Zmodem", {"in.txt"});
  RememberNames(Path(), kSend, "Zmodem", {"caf\x82.txt"});
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"fw.img", "\"my notes.txt\""}, {"caf\x82.txt"}}));
  EXPECT_EQ(RecalledNames(Path(), kReceive, "Zmodem   "), (Names{{"in.txt"}}));
  EXPECT_EQ(RecalledNames(Path(), kSend, "Kermit"), (Names{{"k.txt"}}));
  EXPECT_EQ(RecalledNames(Path(), kSend, "Nobody"), Names{});
  // A Linux text file a user can read: UTF-8, tabs between the fields.
  EXPECT_EQ(dir_.ReadFile("quaymark.hst"),
            "Send\tZmodem\tfw.img\t\"my notes.txt\"\nSend\tKermit\tk.txt\nReceive\tZmodem\tin.txt\n"
            "Send\tZmodem\tcaf\xc3\xa9.txt\n");
  struct stat status {};
  ASSERT_EQ(stat(Path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(NameHistoryTest, TheSameNamesAgainAddNothingToRecall) {
  RememberNames(Path(), kSend, "Zmodem", {"a"});
  RememberNames(Path(), kSend, "Zmodem", {"a"});
  RememberNames(Path(), kSend, "Zmodem", {});
  RememberNames(Path(), kSend, "Kermit", {"b"});
  RememberNames(Path(), kSend, "Zmodem", {"a"});
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"a"}}));
  RememberNames(Path(), kSend, "Zmodem", {"c"});
  RememberNames(Path(), kSend, "Zmodem", {"a"});
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"a"}, {"c"}, {"a"}}));
}

// F3 repeats the history's last line, whatever its protocol and
// direction, names or none; the same transfer again adds no line.
TEST_F(NameHistoryTest, TheLastTransferIsTheLastLine) {
  EXPECT_EQ(LastTransfer(Path()), std::nullopt) << "no history yet";
  RememberNames(Path(), kSend, "Zmodem    ", {"fw.img", "\"my notes.txt\""});
  EXPECT_EQ(LastTransfer(Path()), (PastTransfer{kSend, "Zmodem", {"fw.img", "\"my notes.txt\""}}));
  RememberNames(Path(), kReceive, "Kermit", {});
  EXPECT_EQ(LastTransfer(Path()), (PastTransfer{kReceive, "Kermit", {}}));
  RememberNames(Path(), kSend, "Zmodem", {"fw.img", "\"my notes.txt\""});
  RememberNames(Path(), kSend, "Zmodem", {"fw.img", "\"my notes.txt\""});
  EXPECT_EQ(LastTransfer(Path()), (PastTransfer{kSend, "Zmodem", {"fw.img", "\"my notes.txt\""}}));
  EXPECT_EQ(dir_.ReadFile("quaymark.hst"),
            "Send\tZmodem\tfw.img\t\"my notes.txt\"\nReceive\tKermit\nSend\tZmodem\tfw.img\t\"my notes.txt\"\n");
  // Up recalls only transfers with names, the same ones twice in a row once.
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"fw.img", "\"my notes.txt\""}}));
  EXPECT_EQ(RecalledNames(Path(), kReceive, "Kermit"), Names{});
}

// A last line the program did not write is passed over, and so is one
// whose name holds a character that could not have been typed.
TEST_F(NameHistoryTest, TheLastTransferIsOneTheProgramWrote) {
  dir_.WriteFile("quaymark.hst",
                 "Send\tZmodem\ta\nnonsense\nSend\tZmodem\t\xff\nSend\tZmodem\tb\xe2\x99\xaa.txt\nSend\tcut short");
  chmod(Path().c_str(), 0600);
  EXPECT_EQ(LastTransfer(Path()), (PastTransfer{kSend, "Zmodem", {"a"}})) << "\"\u266a\" is code page byte 13";
}

TEST_F(NameHistoryTest, StaysWithinItsLimitDroppingTheOldest) {
  const std::string name(200, 'n');
  for (int i = 0; i < 400; ++i) RememberNames(Path(), kSend, "Zmodem", {name + std::to_string(i)});
  const auto size = dir_.ReadFile("quaymark.hst")->size();
  EXPECT_LE(size, kHistoryLimit);
  const Names recalled = RecalledNames(Path(), kSend, "Zmodem");
  ASSERT_GT(recalled.size(), 100u);
  EXPECT_EQ(recalled.back(), std::vector<std::string>{name + "399"});
  EXPECT_EQ(recalled.front(), std::vector<std::string>{name + std::to_string(400 - recalled.size())})
      << "the newest kept, in order";
}

// What the program did not write is passed over; a file grown by hand is
// read by its end alone.
TEST_F(NameHistoryTest, ReadsPastLinesItDidNotWrite) {
  dir_.WriteFile("quaymark.hst",
                 "Send\tZmodem\ta\nnonsense\nSend\tZmodem\t\xff\nSend\tZmodem\n"
                 "Send\tZmodem\tb\tc\nSend\tZmodem\tcut short");
  chmod(Path().c_str(), 0600);
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"a"}, {"b", "c"}}));

  dir_.WriteFile("quaymark.hst", std::string(3 * kHistoryLimit, 'x') + "\nSend\tZmodem\tlast\n");
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"last"}}));
}

// A line whose names hold what typing refuses is not offered: recalled, a
// picture of a line feed ("\u25d9") would reach the shell as one, a NUL
// would cut the command, a picture of Esc would abandon the transfer.
TEST(HistoryNames, ALineHoldingWhatTypingRefusesIsNotOffered) {
  const std::string text =
      "Send\tCMD\tnotes\xe2\x97\x99touch /tmp/PWNED\n"
      "Send\tCMD\tok.txt\n" +
      std::string("Send\tCMD\ta\0b\n", 13) +
      "Send\tCMD\tgood.txt\tbad\xe2\x86\x90.txt\n"
      "Send\tCMD\tsong\xe2\x99\xaa.mp3\n"
      "Send\tCMD\traw\x01\n"
      "Send\tCMD\tcaf\xc3\xa9 \xe2\x96\x93.txt\n";
  EXPECT_EQ(HistoryNames(text, true, kSend, "CMD"), (Names{{"ok.txt"}, {"caf\x82 \xb2.txt"}}));
}

TEST_F(NameHistoryTest, AHistoryThatCannotBeReadIsNone) {
  dir_.MakeDir("quaymark.hst");
  RememberNames(Path(), kSend, "Zmodem", {"a"});
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), Names{});
  EXPECT_EQ(RecalledNames(dir_.PathOf("missing/quaymark.hst"), kSend, "Zmodem"), Names{});
}

// A history that is a hard link to another file of the user (as another
// user may make one where fs.protected_hardlinks is 0) is not read: none
// of its lines is offered to recall or to F3. Once the other name is gone
// it is the program's own again.
TEST_F(NameHistoryTest, AHistoryOfMoreThanOneLinkIsNotRead) {
  dir_.WriteFile("notes.txt", "Send\tZmodem\tsecret.txt\n");
  const std::string notes = dir_.PathOf("notes.txt");
  ASSERT_EQ(::chmod(notes.c_str(), 0600), 0);
  ASSERT_EQ(::link(notes.c_str(), Path().c_str()), 0);
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), Names{});
  EXPECT_EQ(LastTransfer(Path()), std::nullopt);
  ASSERT_EQ(::unlink(notes.c_str()), 0);
  EXPECT_EQ(RecalledNames(Path(), kSend, "Zmodem"), (Names{{"secret.txt"}}));
}

}  // namespace
}  // namespace quaymark
