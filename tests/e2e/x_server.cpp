#include "e2e/x_server.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "e2e/terminal_session.h"

namespace quaymark::e2e {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

}  // namespace

const char* XKeyName(WalkKey key) {
  switch (key) {
    case WalkKey::kEnter:
      return "Return";
    case WalkKey::kEsc:
      return "Escape";
    case WalkKey::kDown:
      return "Down";
    case WalkKey::kUp:
      return "Up";
    case WalkKey::kCtrlZ:
      return "ctrl+z";
    default:
      throw std::out_of_range("a key the walk does not press");
  }
}

bool XServerInstalled() { return access(kXvfb, X_OK) == 0; }

void EndProcess(PtyProcess& process) {
  if (process.PollExit()) return;
  try {
    process.Kill(SIGTERM);
  } catch (const std::exception&) {
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!process.PollExit() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // What is left is killed and reaped by the process's own end.
}

XServer::XServer() {
  SessionOptions options;
  // -displayfd: the server takes the first free display and writes its
  // number once it accepts clients. Clients only of this machine. The
  // server takes a hang-up for a reset, and would outlive a test that
  // crashed: a shell beside it ends it then, as on SIGTERM.
  options.program = "/bin/sh";
  options.args = {
      "-c",          "trap 'kill $server; wait $server; exit' HUP TERM; \"$0\" \"$@\" & server=$!; wait $server",
      kXvfb,         "-displayfd",
      "1",           "-nolisten",
      "tcp",         "-noreset",
      "-screen",     "0",
      "1280x1024x24"};
  options.stderr_path = dir_.PathOf("xvfb.log");
  options.working_dir = dir_.Path();
  process_ = std::make_unique<PtyProcess>(options);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (output.find('\n') == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline || process_->PollExit() || !process_->ReadAvailable(output)) {
      EndProcess(*process_);
      throw std::runtime_error("Xvfb did not start: " + Errors());
    }
    pollfd ready{process_->OutputFd(), POLLIN, 0};
    poll(&ready, 1, 20);
  }
  const std::size_t digits = output.find_first_of("0123456789");
  if (digits == std::string::npos) throw std::runtime_error("Xvfb gave no display: " + output);
  display_ = ":" + std::to_string(std::stoi(output.substr(digits)));
}

XServer::~XServer() { EndProcess(*process_); }

std::string XServer::Errors() const { return dir_.ReadFile("xvfb.log").value_or(""); }

}  // namespace quaymark::e2e
