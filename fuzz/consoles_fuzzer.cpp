// Arbitrary bytes as /proc/consoles: the reader never fails on them,
// gives at most one device a line, and the devices it gives, written out
// again as the kernel lists them, read back the same.
#include <sys/sysmacros.h>

#include <string>

#include "fuzz_target.h"
#include "ports/port_check.h"

namespace quaymark::fuzz {

void TestOneInput(std::string_view bytes) {
  const std::vector<dev_t> devices = ConsoleDevices(bytes);
  std::size_t lines = 1;
  for (const char byte : bytes) lines += byte == '\n' ? 1 : 0;
  QUAYMARK_PROPERTY(devices.size() <= lines);

  std::string text;
  for (const dev_t device : devices)
    text += "ttyS0                -W- (EC p a)    " + std::to_string(major(device)) + ":" +
            std::to_string(minor(device)) + "\n";
  QUAYMARK_PROPERTY(ConsoleDevices(text) == devices);
}

}  // namespace quaymark::fuzz
