// The system's directory listing and file clock, on a real directory.
#include "terminal/posix_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "support/temp_dir.h"

namespace quaymark {
namespace {

using testing::TempDir;

std::map<std::string, DirEntry> ByName(const std::vector<DirEntry>& entries) {
  std::map<std::string, DirEntry> by_name;
  for (const DirEntry& entry : entries) by_name[entry.name] = entry;
  return by_name;
}

class ListDirTest : public ::testing::Test {
 protected:
  ListDirTest() {
    dir_.WriteFile("file.txt", "12345");
    dir_.MakeDir("folder");
    EXPECT_EQ(0, symlink("folder", dir_.PathOf("link to folder").c_str()));
    EXPECT_EQ(0, symlink("file.txt", dir_.PathOf("link to file").c_str()));
    mkfifo(dir_.PathOf("fifo").c_str(), 0600);
  }
  TempDir dir_;
  PosixSystem system_;
};

TEST_F(ListDirTest, TellsKindsSizesAndChangeTimes) {
  const std::int64_t before = system_.FileTimeNow();
  dir_.WriteFile("new.bin", std::string(300, 'x'));
  const auto listed = system_.ListDir(dir_.Path(), {});
  ASSERT_TRUE(listed);
  auto entries = ByName(*listed);
  ASSERT_EQ(entries.size(), 6u) << "no . and ..";
  EXPECT_TRUE(entries["file.txt"].regular);
  EXPECT_EQ(entries["file.txt"].size, 5u);
  EXPECT_TRUE(entries["folder"].directory);
  EXPECT_FALSE(entries["folder"].regular);
  EXPECT_TRUE(entries["link to folder"].directory) << "a link to a directory is one";
  EXPECT_FALSE(entries["link to file"].regular) << "the link itself is no regular file";
  EXPECT_FALSE(entries["fifo"].regular || entries["fifo"].directory);
  EXPECT_EQ(entries["new.bin"].size, 300u);
  // The file system's clock: a file changed after FileTimeNow is not
  // older, whatever the clock's grain.
  EXPECT_GE(entries["new.bin"].changed_ns, before);
  EXPECT_FALSE(system_.ListDir(dir_.PathOf("missing"), {}));
}

TEST_F(ListDirTest, KeepsWhatTheFilterKeepsAndLooksAtNoNameItRefuses) {
  std::vector<std::string> asked;
  DirFilter filter;
  filter.name = [&](std::string_view name) { return name.starts_with("link") || name.starts_with("file"); };
  filter.sizes = false;
  filter.keep = [&](const DirEntry& entry) {
    asked.push_back(entry.name);
    return entry.directory;
  };
  const auto listed = system_.ListDir(dir_.Path(), filter);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "link to folder");
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"file.txt", "link to file", "link to folder"}));
  DirFilter kinds_only;
  kinds_only.sizes = false;
  const auto kinds = ByName(*system_.ListDir(dir_.Path(), kinds_only));
  EXPECT_TRUE(kinds.at("file.txt").regular) << "the kind without the size";
  EXPECT_TRUE(kinds.at("folder").directory);
}

// The words of a send's file list as the shell gives them to the command:
// wildcards in the current directory, quotes removed, variables, each with
// its size when it is a regular file (through a link too); nothing is run,
// and nothing is assigned in the program's environment.
TEST_F(ListDirTest, ExpandsWordsAsTheShellWould) {
  const std::string start = *system_.CurrentDir();
  ASSERT_TRUE(system_.ChangeDir(dir_.Path()));
  dir_.WriteFile("a.bin", "1");
  dir_.WriteFile("my b.bin", "22");
  setenv("QUAYMARK_TEST_NAME", "file.txt", 1);
  const auto expanded = system_.ExpandWords("*.bin 'link to file' $QUAYMARK_TEST_NAME folder missing");
  ASSERT_TRUE(expanded);
  std::vector<std::string> told;
  for (const DirEntry& entry : *expanded)
    told.push_back(entry.name + (entry.regular ? " " + std::to_string(entry.size) : " -"));
  EXPECT_EQ(told, (std::vector<std::string>{"a.bin 1", "my b.bin 2", "link to file 5", "file.txt 5", "folder -",
                                            "missing -"}));

  const std::string marker = dir_.PathOf("ran");
  EXPECT_EQ(system_.ExpandWords("$(touch " + marker + ")"), std::nullopt);
  EXPECT_EQ(system_.ExpandWords("`touch " + marker + "`"), std::nullopt);
  EXPECT_NE(0, access(marker.c_str(), F_OK)) << "a command substitution ran";
  unsetenv("QUAYMARK_TEST_SET");
  EXPECT_EQ(system_.ExpandWords("${QUAYMARK_TEST_SET=1} a.bin"), std::nullopt);
  EXPECT_EQ(system_.ExpandWords("${QUAYMARK_TEST_SET:=1}"), std::nullopt);
  EXPECT_EQ(getenv("QUAYMARK_TEST_SET"), nullptr) << "assigned in the program";
  EXPECT_EQ(system_.ExpandWords("a.bin; rm x"), std::nullopt) << "not words alone";
  EXPECT_TRUE(system_.ChangeDir(start));
}

}  // namespace
}  // namespace quaymark
