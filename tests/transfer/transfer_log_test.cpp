// The log's line, the files a receive left, and the writing of the log
// where it cannot be written.
#include "transfer/transfer_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/other_user.h"
#include "support/temp_dir.h"

namespace quaymark {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Runs `body` in a child process; its exit status, or -1.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TransferRecord Entry() {
  TransferRecord record;
  record.started.wall = std::chrono::system_clock::time_point(std::chrono::seconds(1797931800));
  record.ended.steady = record.started.steady + 61234ms;
  record.template_field = TemplateField::kDownloadCommand;
  record.protocol = "Zmodem \x81 ber     ";
  record.directory = "/home/ann/in";
  record.command = "rz -y";
  return record;
}

TEST(LogLine, HoldsTheFieldsSeparatedByTabs) {
  setenv("TZ", "CET-1", 1);
  tzset();
  TransferRecord entry = Entry();
  entry.arrived = {{.name = "a.txt", .size = 42}, {.name = "b", .size = 123456789012}};
  EXPECT_EQ(LogLine(entry, SystemEncoding("UTF-8")),
            "2026-12-22T10:30:00+0100\tReceive\tZmodem \xc3\xbc ber\t/home/ann/in\trz -y\texit 0\t61.234\t"
            "a.txt\t42\tb\t123456789012\n");
  entry.template_field = TemplateField::kUploadCommand;
  entry.ended.steady = entry.started.steady + 7ms;
  EXPECT_EQ(LogLine(entry, SystemEncoding("UTF-8")),
            "2026-12-22T10:30:00+0100\tSend\tZmodem \xc3\xbc ber\t/home/ann/in\trz -y\texit 0\t0.007\n")
      << "a send tells what it sent, not what arrived";
  entry.sent = {{.name = "fw.img", .regular = true, .size = 250000},
                {.name = "caf\xc3\xa9", .regular = true, .size = 1}};
  EXPECT_EQ(LogLine(entry, SystemEncoding("UTF-8")),
            "2026-12-22T10:30:00+0100\tSend\tZmodem \xc3\xbc ber\t/home/ann/in\trz -y\texit 0\t0.007\t"
            "fw.img\t250000\tcaf\xc3\xa9\t1\n");
}

// The log stays one line a transfer and a plain UTF-8 text, whatever a
// name or a template holds.
TEST(LogLine, WritesWhatWouldBreakTheLineOrActOnATerminalAsEscapes) {
  struct Case {
    const char* codeset;
    std::string command, field;
  } cases[] = {
      {"UTF-8", "a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e"},
      {"UTF-8", std::string("\x1b[2J\x7f\0", 6), "\\x1B[2J\\x7F\\x00"},
      {"UTF-8",
       "\xc2\x9b"
       "31m",
       "\\u009B31m"},
      {"UTF-8", "caf\xc3\xa9 caf\xe9", "caf\xc3\xa9 caf\\xE9"},
      {"ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    TransferRecord entry = Entry();
    entry.command = c.command;
    const std::string line = LogLine(entry, SystemEncoding(c.codeset));
    EXPECT_NE(line.find("\t" + c.field + "\t"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
  TransferRecord entry = Entry();
  entry.protocol = std::string("\x01\x02", 2);
  EXPECT_NE(LogLine(entry, SystemEncoding("UTF-8")).find("\tReceive\t\xe2\x98\xba\xe2\x98\xbb\t"), std::string::npos)
      << "a name as the screen shows it";
}

TEST(LogLine, SaysHowTheCommandEnded) {
  using Kind = CommandEnd::Kind;
  EXPECT_EQ(EndField({Kind::kExit, 0}), "exit 0");
  EXPECT_EQ(EndField({Kind::kExit, 127}), "exit 127");
  EXPECT_EQ(EndField({Kind::kSignal, SIGINT}), "signal SIGINT");
  EXPECT_EQ(EndField({Kind::kInterrupted, SIGTERM}), "interrupted SIGTERM");
}

TEST(LogPath, IsInTheProgramsDirectoryFromTheStartDirectory) {
  ProgramState state;
  state.StartPath = "/home/ann";
  EXPECT_EQ(LogPath(state), "/home/ann/quaymark.log");
  state.ConfigDir = "conf/";
  EXPECT_EQ(LogPath(state), "/home/ann/conf/quaymark.log");
  state.ConfigDir = "/etc/quaymark/";
  EXPECT_EQ(LogPath(state), "/etc/quaymark/quaymark.log");
  state.ConfigDir = "";
  state.StartPath = "/";
  EXPECT_EQ(LogPath(state), "/quaymark.log");
}

TEST(AppendToLog, AppendsEachLineWhole) {
  TempDir dir;
  const std::string path = dir.PathOf("quaymark.log");
  AppendToLog(path, "one\n");
  AppendToLog(path, "two\n");
  EXPECT_EQ(dir.ReadFile("quaymark.log"), "one\ntwo\n");
}

// Each returns at once and writes nothing; a FIFO would hold an open that
// waits for a reader, or a write that waits for room.
TEST(AppendToLog, LeavesALogThatCannotBeWrittenAlone) {
  TempDir dir;
  dir.MakeDir("a directory");
  ASSERT_EQ(mkfifo(dir.PathOf("a fifo").c_str(), 0600), 0);
  dir.WriteFile("read only", "kept\n");
  chmod(dir.PathOf("read only").c_str(), 0400);
  const auto started = std::chrono::steady_clock::now();
  for (const char* name : {"a directory", "a fifo", "missing/quaymark.log", "read only"}) {
    AppendToLog(dir.PathOf(name), "line\n");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  if (geteuid() != 0) {
    EXPECT_EQ(dir.ReadFile("read only"), "kept\n");
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a directory", "a fifo", "read only"}));
}

}  // namespace
}  // namespace quaymark

namespace quaymark {
namespace {

// Another program that holds the log's lock (another Quaymark appending)
// is waited for: its line and this one each stand whole, one after the
// other.
TEST(AppendToLog, WaitsForAnotherProgramsAppend) {
  TempDir dir;
  const std::string path = dir.PathOf("quaymark.log");
  dir.WriteFile("quaymark.log", "");
  chmod(path.c_str(), 0600);
  const int held = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const pid_t child = fork();
  if (child == 0) {
    AppendToLog(path, "second\n");
    _exit(0);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(dir.ReadFile("quaymark.log"), "") << "written past the lock";
  ASSERT_EQ(write(held, "first\n", 6), 6);
  flock(held, LOCK_UN);
  close(held);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(dir.ReadFile("quaymark.log"), "first\nsecond\n");
}

// On a full disk a line does not go in at all, so the next one does not
// end up glued to a piece of it. A file system of 16 KiB, mounted for a
// child alone in a mount namespace of its own, is full after four pages.
TEST(AppendToLog, ALineGoesInWholeOrNotAtAll) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  const std::string disk = dir.MakeDir("disk");
  const std::string path = disk + "/quaymark.log";
  const std::string old(4000, 'o');
  const std::string line = std::string(199, 'l') + "\n";
  const int result = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
      return 10;
    }
    testing::WriteBytes(path, old);
    chmod(path.c_str(), 0600);
    // The rest of the disk filled, page by page.
    const int filler = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string page(4096, 'f');
    while (write(filler, page.data(), page.size()) > 0) {
    }
    while (write(filler, "f", 1) > 0) {
    }
    close(filler);
    AppendToLog(path, line);
    if (testing::ReadBytes(path) != old) return 1;
    unlink((disk + "/filler").c_str());
    AppendToLog(path, line);
    return testing::ReadBytes(path) == old + line ? 0 : 2;
  });
  ASSERT_NE(result, 10) << "no file system of 16 KiB could be mounted";
  EXPECT_EQ(result, 0) << (result == 1 ? "a piece of the line was left on the full disk"
                                       : "the next line did not follow");
}

// In a directory that anyone may write to, such as /tmp, another user can
// put a link or a file of their own in the log's place before the program
// first writes it. A link of theirs is not followed; a log they own is not
// written (it could be read by them, or lead elsewhere); the user's own or
// the directory owner's is.
TEST(AppendToLog, RefusesALinkOrALogOfAnotherUser) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "only root may make files that other users own";
  const testing::UnprivilegedUser user = testing::Unprivileged();
  constexpr uid_t kStranger = 4321;
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0) << "the user reaches the shared directory";
  const std::string shared = dir.MakeDir("shared");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string log = shared + "/quaymark.log";
  const std::string line = "\t$(cd;touch pwned-by-log)\n";
  const auto append_as_user = [&] {
    return testing::RunUnprivileged([&] {
      AppendToLog(log, line);
      return 0;
    });
  };

  // A link to the user's ~/.bashrc, planted by a stranger.
  dir.WriteFile("bashrc", "# the user's\n");
  testing::GiveTo(dir.PathOf("bashrc").c_str(), user);
  ASSERT_EQ(symlink(dir.PathOf("bashrc").c_str(), log.c_str()), 0);
  ASSERT_EQ(lchown(log.c_str(), kStranger, kStranger), 0);
  ASSERT_EQ(append_as_user(), 0);
  EXPECT_EQ(dir.ReadFile("bashrc"), "# the user's\n") << "followed a stranger's link";
  ASSERT_EQ(unlink(log.c_str()), 0);

  // A log the stranger made first, writable by all.
  dir.WriteFile("shared/quaymark.log", "");
  ASSERT_EQ(chown(log.c_str(), kStranger, kStranger), 0);
  ASSERT_EQ(chmod(log.c_str(), 0666), 0);
  ASSERT_EQ(append_as_user(), 0);
  EXPECT_EQ(dir.ReadFile("shared/quaymark.log"), "") << "wrote to a stranger's log";

  // The directory's owner's, and the user's own.
  ASSERT_EQ(chown(log.c_str(), 0, 0), 0);
  ASSERT_EQ(append_as_user(), 0);
  EXPECT_EQ(dir.ReadFile("shared/quaymark.log"), line);
  ASSERT_EQ(unlink(log.c_str()), 0);
  ASSERT_EQ(append_as_user(), 0);
  EXPECT_EQ(dir.ReadFile("shared/quaymark.log"), line) << "made anew as the user's";
  struct stat status {};
  ASSERT_EQ(stat(log.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, user.uid);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quaymark
