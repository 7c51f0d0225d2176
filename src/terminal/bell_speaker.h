// The speaker when nothing better is at hand: the terminal bell for the
// beep, silence for tones and the tune.
#pragma once

#include "console/speaker.h"
#include "terminal/terminal.h"

namespace quaymark {

class BellSpeaker : public Speaker {
 public:
  explicit BellSpeaker(Terminal& terminal);

  void Beep() override;
  void Tone(double hertz, double ticks) override;
  void Tune() override;
  // Leaves the terminal as it is, so a command's last lines stay readable.
  void Pause() override;

 private:
  Terminal& terminal_;
};

}  // namespace quaymark
