// The demo configuration as a newcomer meets it: its protocol table offers
// the serial protocols and a "Local copy" entry, and a send and a receive
// with that entry work with no serial line at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/quaymark_test.h"
#include "e2e/temp_dir.h"
#include "e2e/terminal_session.h"

namespace quaymark::e2e {
namespace {

namespace fs = std::filesystem;

// Where the demo's "Local copy" entry puts what it sends.
const fs::path kOutbox = "/tmp/quaymark-outbox";

// Chooses entry `entry` of the pick list that item `hot_key` opens, types
// one file name and an empty one, and answers N to the quit question.
void Transfer(TerminalSession& term, const std::string& hot_key, int entry, const std::string& name) {
  term.Send(hot_key);
  ASSERT_TRUE(term.WaitForText("Local copy"));
  for (int i = 1; i < entry; ++i) term.Press(WalkKey::kDown);
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(term.WaitForRow(19, " File # 1 : "));
  term.Send(name);
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(term.WaitForRow(19, " File # 2 : "));
  term.Press(WalkKey::kEnter);
  ASSERT_TRUE(term.WaitForRow(19, "Automatically quit after transfer?"));
  term.Send("n");
  term.Press(WalkKey::kEnter);
}

class Demo : public QuaymarkTest {};

TEST_F(Demo, LocalCopySendsAndReceivesWithNoSerialLine) {
  CopyDemoConfiguration(config_dir_);
  // A name of its own, so that runs side by side do not meet in the outbox.
  const std::string name = "demo-" + std::to_string(getpid()) + ".txt";
  dir_.WriteFile("work/" + name, "hello from the demo\r\n");
  const fs::path sent = kOutbox / name;
  fs::remove(sent);

  TerminalSession term(Quaymark());
  ASSERT_TRUE(term.WaitForRow(12, "Quit"));
  for (const char* protocol : {"ZMODEM", "YMODEM", "XMODEM", "Kermit"}) {
    term.Send("s");
    ASSERT_TRUE(term.WaitForText(protocol));
    term.Press(WalkKey::kEsc);
  }

  Transfer(term, "s", 5, name);
  ASSERT_TRUE(term.WaitFor([&] { return fs::exists(sent); }, "the file in the outbox"));
  // The main screen is painted anew over the command line when it is done,
  // and the note row tells how it went.
  ASSERT_TRUE(
      term.WaitFor([&] { return term.RowTrimmed(23).starts_with("Send Local copy: exit 0, "); }, "the menu back"));
  EXPECT_EQ(dir_.ReadFile("work/" + name), "hello from the demo\r\n");

  fs::remove(fs::path(work_dir_) / name);
  Transfer(term, "r", 5, name);
  ASSERT_TRUE(term.WaitFor([&] { return dir_.ReadFile("work/" + name).has_value(); }, "the file back"));
  ASSERT_TRUE(term.WaitForRow(12, "Quit"));
  term.Send("q");
  EXPECT_EQ(ExitStatus::Exited(0), term.WaitForExit()) << term.Dump();
  EXPECT_EQ(dir_.ReadFile("work/" + name), "hello from the demo\r\n");
  fs::remove(sent);
}

}  // namespace
}  // namespace quaymark::e2e
