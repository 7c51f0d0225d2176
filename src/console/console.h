// The console services every dialogue uses, bundled so that one reference
// reaches them all. Tests fill it with fakes.
#pragma once

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/shell.h"
#include "console/speaker.h"
#include "console/system.h"

namespace quaymark {

struct Console {
  Screen& screen;
  Keyboard& keys;
  Speaker& speaker;
  Shell& shell;
  System& system;
};

}  // namespace quaymark
