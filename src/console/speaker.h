// The PC speaker: a beep, tones, the eight-note tune and the pause that
// follows a transfer. One sound at a time.
#pragma once

namespace quaymark {

// A clock tick of the PC, 1/18.2 s: the unit of a tone's length.
inline constexpr double kSecondsPerTick = 1.0 / 18.2;

class Speaker {
 public:
  virtual ~Speaker() = default;
  // The standard alert sound.
  virtual void Beep() = 0;
  virtual void Tone(double hertz, double ticks) = 0;
  // C, D, E, F, G, A and B of octave 4 and C of octave 5, each 1/7 s,
  // sounding its first 7/8.
  virtual void Tune() = 0;
  // One second, ended early by a key, which stays unread.
  virtual void Pause() = 0;
};

}  // namespace quaymark
