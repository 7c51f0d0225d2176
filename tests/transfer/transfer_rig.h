// RunTransfer through the fakes, with a real protocol table in a temporary
// directory. The shell notes each command in the speaker's log, so a test
// sees sounds and command in the order they happened, and keeps rows 23
// and 24 as they stood while the command ran.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/failure.h"
#include "console/text.h"
#include "ports/fake_ports.h"
#include "records/protocol_table.h"
#include "screen/main_screen.h"
#include "screen/menu.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"

namespace quaymark::testing {

constexpr TemplateField kSend = TemplateField::kUploadCommand, kReceive = TemplateField::kDownloadCommand;

constexpr char kShade = '\xB2';
constexpr std::uint8_t kBackdrop = 0x31, kText = 0x1E;

inline std::string Trimmed(const Screen& screen, int row) { return TrimRight(screen.RowText(row)); }

class TimelineShell : public Shell {
 public:
  explicit TimelineShell(FakeConsole& fake) : fake_(fake) {}
  int Run(const std::string& command, const AtEnd& at_end) override {
    fake_.speaker.sounds.push_back("shell");
    rows_at_run = {Trimmed(fake_.screen, 23), Trimmed(fake_.screen, 24)};
    if (while_running) while_running();
    const std::size_t notices = fake_.shell.notices.size();
    const int status = fake_.shell.Run(command, at_end);
    if (fake_.shell.notices.size() > notices && at_notice) at_notice();
    return status;
  }
  std::optional<int> RunWatched(const std::string& command, const Watch& watch) override {
    fake_.speaker.sounds.push_back("shell");
    return fake_.shell.RunWatched(command, watch);
  }
  void Interactive() override { fake_.shell.Interactive(); }
  std::vector<std::string> rows_at_run;
  // What the command does before it ends: writes files, or is interrupted.
  std::function<void()> while_running;
  // What happens while a failure notice waits for its key.
  std::function<void()> at_notice;

 private:
  FakeConsole& fake_;
};

// Notes rows 23 and 24 each time a key is read, to see a notice that waits
// for one.
class NoticeKeyboard : public Keyboard {
 public:
  explicit NoticeKeyboard(FakeConsole& fake) : fake_(fake) {}
  std::string ReadKey() override {
    rows_23.push_back(Trimmed(fake_.screen, 23));
    rows_24.push_back(Trimmed(fake_.screen, 24));
    return fake_.keys.ReadKey();
  }
  bool WaitForKey(std::chrono::milliseconds limit) override { return fake_.keys.WaitForKey(limit); }
  std::vector<std::string> rows_23, rows_24;

 private:
  FakeConsole& fake_;
};

// The transfer as the menu runs it, with the automatic quit on: the menu
// acts on what the transfer tells it, and must not end the program when
// nothing ran.
inline void RunFromTheMenu(Console& console, ProgramState& state, TemplateField template_field, PortSystem& ports) {
  MenuActions actions;
  actions.RunTransfer = [&](TemplateField field) { return RunTransfer(console, state, field, ports); };
  actions.ClosingExit = [] { ADD_FAILURE() << "the program was ended"; };
  state.Settings.AutoQuitChoice = "Y";
  state.menu.MenuSelection = template_field == TemplateField::kUploadCommand ? 1 : 2;
  UpdateMenuItemColours(state);
  ActivateMenuItem(console, state, actions);
}

inline const ProtocolRecord kKermit = ProtocolRecord::From("Kermit", "/opt/kermit", "kermit -s %f", "kermit -r");
inline const ProtocolRecord kZmodem =
    ProtocolRecord::From("Zmodem", "C:\\TOOLS\\XFER", "sz -p%p -s%s %f -q", "rz -p%P %S");

struct Rig {
  explicit Rig(const std::vector<ProtocolRecord>& records) {
    state.ConfigDir = dir.Prefix();
    state.StartPath = "/home/user";
    state.ActivePort = "2";
    state.ActiveSpeed = "2400";
    state.BackdropColours = {1, 3};
    state.TextColours = {14, 1};
    state.FrameColours = {15, 4};
    state.HighlightColours = {0, 7};
    dir.WriteFile("proto.cfg", Encoded(records));
  }

  static std::string Encoded(const std::vector<ProtocolRecord>& records) {
    std::string bytes;
    for (const auto& record : records) bytes += record.Encode();
    return bytes;
  }
  // Down to `entry` in the pick list, Enter, and the lines typed after.
  void Script(std::initializer_list<std::string> lines, int entry = 1) {
    for (int i = 1; i < entry; ++i) fake.keys.Add(Down());
    fake.keys.Add(Enter());
    for (const auto& line : lines) fake.keys.TypeLine(line);
  }
  TransferResult Run(TemplateField template_field) {
    return result = RunTransfer(console, state, template_field, ports);
  }
  // Runs until the scripted keys run out, to see a question as it is asked.
  void RunUntilKeysRunOut(TemplateField template_field) { EXPECT_THROW(Run(template_field), KeysExhausted); }
  // The status of the ProgramExit the transfer ends with, or -1.
  int ExitStatus(TemplateField template_field) {
    try {
      Run(template_field);
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return -1;
  }

  // Columns 20 to 78 of row 19.
  std::string EntryField() const { return fake.screen.RowText(19).substr(19, 59); }
  // After a transfer that stopped before anything ran, run from the menu:
  // the main screen and the menu as they were, glyphs and colours.
  void ExpectMainScreenAsItWas() const {
    FakeConsole expected;
    DrawMainScreen(expected.console, state);
    DrawMenuBox(expected.console, state);
    DrawMenuItems(expected.console, state);
    EXPECT_EQ(DumpGlyphs(fake.screen), DumpGlyphs(expected.screen));
    EXPECT_EQ(DumpColours(fake.screen), DumpColours(expected.screen));
  }
  // Every cell of the block is the backdrop glyph in the backdrop colours.
  bool ShowsBackdrop(int first_row, int last_row, int first_column, int last_column) const {
    for (int row = first_row; row <= last_row; ++row)
      for (int column = first_column; column <= last_column; ++column)
        if (fake.screen.At(row, column) != Cell{178, kBackdrop}) return false;
    return true;
  }

  FakeConsole fake;
  TransferResult result;
  TimelineShell shell{fake};
  Console console{fake.screen, fake.keys, fake.speaker, shell, fake.system};
  ProgramState state;
  TempDir dir;
  // The serial devices a template with "%d" is checked on.
  FakePortSystem ports;
};

inline const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
inline const dev_t kUsb = makedev(188, 0);
constexpr pid_t kQuaymark = 700;

// The demo's YMODEM entry, and one that never names the device.
inline const ProtocolRecord kYmodem = ProtocolRecord::From(
    "YMODEM", "", "t=%d;stty -F $t %s raw -echo&&sb -vv %f <$t >$t", "t=%d;stty -F $t %s raw -echo&&rb -vv <$t >$t");
inline const ProtocolRecord kLocal = ProtocolRecord::From("Local copy", "", "cp %f /tmp/outbox/", "cp /tmp/outbox/* .");

// A rig with COM1 at 115200 on an adapter named by its by-id link, free to
// use, Quaymark in a shell under init.
struct PortRig : Rig {
  explicit PortRig(const std::vector<ProtocolRecord>& records) : Rig(records) {
    state.ActivePort = "1";
    state.ActiveSpeed = "115200";
    state.port_devices[0] = kById;
    ports.processes.self = kQuaymark;
    ports.AddProcess(1, 0, "systemd");
    ports.AddProcess(600, 1, "bash");
    ports.AddProcess(kQuaymark, 600, "quaymark");
    ports.AddDevice(kById, kUsb);
    ports.real_paths[kById] = "/dev/ttyUSB0";
  }
  // Runs with `lines` typed after Enter in the list and then the key "x",
  // seeing rows 23 and 24 at each key read.
  std::vector<std::string> RunWith(TemplateField template_field, const std::vector<std::string>& lines) {
    fake.keys.Add(Enter());
    for (const std::string& line : lines) fake.keys.TypeLine(line);
    fake.keys.Add("x");
    fake.keys.Add("left for the menu");
    NoticeKeyboard noticing(fake);
    Console with_notices{fake.screen, noticing, fake.speaker, shell, fake.system};
    RunFromTheMenu(with_notices, state, template_field, ports);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < noticing.rows_24.size(); ++i)
      rows.push_back(noticing.rows_23[i] + "|" + noticing.rows_24[i]);
    return rows;
  }
};

}  // namespace quaymark::testing
