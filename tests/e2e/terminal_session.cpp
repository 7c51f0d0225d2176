#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "e2e/process_table.h"
#include "e2e/utf8.h"

namespace quaymark::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Longest single poll, so that the end of the program is noticed promptly.
constexpr milliseconds kSlice{20};
// How long output may still trickle in after the program was reaped (a
// child of it may hold the terminal open).
constexpr milliseconds kDrainLimit{2000};

// How the terminal sends a key: one of libvterm's keys, or a control
// character typed as it is.
struct KeyCode {
  WalkKey key;
  VTermKey vterm_key;
  const char* control = nullptr;
};

constexpr KeyCode kKeyCodes[] = {
    {WalkKey::kUp, VTERM_KEY_UP},
    {WalkKey::kDown, VTERM_KEY_DOWN},
    {WalkKey::kLeft, VTERM_KEY_LEFT},
    {WalkKey::kRight, VTERM_KEY_RIGHT},
    {WalkKey::kHome, VTERM_KEY_HOME},
    {WalkKey::kEnd, VTERM_KEY_END},
    {WalkKey::kPageUp, VTERM_KEY_PAGEUP},
    {WalkKey::kPageDown, VTERM_KEY_PAGEDOWN},
    {WalkKey::kInsert, VTERM_KEY_INS},
    {WalkKey::kDelete, VTERM_KEY_DEL},
    {WalkKey::kF1, VTermKey(VTERM_KEY_FUNCTION(1))},
    {WalkKey::kF2, VTermKey(VTERM_KEY_FUNCTION(2))},
    {WalkKey::kF3, VTermKey(VTERM_KEY_FUNCTION(3))},
    {WalkKey::kF4, VTermKey(VTERM_KEY_FUNCTION(4))},
    {WalkKey::kF5, VTermKey(VTERM_KEY_FUNCTION(5))},
    {WalkKey::kF6, VTermKey(VTERM_KEY_FUNCTION(6))},
    {WalkKey::kF7, VTermKey(VTERM_KEY_FUNCTION(7))},
    {WalkKey::kF8, VTermKey(VTERM_KEY_FUNCTION(8))},
    {WalkKey::kF9, VTermKey(VTERM_KEY_FUNCTION(9))},
    {WalkKey::kF10, VTermKey(VTERM_KEY_FUNCTION(10))},
    {WalkKey::kF11, VTermKey(VTERM_KEY_FUNCTION(11))},
    {WalkKey::kF12, VTermKey(VTERM_KEY_FUNCTION(12))},
    {WalkKey::kEnter, VTERM_KEY_ENTER},
    {WalkKey::kEsc, VTERM_KEY_ESCAPE},
    {WalkKey::kBackspace, VTERM_KEY_BACKSPACE},
    {WalkKey::kTab, VTERM_KEY_TAB},
    {WalkKey::kCtrlZ, VTERM_KEY_NONE, "\x1a"},
};

constexpr const char* kColourNames[] = {
    "black",       "red",          "green",      "yellow",       "blue",          "magenta",     "cyan",
    "white",       "bright black", "bright red", "bright green", "bright yellow", "bright blue", "bright magenta",
    "bright cyan", "bright white",
};

// PC colour numbers in the order blue-green-red; xterm's in red-green-blue.
constexpr XtermColour kPcToXterm[16] = {
    XtermColour::Black,       XtermColour::Blue,          XtermColour::Green,        XtermColour::Cyan,
    XtermColour::Red,         XtermColour::Magenta,       XtermColour::Yellow,       XtermColour::White,
    XtermColour::BrightBlack, XtermColour::BrightBlue,    XtermColour::BrightGreen,  XtermColour::BrightCyan,
    XtermColour::BrightRed,   XtermColour::BrightMagenta, XtermColour::BrightYellow, XtermColour::BrightWhite,
};

// Marks the right half of a wide glyph in libvterm's cells.
constexpr uint32_t kWideGlyphTail = 0xFFFFFFFF;

milliseconds Left(Clock::time_point deadline) {
  return std::max(milliseconds{0}, std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// libvterm 0.1 sets or resets only the first of several private modes in
// one sequence (ESC [ ? 1006 ; 1000 l); terminals act on each, so each is
// given to it in a sequence of its own.
std::string OneModeEach(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = bytes.find("\033[?", at);
    if (start == std::string::npos) break;
    std::size_t end = start + 3;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) ++end;
    out.append(bytes, at, start - at);
    if (end < bytes.size() && (bytes[end] == 'h' || bytes[end] == 'l')) {
      std::stringstream modes(bytes.substr(start + 3, end - start - 3));
      for (std::string mode; std::getline(modes, mode, ';');) out += "\033[?" + mode + bytes[end];
      at = end + 1;
    } else {
      out.append(bytes, start, end - start);
      at = end;
    }
  }
  out.append(bytes, std::min(at, bytes.size()), std::string::npos);
  return out;
}

Colour ToColour(const VTermScreen* screen, VTermColor colour) {
  Colour out;
  out.is_default = (colour.type & VTERM_COLOR_DEFAULT_MASK) != 0;
  if (VTERM_COLOR_IS_INDEXED(&colour)) out.index = colour.indexed.idx;
  vterm_screen_convert_color_to_rgb(screen, &colour);
  out.red = colour.rgb.red;
  out.green = colour.rgb.green;
  out.blue = colour.rgb.blue;
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, XtermColour colour) {
  const int index = static_cast<int>(colour);
  if (index < 0 || index > 15) return out << "no xterm colour";
  return out << kColourNames[index];
}

XtermColour PcColour(int pc_colour) {
  if (pc_colour < 0 || pc_colour > 15) throw std::out_of_range("PC colour");
  return kPcToXterm[pc_colour];
}

XtermColour Colour::Xterm16() const {
  if (is_default || index < 0 || index > 15) return XtermColour::None;
  return static_cast<XtermColour>(index);
}

std::ostream& operator<<(std::ostream& out, CursorPos pos) {
  return out << "row " << pos.row << ", column " << pos.col;
}

TerminalSession::TerminalSession(const SessionOptions& options)
    : vt_(vterm_new(options.rows, options.cols), &vterm_free),
      screen_(vterm_obtain_screen(vt_.get())),
      state_(vterm_obtain_state(vt_.get())),
      latin1_(options.charset == "ISO-8859-1"),
      process_(options) {
  if (!options.charset.empty() && !latin1_) throw std::invalid_argument("charset " + options.charset);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks table{};
    table.settermprop = &OnTermProp;
    table.bell = &OnBell;
    return table;
  }();
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &OnOutput, this);
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_input_write(vt_.get(), options.earlier_output.data(), options.earlier_output.size());
  to_program_.clear();  // replies to the earlier output are not the program's to read
}

TerminalSession::~TerminalSession() = default;

int TerminalSession::OnBell(void* user) {
  ++static_cast<TerminalSession*>(user)->bells_;
  return 1;
}

int TerminalSession::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* session = static_cast<TerminalSession*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) session->alt_screen_ = value->boolean != 0;
  if (prop == VTERM_PROP_MOUSE) session->mouse_mode_ = value->number;
  return 1;
}

void TerminalSession::OnOutput(const char* bytes, size_t length, void* user) {
  // Called from inside libvterm: queue now, write once libvterm returns.
  static_cast<TerminalSession*>(user)->to_program_.append(bytes, length);
}

void TerminalSession::Send(std::string_view bytes) {
  to_program_.append(bytes);
  FlushToProgram();
}

void TerminalSession::Press(WalkKey key) {
  QueueKey(key);
  FlushToProgram();
  if (key == WalkKey::kEsc) Pump(kEscGap);
}

std::string TerminalSession::KeyBytes(WalkKey key) {
  const std::string before = std::exchange(to_program_, {});
  QueueKey(key);
  return std::exchange(to_program_, before);
}

void TerminalSession::QueueKey(WalkKey key) {
  const auto* code = std::find_if(std::begin(kKeyCodes), std::end(kKeyCodes),
                                  [key](const KeyCode& entry) { return entry.key == key; });
  if (code == std::end(kKeyCodes)) throw std::invalid_argument("key without a code");
  if (code->control != nullptr) {
    to_program_ += code->control;
  } else {
    vterm_keyboard_key(vt_.get(), code->vterm_key, VTERM_MOD_NONE);
  }
}

bool TerminalSession::BracketedPaste() {
  const std::string before = std::exchange(to_program_, {});
  vterm_keyboard_start_paste(vt_.get());
  vterm_keyboard_end_paste(vt_.get());
  return !std::exchange(to_program_, before).empty();
}

void TerminalSession::EmulateOutput(std::string_view bytes) {
  Feed();
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
  to_program_.clear();  // replies are nobody's to read
}

void TerminalSession::Pump(milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  Feed();
  while (!Finished() && Left(deadline).count() > 0) PumpOnce(std::min(Left(deadline), kSlice));
}

void TerminalSession::PumpOnce(milliseconds slice) {
  pollfd poll_fd{process_.OutputFd(), POLLIN, 0};
  // With the output closed, poll on no descriptor is a bounded wait.
  const int ready =
      poll(poll_fd.fd >= 0 ? &poll_fd : nullptr, poll_fd.fd >= 0 ? 1 : 0, static_cast<int>(slice.count()));
  if (ready > 0) process_.ReadAvailable(from_program_);
  Feed();
  if (process_.PollExit()) DrainAfterExit();
}

void TerminalSession::Feed() {
  while (!from_program_.empty()) {
    std::string chunk;
    chunk.swap(from_program_);
    output_ += chunk;
    chunk = OneModeEach(chunk);
    if (latin1_) {
      std::string utf8;
      for (char byte : chunk) AppendUtf8(utf8, static_cast<unsigned char>(byte));
      chunk.swap(utf8);
    }
    vterm_input_write(vt_.get(), chunk.data(), chunk.size());
    // All that is queued now is the terminal's answers: keys go out as
    // they are pressed.
    if (!answer_) to_program_.clear();
    FlushToProgram();
  }
}

// The bytes the program has read so far, from files and the terminal alike.
std::optional<unsigned long long> TerminalSession::ReadBytes() const {
  const std::optional<long long> read = ProcFigure(process_.Pid(), "io", "rchar:");
  if (!read) return std::nullopt;
  return static_cast<unsigned long long>(*read);
}

void TerminalSession::FlushToProgram() {
  if (to_program_.empty()) return;
  std::string bytes;
  bytes.swap(to_program_);
  if (unread_ == 0) read_mark_ = ReadBytes().value_or(0);
  unread_ += bytes.size();
  last_sent_ = Clock::now();
  // A full input queue is emptied by the program only while its own output
  // keeps moving, so read that meanwhile (it is fed afterwards, in order).
  const bool written = process_.Write(bytes, kDefaultTimeout, [this] { process_.ReadAvailable(from_program_); });
  if (!written && !process_.PollExit()) {
    ADD_FAILURE() << "could not type " << bytes.size() << " bytes to the program\n" << Dump();
  }
}

void TerminalSession::DrainAfterExit() {
  if (drained_) return;
  const auto deadline = Clock::now() + kDrainLimit;
  while (process_.OutputFd() >= 0 && Left(deadline).count() > 0) {
    pollfd poll_fd{process_.OutputFd(), POLLIN, 0};
    if (poll(&poll_fd, 1, static_cast<int>(Left(deadline).count())) > 0) {
      process_.ReadAvailable(from_program_);
    }
    Feed();
  }
  drained_ = true;
}

bool TerminalSession::Finished() { return process_.PollExit().has_value() && drained_; }

int TerminalSession::Rows() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_.get(), &rows, &cols);
  return rows;
}

int TerminalSession::Cols() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_.get(), &rows, &cols);
  return cols;
}

Cell TerminalSession::CellAt(int row, int col) const {
  if (row < 1 || row > Rows() || col < 1 || col > Cols()) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col));
  }
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  Cell out;
  if (cell.chars[0] == kWideGlyphTail) {
    out.glyph.clear();
    out.code = 0;
  } else if (cell.chars[0] != 0) {
    out.glyph.clear();
    out.code = cell.chars[0];
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(out.glyph, cell.chars[i]);
    }
  }
  out.fg = ToColour(screen_, cell.fg);
  out.bg = ToColour(screen_, cell.bg);
  out.bold = cell.attrs.bold;
  out.underline = cell.attrs.underline != VTERM_UNDERLINE_OFF;
  out.blink = cell.attrs.blink;
  out.reverse = cell.attrs.reverse;
  return out;
}

std::string TerminalSession::Text(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length; ++c) text += CellAt(row, c).glyph;
  return text;
}

std::string TerminalSession::Row(int row) const { return Text(row, 1, Cols()); }

std::string TerminalSession::RowTrimmed(int row) const { return TrimRight(Row(row)); }

std::string TerminalSession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= Rows(); ++row) {
    if (row > 1) text += '\n';
    text += RowTrimmed(row);
  }
  return text;
}

std::string TerminalSession::Dump() const {
  std::ostringstream out;
  out << "screen " << Rows() << "x" << Cols() << ", cursor at " << Cursor() << (cursor_visible_ ? "" : " (hidden)")
      << (alt_screen_ ? ", alternate screen" : "") << ", " << bells_ << " bell(s), program ";
  if (const auto exit_status = process_.KnownExit()) {
    out << "ended: " << *exit_status;
  } else {
    out << "running";
  }
  out << "\n";
  for (int row = 1; row <= Rows(); ++row) out << std::setw(2) << row << "|" << RowTrimmed(row) << "\n";
  return out.str();
}

CursorPos TerminalSession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row + 1, pos.col + 1};
}

bool TerminalSession::WaitsForKey() {
  Feed();
  if (process_.KnownExit() || process_.OutputFd() < 0) return false;
  // What was typed reaches the program's input queue a moment after it is
  // written: it counts as taken once the program has read as much since,
  // or, should it be thrown away unread (typed while a command ran), once
  // a while has passed.
  if (unread_ > 0) {
    const auto read = ReadBytes();
    if ((read && *read - read_mark_ >= unread_) || Clock::now() - last_sent_ > std::chrono::milliseconds(100)) {
      unread_ = 0;
    } else {
      return false;
    }
  }
  int unread = 0;
  if (ioctl(process_.OutputFd(), FIONREAD, &unread) != 0 || unread != 0) return false;
  const std::string proc = "/proc/" + std::to_string(process_.Pid());
  // The system call the program is blocked in, and its arguments: poll
  // with a timeout of -1, or ppoll without a timeout (the only one of the
  // two that arm64 has).
  std::ifstream syscall_file(proc + "/syscall");
  long number = -1;
  std::string arguments[4];
  if (!(syscall_file >> number >> arguments[0] >> arguments[1] >> arguments[2])) return false;
  const unsigned long timeout = std::stoul(arguments[2], nullptr, 16);
#ifdef SYS_poll
  const bool in_poll = number == SYS_poll && (timeout & 0xFFFFFFFFul) == 0xFFFFFFFFul;
#else
  const bool in_poll = false;
#endif
  const bool unlimited = in_poll || (number == SYS_ppoll && timeout == 0);
  if (!unlimited) return false;
  // Nothing typed that the program has not read.
  const int input = open((proc + "/fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (input < 0) return false;
  int queued = -1;
  const bool empty = ioctl(input, FIONREAD, &queued) == 0 && queued == 0;
  close(input);
  return empty;
}

testing::AssertionResult TerminalSession::WaitFor(const std::function<bool()>& ready, std::string_view what,
                                                  milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Feed();
    if (ready()) return testing::AssertionSuccess();
    if (Finished()) {
      return testing::AssertionFailure() << "the program ended (" << *process_.KnownExit() << ") before " << what
                                         << "\n"
                                         << Dump();
    }
    if (Left(deadline).count() == 0) {
      return testing::AssertionFailure() << "gave up after " << timeout.count() << " ms waiting for " << what << "\n"
                                         << Dump();
    }
    PumpOnce(std::min(Left(deadline), kSlice));
  }
}

testing::AssertionResult TerminalSession::WaitForText(std::string_view text, milliseconds timeout) {
  return WaitFor([&] { return ScreenText().find(text) != std::string::npos; },
                 "\"" + std::string(text) + "\" on the screen", timeout);
}

testing::AssertionResult TerminalSession::WaitForRow(int row, std::string_view text, milliseconds timeout) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; },
                 "\"" + std::string(text) + "\" on row " + std::to_string(row), timeout);
}

ExitStatus TerminalSession::WaitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!Finished()) {
    if (Left(deadline).count() == 0) return ExitStatus{};
    PumpOnce(std::min(Left(deadline), kSlice));
  }
  return *process_.KnownExit();
}

void TerminalSession::Resize(int rows, int cols) {
  Feed();
  vterm_set_size(vt_.get(), rows, cols);
  process_.Resize(rows, cols);
}

void TerminalSession::Kill(int signal_number) { process_.Kill(signal_number); }

}  // namespace quaymark::e2e
