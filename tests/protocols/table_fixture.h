// What the dialogue tests share: a fresh directory for the program's files
// (support/temp_dir.h), the sample records (records/record_samples.h), and a
// console whose screen shows the main screen the dialogues draw over.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "records/record_samples.h"
#include "state/program_state.h"
#include "screen/screen_fixture.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace quaymark::testing {

// A fake console and a program state with a distinct colour for every role,
// the table in its own directory, the main screen drawn, and a copy of that
// screen to compare with once a dialogue has ended.
class DialogueTest : public ::testing::Test {
 protected:
  DialogueTest();

  std::string TablePath() const { return dir_.PathOf("proto.cfg"); }
  std::string TableBytes() const { return ReadBytes(TablePath()).value_or("<missing>"); }
  void Type(std::initializer_list<std::string> lines);
  // The screen is back to the main screen, glyphs and colours.
  void ExpectMainScreenRestored() const;

  TempDir dir_;
  FakeConsole fake_;
  Console& console_ = fake_.console;
  ProgramState state_;
  Screen main_screen_;
};

}  // namespace quaymark::testing
