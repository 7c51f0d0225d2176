// The program's screens as a user sees them, for the tests to wait for and
// check: the main menu, the questions of the configuration run and of the
// entry box, the texts of its ends, and the terminal it gives back.
// Rows and columns are counted from 1 on the 80 x 25 screen.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "e2e/terminal_session.h"

namespace quaymark::e2e {

inline constexpr std::string_view kClosingLine = "Thank you for using Quaymark v2.00...";
inline constexpr std::string_view kNoProtocols = "No protocols installed. Consult Documentation. Press a key...";

// A terminal after a shell session: 24 rows of output, the command line,
// and the cursor at the start of the bottom row.
std::string EarlierOutput();

// The first row showing `text`, or 0.
int RowWith(const TerminalSession& term, std::string_view text);

// The rows from `first` to `last` that are not blank, but for `skip`, as
// "row|text" lines; empty when all are blank.
std::string NonBlankRows(const TerminalSession& term, int first, int last, int skip = 0);

// `count` backdrop glyphs as the terminal shows them.
std::string Shade(int count);

// Whether `row` is the note row's line after a transfer whose command ran:
// "Send NAME: exit 0, 1.2 s." and the like.
bool IsResultLine(std::string_view row);

// Whether item `item`'s label in row 5 + item is drawn in the highlight
// colours of a monochrome system, black on light grey.
bool Highlighted(const TerminalSession& term, int item);

// Rows 2 to 19 show the backdrop in columns 2 to 79, but for the menu box
// in columns 30 to 50 of rows 5 to 13: no list or question is left.
bool BackdropShown(const TerminalSession& term);

// The main screen as WaitForMenu waits for it, but for the wait for a key,
// which only the program started on the terminal can be watched in.
bool MenuShown(TerminalSession& term, int item = 0);

// Waits until the main screen, freshly painted, waits for a key: title,
// backdrop, status line, the menu box with its labels and the frame's last
// corner, rows 23 and 24 cleared of any command's output but for a
// transfer's result on the note row, the cursor hidden, and the program
// waiting for a key with all it wrote shown. With `item` (1-7), that item
// highlighted as a monochrome system shows it, and no other.
testing::AssertionResult WaitForMenu(TerminalSession& term, int item = 0, std::string_view what = "the main menu",
                                     milliseconds timeout = kDefaultTimeout);

// Waits until a question of the entry box waits at row 17 after `prompt`.
testing::AssertionResult WaitForPrompt(TerminalSession& term, std::string_view prompt, int column = 5);

// Waits until a template question of the entry box waits: `label` on
// `row`, the cursor in the brackets on row 17.
testing::AssertionResult WaitForTemplate(TerminalSession& term, int row, std::string_view label);

// The configuration run asks its five questions at this row, one by one.
inline constexpr int kConfigQuestionRow = 18;
inline constexpr std::string_view kConfigQuestions[] = {
    "Is your system C)olor or M)onochrome:",
    "Default Communications Port (1 to 8):",
    "Default Communications Speed (300 to 4000000):",
    "Do you want sound? [Y/N]: ",
    "Automatic Quit after Send/Receive? [Y)es/N)o/A)sk]: ",
};

// Waits until question `number` (1-5) of the configuration run waits for
// its answer: the question indented by four blanks, the cursor after it and
// the rest of the row blank.
testing::AssertionResult WaitForConfigQuestion(TerminalSession& term, int number);

// Where the shell's prompt must follow the program: the cursor on a row
// from `first_row` to `last_row`, in column `column` (0: any).
struct PromptPlace {
  int first_row = 0, last_row = 0, column = 0;
};

// The terminal as the shell should get it back: the main screen, the cursor
// shown (at `prompt` when one is given), the modes of before.
void ExpectTerminalRestored(const TerminalSession& term, std::optional<PromptPlace> prompt = std::nullopt);

// An unhandled failure's report: a row that begins with `report`, and the
// cursor at the start of the row after the report and after every row the
// program left text on, where the shell's prompt follows.
void ExpectReport(const TerminalSession& term, std::string_view report);

}  // namespace quaymark::e2e
