/*
 * The constructor starts socat and waits for both links or its exit; Ready() only reports that
 * stored outcome, adding socat's log on failure.
 */
#include "e2e/serial_line.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quaymark::e2e {

SerialLine::SerialLine(const std::string& a_link, const std::string& b_link, const std::string& log)
    : socat_("exec socat -d -d pty,raw,echo=0,link=" + a_link + " pty,raw,echo=0,link=" + b_link, log), log_(log) {
  // Stopping on exit spares a failed socat the full wait; the last check then rejects it even if
  // both links exist.
  ready_ = socat_.Started() && Eventually([&] {
             return (std::filesystem::exists(a_link) && std::filesystem::exists(b_link)) || socat_.Exited();
           }) &&
           !socat_.Exited();
}

testing::AssertionResult SerialLine::Ready() {
  if (ready_) return testing::AssertionSuccess();
  std::ifstream file(log_);
  std::stringstream text;
  text << file.rdbuf();
  return testing::AssertionFailure() << "socat made no line: " << text.str();
}

std::string ZmodemSend(const std::string& dir, const std::string& files, const std::string& line) {
  // `sent` keeps the status of cd or sz, which printf would overwrite; 124 means the 90 s ran out.
  return "cd '" + dir + "' && timeout 90 sz " + files + " <'" + line + "' >'" + line + "'; sent=$?; printf OO >'" +
         line + "'; exit $sent";
}

}  // namespace quaymark::e2e
