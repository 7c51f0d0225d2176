// libvterm keeps the command's cells; the functions used here are looked up
// in it at the first view, into one table (Vterm) that each view copies.
// libvterm reads UTF-8: a command of a UTF-8 locale goes to it as written,
// any other encoding is turned into UTF-8 first, through iconv.
//
// What the view last wrote to each row of the screen model is kept
// (painted_), with the row of the command's screen it came from (source_):
// a row is built again only when libvterm says it changed or it now comes
// from another row, and written only when it differs from what is there.
#include "progress/command_view.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "console/system_text.h"
#include "os/loaded_library.h"

namespace quaymark {

namespace {

// libvterm's functions used here, each member named as the function it holds.
struct Vterm {
  decltype(&::vterm_new) vterm_new;
  decltype(&::vterm_free) vterm_free;
  decltype(&::vterm_set_utf8) vterm_set_utf8;
  decltype(&::vterm_input_write) vterm_input_write;
  decltype(&::vterm_output_set_callback) vterm_output_set_callback;
  decltype(&::vterm_obtain_screen) vterm_obtain_screen;
  decltype(&::vterm_obtain_state) vterm_obtain_state;
  decltype(&::vterm_screen_set_callbacks) vterm_screen_set_callbacks;
  decltype(&::vterm_screen_enable_altscreen) vterm_screen_enable_altscreen;
  decltype(&::vterm_screen_reset) vterm_screen_reset;
  decltype(&::vterm_screen_get_cell) vterm_screen_get_cell;
  decltype(&::vterm_screen_convert_color_to_rgb) vterm_screen_convert_color_to_rgb;
  decltype(&::vterm_state_get_cursorpos) vterm_state_get_cursorpos;
};

// The functions of `library`, which stays loaded while the program runs;
// nothing when it or one of them is missing.
std::optional<Vterm> LoadFrom(const char* library) {
  void* handle = OpenLibrary(library);
  if (handle == nullptr) return std::nullopt;
  Vterm vterm{};
#define QUAYMARK_RESOLVE(function) Resolve(handle, #function, vterm.function)
  const bool complete =
      QUAYMARK_RESOLVE(vterm_new) && QUAYMARK_RESOLVE(vterm_free) && QUAYMARK_RESOLVE(vterm_set_utf8) &&
      QUAYMARK_RESOLVE(vterm_input_write) && QUAYMARK_RESOLVE(vterm_output_set_callback) &&
      QUAYMARK_RESOLVE(vterm_obtain_screen) && QUAYMARK_RESOLVE(vterm_obtain_state) &&
      QUAYMARK_RESOLVE(vterm_screen_set_callbacks) && QUAYMARK_RESOLVE(vterm_screen_enable_altscreen) &&
      QUAYMARK_RESOLVE(vterm_screen_reset) && QUAYMARK_RESOLVE(vterm_screen_get_cell) &&
      QUAYMARK_RESOLVE(vterm_screen_convert_color_to_rgb) && QUAYMARK_RESOLVE(vterm_state_get_cursorpos);
#undef QUAYMARK_RESOLVE
  if (complete) return vterm;
  CloseLibrary(handle);
  return std::nullopt;
}

// The library's functions, loaded once for the program's own library.
std::optional<Vterm> LoadVterm(const char* library) {
  if (std::string_view(library) != kVtermLibrary) return LoadFrom(library);
  static const std::optional<Vterm> loaded = LoadFrom(library);
  return loaded;
}

// The longest character of a locale's encoding (GB 18030's), less one: the
// most bytes that may wait for the rest of their character.
constexpr std::size_t kMostWaiting = 3;
constexpr char32_t kReplacement = 0xFFFD;

// ANSI colour n (black, red, green, yellow, blue, magenta, cyan, white) as
// the PC's colour.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's 16 colours as a VGA shows them, to find the nearest to another.
struct Rgb {
  int red, green, blue;
};
constexpr std::array<Rgb, 16> kPcRgb = {{{0, 0, 0},
                                         {0, 0, 170},
                                         {0, 170, 0},
                                         {0, 170, 170},
                                         {170, 0, 0},
                                         {170, 0, 170},
                                         {170, 85, 0},
                                         {170, 170, 170},
                                         {85, 85, 85},
                                         {85, 85, 255},
                                         {85, 255, 85},
                                         {85, 255, 255},
                                         {255, 85, 85},
                                         {255, 85, 255},
                                         {255, 255, 85},
                                         {255, 255, 255}}};

int NearestPc(const Rgb& rgb) {
  int best = 0, best_distance = 0;
  for (int pc = 0; pc < 16; ++pc) {
    const Rgb& there = kPcRgb[static_cast<std::size_t>(pc)];
    const int distance = (rgb.red - there.red) * (rgb.red - there.red) +
                         (rgb.green - there.green) * (rgb.green - there.green) +
                         (rgb.blue - there.blue) * (rgb.blue - there.blue);
    if (pc == 0 || distance < best_distance) best = pc, best_distance = distance;
  }
  return best;
}

using Row = std::array<Cell, kCommandColumns>;

class VtermView : public CommandView {
 public:
  VtermView(const Vterm& vterm, VTerm* terminal, const std::string& codeset)
      : vterm_(vterm), terminal_(terminal), encoding_(codeset), utf8_(IsUtf8(codeset)) {
    damaged_.fill(true);
    vterm_.vterm_set_utf8(terminal_, 1);
    vterm_.vterm_output_set_callback(terminal_, OnOutput, this);
    screen_ = vterm_.vterm_obtain_screen(terminal_);
    state_ = vterm_.vterm_obtain_state(terminal_);
    vterm_.vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_.vterm_screen_enable_altscreen(screen_, 1);
    vterm_.vterm_screen_reset(screen_, 1);
  }
  ~VtermView() override { vterm_.vterm_free(terminal_); }
  VtermView(const VtermView&) = delete;
  VtermView& operator=(const VtermView&) = delete;

  void Feed(std::string_view bytes) override {
    if (utf8_) {
      Write(bytes);
      return;
    }
    waiting_.append(bytes);
    const std::u32string text = encoding_.Decoded(waiting_);
    // Undecodable bytes at the end may begin a character the next bytes end.
    std::size_t kept = 0;
    while (kept < std::min(kMostWaiting, text.size()) && text[text.size() - 1 - kept] >= kUndecodedByte) ++kept;
    std::string utf8;
    for (std::size_t i = 0; i + kept < text.size(); ++i) {
      AppendUtf8(utf8, text[i] >= kUndecodedByte ? kReplacement : text[i]);
    }
    waiting_.erase(0, waiting_.size() - kept);
    Write(utf8);
  }

  bool OnAlternateScreen() const override { return alternate_; }

  int ShownRows() const override { return alternate_ ? kCommandRows : kCommandMainRows; }

  int Paint(Screen& screen) override {
    const int shown = ShownRows();
    // Rows below the view's belong to the rest of the program again.
    for (int target = shown; target < kCommandRows; ++target) painted_[Index(target)].reset();
    const std::uint8_t pen = screen.Attribute();
    const int pen_row = screen.Row(), pen_column = screen.Column();
    const int top = Top();
    int written = 0;
    for (int target = 0; target < shown; ++target) {
      const int source = top + target;
      std::optional<Row>& painted = painted_[Index(target)];
      if (painted && source_[Index(target)] == source && !damaged_[Index(source)]) continue;
      source_[Index(target)] = source;
      const Row cells = CellsOf(source);
      if (painted && *painted == cells) continue;
      WriteRow(screen, target + 1, cells);
      painted = cells;
      ++written;
    }
    damaged_.fill(false);
    screen.SetAttribute(pen);
    screen.Locate(pen_row, pen_column);
    return written;
  }

  void Forget() override {
    for (auto& painted : painted_) painted.reset();
  }

  std::optional<ViewPlace> Cursor() const override {
    if (!cursor_visible_) return std::nullopt;
    VTermPos pos{};
    vterm_.vterm_state_get_cursorpos(state_, &pos);
    return ViewPlace{pos.row - Top() + 1, std::min(pos.col, kCommandColumns - 1) + 1};
  }

  std::string TakeReplies() override { return std::exchange(replies_, std::string()); }

 private:
  static bool IsUtf8(const std::string& codeset) {
    std::string name;
    for (const char ch : codeset) {
      if (ch != '-' && ch != '_') name.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch));
    }
    return name == "UTF8";
  }

  static std::size_t Index(int row) { return static_cast<std::size_t>(row); }

  void Write(std::string_view bytes) {
    if (!bytes.empty()) vterm_.vterm_input_write(terminal_, bytes.data(), bytes.size());
  }

  // The first row of the command's screen shown: on the main screen the
  // cursor's row is the view's last while it can be.
  int Top() const {
    if (alternate_) return 0;
    VTermPos pos{};
    vterm_.vterm_state_get_cursorpos(state_, &pos);
    return std::clamp(pos.row - (kCommandMainRows - 1), 0, kCommandRows - kCommandMainRows);
  }

  Row CellsOf(int source) const {
    Row row;
    for (int column = 0; column < kCommandColumns; ++column) {
      VTermScreenCell cell{};
      vterm_.vterm_screen_get_cell(screen_, VTermPos{source, column}, &cell);
      row[static_cast<std::size_t>(column)] = ToCell(cell);
    }
    return row;
  }

  Cell ToCell(VTermScreenCell& cell) const {
    const char32_t ch = cell.chars[0];
    // 0 is a cell never written, all ones the right half of a wide character.
    const bool blank = ch == 0 || ch == 0xFFFFFFFF;
    const std::uint8_t glyph = blank ? ' ' : UnicodeToCp437(ch).value_or('?');
    int foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : PcColour(cell.fg);
    int background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : PcColour(cell.bg);
    if (cell.attrs.bold) foreground |= 8;
    if (cell.attrs.reverse) std::swap(foreground, background);
    const int blink = cell.attrs.blink ? 0x80 : 0;
    return Cell{glyph, static_cast<std::uint8_t>(foreground | (background & 7) << 4 | blink)};
  }

  int PcColour(VTermColor colour) const {
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
      return kAnsiToPc[colour.indexed.idx & 7u] | (colour.indexed.idx & 8u);
    }
    vterm_.vterm_screen_convert_color_to_rgb(screen_, &colour);
    return NearestPc({colour.rgb.red, colour.rgb.green, colour.rgb.blue});
  }

  static void WriteRow(Screen& screen, int row, const Row& cells) {
    screen.Locate(row, 1);
    std::size_t start = 0;
    while (start < cells.size()) {
      std::size_t end = start;
      std::string run;
      while (end < cells.size() && cells[end].attribute == cells[start].attribute) {
        run.push_back(static_cast<char>(cells[end++].glyph));
      }
      screen.SetAttribute(cells[start].attribute);
      screen.Print(run);
      start = end;
    }
  }

  static int OnDamage(VTermRect rect, void* user) {
    auto& view = *static_cast<VtermView*>(user);
    for (int row = std::max(rect.start_row, 0); row < std::min(rect.end_row, kCommandRows); ++row) {
      view.damaged_[Index(row)] = true;
    }
    return 1;
  }

  static int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto& view = *static_cast<VtermView*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) view.alternate_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) view.cursor_visible_ = value->boolean != 0;
    return 1;
  }

  static void OnOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<VtermView*>(user)->replies_.append(bytes, length);
  }

  static constexpr VTermScreenCallbacks kCallbacks = {
      .damage = OnDamage,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = OnTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };

  Vterm vterm_;
  VTerm* terminal_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  SystemEncoding encoding_;
  bool utf8_;
  std::string waiting_;
  std::string replies_;
  bool alternate_ = false;
  bool cursor_visible_ = true;
  std::array<bool, kCommandRows> damaged_{};
  std::array<std::optional<Row>, kCommandRows> painted_{};
  std::array<int, kCommandRows> source_{};
};

}  // namespace

std::unique_ptr<CommandView> OpenCommandView(const std::string& codeset, const char* library) {
  const std::optional<Vterm> vterm = LoadVterm(library);
  if (!vterm) return nullptr;
  VTerm* terminal = vterm->vterm_new(kCommandRows, kCommandColumns);
  if (terminal == nullptr) return nullptr;
  return std::make_unique<VtermView>(*vterm, terminal, codeset);
}

}  // namespace quaymark
