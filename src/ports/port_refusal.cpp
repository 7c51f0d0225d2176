/*
 * Builds a refusal's sentence in three pieces, so that the device can be changed without touching
 * the words around it. WordsOf opens the parenthesis before the device and each ending from Rest
 * closes it, so the two must change together.
 */
#include "ports/port_refusal.h"

#include <string_view>

namespace quaymark {

namespace {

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
      // With no program name and process 4242 this gives ") is in use by another program (process
      // 4242).".
      return ") is in use by " + (refusal.program.empty() ? std::string("another program") : refusal.program) +
             " (process " + std::to_string(refusal.pid) + ").";
  }
  // Reached only by a value outside the enumerators; the sentence still closes.
  return ").";
}

}  // namespace

RefusalWords WordsOf(const PortRefusal& refusal) {
  return RefusalWords{"Port " + refusal.port + " (", refusal.device, Rest(refusal)};
}

std::string RefusalText(const PortRefusal& refusal) {
  const RefusalWords words = WordsOf(refusal);
  return words.before + words.device + words.after;
}

}  // namespace quaymark
