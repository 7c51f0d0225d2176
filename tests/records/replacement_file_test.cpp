// A file replaced whole: through symbolic links, which stay; with the old
// file's mode and owner; a temporary file of mode 0600 while it is written;
// and nothing left behind, whatever went wrong.
#include "records/replacement_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/failure.h"
#include "support/config_dir_test.h"
#include "support/other_user.h"

namespace quaymark {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

using ReplaceFileWholeTest = testing::ConfigDirTest;

TEST_F(ReplaceFileWholeTest, ALinkStaysAndTheFileItPointsToIsReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name in config/, text
    bool target_exists;
  } cases[] = {
      {"absolute link", {{"quaymark.cfg", "SHARED/settings"}}, true},
      {"relative link", {{"quaymark.cfg", "../shared/settings"}}, true},
      {"a link to a link", {{"quaymark.cfg", "middle"}, {"middle", "../shared/settings"}}, true},
      {"a link to a file not yet there", {{"quaymark.cfg", "../shared/settings"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(config_);
    fs::remove_all(shared_);
    fs::create_directories(config_);
    fs::create_directories(shared_);
    const std::string target = dir_.PathOf("shared/settings");
    if (c.target_exists) {
      dir_.WriteFile("shared/settings", "old settings, longer than the new ones\r\n");
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    for (auto [name, text] : c.links) {
      if (text.starts_with("SHARED")) text.replace(0, 6, shared_);
      Link(text, name);
    }

    ReplaceFileWhole(Config(), "M\r\n1\r\n\r\nN\r\nN\r\n");

    EXPECT_TRUE(fs::is_symlink(Config()));
    EXPECT_EQ(dir_.ReadFile("shared/settings"), "M\r\n1\r\n\r\nN\r\nN\r\n");
    if (c.target_exists) {
      EXPECT_EQ(ModeOf(target), 0640u);
    }
    std::vector<std::string> config_names = {"quaymark.cfg"};
    if (c.links.size() > 1) config_names.insert(config_names.begin(), "middle");
    EXPECT_EQ(dir_.List("config"), config_names) << "a temporary file was left";
    EXPECT_EQ(dir_.List("shared"), std::vector<std::string>{"settings"}) << "a temporary file was left";
  }
}

TEST_F(ReplaceFileWholeTest, ALoopOfLinksIsAFailureAndWritesNothing) {
  Link("other");
  Link("quaymark.cfg", "other");
  try {
    ReplaceFileWhole(Config(), "C\r\n");
    FAIL() << "wrote through a loop of links";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), FileErrorText(ELOOP));
  }
  EXPECT_EQ(dir_.List("config"), (std::vector<std::string>{"other", "quaymark.cfg"}));
}

// In a directory like /tmp (sticky, writable by all), a link someone else
// put there is not followed, as the kernel follows none: a write by root
// must not land in the file it points to.
TEST_F(ReplaceFileWholeTest, ALinkPlantedInASharedDirectoryIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make a link that another user owns";
  ASSERT_EQ(::chmod(config_.c_str(), 01777), 0);
  dir_.WriteFile("shared/victim", "important");
  Link(dir_.PathOf("shared/victim"));
  ASSERT_EQ(::lchown(Config().c_str(), 4321, 4321), 0);
  try {
    ReplaceFileWhole(Config(), "C\r\n");
    FAIL() << "followed a link planted by another user";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), "Permission denied");
  }
  EXPECT_EQ(dir_.ReadFile("shared/victim"), "important");
  EXPECT_TRUE(fs::is_symlink(Config()));
  // The owner's own link, or the directory owner's, is followed.
  ASSERT_EQ(::lchown(Config().c_str(), 0, 0), 0);
  ReplaceFileWhole(Config(), "C\r\n");
  EXPECT_EQ(dir_.ReadFile("shared/victim"), "C\r\n");
}

TEST_F(ReplaceFileWholeTest, TheTemporaryFileIsMode0600UntilItTakesTheOldFilesMode) {
  const mode_t umask_before = ::umask(0);
  dir_.WriteFile("config/quaymark.cfg", "old");
  ::chmod(Config().c_str(), 0664);
  {
    ReplacementFile file(Config());
    EXPECT_EQ(ModeOf(file.Path()), 0600u) << "readable by others while written";
    file.WriteAt(0, "new");
    EXPECT_EQ(ModeOf(file.Path()), 0600u);
    file.Finish();
    EXPECT_EQ(ModeOf(file.Path()), 0664u);
    file.TakePlace();
  }
  EXPECT_EQ(ModeOf(Config()), 0664u);
  // A new file gets the mode open(2) would give it.
  ::umask(022);
  ReplaceFileWhole(dir_.PathOf("config/new.cfg"), "x");
  EXPECT_EQ(ModeOf(dir_.PathOf("config/new.cfg")), 0644u);
  ::umask(umask_before);
}

// Root writing a user's file in the user's own directory leaves it theirs.
TEST_F(ReplaceFileWholeTest, TheReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  dir_.WriteFile("config/quaymark.cfg", "old");
  ASSERT_EQ(::chown(config_.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chown(Config().c_str(), 4321, 4322), 0);
  ReplaceFileWhole(Config(), "new");
  struct stat status {};
  ASSERT_EQ(::stat(Config().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 4322u);
}

// A file another user planted in a shared directory, mode 0666, lends the
// new one neither: it is this user's, with a new file's mode, and so no
// one else may write it afterwards.
TEST_F(ReplaceFileWholeTest, APlantedFileLendsTheNewOneNeitherModeNorOwner) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "a second user is needed, and only root can act as one";
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(config_.c_str(), 01777), 0);
  const std::string planted = Config();
  ASSERT_EQ(0, testing::RunUnprivileged([&] {
              const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0 ? 0 : 1;
            }));
  const mode_t umask_before = ::umask(022);
  ReplaceFileWhole(Config(), "new");
  ::umask(umask_before);
  struct stat status {};
  ASSERT_EQ(::stat(Config().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, ::geteuid());
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(dir_.ReadFile("config/quaymark.cfg"), "new");
}

// A temporary file of a fixed name left over, or put there by someone else,
// is removed or passed by, never opened: the file it links to, or shares
// its data with, stays as it was.
TEST_F(ReplaceFileWholeTest, ALeftOverTemporaryFileIsNeverOpened) {
  enum class Shape { kSymlink, kHardLink, kFile, kDirectory };
  for (Shape shape : {Shape::kSymlink, Shape::kHardLink, Shape::kFile, Shape::kDirectory}) {
    SCOPED_TRACE(static_cast<int>(shape));
    fs::remove_all(config_);
    fs::create_directories(config_);
    dir_.WriteFile("shared/victim", "important");
    const std::string temporary = dir_.PathOf("config/$tmp$");
    switch (shape) {
      case Shape::kSymlink:
        fs::create_symlink(dir_.PathOf("shared/victim"), temporary);
        break;
      case Shape::kHardLink:
        fs::create_hard_link(dir_.PathOf("shared/victim"), temporary);
        break;
      case Shape::kFile:
        dir_.WriteFile("config/$tmp$", "junk from an older run, longer than the new file");
        break;
      case Shape::kDirectory:
        fs::create_directories(temporary + "/inside");
        break;
    }
    {
      ReplacementFile file(Config(), "$tmp$");
      file.WriteAt(0, "new");
      file.Finish();
      file.TakePlace();
    }
    EXPECT_EQ(dir_.ReadFile("shared/victim"), "important");
    EXPECT_EQ(dir_.ReadFile("config/quaymark.cfg"), "new");
    EXPECT_FALSE(fs::is_symlink(Config()));
    const std::vector<std::string> left = shape == Shape::kDirectory ? std::vector<std::string>{"$tmp$", "quaymark.cfg"}
                                                                     : std::vector<std::string>{"quaymark.cfg"};
    EXPECT_EQ(dir_.List("config"), left);
  }
}

TEST_F(ReplaceFileWholeTest, AFailedReplacementLeavesNoTemporaryFile) {
  dir_.WriteFile("config/quaymark.cfg", "old");
  {
    ReplacementFile file(Config(), "$tmp$");
    file.WriteAt(0, "half");
    // never finished: an exception, say, unwinds past it
  }
  EXPECT_EQ(dir_.List("config"), std::vector<std::string>{"quaymark.cfg"});
  EXPECT_EQ(dir_.ReadFile("config/quaymark.cfg"), "old");
  try {
    ReplaceFileWhole(dir_.PathOf("missing/quaymark.cfg"), "new");
    FAIL() << "wrote into a directory that is not there";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Text(), "Path not found");
  }
}

// A run killed while it wrote leaves its temporary file, which the next
// replacement removes; a user's own files beside the target, however much
// their names look like a temporary file's, are never touched, in the
// program's directory or in the directory a link leads to.
TEST_F(ReplaceFileWholeTest, OnlyTemporaryFilesLeftByEndedRunsAreRemoved) {
  const std::vector<std::string> users = {
      "quaymark.cfg.backup",         "quaymark.cfg.before",        "quaymark.cfg.240105",
      "quaymark.cfg.old123",         "quaymark.cfg.qm-tmp-",       "quaymark.cfg.qm-tmp-abc",
      "quaymark.cfg.qm-tmp-abcdefg", "quaymark.cfg.qm-tmp-ab.def", "other.cfg.qm-tmp-abc123"};
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "in the link's target directory" : "in the program's directory");
    fs::remove_all(config_);
    fs::remove_all(shared_);
    fs::create_directories(config_);
    fs::create_directories(shared_);
    const std::string where = through_link ? "shared/" : "config/";
    if (through_link) Link("../shared/quaymark.cfg");
    dir_.WriteFile(where + "quaymark.cfg", "old");
    for (const std::string& name : users) dir_.WriteFile(where + name, "the user's own " + name);
    // Left by a killed run: no process holds it any more.
    dir_.WriteFile(where + "quaymark.cfg.qm-tmp-Ab12Cd", "half written");
    // Being written by a live run, which holds it.
    dir_.WriteFile(where + "quaymark.cfg.qm-tmp-LIVE00", "being written");
    const int live = ::open(dir_.PathOf(where + "quaymark.cfg.qm-tmp-LIVE00").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ReplaceFileWhole(Config(), "new");
    ::close(live);

    std::vector<std::string> expected = users;
    expected.push_back("quaymark.cfg");
    expected.push_back("quaymark.cfg.qm-tmp-LIVE00");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.List(through_link ? "shared" : "config"), expected);
    for (const std::string& name : users) EXPECT_EQ(dir_.ReadFile(where + name), "the user's own " + name);
    EXPECT_EQ(dir_.ReadFile(where + "quaymark.cfg"), "new");
  }
}

// The temporary file carries a name no user would choose.
TEST_F(ReplaceFileWholeTest, TheTemporaryFileIsNamedAfterItsTargetWithTheProgramsMark) {
  for (const char* name : {"quaymark.cfg", "quayclr.cfg", "proto.cfg"}) {
    ReplacementFile file(dir_.PathOf(std::string("config/") + name));
    const std::string temporary = file.Path().substr(config_.size() + 1);
    EXPECT_TRUE(temporary.starts_with(std::string(name) + ".qm-tmp-")) << temporary;
    EXPECT_EQ(temporary.size(), std::string(name).size() + 14) << temporary;
  }
}

}  // namespace
}  // namespace quaymark
