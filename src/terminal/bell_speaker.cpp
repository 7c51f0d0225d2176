#include "terminal/bell_speaker.h"

#include <chrono>

namespace quaymark {

BellSpeaker::BellSpeaker(Terminal& terminal) : terminal_(terminal) {}

void BellSpeaker::Beep() { terminal_.Bell(); }

void BellSpeaker::Tone(double, double) {}

void BellSpeaker::Tune() {}

void BellSpeaker::Pause() { terminal_.WaitForKeyAsShown(std::chrono::seconds(1)); }

}  // namespace quaymark
