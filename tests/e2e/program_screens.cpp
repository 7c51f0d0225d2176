/*
 * Turns the emulated terminal's cells, cursor and modes into yes-or-no answers about the program's
 * screens. Small predicates on rows and colours combine into MenuShown, and the Wait functions
 * hand such predicates to the terminal's WaitFor, with a description and, for the menu, a timeout.
 * The Expect functions instead judge the screen as it stands, so the caller must first have waited
 * for the program to finish drawing.
 */
#include "e2e/program_screens.h"

namespace quaymark::e2e {

std::string EarlierOutput() {
  // With the command line this makes 25 lines, so on 25 rows the last line break scrolls "earlier
  // output 1" off the top and leaves the cursor on row 25.
  std::string text;
  for (int line = 1; line <= 24; ++line) text += "earlier output " + std::to_string(line) + "\r\n";
  return text + "$ quaymark\r\n";
}

int RowWith(const TerminalSession& term, std::string_view text) {
  for (int row = 1; row <= term.Rows(); ++row)
    if (term.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

std::string NonBlankRows(const TerminalSession& term, int first, int last, int skip) {
  std::string rows;
  for (int row = first; row <= last; ++row) {
    // Rows count from 1, so the default `skip` of 0 leaves no row out.
    if (row != skip && !term.RowTrimmed(row).empty()) rows += std::to_string(row) + "|" + term.RowTrimmed(row) + "\n";
  }
  return rows;
}

std::string Shade(int count) {
  std::string shade;
  // The glyph takes three bytes in UTF-8: Shade(28) covers 28 columns but is 84 bytes long.
  for (int i = 0; i < count; ++i) shade += "\u2593";
  return shade;
}

bool IsResultLine(std::string_view row) {
  return (row.starts_with("Send ") || row.starts_with("Receive ")) &&
         (row.find(": exit ") != std::string_view::npos || row.find(": stopped by ") != std::string_view::npos);
}

bool Highlighted(const TerminalSession& term, int item) {
  // One cell stands for the whole label: item 1 is looked up at row 6, item 7 at row 12, both in
  // column 31.
  const Cell cell = term.CellAt(5 + item, 31);
  return cell.bg.Xterm16() == XtermColour::White && cell.fg.Xterm16() == XtermColour::Black;
}

bool BackdropShown(const TerminalSession& term) {
  for (int row = 2; row <= 19; ++row) {
    // On the box's rows the backdrop is two pieces: 28 columns from 2 reach column 29, and 29
    // columns from 51 reach 79, leaving 30 to 50 to the box.
    const bool box_row = row >= 5 && row <= 13;
    if (box_row ? term.Text(row, 2, 28) != Shade(28) || term.Text(row, 51, 29) != Shade(29)
                : term.Text(row, 2, 78) != Shade(78)) {
      return false;
    }
  }
  return true;
}

bool MenuShown(TerminalSession& term, int item) {
  const auto highlighted = [&] {
    // For item 3, row 8 must be highlighted and row 6 not; for item 1, row 12 is the one that must
    // not be. Item 0 accepts any highlight.
    return item == 0 || (Highlighted(term, item) && !Highlighted(term, item == 1 ? 7 : 1));
  };
  return term.Row(1).find("[ Quaymark v2.00 - Protocol Transfer Menu ]") != std::string::npos &&
         term.Text(5, 32, 17) == "[ Choose Action ]" && term.Text(6, 31, 19) == " Send File(s)      " &&
         term.Text(12, 31, 5) == " Quit" && term.RowTrimmed(21).starts_with("\u2502 Communication Port: COM") &&
         term.Text(22, 80, 1) == "\u255b" && highlighted() &&
         (term.RowTrimmed(23).empty() || IsResultLine(term.RowTrimmed(23))) && term.RowTrimmed(24).empty() &&
         BackdropShown(term) && !term.CursorVisible();
}

testing::AssertionResult WaitForMenu(TerminalSession& term, int item, std::string_view what, milliseconds timeout) {
  // The wait for a key is asked about only once the screen matches, as && stops at the first
  // false.
  return term.WaitFor([&] { return MenuShown(term, item) && term.WaitsForKey(); }, what, timeout);
}

testing::AssertionResult WaitForPrompt(TerminalSession& term, std::string_view prompt, int column) {
  // The width is in bytes but used as columns, so it fits prompts of plain ASCII. One of 10
  // characters at column 5 puts the cursor at column 15.
  const int width = static_cast<int>(prompt.size());
  return term.WaitFor(
      [&] {
        return term.Text(17, column, width) == prompt && term.Cursor() == CursorPos{17, column + width};
      },
      "\"" + std::string(prompt) + "\" waiting at row 17");
}

testing::AssertionResult WaitForTemplate(TerminalSession& term, int row, std::string_view label) {
  return term.WaitFor(
      [&] {
        return term.Row(row).find(label) != std::string::npos && term.Cursor() == CursorPos{17, 6};
      },
      "the question \"" + std::string(label) + "\"");
}

testing::AssertionResult WaitForConfigQuestion(TerminalSession& term, int number) {
  // `number` is an unchecked index and must be 1 to 5. Question 2 has 37 characters, 41 with the
  // indent, so the cursor belongs in column 42 and the 39 columns left of 80 must be blank.
  const std::string shown = "    " + std::string(kConfigQuestions[number - 1]);
  const int width = static_cast<int>(shown.size());
  const CursorPos input{kConfigQuestionRow, width + 1};
  return term.WaitFor(
      [&] {
        return term.Text(kConfigQuestionRow, 1, width) == shown && term.Cursor() == input &&
               term.Text(kConfigQuestionRow, width + 1, term.Cols() - width) == std::string(term.Cols() - width, ' ');
      },
      "question " + std::to_string(number) + " with an empty answer at row 18");
}

void ExpectTerminalRestored(const TerminalSession& term, std::optional<PromptPlace> prompt) {
  EXPECT_FALSE(term.AltScreen()) << term.Dump();
  EXPECT_TRUE(term.CursorVisible()) << term.Dump();
  if (prompt) {
    const CursorPos cursor = term.Cursor();
    // A row range allows for prompts whose exact row varies; column 0 leaves the column open.
    EXPECT_TRUE(cursor.row >= prompt->first_row && cursor.row <= prompt->last_row &&
                (prompt->column == 0 || cursor.col == prompt->column))
        << "the shell's prompt would not follow at " << cursor << "\n"
        << term.Dump();
  }
  EXPECT_EQ("", ModesDifference(term.ModesBeforeStart(), term.Modes()));
}

void ExpectReport(const TerminalSession& term, std::string_view report) {
  const int row = RowWith(term, report);
  // Stops here when the report is missing, since row 0 is no row to read from.
  ASSERT_NE(0, row) << "no report \"" << report << "\"\n" << term.Dump();
  // RowWith finds the text anywhere in a row; this check ties it to column 1.
  EXPECT_EQ(std::string(report), term.Text(row, 1, static_cast<int>(report.size()))) << term.Dump();
  int last = row;
  // Text below the report moves the expected cursor down: a report on row 10 and a last text on
  // row 12 put it at row 13, column 1.
  for (int r = row; r <= term.Rows(); ++r)
    if (!term.RowTrimmed(r).empty()) last = r;
  EXPECT_EQ((CursorPos{last + 1, 1}), term.Cursor()) << term.Dump();
}

}  // namespace quaymark::e2e
