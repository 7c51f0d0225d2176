#include "protocols/table_change.h"

#include <memory>
#include <optional>

#include "screen/notice.h"

namespace quaymark {

namespace {

// How long each try of the lock looks for keys: the lock's own pause
// keeps the time between tries.
constexpr std::chrono::milliseconds kKeyLook{1};

}  // namespace

LockWaiting TableWaiting(Console& console, const ProgramState& state) {
  auto shown = std::make_shared<std::optional<RowNotice>>();
  return {[&console] { console.keys.CheckSignals(); },
          [&console, &state, shown] {
            if (!*shown) shown->emplace(console.screen, state, kWaitingForTable);
            while (console.keys.WaitForKey(kKeyLook)) {
              if (CodesOf(console.keys.ReadKey()).Is(kEscCode)) return false;
            }
            return true;
          },
          std::nullopt};
}

}  // namespace quaymark
