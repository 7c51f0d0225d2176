#include "e2e/emulators.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "e2e/emulator_parts.h"
#include "e2e/utf8.h"

namespace quaymark::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kShell = "/bin/bash";
constexpr const char* kTmux = "/usr/bin/tmux";
constexpr const char* kScreen = "/usr/bin/screen";

}  // namespace

// The shell the emulators run: no start files, the prompt "$ ", no history.
std::vector<std::string> ShellCommand() { return {kShell, "--norc", "--noprofile", "-i"}; }

std::map<std::string, std::string> ShellEnvironment(const EmulatorOptions& options) {
  std::map<std::string, std::string> env = CleanEnvironment();
  env["PS1"] = "$ ";
  env["HISTFILE"] = "/dev/null";
  for (const auto& [name, value] : options.env) env[name] = value;
  return env;
}

static std::vector<std::string> EnvironmentTexts(const std::map<std::string, std::string>& env) {
  std::vector<std::string> texts;
  for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
  return texts;
}

// Runs `argv` with `env` and gives what it wrote on standard output;
// throws when it cannot be run or fails.
std::string Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<std::string> env_texts = EnvironmentTexts(env);
  std::vector<char*> arg_pointers, env_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  for (std::string& text : env_texts) env_pointers.push_back(text.data());
  arg_pointers.push_back(nullptr);
  env_pointers.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot run " + args[0]);
  }
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv) command += " " + arg;
    throw std::runtime_error("failed:" + command);
  }
  return output;
}

// A directory for the emulators' sockets, of this user alone, as tmux and
// screen want it.
std::string PrivateDir(const TempDir& dir, std::string_view name) {
  const std::string path = dir.MakeDir(name);
  chmod(path.c_str(), 0700);
  return path;
}

std::string UniqueName(std::string_view kind) {
  static std::atomic<int> next{0};
  return std::string(kind) + "-" + std::to_string(getpid()) + "-" + std::to_string(next++);
}

namespace {

// One SGR sequence's parameters applied to `pen`, the attributes in force
// while a capture is read.
void ApplySgr(std::string_view parameters, ShownCell& pen) {
  std::vector<int> codes;
  std::size_t at = 0;
  do {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    const std::string_view part = parameters.substr(at, end - at);
    codes.push_back(part.empty() ? 0 : std::stoi(std::string(part)));
    at = end + 1;
  } while (at <= parameters.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      const bool line_drawing = pen.line_drawing;
      pen = ShownCell{};
      pen.line_drawing = line_drawing;
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 5) {
      pen.blink = true;
    } else if (code == 7) {
      pen.reverse = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 25) {
      pen.blink = false;
    } else if (code == 27) {
      pen.reverse = false;
    } else if (code >= 30 && code <= 37) {
      pen.fg = code - 30;
    } else if (code == 39) {
      pen.fg = -1;
    } else if (code >= 40 && code <= 47) {
      pen.bg = code - 40;
    } else if (code == 49) {
      pen.bg = -1;
    } else if (code >= 90 && code <= 97) {
      pen.fg = code - 90 + 8;
    } else if (code >= 100 && code <= 107) {
      pen.bg = code - 100 + 8;
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (code == 38 ? pen.fg : pen.bg) = codes[i + 2];
      i += 2;
    }
  }
}

}  // namespace

// The cells of `capture-pane -p -e -N`: each line a row, with SGR
// sequences for the attributes and SO/SI around the line-drawing set.
ShownScreen ParseTmuxCapture(std::string_view text, int rows, int columns) {
  ShownCell unknown;
  unknown.fg = unknown.bg = kUnknown;
  ShownScreen screen(static_cast<std::size_t>(rows),
                     std::vector<ShownCell>(static_cast<std::size_t>(columns), unknown));
  ShownCell pen;
  int row = 0, column = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char byte = text[at];
    if (byte == '\n') {
      ++row;
      column = 0;
      ++at;
      // tmux starts each line from the attributes of the last cell before.
      continue;
    }
    if (byte == '\033' && at + 1 < text.size() && text[at + 1] == '[') {
      const std::size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", at + 2);
      if (end == std::string_view::npos) break;
      if (text[end] == 'm') ApplySgr(text.substr(at + 2, end - at - 2), pen);
      at = end + 1;
      continue;
    }
    if (byte == '\016' || byte == '\017') {
      pen.line_drawing = byte == '\016';
      ++at;
      continue;
    }
    const char32_t ch = NextCharacter(text, at);
    if (row < rows && column < columns) {
      ShownCell& cell = screen[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      cell = pen;
      cell.code = ch;
    }
    ++column;
  }
  return screen;
}

namespace {

// ---- libvterm --------------------------------------------------------------

class VtermEmulator : public Emulator {
 public:
  explicit VtermEmulator(const EmulatorOptions& options) : term_(Options(options)) {}
  EmulatorKind Kind() const override { return EmulatorKind::kLibvterm; }
  void Type(std::string_view text) override { term_.Send(text); }
  void Press(WalkKey key) override { term_.Press(key); }
  void Resize(int rows, int columns) override { term_.Resize(rows, columns); }
  ShownScreen Screen() override {
    term_.Pump(std::chrono::milliseconds(0));
    ShownScreen screen;
    for (int row = 1; row <= term_.Rows(); ++row) {
      std::vector<ShownCell>& cells = screen.emplace_back();
      for (int column = 1; column <= term_.Cols(); ++column) {
        const Cell cell = term_.CellAt(row, column);
        cells.push_back({cell.code == 0 ? U' ' : cell.code, false, cell.fg.is_default ? -1 : cell.fg.index,
                         cell.bg.is_default ? -1 : cell.bg.index, cell.bold, cell.blink, cell.reverse});
      }
    }
    return screen;
  }
  bool TellsColours() const override { return true; }
  void Pump(std::chrono::milliseconds duration) override { term_.Pump(duration); }
  std::string LastOutput() const override {
    const std::string& output = term_.Output();
    return output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
  }

 private:
  static SessionOptions Options(const EmulatorOptions& options) {
    SessionOptions session;
    const std::vector<std::string> shell = ShellCommand();
    session.program = shell[0];
    session.args.assign(shell.begin() + 1, shell.end());
    session.env = ShellEnvironment(options);
    session.working_dir = options.directory;
    session.rows = options.rows;
    session.cols = options.columns;
    return session;
  }

  TerminalSession term_;
};

// ---- tmux ------------------------------------------------------------------

class TmuxEmulator : public Emulator {
 public:
  explicit TmuxEmulator(const EmulatorOptions& options)
      : env_(ShellEnvironment(options)),
        name_(UniqueName("quaymark-walk")),
        rows_(options.rows),
        columns_(options.columns) {
    env_["TMUX_TMPDIR"] = PrivateDir(dir_, "tmux");
    std::vector<std::string> command = {
        "new-session", "-d",   "-x", std::to_string(columns_), "-y", std::to_string(rows_),
        "-s",          "walk", "-c", options.directory};
    for (const std::string& word : ShellCommand()) command.push_back(word);
    Tmux(command);
    started_ = true;
    Tmux({"set-option", "-g", "status", "off"});
  }
  ~TmuxEmulator() override {
    if (!started_) return;
    try {
      Tmux({"kill-server"});
    } catch (const std::exception&) {
    }
  }
  EmulatorKind Kind() const override { return EmulatorKind::kTmux; }
  void Type(std::string_view text) override { Tmux({"send-keys", "-t", "walk", "-l", std::string(text)}); }
  void Press(WalkKey key) override {
    static const std::map<WalkKey, const char*> kNames = {{WalkKey::kEnter, "Enter"},
                                                          {WalkKey::kEsc, "Escape"},
                                                          {WalkKey::kDown, "Down"},
                                                          {WalkKey::kUp, "Up"},
                                                          {WalkKey::kCtrlZ, "C-z"}};
    Tmux({"send-keys", "-t", "walk", kNames.at(key)});
    // Esc alone: quiet longer than the escape delay before the next key.
    if (key == WalkKey::kEsc) std::this_thread::sleep_for(kEscGap);
  }
  void Resize(int rows, int columns) override {
    rows_ = rows;
    columns_ = columns;
    Tmux({"resize-window", "-t", "walk", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }
  ShownScreen Screen() override {
    return ParseTmuxCapture(Tmux({"capture-pane", "-p", "-e", "-N", "-t", "walk"}), rows_, columns_);
  }
  bool TellsColours() const override { return true; }
  void Pump(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::string Tmux(std::vector<std::string> words) {
    words.insert(words.begin(), {kTmux, "-L", name_, "-f", "/dev/null"});
    return Run(words, env_);
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::string name_;
  int rows_, columns_;
  bool started_ = false;
};

// ---- GNU screen ------------------------------------------------------------

// GNU screen attached to a terminal of the test's own (libvterm, the
// user's terminal window), which it draws its window on; the window is
// read with hardcopy, typed into with stuff, and resized with the terminal.
class ScreenEmulator : public Emulator {
 public:
  explicit ScreenEmulator(const EmulatorOptions& options)
      : name_(UniqueName("quaymark-walk")), session_(Options(options, name_, dir_, env_)) {
    // Wait for the session to answer.
    const auto deadline = Clock::now() + kDefaultTimeout;
    for (;;) {
      session_.Pump(std::chrono::milliseconds(20));
      try {
        Screen();
        break;
      } catch (const std::exception&) {
        if (Clock::now() > deadline) throw;
      }
    }
  }
  ~ScreenEmulator() override {
    try {
      ScreenCommand({"quit"});
    } catch (const std::exception&) {
    }
  }
  EmulatorKind Kind() const override { return EmulatorKind::kScreen; }
  void Type(std::string_view text) override { ScreenCommand({"stuff", Stuffed(text)}); }
  void Press(WalkKey key) override {
    static const std::map<WalkKey, const char*> kBytes = {{WalkKey::kEnter, "\\015"},
                                                          {WalkKey::kEsc, "\\033"},
                                                          {WalkKey::kDown, "\\033OB"},
                                                          {WalkKey::kUp, "\\033OA"},
                                                          {WalkKey::kCtrlZ, "\\032"}};
    ScreenCommand({"stuff", kBytes.at(key)});
    if (key == WalkKey::kEsc) session_.Pump(kEscGap);
  }
  void Resize(int rows, int columns) override { session_.Resize(rows, columns); }
  ShownScreen Screen() override {
    session_.Pump(std::chrono::milliseconds(0));
    const std::string file = dir_.PathOf("hardcopy");
    std::remove(file.c_str());
    ScreenCommand({"hardcopy", file});
    // The command is carried out after screen -X has returned.
    std::optional<std::string> text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    while (!(text = dir_.ReadFile("hardcopy")) && Clock::now() < deadline) session_.Pump(std::chrono::milliseconds(5));
    if (!text) throw std::runtime_error("no hardcopy");
    // A file written but not yet whole is read again once it stops growing.
    for (std::optional<std::string> again; (again = dir_.ReadFile("hardcopy")) && again->size() != text->size();) {
      text = again;
      session_.Pump(std::chrono::milliseconds(5));
    }
    ShownScreen screen(static_cast<std::size_t>(session_.Rows()),
                       std::vector<ShownCell>(static_cast<std::size_t>(session_.Cols())));
    std::size_t row = 0, column = 0;
    for (const char byte : *text) {
      if (byte == '\n') {
        ++row;
        column = 0;
        continue;
      }
      if (row < screen.size() && column < screen[row].size())
        screen[row][column].code = static_cast<unsigned char>(byte);
      ++column;
    }
    return screen;
  }
  bool TellsColours() const override { return false; }
  void Pump(std::chrono::milliseconds duration) override { session_.Pump(duration); }

 private:
  static SessionOptions Options(const EmulatorOptions& options, const std::string& name, const TempDir& dir,
                                std::map<std::string, std::string>& env) {
    env = ShellEnvironment(options);
    env["SCREENDIR"] = PrivateDir(dir, "screen");
    dir.WriteFile("screenrc", "startup_message off\nvbell off\nhardcopy_append off\n");
    SessionOptions session;
    session.program = kScreen;
    session.args = {"-c", dir.PathOf("screenrc"), "-S", name};
    for (const std::string& word : ShellCommand()) session.args.push_back(word);
    session.env = env;
    session.working_dir = options.directory;
    session.rows = options.rows;
    session.cols = options.columns;
    return session;
  }

  // `text` for stuff, which reads backslashes and carets as escapes.
  static std::string Stuffed(std::string_view text) {
    std::string out;
    for (const char ch : text) {
      if (ch == '\\' || ch == '^') out += '\\';
      out += ch;
    }
    return out;
  }

  void ScreenCommand(std::vector<std::string> words) {
    words.insert(words.begin(), {kScreen, "-S", name_, "-X"});
    Run(words, env_);
  }

  TempDir dir_;
  std::map<std::string, std::string> env_;
  std::string name_;
  TerminalSession session_;
};

}  // namespace

std::vector<std::u32string> Emulator::Scrollback() {
  throw std::logic_error(std::string(NameOf(Kind())) + " tells no scrollback");
}

const char* NameOf(EmulatorKind kind) {
  switch (kind) {
    case EmulatorKind::kLibvterm:
      return "libvterm";
    case EmulatorKind::kTmux:
      return "tmux";
    case EmulatorKind::kScreen:
      return "screen";
    case EmulatorKind::kXterm:
      return "xterm";
    case EmulatorKind::kVte:
      return "vte";
  }
  return "?";
}

bool Installed(EmulatorKind kind) {
  switch (kind) {
    case EmulatorKind::kLibvterm:
      return access(kShell, X_OK) == 0;
    case EmulatorKind::kTmux:
      return access(kTmux, X_OK) == 0 && access(kShell, X_OK) == 0;
    case EmulatorKind::kScreen:
      return access(kScreen, X_OK) == 0 && access(kShell, X_OK) == 0;
    case EmulatorKind::kXterm:
      return XtermInstalled() && access(kShell, X_OK) == 0;
    case EmulatorKind::kVte:
      return VteInstalled() && access(kShell, X_OK) == 0;
  }
  return false;
}

bool Installable(EmulatorKind kind) {
  if (kind != EmulatorKind::kXterm && kind != EmulatorKind::kVte) return true;
  return access("/usr/bin/apt-get", X_OK) == 0 && access("/usr/bin/dpkg", X_OK) == 0;
}

std::unique_ptr<Emulator> StartEmulator(EmulatorKind kind, const EmulatorOptions& options) {
  switch (kind) {
    case EmulatorKind::kLibvterm:
      return std::make_unique<VtermEmulator>(options);
    case EmulatorKind::kTmux:
      return std::make_unique<TmuxEmulator>(options);
    case EmulatorKind::kScreen:
      return std::make_unique<ScreenEmulator>(options);
    case EmulatorKind::kXterm:
      return StartXterm(options);
    case EmulatorKind::kVte:
      return StartVte(options);
  }
  throw std::invalid_argument("emulator");
}

}  // namespace quaymark::e2e
