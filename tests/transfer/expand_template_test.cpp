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
    EXPECT_EQ(ExpandTemplate(c.template_text, c.port, c.speed, "/dev/ttyS1", c.file_list), c.command)
        << c.template_text;
}

TEST(ExpandTemplate, TheDeviceTakesTheFirstPercentDOfTheTemplateAsOneWord) {
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
  struct Case {
    std::string template_text, port, device, file_list, command;
  } cases[] = {
      {"t=%d;stty -F $t %s raw&&sb %f <$t >$t", "2", "/dev/ttyUSB0", " a.bin ",
       "t=/dev/ttyUSB0;stty -F $t 115200 raw&&sb a.bin  <$t >$t"},
      // A by-id name, longer than the template, costs two of its characters.
      {"kermit -l %D -b %s -i -r", "1", by_id, "", "kermit -l " + by_id + " -b 115200 -i -r"},
      {"rz <%d >%d", "1", "/dev/ttyS0", "", "rz </dev/ttyS0 >%d"},
      {"rz %p", "1", "/dev/ttyS0", "", "rz 1"},
      // Blanks and the shell's characters in a path stay literal.
      {"sz %f <%d", "1", "/home/me/my ports/com1", " a ", "sz a  <'/home/me/my ports/com1'"},
      {"rz <%d", "1", "/dev/it's$(x)", "", "rz <'/dev/it'\\''s$(x)'"},
      // A "%d" in the port text or in a typed name is not the device's.
      {"sz %p %f", "%D2", "/dev/ttyS1", " %d.txt ", "sz %D2 %d.txt"},
      {"sz %f %d", "2", "/dev/ttyS1", " %d.txt ", "sz %d.txt  /dev/ttyS1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandTemplate(c.template_text, c.port, "115200", c.device, c.file_list), c.command) << c.template_text;
}

// One pass over the template: what went in is never read for
// placeholders, and each placeholder of the template is filled where it
// stands.
TEST(ExpandTemplate, TextThatWentInIsNeverReadAgain) {
  struct Case {
    std::string template_text, port, device, file_list, command;
  } cases[] = {
      {"stty -F %d %s; sz %f <%d", "1", "/srv/lab/dev%sX", " a ", "stty -F '/srv/lab/dev%sX' 115200; sz a  <%d"},
      {"rz <%d -b %s", "1", "/srv/%p%f%d", "", "rz <'/srv/%p%f%d' -b 115200"},
      {"sz %f -p%p -s%s", "1", "/dev/ttyS0", " %p%s%f%d.txt ", "sz %p%s%f%d.txt  -p1 -s115200"},
      {"m %p %S", "%s", "/dev/ttyS0", "", "m %s 115200"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandTemplate(c.template_text, c.port, "115200", c.device, c.file_list), c.command) << c.template_text;
}

}  // namespace
}  // namespace quaymark
