#include "startup/parameters.h"

#include <algorithm>
#include <iterator>

#include "console/text.h"

namespace quaymark {

std::optional<std::vector<std::string>> LineNames(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "--line") return std::nullopt;
  return std::vector<std::string>(args.begin() + 1, args.end());
}

std::string ParameterText(const std::vector<std::string>& args) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  // Only blanks are skipped at the front; a tab stays part of the text.
  const std::size_t first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : ToUpper(std::string_view(joined).substr(first));
}

bool SpeedPasses(std::string_view speed) {
  // The DOS rule stays for the six old speeds; the new ones count only whole,
  // so 11520 or 4000 do not pass as pieces of them.
  if (kSpeedList.find(speed) != std::string_view::npos) return true;
  return std::find(std::begin(kLinuxSpeeds), std::end(kLinuxSpeeds), speed) != std::end(kLinuxSpeeds);
}

bool IsPortDigit(char ch) { return ch >= '1' && ch <= '8'; }

std::optional<PortAndSpeed> PortAndSpeedFrom(std::string_view parameter_text) {
  const std::size_t blank = parameter_text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  PortAndSpeed active{std::string(parameter_text.substr(0, blank)), std::string(parameter_text.substr(blank + 1))};
  if (!SpeedPasses(active.ActiveSpeed)) return std::nullopt;
  if (active.ActivePort.empty() || !IsPortDigit(active.ActivePort.back())) return std::nullopt;
  // COM13 names port 3, as COM3 does; 13 and X3 stay as they are.
  if (ToUpper(std::string_view(active.ActivePort).substr(0, 3)) == "COM")
    active.ActivePort = std::string(1, active.ActivePort.back());
  return active;
}

}  // namespace quaymark
