// Tones from the PC speaker of a Linux virtual console, made by the console's
// tone ioctl on the terminal. The console times each tone itself, so a tone
// stops on time even when the program is stopped in the middle of it.
#pragma once

#include <memory>
#include <string_view>

#include "sound/tone_device.h"

namespace quaymark {

// The PC speaker of the virtual console on `terminal_fd`; null when that is
// no virtual console, the program may not sound its tones, or no input device
// makes them (the pcspkr module is not loaded).
std::unique_ptr<ToneDevice> OpenVtToneDevice(int terminal_fd);

// The argument of the console's KDMKTONE for `hertz` during `seconds`: the
// milliseconds (at most 65535) in the high 16 bits, the count of the PC's
// 1193182 Hz timer in the low 16; 0, silence, when the timer cannot make it.
unsigned long VtToneArgument(double hertz, double seconds);

// Whether `input_devices`, text as in /proc/bus/input/devices, lists a device
// that makes tones.
bool ListsToneMaker(std::string_view input_devices);

}  // namespace quaymark
