// xterm as an emulator of the walk: run under an X server of its own, typed
// into with xdotool (through the XTEST extension, as a keyboard types: xterm
// drops keys sent as events), and read back through its own screen dumps.
//
// Two keys of its own, bound in its translations, make the dumps: Ctrl+
// Shift+F9 prints the saved lines and the screen to a file (print-immediate,
// with SGR sequences for the attributes and SO/SI around the line-drawing
// set, one line a row), and Ctrl+Shift+F10 writes the screen as XHTML
// (dump-html, a span of colours for each run of cells). The glyphs, bold,
// blink and reverse come from the print, which leaves out the cells cleared
// at a row's end; the colours of every cell come from the XHTML, in which
// xterm draws reverse as swapped colours (swapped back here) and blink as
// white on red (its colours are the print's). The palette is set to known
// values so that each colour of the XHTML names its index; bold is drawn in
// its own colour (boldColors off), so a cell's colour is the one it was
// given.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e/emulator_parts.h"
#include "e2e/x_server.h"

namespace quaymark::e2e {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kXterm = "/usr/bin/xterm";
constexpr const char* kXdotool = "/usr/bin/xdotool";
// The keys that make the dumps, of no use to the program.
constexpr const char* kTranslations =
    "XTerm*VT100.translations: #override Ctrl Shift <Key>F9: print-immediate()\\n"
    "Ctrl Shift <Key>F10: dump-html()";

// The colours xterm is given: 0-15 as its own defaults, and the terminal's
// own foreground and background apart from all of them.
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb kPalette[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                              {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                              {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
constexpr Rgb kForeground{17, 34, 51}, kBackground{68, 85, 102};

std::string Hex(const Rgb& rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

// The index of a colour xterm drew: -1 for its own, 16-255 as xterm's
// defaults for them, 256 for one it was never given.
int IndexOf(const Rgb& rgb) {
  if (rgb == kForeground || rgb == kBackground) return -1;
  for (int index = 0; index < 16; ++index)
    if (kPalette[index] == rgb) return index;
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  for (int index = 16; index < 232; ++index) {
    const int cube = index - 16;
    if (Rgb{kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]} == rgb) return index;
  }
  for (int index = 232; index < 256; ++index) {
    const int grey = 8 + 10 * (index - 232);
    if (Rgb{grey, grey, grey} == rgb) return index;
  }
  return 256;
}

// The colour of "rgb(80.39%, 0.00%, 0.00%)", the first in `text`.
Rgb ParseRgb(std::string_view text) {
  Rgb rgb{};
  int* parts[3] = {&rgb.red, &rgb.green, &rgb.blue};
  std::size_t at = text.find('(');
  for (int* part : parts) {
    if (at == std::string_view::npos) throw std::runtime_error("xterm's colour: " + std::string(text));
    const double percent = std::stod(std::string(text.substr(at + 1)));
    *part = static_cast<int>(std::lround(percent * 255.0 / 100.0));
    at = text.find(',', at + 1);
  }
  return rgb;
}

// One cell's colours as the XHTML dump draws them.
struct DrawnColours {
  int fg = -1, bg = -1;
};

// The colours of every cell of dump-html's screen, rows of cells.
std::vector<std::vector<DrawnColours>> ParseHtmlDump(std::string_view html) {
  const std::size_t begin = html.find("<pre>");
  const std::size_t end = html.find("</pre>");
  if (begin == std::string_view::npos || end == std::string_view::npos) throw std::runtime_error("xterm's dump");
  std::vector<std::vector<DrawnColours>> rows(1);
  DrawnColours pen;
  for (std::size_t at = begin + 5; at < end;) {
    const char byte = html[at];
    if (byte == '\n') {
      rows.emplace_back();
      ++at;
    } else if (byte == '<') {
      const std::size_t close = html.find('>', at);
      const std::string_view tag = html.substr(at, close - at);
      if (tag.starts_with("<span")) {
        const std::size_t colour = tag.find("color:"), background = tag.find("background:");
        if (colour == std::string_view::npos || background == std::string_view::npos)
          throw std::runtime_error("xterm's span: " + std::string(tag));
        pen.fg = IndexOf(ParseRgb(tag.substr(colour, background - colour)));
        pen.bg = IndexOf(ParseRgb(tag.substr(background)));
      }
      at = close + 1;
    } else {
      // One cell: a character (an entity for those of XML), whatever it is.
      if (byte == '&') {
        at = html.find(';', at) + 1;
      } else {
        NextCharacter(html, at);
      }
      rows.back().push_back(pen);
    }
  }
  // The last row ends with a line feed of its own.
  if (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  return rows;
}

// Latin-1 text as UTF-8, for a print made in a locale of one byte a
// character.
std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// print-immediate's lines, each begun with the size of its characters
// (ESC # 5) and ended with a carriage return: the same lines without them.
std::vector<std::string> PrintLines(std::string_view print, bool utf8) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < print.size(); ++at) {
    if (print[at] == '\n') {
      lines.push_back(utf8 ? line : Latin1ToUtf8(line));
      line.clear();
    } else if (print[at] == '\033' && at + 1 < print.size() && print[at + 1] == '#') {
      at += 2;
    } else if (print[at] != '\r') {
      line += print[at];
    }
  }
  if (!line.empty()) lines.push_back(utf8 ? line : Latin1ToUtf8(line));
  return lines;
}

class XtermEmulator : public Emulator {
 public:
  explicit XtermEmulator(const EmulatorOptions& options)
      : env_(ShellEnvironment(options)), utf8_(IsUtf8(env_)), dumps_(dir_.MakeDir("dumps")) {
    env_["DISPLAY"] = server_.Display();
    SessionOptions session;
    session.program = kXterm;
    session.args = {"-geometry", std::to_string(options.columns) + "x" + std::to_string(options.rows),
                    "-tn",       "xterm-256color",
                    "+sb",       "-sl",
                    "1000"};
    for (const std::string& resource : Resources()) session.args.insert(session.args.end(), {"-xrm", resource});
    // The shell starts in the test's directory; xterm stays in its own,
    // where it writes the XHTML dumps.
    session.args.insert(session.args.end(), {"-e", "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", options.directory});
    for (const std::string& word : ShellCommand()) session.args.push_back(word);
    session.env = env_;
    session.working_dir = dumps_;
    session.stderr_path = dir_.PathOf("xterm.log");
    xterm_ = std::make_unique<PtyProcess>(session);
    window_ = MappedWindow();
    // Keys go to the window that has the focus; there is no window manager
    // to give it.
    Xdotool({"windowfocus", "--sync", window_});
    if (Xdotool({"getwindowfocus"}).find(window_) == std::string::npos)
      throw std::runtime_error("xterm's window has no focus");
  }
  ~XtermEmulator() override {
    if (xterm_) EndProcess(*xterm_);
  }
  EmulatorKind Kind() const override { return EmulatorKind::kXterm; }
  void Type(std::string_view text) override { Xdotool({"type", "--delay", "1", "--", std::string(text)}); }
  void Press(WalkKey key) override {
    Xdotool({"key", XKeyName(key)});
    if (key == WalkKey::kEsc) std::this_thread::sleep_for(kEscGap);
  }
  void Resize(int rows, int columns) override {
    Xdotool({"windowsize", "--usehints", window_, std::to_string(columns), std::to_string(rows)});
  }
  ShownScreen Screen() override { return Dump().screen; }
  std::vector<std::u32string> Scrollback() override { return Dump().scrollback; }
  bool TellsColours() const override { return true; }
  void Pump(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }

 private:
  struct Dumped {
    ShownScreen screen;
    std::vector<std::u32string> scrollback;
  };

  static bool IsUtf8(const std::map<std::string, std::string>& env) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const auto found = env.find(name);
      if (found != env.end() && !found->second.empty()) return found->second.find("UTF-8") != std::string::npos;
    }
    return false;
  }

  std::vector<std::string> Resources() const {
    std::vector<std::string> resources = {
        "XTerm*printFileImmediate: " + dumps_ + "/print",
        "XTerm*printModeImmediate: 2",
        "XTerm*printOptsImmediate: 9",
        "XTerm*boldColors: false",
        "XTerm*foreground: " + Hex(kForeground),
        "XTerm*background: " + Hex(kBackground),
        kTranslations,
    };
    for (int index = 0; index < 16; ++index)
      resources.push_back("XTerm*color" + std::to_string(index) + ": " + Hex(kPalette[index]));
    return resources;
  }

  std::string Xdotool(std::vector<std::string> words) {
    words.insert(words.begin(), kXdotool);
    return Run(words, env_);
  }

  // The id of xterm's window once it is mapped.
  std::string MappedWindow() {
    const auto deadline = Clock::now() + kDefaultTimeout;
    for (;;) {
      std::string found;
      try {
        found = Xdotool({"search", "--onlyvisible", "--class", "XTerm"});
      } catch (const std::exception&) {
      }
      if (const std::size_t end = found.find('\n'); end != std::string::npos && end > 0) return found.substr(0, end);
      if (Clock::now() > deadline || xterm_->PollExit())
        throw std::runtime_error("xterm shows no window: " + dir_.ReadFile("xterm.log").value_or(""));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // What the dump whose name begins with `prefix` holds now, if there is one.
  std::optional<std::string> DumpText(std::string_view prefix) const {
    for (const fs::directory_entry& entry : fs::directory_iterator(dumps_)) {
      if (!entry.path().filename().string().starts_with(prefix)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    return std::nullopt;
  }

  // Both dumps of the screen now. Their names carry the second they were
  // made in, and xterm makes no file of a name that exists: the last ones
  // are removed first.
  Dumped Dump() {
    for (const fs::directory_entry& entry : fs::directory_iterator(dumps_)) fs::remove(entry.path());
    Xdotool({"key", "ctrl+shift+F9", "ctrl+shift+F10"});
    // The print is written before the XHTML, each whole before xterm reads
    // another key.
    std::optional<std::string> html, print;
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    for (;;) {
      html = DumpText("xterm.");
      if (html && html->find("</html>") != std::string::npos && (print = DumpText("print"))) break;
      if (Clock::now() > deadline) throw std::runtime_error("xterm made no screen dump");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<std::vector<DrawnColours>> colours = ParseHtmlDump(*html);
    const std::vector<std::string> lines = PrintLines(*print, utf8_);
    const std::size_t rows = colours.size(), columns = colours.front().size();
    if (lines.size() < rows) throw std::runtime_error("xterm's print has fewer rows than its screen");
    Dumped dumped;
    const std::size_t saved = lines.size() - rows;
    for (std::size_t line = 0; line < saved; ++line) {
      std::u32string text;
      const ShownScreen row = ParseTmuxCapture(lines[line], 1, static_cast<int>(columns));
      for (const ShownCell& cell : row.front()) text.push_back(cell.code);
      while (!text.empty() && text.back() == U' ') text.pop_back();
      dumped.scrollback.push_back(text);
    }
    std::string screen_text;
    for (std::size_t line = saved; line < lines.size(); ++line) screen_text += lines[line] + "\n";
    dumped.screen = ParseTmuxCapture(screen_text, static_cast<int>(rows), static_cast<int>(columns));
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < columns && column < colours[row].size(); ++column) {
        ShownCell& cell = dumped.screen[row][column];
        const DrawnColours drawn = colours[row][column];
        // A cell the print leaves out was cleared, and is plain.
        if (cell.fg == kUnknown) cell = ShownCell{};
        if (cell.blink) continue;
        cell.fg = cell.reverse ? drawn.bg : drawn.fg;
        cell.bg = cell.reverse ? drawn.fg : drawn.bg;
      }
    }
    return dumped;
  }

  TempDir dir_;
  XServer server_;
  std::map<std::string, std::string> env_;
  bool utf8_;
  std::string dumps_;
  std::unique_ptr<PtyProcess> xterm_;
  std::string window_;
};

}  // namespace

bool XtermInstalled() { return XServerInstalled() && access(kXterm, X_OK) == 0 && access(kXdotool, X_OK) == 0; }

std::unique_ptr<Emulator> StartXterm(const EmulatorOptions& options) {
  return std::make_unique<XtermEmulator>(options);
}

}  // namespace quaymark::e2e
