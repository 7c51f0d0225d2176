// An X server of the test's own (Xvfb), for the emulators that draw in a
// window (xterm, VTE): each test has its own display, whose number the
// server picks itself among those free, so tests run side by side.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "e2e/emulators.h"
#include "e2e/pty_process.h"
#include "e2e/temp_dir.h"

namespace quaymark::e2e {

class XServer {
 public:
  // Starts the server and waits until it takes clients; throws
  // std::runtime_error when it cannot.
  XServer();
  // Ends the server, and with it every client still connected.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The value of DISPLAY for its clients (":N").
  const std::string& Display() const { return display_; }
  // What the server wrote on its standard error, for a failure's report.
  std::string Errors() const;

 private:
  TempDir dir_;
  std::unique_ptr<PtyProcess> process_;
  std::string display_;
};

// The X name of one of the walk's keys (Enter, Esc, Down, Up, Ctrl-Z: its
// keysym, with "ctrl+" for Control), as xdotool and VTE's host take it;
// throws std::out_of_range for another.
const char* XKeyName(WalkKey key);

// Whether Xvfb is installed.
bool XServerInstalled();

// Ends `process` with SIGTERM, or SIGKILL when it does not end within half
// a second, and reaps it.
void EndProcess(PtyProcess& process);

}  // namespace quaymark::e2e
