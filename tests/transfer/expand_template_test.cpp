#include <gtest/gtest.h>

#include "console/text.h"
#include "transfer/transfer.h"

namespace quaymark {
namespace {

TEST(ExpandTemplate, ReplacesTheFirstOfEachPlaceholder) {
  struct Case {
    std::string template_text, port, speed, file_list, command;
  } cases[] = {
      {"sz -p%p -s%s %f", "2", "2400", " a.txt b.txt ", "sz -p2 -s2400 a.txt b.txt"},
      // Capitals are found too; the rest of the template keeps its case.
      {"DSZ port %P speed %S sz %F", "2", "2400", " A.TXT ", "DSZ port 2 speed 2400 sz A.TXT"},
      {"%f %s %p", "3", "9600", " x ", "x  9600 3"},
      // Only the first of each; the second reaches the shell as typed.
      {"cp %f %F %p %P", "1", "", " a ", "cp a  %F 1 %P"},
      // The list's closing blank and the template's own one.
      {"sz %f -q", "2", "2400", " a.txt ", "sz a.txt  -q"},
      // An empty first name: the list is one blank, replaced by nothing.
      {"sz %f", "2", "2400", " ", "sz"},
      {"sz %f -q", "2", "2400", " ", "sz  -q"},
      // The filling blanks go once "%f" has been replaced ...
      {FitTo("sz %s %f", 72), "2", "2400", " a ", "sz 2400 a"},
      // ... and only then.
      {FitTo("rz -p%p", 72), "2", "2400", "", FitTo("rz -p2", 71)},
      {"rz %s  ", "2", "", " a ", "rz   "},
      {"100% %x %", "2", "2400", " a ", "100% %x %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandTemplate(c.template_text, c.port, c.speed, c.file_list), c.command) << c.template_text;
}

}  // namespace
}  // namespace quaymark
