#include "console/failure_report.h"

namespace quaymark {

void ReportFailure(Screen& screen, const Failure& failure) {
  if (screen.Column() != 1) screen.NewLine();
  screen.PrintLine(failure.Report());
}

}  // namespace quaymark
