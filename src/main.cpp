// Wires the real console to the program: the terminal, its shell, speaker
// and system, and the menu's seven actions and the repeat of a transfer.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure_report.h"
#include "os/fd_io.h"  // WriteAll: without iostreams, whose set-up costs some 700 KB at start
#include "protocols/dialogues.h"
#include "screen/menu.h"
#include "sound/sound_speaker.h"
#include "startup/startup.h"
#include "terminal/bell_speaker.h"
#include "terminal/line_terminal.h"
#include "terminal/posix_system.h"
#include "terminal/terminal.h"
#include "terminal/terminal_shell.h"
#include "transfer/transfer.h"

using namespace quaymark;

namespace {

// The failure to report for an exception the program has no name for: its
// own text where it has one. Called inside a handler.
Failure UnhandledFailure() {
  try {
    throw;
  } catch (const std::exception& error) {
    return Failure(std::string("Unhandled failure: ") + error.what());
  } catch (...) {
    return Failure("Unhandled failure");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The user's locale, for the whole run: the keys typed, the glyphs shown
  // and what is handed to the system are in its encoding.
  std::setlocale(LC_CTYPE, "");
  // A write past the file size limit (ulimit -f) fails with EFBIG and is
  // reported like a full disk, instead of killing the program with the
  // terminal left raw. Commands get the signal back (terminal_shell.cpp).
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto info = InfoText(args)) {
    WriteAll(STDOUT_FILENO, *info);
    return 0;
  }

  // Started by a terminal program for a transfer: the line is standard
  // input and output, the screen and keys /dev/tty, which also takes the
  // commands' standard error and the program's own last words.
  const auto line_names = LineNames(args);
  LineTerminal line;
  if (line_names) {
    line = OpenLineTerminal();
    if (!line.problem.empty()) {
      WriteAll(STDERR_FILENO, "quaymark: " + line.problem + "\n");
      WriteAll(STDERR_FILENO, ExitHint(kBadParametersStatus));
      return kBadParametersStatus;
    }
    dup2(line.fd, STDERR_FILENO);
  }
  const int terminal_in = line_names ? line.fd : STDIN_FILENO;
  const int terminal_out = line_names ? line.fd : STDOUT_FILENO;

  Screen screen;
  Terminal terminal(screen, terminal_in, terminal_out);
  BellSpeaker bell(terminal);
  SoundSpeaker speaker(bell, SystemToneDevices(terminal_out));
  terminal.SetSpeaker(&speaker);
  TerminalShell shell(terminal);
  PosixSystem system;
  Console console{screen, terminal, speaker, shell, system};
  ProgramState state;

  MenuActions actions;
  actions.RunTransfer = [&](TemplateField template_field) {
    const char* operation = template_field == TemplateField::kUploadCommand ? "Send File(s)" : "Receive File(s)";
    return InOperation(operation, [&] { return RunTransfer(console, state, template_field); });
  };
  actions.RepeatTransfer = [&] {
    return InOperation("Repeat Transfer", [&] { return RepeatTransfer(console, state); });
  };
  actions.InstallProtocol = [&] { InOperation("Install Protocols", [&] { InstallProtocol(console, state); }); };
  actions.ModifyProtocol = [&] { InOperation("Modify Protocols", [&] { ModifyProtocol(console, state); }); };
  actions.DeleteProtocol = [&] { InOperation("Delete Protocols", [&] { DeleteProtocol(console, state); }); };
  actions.ExitToDos = [&] { InOperation("Exit to DOS", [&] { ExitToDos(console, state); }); };
  actions.ClosingExit = [&] { ClosingExit(console, state); };

  try {
    terminal.Start();
  } catch (const Failure& failure) {
    WriteAll(STDERR_FILENO, "quaymark: " + failure.Report() + "\n");
    return 1;
  } catch (...) {
    WriteAll(STDERR_FILENO, "quaymark: " + UnhandledFailure().Report() + "\n");
    return 1;
  }

  int status = 1;
  try {
    if (line_names) TakeLine(system, state, line.device, line.speed, *line_names);
    RunQuaymark(console, state, line_names ? std::string() : ParameterText(args), actions);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  } catch (const Failure& failure) {
    ReportFailure(screen, failure);
  } catch (const std::bad_alloc&) {
    ReportFailure(screen, Failure("Out of memory"));
  } catch (...) {
    // Whatever else went wrong ends as an unhandled failure, with the
    // terminal given back below, not through std::terminate with it raw.
    ReportFailure(screen, UnhandledFailure());
  }
  terminal.Stop();
  if (line_names) GiveLineBack(line);
  WriteAll(STDERR_FILENO, ExitHint(status));
  return status;
}
