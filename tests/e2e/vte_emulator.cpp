// VTE (the engine of GNOME Terminal) as an emulator of the walk: a small
// host of a Vte.Terminal (vte_host.py, in Debian's own python3, which has
// its bindings) runs the shell in the GTK main loop of its own process,
// under an X server of the test's own, and answers requests on a Unix
// socket: keys to press, the size, the screen and the scrollback.
//
// The host's screen is two blocks of lines: each row's text, then each
// row's cells as "FG,BG,BOLD"; a colour VTE does not tell (a cell cleared
// at the end of its row and not written since) is kUnknown.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/emulator_parts.h"
#include "e2e/x_server.h"

namespace quaymark::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPython = "/usr/bin/python3";
const std::string kHost = std::string(QUAYMARK_TESTS_DIR) + "/e2e/vte_host.py";

std::string HexOf(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : text) {
    hex += kDigits[static_cast<unsigned char>(byte) >> 4];
    hex += kDigits[static_cast<unsigned char>(byte) & 0x0F];
  }
  return hex;
}

class VteEmulator : public Emulator {
 public:
  explicit VteEmulator(const EmulatorOptions& options) {
    std::map<std::string, std::string> env = ShellEnvironment(options);
    env["DISPLAY"] = server_.Display();
    env["GDK_BACKEND"] = "x11";
    // No accessibility bus to reach, and none wanted.
    env["NO_AT_BRIDGE"] = "1";
    // Python's own coercion of the C locale would reach the shell.
    env["PYTHONCOERCECLOCALE"] = "0";
    const std::string socket_path = dir_.PathOf("vte.socket");
    SessionOptions session;
    session.program = kPython;
    session.args = {kHost, socket_path, std::to_string(options.rows), std::to_string(options.columns),
                    options.directory};
    for (const std::string& word : ShellCommand()) session.args.push_back(word);
    session.env = env;
    session.working_dir = dir_.Path();
    session.stderr_path = dir_.PathOf("vte_host.log");
    host_ = std::make_unique<PtyProcess>(session);
    Connect(socket_path);
  }
  ~VteEmulator() override {
    if (socket_ >= 0) close(socket_);
    if (host_) EndProcess(*host_);
  }
  EmulatorKind Kind() const override { return EmulatorKind::kVte; }
  void Type(std::string_view text) override { Ask("type " + HexOf(text)); }
  void Press(WalkKey key) override {
    Ask(std::string("key ") + XKeyName(key));
    if (key == WalkKey::kEsc) std::this_thread::sleep_for(kEscGap);
  }
  void Resize(int rows, int columns) override { Ask("resize " + std::to_string(rows) + " " + std::to_string(columns)); }
  ShownScreen Screen() override {
    const std::vector<std::string> lines = Ask("screen");
    int rows = 0, columns = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "%d %d", &rows, &columns) != 2 || rows < 1 ||
        lines.size() != 1 + 2 * static_cast<std::size_t>(rows))
      throw std::runtime_error("VTE's screen came in a shape of its own");
    ShownScreen screen(static_cast<std::size_t>(rows), std::vector<ShownCell>(static_cast<std::size_t>(columns)));
    for (std::size_t row = 0; row < screen.size(); ++row) {
      const std::string& text = lines[1 + row];
      std::istringstream cells(lines[1 + screen.size() + row]);
      std::size_t at = 0;
      for (ShownCell& cell : screen[row]) {
        if (at < text.size()) cell.code = NextCharacter(text, at);
        int bold = 0;
        char comma = 0;
        cells >> cell.fg >> comma >> cell.bg >> comma >> bold;
        cell.bold = bold != 0;
      }
    }
    return screen;
  }
  std::vector<std::u32string> Scrollback() override {
    std::vector<std::u32string> lines;
    for (const std::string& line : Ask("scrollback")) {
      std::u32string text;
      for (std::size_t at = 0; at < line.size();) text.push_back(NextCharacter(line, at));
      lines.push_back(text);
    }
    return lines;
  }
  bool TellsColours() const override { return true; }
  void Pump(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  std::string HostErrors() const { return dir_.ReadFile("vte_host.log").value_or(""); }

  // Connects to the host's socket once the host has made it.
  void Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("the socket's path is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = Clock::now() + kDefaultTimeout;
    while (access(path.c_str(), F_OK) != 0) {
      if (Clock::now() > deadline || host_->PollExit())
        throw std::runtime_error("VTE's host did not start: " + HostErrors());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot reach VTE's host");
  }

  // Sends one request and gives the lines of its answer; throws with the
  // host's words when it could not answer.
  std::vector<std::string> Ask(const std::string& request) {
    const std::string line = request + "\n";
    if (send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("VTE's host is gone: " + HostErrors());
    std::vector<std::string> answer;
    const auto deadline = Clock::now() + kDefaultTimeout;
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string got = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (got == ".") return answer;
        if (got.starts_with("! ")) throw std::runtime_error("VTE's host: " + got.substr(2));
        answer.push_back(std::move(got));
        continue;
      }
      pollfd ready{socket_, POLLIN, 0};
      if (Clock::now() > deadline || poll(&ready, 1, 100) < 0)
        throw std::runtime_error("VTE's host does not answer " + request);
      if (!(ready.revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) throw std::runtime_error("VTE's host is gone: " + HostErrors());
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  TempDir dir_;
  XServer server_;
  std::unique_ptr<PtyProcess> host_;
  int socket_ = -1;
  std::string pending_;
};

}  // namespace

bool VteInstalled() {
  // The bindings are there when the host's imports are.
  static const bool installed = [] {
    if (!XServerInstalled() || access(kPython, X_OK) != 0) return false;
    try {
      Run({kPython, "-c",
           "import gi; gi.require_version('Gtk', '3.0'); gi.require_version('Vte', '2.91'); "
           "from gi.repository import Gtk, Vte"},
          {});
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }();
  return installed;
}

std::unique_ptr<Emulator> StartVte(const EmulatorOptions& options) { return std::make_unique<VteEmulator>(options); }

}  // namespace quaymark::e2e
