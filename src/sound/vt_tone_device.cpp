#include "sound/vt_tone_device.h"

#include <linux/input-event-codes.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include "os/dir_file.h"

namespace quaymark {

namespace {

constexpr double kTimerHertz = 1193182;
constexpr unsigned long kMaxField = 0xffff;

class VtToneDevice : public ToneDevice {
 public:
  explicit VtToneDevice(int terminal_fd) : terminal_fd_(terminal_fd) {}

  bool Play(std::span<const Note> notes) override {
    using Clock = std::chrono::steady_clock;
    // Each note ends at its own time from the start, so the tune keeps time.
    Clock::time_point end = Clock::now();
    for (const Note& note : notes) {
      const unsigned long argument = VtToneArgument(note.hertz, note.sound_seconds);
      if (argument != 0 && ioctl(terminal_fd_, KDMKTONE, argument) != 0) return false;
      end += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(note.sound_seconds + note.rest_seconds));
      std::this_thread::sleep_until(end);
    }
    return true;
  }

  bool Start(const Note& note) override {
    const unsigned long argument = VtToneArgument(note.hertz, note.sound_seconds);
    return argument == 0 || ioctl(terminal_fd_, KDMKTONE, argument) == 0;
  }

 private:
  int terminal_fd_;
};

// The kernel's list of input devices; empty when it cannot be read. A
// machine lists a few dozen, each well under a kilobyte.
std::string ReadInputDevices() {
  constexpr std::size_t kEnough = 256 * 1024;
  return ReadSmallRegularFile("/proc/bus/input/devices", kEnough).value_or("");
}

}  // namespace

std::unique_ptr<ToneDevice> OpenVtToneDevice(int terminal_fd) {
  char keyboard_type = 0;
  // Only a virtual console knows its keyboard type; KIOCSOUND 0 (quiet) is
  // refused unless the program may sound tones there.
  if (ioctl(terminal_fd, KDGKBTYPE, &keyboard_type) != 0) return nullptr;
  if (ioctl(terminal_fd, KIOCSOUND, 0) != 0) return nullptr;
  if (!ListsToneMaker(ReadInputDevices())) return nullptr;
  return std::make_unique<VtToneDevice>(terminal_fd);
}

unsigned long VtToneArgument(double hertz, double seconds) {
  if (!(hertz > 0) || !(seconds > 0)) return 0;
  // Both are positive, so adding a half and dropping the fraction rounds.
  // <cmath>'s rounding would add libm to what the program, libstdc++
  // linked in as it is by default, loads at start; nothing else needs it.
  const double count = kTimerHertz / hertz + 0.5;
  const double milliseconds = seconds * 1000 + 0.5;
  if (count < 1 || count >= kMaxField + 1 || milliseconds < 1) return 0;
  const unsigned long whole_milliseconds =
      milliseconds >= kMaxField ? kMaxField : static_cast<unsigned long>(milliseconds);
  return whole_milliseconds << 16 | static_cast<unsigned long>(count);
}

bool ListsToneMaker(std::string_view input_devices) {
  // A device's line "B: SND=6" gives its sound bits in hexadecimal words,
  // the lowest last.
  constexpr std::string_view kSoundBits = "B: SND=";
  while (!input_devices.empty()) {
    const std::size_t end = input_devices.find('\n');
    const std::string_view line = input_devices.substr(0, end);
    input_devices.remove_prefix(end == std::string_view::npos ? input_devices.size() : end + 1);
    if (!line.starts_with(kSoundBits)) continue;
    const std::string_view bits = line.substr(line.find_last_of(" =") + 1);
    unsigned long value = 0;
    std::from_chars(bits.data(), bits.data() + bits.size(), value, 16);
    if (value & (1ul << SND_TONE)) return true;
  }
  return false;
}

}  // namespace quaymark
