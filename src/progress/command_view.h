// The screen of a command that runs in a pseudo-terminal of the program's
// own, 80 x 24, kept by a terminal emulator (libvterm) and shown in the
// screen model. On the command's main screen the view takes rows 1 to 19:
// the 19 rows of the command's screen that hold its cursor, the cursor as
// low among them as it can be, so that its last lines show. On the
// alternate screen (a full-screen display) it takes all 24 rows.
//
// Each cell is shown as its code page 437 byte ("?" for a character the
// code page lacks; a wide character takes its two columns as "?" and a
// blank) in the PC colour nearest its own: the 16 ANSI colours as the PC's,
// default colours as 7 on 0, bold as the bright form, reverse as the pair
// turned over, a bright background as its dark form.
//
// libvterm is loaded at the first view opened, not with the program, so a
// run that never needs it never maps it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace quaymark {

// The command's terminal.
inline constexpr int kCommandRows = 24;
inline constexpr int kCommandColumns = 80;
// The rows of the screen model that show the command's main screen.
inline constexpr int kCommandMainRows = 19;
// The library loaded, by its soname.
inline constexpr const char* kVtermLibrary = "libvterm.so.0";

// A place on the screen model, from 1.
struct ViewPlace {
  int row = 1;
  int column = 1;
  bool operator==(const ViewPlace&) const = default;
};

class CommandView {
 public:
  virtual ~CommandView() = default;

  // Takes bytes the command wrote, in its encoding; a character cut short
  // at the end waits for the rest in the next bytes.
  virtual void Feed(std::string_view bytes) = 0;

  // Whether the command is on its alternate screen.
  virtual bool OnAlternateScreen() const = 0;

  // The rows of the screen model the view takes now, from row 1: 19 on the
  // main screen, 24 on the alternate one.
  virtual int ShownRows() const = 0;

  // Writes into `screen` each row of the view that differs from what the
  // view last wrote there, and returns how many rows it wrote; the screen's
  // colours and cursor are left as they were.
  virtual int Paint(Screen& screen) = 0;

  // Says that the screen model was drawn over (cleared, handed over), so
  // that the next Paint writes every row of the view.
  virtual void Forget() = 0;

  // Where the command's cursor shows on the screen model after Paint;
  // nothing while the command hides it.
  virtual std::optional<ViewPlace> Cursor() const = 0;

  // The bytes the emulator answers to the command's questions (a cursor
  // report, what terminal it is) since the last call, to be written to the
  // command's terminal.
  virtual std::string TakeReplies() = 0;
};

// A view of a fresh 80 x 24 terminal whose command writes in `codeset`
// (as nl_langinfo(CODESET) names it: "UTF-8", "ISO-8859-1"), through the
// emulator library `library`; null when that library or one of the
// functions used is missing, and the command is then to be given the
// terminal itself.
std::unique_ptr<CommandView> OpenCommandView(const std::string& codeset, const char* library = kVtermLibrary);

}  // namespace quaymark
