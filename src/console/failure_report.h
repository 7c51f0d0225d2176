// The report of an unhandled failure: its text, " in " and where it
// happened, on a new row of the screen.
#pragma once

#include "console/failure.h"
#include "console/screen.h"

namespace quaymark {

void ReportFailure(Screen& screen, const Failure& failure);

}  // namespace quaymark
