// Padding: terminfo's delays ($<5>) are left out. tputs sends them as pad
// characters only to a terminal without flow control (no xon), and every
// terminal this program is meant for either has xon (vt100) or no delays.
#include "terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <curses.h>
#include <term.h>

namespace quaymark {

namespace {

std::string WithoutPadding(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, 2, "$<") == 0) {
      const std::size_t end = text.find('>', at);
      if (end != std::string_view::npos) {
        at = end + 1;
        continue;
      }
    }
    out.push_back(text[at++]);
  }
  return out;
}

}  // namespace

std::optional<Terminfo> Terminfo::Load(const std::string& name, std::string& error) {
  if (name.empty()) {
    error = "TERM is not set";
    return std::nullopt;
  }
  // The size comes from the terminal itself later; the entry is only read.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  TERMINAL* const previous = cur_term;
  const int result = setupterm(name.c_str(), quiet, &status);
  if (quiet >= 0) close(quiet);
  if (result != OK) {
    error = status == 0 ? "no terminfo entry for TERM=" + name
                        : "the terminfo database cannot be found (TERM=" + name + ")";
    set_curterm(previous);
    return std::nullopt;
  }
  std::map<std::string, std::string> strings;
  std::map<std::string, int> numbers;
  for (const char* capability : kStringCapabilities) {
    const char* value = tigetstr(capability);
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) strings[capability] = value;
  }
  for (const char* capability : kNumberCapabilities) {
    const int value = tigetnum(capability);
    if (value >= 0) numbers[capability] = value;
  }
  for (const char* capability : kFlagCapabilities)
    if (tigetflag(capability) > 0) numbers[capability] = 1;
  del_curterm(set_curterm(previous));
  return Terminfo(std::move(strings), std::move(numbers));
}

Terminfo::Terminfo(std::map<std::string, std::string> strings, std::map<std::string, int> numbers) {
  for (auto& [name, value] : strings) strings_.emplace(name, WithoutPadding(value));
  for (auto& [name, value] : numbers) numbers_.emplace(name, value);
}

const std::string* Terminfo::String(std::string_view name) const {
  const auto found = strings_.find(name);
  return found == strings_.end() ? nullptr : &found->second;
}

int Terminfo::Number(std::string_view name) const {
  const auto found = numbers_.find(name);
  return found == numbers_.end() ? -1 : found->second;
}

std::string Terminfo::Expand(std::string_view name, int p1, int p2) const {
  constexpr std::size_t kKeptExpansions = 512;
  const std::string* capability = String(name);
  if (capability == nullptr) return {};
  auto key = std::make_tuple(*capability, p1, p2);
  if (const auto found = expanded_.find(key); found != expanded_.end()) return found->second;
  const char* expanded = tiparm(capability->c_str(), p1, p2);
  std::string text = expanded != nullptr ? expanded : std::string();
  if (expanded_.size() < kKeptExpansions) expanded_.emplace(std::move(key), text);
  return text;
}

}  // namespace quaymark
