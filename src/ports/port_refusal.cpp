#include "ports/port_refusal.h"

#include <algorithm>
#include <string_view>

namespace quaymark {

namespace {

constexpr std::string_view kCut = "...";

// What follows "Port COM2 (/dev/ttyUSB0"; each kind's words.
std::string Rest(const PortRefusal& refusal) {
  using Kind = PortRefusal::Kind;
  switch (refusal.kind) {
    case Kind::kNotFound:
      return ") not found.";
    case Kind::kHidden:
      return "): no permission.";
    case Kind::kNotADevice:
      return ") is not a device.";
    case Kind::kSystemConsole:
      return ") is the system console.";
    case Kind::kGroupMayUse:
      return "): no permission; it belongs to group " + refusal.group + ".";
    case Kind::kOnlyRoot:
      return "): no permission; only root may use it.";
    case Kind::kOnlyOwner:
      return "): no permission; only its owner may use it.";
    case Kind::kInUse:
      return ") is in use by " + (refusal.program.empty() ? std::string("another program") : refusal.program) +
             " (process " + std::to_string(refusal.pid) + ").";
  }
  return ").";
}

}  // namespace

std::string RefusalText(const PortRefusal& refusal, std::size_t width) {
  const std::string head = "Port " + refusal.port + " (";
  const std::string rest = Rest(refusal);
  const std::size_t fixed = head.size() + rest.size();
  std::string shown = refusal.device;
  if (fixed + shown.size() > width) {
    const std::size_t room = width > fixed + kCut.size() ? width - fixed - kCut.size() : 0;
    shown = std::string(kCut) + shown.substr(shown.size() - std::min(room, shown.size()));
  }
  return (head + shown + rest).substr(0, width);
}

}  // namespace quaymark
