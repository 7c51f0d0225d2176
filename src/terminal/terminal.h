// The real terminal: shows the screen model and reads the keyboard as PC
// key texts. It joins three parts that each do one job: the tty session
// (modes, signals, writes and waits), the frame writer (the bytes of each
// frame, through the terminal's terminfo description) and the key decoder
// (bytes and times to keys).
//
// The model is drawn at the top-left of the terminal's main screen (never
// the alternate screen), so what the program leaves there stays visible
// after it ends; each frame goes out in one write. Signals are acted on
// wherever the program waits on the terminal: SIGINT, SIGQUIT, SIGTERM and
// SIGHUP end the program with 128 + the signal's number, and so does a
// terminal that hangs up without SIGHUP (its read gives nothing or EIO);
// Ctrl-Z suspends it, and a resize lays the screen out again.
//
// Whether the terminal repeats a glyph with `rep` is asked of it once, at
// the start (repeat_question.h says how), and the first frame waits for
// the answers at most as long as AnswerWait allows; an answer that comes
// later decides nothing. Unless the terminal showed that `rep` works, runs
// of one glyph are written out.
//
// The shell borrows the terminal with HandOver and returns it with
// TakeBack; in between it waits through WaitHandedOver, so that signals
// are still seen.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "terminal/frame_writer.h"
#include "terminal/key_decoder.h"
#include "terminal/pty_command.h"
#include "terminal/repeat_question.h"
#include "terminal/terminfo.h"
#include "terminal/tty_session.h"

namespace quaymark {

class TerminalRelay;

class Terminal : public Keyboard {
 public:
  // Reads the keys from `input_fd` and draws on `output_fd`, standard
  // input and output unless given; they stay the caller's. A run whose
  // standard input and output are another program's line gives /dev/tty.
  explicit Terminal(Screen& screen, int input_fd = 0, int output_fd = 1);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal for the program. Failures: "Quaymark needs a
  // terminal" when standard input or output is none; a text naming TERM
  // (escaped) when its description is missing or cannot place the cursor.
  void Start();
  // Gives the terminal back in the modes it had before Start, with the
  // program's last screen visible, the rows below its last line in the
  // terminal's own colours and the cursor at the start of the row after
  // it. Does nothing when the terminal is not taken.
  void Stop();

  // Brings the terminal up to date with the model in one write.
  void Flush();

  std::string ReadKey() override;
  bool WaitForKey(std::chrono::milliseconds limit) override;
  void CheckSignals() override;
  // As WaitForKey, but leaves the terminal showing what it shows now (the
  // last lines of a command stay visible while the program pauses).
  bool WaitForKeyAsShown(std::chrono::milliseconds limit);

  // The terminal bell: with the next frame, or at the next wait that
  // draws none, and at most once a frame, so that a paste of refused keys
  // rings it once, not once a key.
  void Bell();
  // The speaker that beeps when a typed character has no code page 437 byte;
  // the terminal bell when none is set.
  void SetSpeaker(Speaker* speaker);

  // Hands the terminal to a command: brought up to date, cursor at the
  // model's cursor, scrolling limited to rows 1 to 24, normal modes.
  void HandOver();
  // Takes it back after the command: what the command typed ahead is
  // dropped, the modes it may have left (alternate screen, character set,
  // scrolling region, mouse reports, bracketed paste, keypad) undone, and
  // the next Flush repaints everything from the model.
  void TakeBack();

  // While handed over: waits until `fd` is readable (-1: none), `timeout_ms`
  // have passed (-1: no limit) or a signal asks the program to end, and
  // returns that signal, else 0. Other signals are kept for later.
  int WaitHandedOver(int fd, int timeout_ms);
  // While handed over: writes `text` at the start of a new line.
  void WriteBelow(std::string_view text);
  // While handed over: waits for one key, unechoed, the terminal otherwise
  // in the shell's modes, and returns a signal that asks the program to
  // end and came meanwhile (SIGHUP for a terminal gone), else 0.
  int WaitForKeyHandedOver();
  // The signal that is ending the program: the last ending signal acted
  // on, SIGHUP for a terminal that hung up; 0 when none came.
  int EndedBy() const;
  // The descriptor the keys are read from: the terminal a command that
  // takes it (a shell) is given.
  int InputFd() const { return input_fd_; }

  // The terminal as a command in a pseudo-terminal of the program's own
  // meets it (pty_command.h): while the host lives the keys come raw, to
  // go to the command, Flush still draws the model, Ctrl-Z suspends the
  // program and brings it back repainted, and a resize or a continue from
  // outside repaints it. Keys typed meanwhile are the command's, not the
  // program's.
  std::unique_ptr<PtyHost> Relay();
  // While a host of Relay lives: puts the terminal's cursor keys in the
  // mode the command asked of its own terminal, the application one
  // (terminfo's smkx) or the normal one (rmkx), so that they reach it as
  // they would from a terminal of its own. The host starts in the normal
  // mode, as a new terminal does, and the program's own comes back after.
  void CommandCursorKeys(bool application);
  // Whether the terminal is a line of 2400 baud or slower, where a screen
  // that changes often costs more than it tells.
  bool SlowLine() const;

 private:
  friend class TerminalRelay;

  // Keyboard (terminal_keys.cpp).
  void WaitForKeys(std::optional<std::chrono::steady_clock::time_point> until);
  void TakeTypedAhead();
  void Take(const std::optional<std::string>& bytes);
  void Decode(const std::vector<DecodedKey>& decoded);
  void Refuse();

  // Output, signals and the terminal's turns (terminal.cpp).
  void Ask(const Glyph& glyph);
  void AwaitAnswers();
  void Decide(Answer answer);
  std::string NextFrame(int rows = Screen::kRows);
  void Send(const std::string& bytes);
  void ActOnSignals();
  void CheckSize();
  int LastRowWritten() const;
  std::string Leave();
  void Retake();

  Screen& screen_;
  int input_fd_;
  int output_fd_;
  Speaker* speaker_ = nullptr;
  TtySession tty_;
  std::optional<Terminfo> terminfo_;
  std::unique_ptr<FrameWriter> writer_;
  std::unique_ptr<KeyDecoder> decoder_;
  ShownTerminal shown_;
  std::string prologue_;  // control strings that go out with the next frame
  std::deque<std::string> keys_;
  bool started_ = false;
  bool handed_over_ = false;
  bool bell_pending_ = false;
  bool hung_up_ = false;  // the terminal's read gave its end
  // The question whether the terminal repeats, while its answers are awaited.
  bool asking_ = false;
  std::chrono::steady_clock::time_point answer_deadline_{};
  Repeats if_repeats_ = Repeats::kNone;  // what an answer that it repeats allows
  std::vector<TimedReport> reports_;
};

}  // namespace quaymark
