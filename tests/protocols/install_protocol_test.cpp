#include <gtest/gtest.h>

#include "protocols/dialogues.h"
#include "protocols/table_fixture.h"

namespace quaymark {
namespace {

using testing::DumpColours;
using testing::DumpGlyphs;
using testing::ExpectGolden;
using testing::KeysExhausted;
using testing::SampleTable;
using testing::WriteBytes;

class InstallProtocolTest : public testing::DialogueTest {};

TEST_F(InstallProtocolTest, CreatesAMissingTableWithRecord1AndRestoresTheBackdrop) {
  // Typed keys arrive as code page 437 bytes: 15 of them fill the name,
  // and the 16th beeps.
  const std::string name = "Zmodem \x8e\x99\x9a 1234X";
  Type({name, "/opt/lrzsz", "sz %f", "rz"});
  InstallProtocol(console_, state_);
  EXPECT_EQ(TableBytes(), ProtocolRecord::From("Zmodem \x8e\x99\x9a 1234", "/opt/lrzsz", "sz %f", "rz").Encode());
  EXPECT_EQ(fake_.speaker.sounds, std::vector<std::string>{"beep"});
  EXPECT_EQ(fake_.keys.Remaining(), 0u);
  ExpectMainScreenRestored();
  EXPECT_EQ(fake_.screen.Attribute(), testing::AttributeOf(state_.BackdropColours));
  EXPECT_TRUE(fake_.system.changes.empty()) << "an installation changes no directory";
}

TEST_F(InstallProtocolTest, StoresTheAnswersAsTyped) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    ProtocolRecord stored;
  };
  const std::string long_template(80, 't');
  const Case cases[] = {
      {"blank name and empty path", {"   ", "", "sz", "rz"}, ProtocolRecord::From("", "", "sz", "rz")},
      {"long name and template cut", {"ABCDEFGHIJKLMNOPQRST", "p", long_template, " x, \"y\" "},
       ProtocolRecord::From("ABCDEFGHIJKLMNO", "p", std::string(72, 't'), " x, \"y\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(TablePath(), SampleTable(2));
    for (const std::string& answer : c.answers) fake_.keys.TypeLine(answer);
    InstallProtocol(console_, state_);
    EXPECT_EQ(TableBytes(), SampleTable(2) + c.stored.Encode());
  }
}

// A key past an answer's field beeps, so nothing is cut unseen and the echo
// never runs over what follows the field: the name's 15 cells end at column
// 34, the path's 30 at 72 inside its guide, a template's 72 at the "]".
TEST_F(InstallProtocolTest, AnAnswerStopsAtItsFieldsWidthWithABeep) {
  struct Case {
    std::vector<std::string> before;
    int width, column;
    std::uint8_t after;  // what stands right of the field
  } cases[] = {{{}, 15, 20, ' '}, {{"N"}, 30, 43, 178}, {{"N", "p"}, 72, 6, ']'}, {{"N", "p", "sz"}, 72, 6, ']'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.size());
    fake_.speaker.sounds.clear();
    for (const std::string& answer : c.before) fake_.keys.TypeLine(answer);
    fake_.keys.Type(std::string(c.width + 2, 'x'));
    EXPECT_THROW(InstallProtocol(console_, state_), KeysExhausted);
    EXPECT_EQ(fake_.speaker.sounds, (std::vector<std::string>{"beep", "beep"}));
    EXPECT_EQ(fake_.screen.RowText(17).substr(c.column - 1, c.width), std::string(c.width, 'x'));
    EXPECT_EQ(fake_.screen.At(17, c.column + c.width).glyph, c.after);
    EXPECT_EQ(fake_.screen.Column(), c.column + c.width) << "the cursor stays at the field's end";
  }
}

TEST_F(InstallProtocolTest, EmptyNameOrTemplateAbandonsWithoutWriting) {
  const std::vector<std::vector<std::string>> abandoned = {{""}, {"N", "p", ""}, {"N", "", "sz", ""}};
  for (const auto& answers : abandoned) {
    SCOPED_TRACE(answers.size());
    WriteBytes(TablePath(), SampleTable(3));
    for (const std::string& answer : answers) fake_.keys.TypeLine(answer);
    InstallProtocol(console_, state_);
    EXPECT_EQ(TableBytes(), SampleTable(3));
    EXPECT_EQ(fake_.keys.Remaining(), 0u);
    ExpectMainScreenRestored();
  }
}

TEST_F(InstallProtocolTest, AbandonedInstallStillLeavesTheTableCreated) {
  Type({""});
  InstallProtocol(console_, state_);
  EXPECT_EQ(TableBytes(), "");
}

TEST_F(InstallProtocolTest, NewRecordGoesAfterTheCountRoundedHalfToEven) {
  struct Case {
    std::size_t length;
    std::size_t offset;  // where the new record is written
  };
  // 96 bytes count 0.5 (1.5 rounds to 2), 288 count 1.5 (2.5 to 2), 300
  // count 1.56 (to 3), 480 count 2.5 (3.5 to 4).
  const Case cases[] = {{0, 0}, {96, 192}, {200, 192}, {288, 192}, {300, 384}, {480, 576}};
  const std::string record = ProtocolRecord::From("New", "", "up", "down").Encode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string old_bytes = SampleTable(3).substr(0, c.length);
    WriteBytes(TablePath(), old_bytes);
    Type({"New", "", "up", "down"});
    InstallProtocol(console_, state_);
    std::string expected = old_bytes.substr(0, std::min(c.length, c.offset));
    expected.resize(c.offset, '\0');  // a gap reads as the file system fills it
    EXPECT_EQ(TableBytes(), expected + record);
  }
}

TEST_F(InstallProtocolTest, FormAtEachQuestion) {
  const struct {
    const char* golden;
    std::vector<std::string> answers;
  } stages[] = {
      {"install_name", {}},
      {"install_path", {"Kermit"}},
      {"install_upload", {"Kermit", "/usr/bin"}},
      {"install_download", {"Kermit", "/usr/bin", "kermit -s %f"}},
  };
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.golden);
    fake_.screen = main_screen_;
    for (const std::string& answer : stage.answers) fake_.keys.TypeLine(answer);
    fake_.keys.Type("abc");
    EXPECT_THROW(InstallProtocol(console_, state_), KeysExhausted);
    ExpectGolden(std::string("protocols/golden/") + stage.golden + ".txt",
                 DumpGlyphs(fake_.screen) + DumpColours(fake_.screen));
  }
}

}  // namespace
}  // namespace quaymark
