// Arbitrary bytes as a run of the program's screen: a terminal description,
// a kind of locale, whether the terminal repeats, a size, and then changes
// to the model (colours, cursor moves, runs of any byte, lines that scroll
// the window, the cursor shown or hidden, the screen cleared), frames, and
// the terminal resized or taken by another program that leaves it showing
// anything. Every frame is fed to libvterm, and whatever came before, the
// emulator then shows the model: each cell's glyph and colours, the cursor
// where the model has it when it shows, or the notice on a terminal too
// small for it; and nothing is written in the last cell of a terminal
// that wraps at once, which would scroll it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "fuzz_target.h"
#include "support/replay_terminal.h"
#include "terminal/frame_writer.h"

namespace quaymark::fuzz {
namespace {

constexpr const char* kTerms[] = {"xterm-256color", "xterm", "ansi", "tmux-256color", "screen", "linux", "vt100"};
constexpr std::pair<int, int> kSizes[] = {{25, 80}, {24, 80}, {30, 100}, {23, 80}, {25, 79}};
constexpr Repeats kRepeats[] = {Repeats::kNone, Repeats::kAscii, Repeats::kAll};

std::optional<std::string> Utf8(char32_t ch) {
  const auto byte = UnicodeToCp437(ch);
  if (!byte) return std::nullopt;
  return Cp437ToUtf8(std::string(1, static_cast<char>(*byte)));
}

// An ISO 8859-1 locale's encoder, without the locale.
std::optional<std::string> Latin1(char32_t ch) {
  if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF)) return std::string(1, static_cast<char>(ch));
  return std::nullopt;
}

struct Description {
  Terminfo terminfo;
  GlyphTable utf8, latin1;
};

// The descriptions, read once.
const std::array<std::optional<Description>, std::size(kTerms)>& Descriptions() {
  static const auto descriptions = [] {
    std::array<std::optional<Description>, std::size(kTerms)> all;
    for (std::size_t i = 0; i < std::size(kTerms); ++i) {
      std::string error;
      auto terminfo = Terminfo::Load(kTerms[i], error);
      if (!terminfo) continue;
      all[i].emplace(Description{*terminfo, {}, {}});
      all[i]->utf8 = MakeGlyphs(true, Utf8, all[i]->terminfo);
      all[i]->latin1 = MakeGlyphs(false, Latin1, all[i]->terminfo);
    }
    return all;
  }();
  return descriptions;
}

using Emulator = testing::ReplayTerminal;
using testing::ColourIndex;

// What another program leaves: text and colours anywhere, and lines that
// scroll, but none of the modes the program undoes when it takes the
// terminal back.
std::string Garbage(FuzzedDataProvider& data) {
  std::string out;
  const int pieces = data.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < pieces; ++i) {
    out += "\033[" + std::to_string(data.ConsumeIntegralInRange(1, 30)) + ";" +
           std::to_string(data.ConsumeIntegralInRange(1, 100)) + "H";
    out += "\033[" + std::to_string(data.ConsumeIntegralInRange(30, 47)) + "m";
    out += std::string(data.ConsumeIntegralInRange(0, 20), static_cast<char>(data.ConsumeIntegralInRange(0x21, 0x7E)));
    if (data.ConsumeBool()) out += "\r\n";
  }
  return out;
}

class Run {
 public:
  Run(const Description& description, bool utf8, Repeats repeats, std::pair<int, int> size)
      : glyphs_(utf8 ? description.utf8 : description.latin1),
        writer_(description.terminfo, glyphs_),
        emulator_(size.first, size.second, utf8),
        colours_(description.terminfo.Has(Cap::kSetaf) ? description.terminfo.Number(NumberCap::kColors) : 0),
        utf8_(utf8) {
    writer_.SetRepeats(repeats);
    watch_last_cell_ = description.terminfo.Flag(FlagCap::kAm) && !description.terminfo.Flag(FlagCap::kXenl);
    emulator_.WatchLastCell(watch_last_cell_);
    shown_.rows = size.first;
    shown_.columns = size.second;
  }

  Screen& model() { return model_; }

  void Frame() {
    if (model_.NeedsRepaint()) shown_.Forget();
    emulator_.Feed(writer_.Frame(model_, shown_));
    model_.MarkClean();
    Check();
  }

  void Resize(std::pair<int, int> size) {
    emulator_.Resize(size.first, size.second);
    shown_.rows = size.first;
    shown_.columns = size.second;
    shown_.Forget();
  }

  void TakenByAnother(const std::string& bytes) {
    // What another program writes is not the frame writer's.
    emulator_.WatchLastCell(false);
    emulator_.Feed(bytes);
    emulator_.WatchLastCell(watch_last_cell_);
    shown_.Forget();
  }

 private:
  // What the emulator must show for a model cell's glyph; 0 for one of the
  // line-drawing set, which libvterm maps to its own glyphs.
  char32_t Expected(std::uint8_t byte) const {
    const Glyph& glyph = glyphs_[byte];
    if (glyph.line_drawing) return 0;
    if (utf8_) return byte == 0 ? U' ' : Cp437ToUnicode(byte);
    return static_cast<unsigned char>(glyph.text[0]);
  }

  void Check() const {
    // A terminal that wraps at once would scroll at its last cell.
    QUAYMARK_PROPERTY(!emulator_.WroteLastCell());
    if (!shown_.Fits()) {
      const std::string_view notice = kSmallTerminalNotice;
      for (std::size_t i = 0; i < notice.size() && static_cast<int>(i) < shown_.columns; ++i)
        QUAYMARK_PROPERTY(emulator_.At(0, static_cast<int>(i)).chars[0] == static_cast<unsigned char>(notice[i]));
      return;
    }
    for (int row = 0; row < std::min(shown_.rows, Screen::kRows); ++row) {
      for (int column = 0; column < Screen::kColumns; ++column) {
        const Cell& cell = model_.At(row + 1, column + 1);
        const VTermScreenCell shown = emulator_.At(row, column);
        const char32_t want = Expected(cell.glyph);
        const char32_t have = shown.chars[0] == 0 ? U' ' : shown.chars[0];
        // libvterm's line-drawing set has lines, corners and the
        // checkerboard, but no block: its '0' stays '0'.
        if (want == 0) {
          QUAYMARK_PROPERTY(have >= 0x2500 || (glyphs_[cell.glyph].text == "0" && have == U'0'));
        } else {
          QUAYMARK_PROPERTY(have == want);
        }
        const Style style = StyleFor(cell.attribute, colours_);
        if (colours_ >= 8) {
          QUAYMARK_PROPERTY(ColourIndex(shown.fg) == style.foreground);
          QUAYMARK_PROPERTY(ColourIndex(shown.bg) == style.background);
        }
        if (cell.glyph != ' ') {
          QUAYMARK_PROPERTY(static_cast<bool>(shown.attrs.bold) == style.bold);
          QUAYMARK_PROPERTY(static_cast<bool>(shown.attrs.blink) == style.blink);
          QUAYMARK_PROPERTY(static_cast<bool>(shown.attrs.reverse) == style.reverse);
        }
      }
    }
    if (model_.CursorShown()) {
      const VTermPos cursor = emulator_.Cursor();
      QUAYMARK_PROPERTY(cursor.row == model_.Row() - 1 && cursor.col == model_.Column() - 1);
    }
  }

  GlyphTable glyphs_;
  FrameWriter writer_;
  Emulator emulator_;
  Screen model_;
  ShownTerminal shown_;
  int colours_;
  bool utf8_;
  bool watch_last_cell_ = false;
};

}  // namespace

void TestOneInput(std::string_view input) {
  FuzzedDataProvider data(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  const auto& description = Descriptions()[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kTerms) - 1)];
  if (!description) return;
  const bool utf8 = data.ConsumeBool();
  const Repeats repeats = kRepeats[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kRepeats) - 1)];
  const auto size = [&] { return kSizes[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kSizes) - 1)]; };
  Run run(*description, utf8, repeats, size());
  Screen& model = run.model();
  // What the terminal showed before the program took it.
  run.TakenByAnother(Garbage(data));
  while (data.remaining_bytes() > 0) {
    switch (data.ConsumeIntegralInRange(0, 9)) {
      case 0:
        model.SetColours(data.ConsumeIntegralInRange(0, 31), data.ConsumeIntegralInRange(0, 15));
        break;
      case 1:
        model.Locate(data.ConsumeIntegralInRange(1, Screen::kWindowRows),
                     data.ConsumeIntegralInRange(1, Screen::kColumns));
        break;
      case 2:
        model.PrintRun(data.ConsumeIntegral<std::uint8_t>(), data.ConsumeIntegralInRange(1, 100));
        break;
      case 3:
        model.PrintLine(data.ConsumeBytesAsString(data.ConsumeIntegralInRange(0, 12)));
        break;
      case 4:
        model.ShowCursor(data.ConsumeBool());
        break;
      case 5:
        run.Frame();
        break;
      case 6:
        run.Resize(size());
        break;
      case 7:
        model.Clear();
        break;
      case 8:
        run.TakenByAnother(Garbage(data));
        model.Invalidate();
        break;
      case 9:
        model.Locate(Screen::kWindowRows, 1);
        for (int lines = data.ConsumeIntegralInRange(1, 5); lines > 0; --lines) model.NewLine();
        break;
    }
  }
  run.Frame();
}

}  // namespace quaymark::fuzz
