// Opening a file of the program's directory: the rule of links, the rule
// of owners (a file planted by another user may not be read) and, for the
// log and the history, the refusal of a file of more than one link.
#include "os/dir_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/config_dir_test.h"
#include "support/other_user.h"

namespace quaymark {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kStranger = 4321;

using DirFileTest = testing::ConfigDirTest;

// Every file of the directory is opened by the same rule: through the links
// its user or the directory's owner made, never through one planted in a
// shared directory, nor through one put in the place of the file it
// reached.
TEST_F(DirFileTest, OpenBehindLinksKeepsTheRuleOfLinks) {
  dir_.WriteFile("shared/log", "");
  Link(dir_.PathOf("shared/log"));
  const int fd = OpenBehindLinks(Config(), O_WRONLY | O_APPEND | O_CREAT);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "line\n", 5), 5);
  ::close(fd);
  EXPECT_EQ(dir_.ReadFile("shared/log"), "line\n") << "the user's own link is followed";

  ASSERT_EQ(::unlink(Config().c_str()), 0);
  Link("other");
  Link("quaymark.cfg", "other");
  EXPECT_EQ(OpenBehindLinks(Config(), O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_FALSE(FileBehindLinks(Config()));

  if (::geteuid() != 0) return;  // only root may make a link that another user owns
  fs::remove_all(config_);
  fs::create_directories(config_);
  ASSERT_EQ(::chmod(config_.c_str(), 01777), 0);
  dir_.WriteFile("shared/victim", "important");
  Link(dir_.PathOf("shared/victim"));
  ASSERT_EQ(::lchown(Config().c_str(), kStranger, kStranger), 0);
  EXPECT_EQ(OpenBehindLinks(Config(), O_WRONLY | O_APPEND | O_CREAT), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(dir_.ReadFile("shared/victim"), "important");
}

// In a shared sticky directory (root's, as /tmp), the program run as an
// ordinary user uses its own files and the directory owner's; one that a
// third user put there is refused as a file that may not be read, however
// it is opened and even when its mode lets anyone write it.
TEST_F(DirFileTest, AFileOfAnotherUserIsRefusedAsOneThatMayNotBeRead) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "only root may make files that other users own";
  const testing::UnprivilegedUser user = testing::Unprivileged();
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(config_.c_str(), 01777), 0);
  const struct {
    const char* what;
    uid_t owner;
    bool used;
  } cases[] = {
      {"the user's own", user.uid, true},
      {"the directory owner's", 0, true},
      {"planted by another user", kStranger, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("config/proto.cfg", "planted");
    const std::string path = dir_.PathOf("config/proto.cfg");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    for (const int flags : {O_RDONLY, O_RDWR, O_RDWR | O_CREAT, O_WRONLY | O_APPEND | O_CREAT}) {
      SCOPED_TRACE(flags);
      const int result = testing::RunUnprivileged([&] {
        const int fd = OpenBehindLinks(path, flags | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
          return 0;
        }
        return errno;
      });
      EXPECT_EQ(result, c.used ? 0 : EACCES);
    }
    EXPECT_EQ(dir_.ReadFile("config/proto.cfg"), "planted");
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

// The log and the history write into what they open: a file of more than
// one link, which could be the user's own file linked in from elsewhere, is
// refused for them; every other file of the directory may have links.
TEST_F(DirFileTest, AFileOfMoreThanOneLinkIsRefusedWhereAsked) {
  dir_.WriteFile("shared/notes.txt", "the user's notes");
  fs::create_hard_link(dir_.PathOf("shared/notes.txt"), dir_.PathOf("config/quaymark.log"));
  const std::string log = dir_.PathOf("config/quaymark.log");
  EXPECT_EQ(OpenBehindLinks(log, O_WRONLY | O_APPEND | O_CREAT, 0600, Links::kOnlyOne), -1);
  EXPECT_EQ(errno, EACCES);
  const int any = OpenBehindLinks(log, O_RDONLY, 0600, Links::kAny);
  EXPECT_GE(any, 0);
  if (any >= 0) ::close(any);

  ASSERT_EQ(::unlink(dir_.PathOf("shared/notes.txt").c_str()), 0);
  const int single = OpenBehindLinks(log, O_WRONLY | O_APPEND, 0600, Links::kOnlyOne);
  EXPECT_GE(single, 0) << "one link left";
  if (single >= 0) ::close(single);
  EXPECT_EQ(dir_.ReadFile("config/quaymark.log"), "the user's notes");
}

TEST_F(DirFileTest, ASmallRegularFileIsReadUpToItsLimitAndNothingElseIsOpened) {
  dir_.WriteFile("shared/LCK..ttyS0", "      4242\n");
  EXPECT_EQ(ReadSmallRegularFile(dir_.PathOf("shared/LCK..ttyS0"), 64), "      4242\n");
  EXPECT_EQ(ReadSmallRegularFile(dir_.PathOf("shared/LCK..ttyS0"), 4), "    ");
  ASSERT_EQ(::mkfifo(dir_.PathOf("shared/fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadSmallRegularFile(dir_.PathOf("shared/fifo"), 64), std::nullopt) << "a FIFO would hold the program";
  fs::create_symlink(dir_.PathOf("shared/LCK..ttyS0"), dir_.PathOf("shared/link"));
  EXPECT_EQ(ReadSmallRegularFile(dir_.PathOf("shared/link"), 64), std::nullopt);
  EXPECT_EQ(ReadSmallRegularFile(dir_.PathOf("shared/missing"), 64), std::nullopt);
  EXPECT_EQ(ReadSmallRegularFile(shared_, 64), std::nullopt);
}

}  // namespace
}  // namespace quaymark
