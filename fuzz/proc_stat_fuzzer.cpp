// Arbitrary bytes as a /proc/PID/stat line: the reader never fails on
// them, a name it gives lies between the line's first "(" and last ")",
// and a stat it gives, written out again as the kernel writes one, reads
// back the same.
#include <sys/sysmacros.h>

#include <string>

#include "fuzz_target.h"
#include "os/process_table.h"

namespace quaymark::fuzz {

void TestOneInput(std::string_view bytes) {
  const auto stat = ParseProcessStat(bytes);
  if (!stat) return;
  const std::size_t open = bytes.find('(');
  QUAYMARK_PROPERTY(open != std::string_view::npos && bytes.substr(open + 1, stat->comm.size()) == stat->comm);
  QUAYMARK_PROPERTY(bytes.rfind(')') == open + 1 + stat->comm.size());

  const unsigned long long terminal = (minor(stat->terminal) & 0xffull) |
                                      (static_cast<unsigned long long>(major(stat->terminal)) << 8) |
                                      ((minor(stat->terminal) & ~0xffull) << 12);
  const std::string line = std::to_string(stat->pid) + " (" + stat->comm + ") " + stat->state + " " +
                           std::to_string(stat->parent) + " " + std::to_string(stat->group) + " " +
                           std::to_string(stat->session) + " " + std::to_string(terminal) + " -1 4194560 0 0 0 0 " +
                           std::to_string(stat->cpu) + " 0 0 0 20 0 1 0 " + std::to_string(stat->started) + " 0 0\n";
  QUAYMARK_PROPERTY(ParseProcessStat(line) == stat);
}

}  // namespace quaymark::fuzz
