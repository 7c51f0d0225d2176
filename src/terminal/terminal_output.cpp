// Terminfo output the program sends itself, beside ncurses.
//
// `g_output` collects the strings as tputs pads them; Send writes it in one
// go to standard output and empties it.
#include <unistd.h>

#include <cerrno>

#include "terminal/terminal_internal.h"

#include <curses.h>
#include <term.h>

namespace quaymark::terminal_internal {

namespace {

std::string g_output;

int Collect(int ch) {
  g_output.push_back(static_cast<char>(ch));
  return ch;
}

// What tputs makes of `sequence`, without sending it; empty for none.
std::string Expanded(const char* sequence) {
  const std::size_t mark = g_output.size();
  Emit(sequence);
  std::string text = g_output.substr(mark);
  g_output.resize(mark);
  return text;
}

std::string Expanded(const char* name, int value) {
  const char* capability = Capability(name);
  return capability != nullptr ? Expanded(tiparm(capability, value)) : std::string();
}

}  // namespace

const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

void Emit(const char* sequence) {
  if (sequence != nullptr) tputs(sequence, 1, Collect);
}

void EmitText(std::string_view text) { g_output.append(text); }

void EmitScrollRegion(int top, int bottom) {
  if (const char* csr = Capability("csr")) Emit(tiparm(csr, top, bottom));
}

// ncurses sends only what changes and remembers what is in force; the pair
// goes among the attributes as well, as in its own cells.
void EmitStyle(unsigned attributes, short pair) {
  vid_puts(static_cast<attr_t>(attributes) | COLOR_PAIR(pair), pair, nullptr, Collect);
}

// The absolute move or, from a known place, one along the row or a return
// to the start of another row.
std::string CursorMove(int from_row, int from_column, int row, int column) {
  std::string best = Expanded(tiparm(Capability("cup"), row, column));
  const auto consider = [&best](const std::string& move) {
    if (!move.empty() && move.size() < best.size()) best = move;
  };
  if (from_row < 0) return best;
  const std::string to_row = row == from_row ? std::string() : Expanded("vpa", row);
  if (row == from_row) consider(Expanded("hpa", column));
  if (column == from_column) consider(to_row);
  if (column == 0 && (row == from_row || !to_row.empty())) consider(Expanded(Capability("cr")) + to_row);
  return best;
}

void Send() {
  std::size_t done = 0;
  while (done < g_output.size()) {
    const ssize_t count = write(STDOUT_FILENO, g_output.data() + done, g_output.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  g_output.clear();
}

}  // namespace quaymark::terminal_internal
