/*
 * Picks the active port's device: the state's line device first, then the port's own entry, then
 * the ttyS default.
 */
#include "ports/port_devices.h"

namespace quaymark {

std::optional<int> PortNumber(std::string_view port) {
  if (port.empty() || port.back() < '1' || port.back() > '8') return std::nullopt;
  return port.back() - '0';
}

std::string DefaultDevice(int port_number) { return "/dev/ttyS" + std::to_string(port_number - 1); }

std::string ActiveDevice(const ProgramState& state) {
  if (!state.line_device.empty()) return state.line_device;
  const auto number = PortNumber(state.ActivePort);
  if (!number) return {};
  // PortNumber gives 1 to 8, so the index stays within 0 to 7.
  const std::string& named = state.port_devices[static_cast<std::size_t>(*number - 1)];
  return named.empty() ? DefaultDevice(*number) : named;
}

}  // namespace quaymark
