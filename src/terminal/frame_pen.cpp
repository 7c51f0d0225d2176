// The frame writer's attributes: the pen set with the fewest strings
// terminfo offers (sgr0 only where an attribute must go), the normal
// attributes and character set, and the cursor's visibility.
#include "terminal/frame_writer.h"

namespace quaymark {

void FrameWriter::SetPen(ShownTerminal& shown, const Style& want, bool line_drawing, std::string& out) const {
  Style have = shown.pen.value_or(Style{});
  std::optional<bool> drawing = shown.line_drawing;
  const bool reset = !shown.pen || (have.bold && !want.bold) || (have.blink && !want.blink) ||
                     (have.reverse && !want.reverse) || (want.foreground < 0 && have.foreground >= 0) ||
                     (want.background < 0 && have.background >= 0);
  if (reset) {
    out += terminfo_.Expand(Cap::kSgr0);
    have = Style{};
    if (sgr0_ends_line_drawing_) drawing = false;
  }
  if (want.bold && !have.bold) out += terminfo_.Expand(Cap::kBold);
  if (want.blink && !have.blink) out += terminfo_.Expand(Cap::kBlink);
  if (want.reverse && !have.reverse) out += terminfo_.Expand(Cap::kRev);
  if (want.foreground >= 0 && want.foreground != have.foreground) out += terminfo_.Expand(Cap::kSetaf, want.foreground);
  if (want.background >= 0 && want.background != have.background) out += terminfo_.Expand(Cap::kSetab, want.background);
  shown.pen = want;
  if (drawing != line_drawing) {
    out += terminfo_.Expand(line_drawing ? Cap::kSmacs : Cap::kRmacs);
    drawing = line_drawing;
  }
  shown.line_drawing = drawing;
}

std::string FrameWriter::Normal(ShownTerminal& shown) const {
  std::string out;
  if (!shown.pen || !(*shown.pen == Style{})) {
    out += terminfo_.Expand(Cap::kSgr0);
    shown.pen = Style{};
    if (sgr0_ends_line_drawing_) shown.line_drawing = false;
  }
  if (shown.line_drawing != false) {
    out += terminfo_.Expand(Cap::kRmacs);
    shown.line_drawing = false;
  }
  return out;
}

std::string FrameWriter::CursorVisibility(ShownTerminal& shown, bool visible) const {
  if (shown.cursor_visible == visible) return {};
  shown.cursor_visible = visible;
  return terminfo_.Expand(visible ? Cap::kCnorm : Cap::kCivis);
}

}  // namespace quaymark
