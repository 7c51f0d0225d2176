// Arbitrary bytes as quaymark.hst, read from its start or as the tail of a
// longer file: no name offered holds what typing refuses or a tab, each is
// in the file as its UTF-8, and reading the bytes after one more line as a
// tail gives the same names.
#include <string>

#include "console/cp437.h"
#include "console/text.h"
#include "fuzz_target.h"
#include "transfer/name_history.h"

namespace quaymark::fuzz {

void TestOneInput(std::string_view bytes) {
  if (bytes.empty()) return;
  const TemplateField field =
      (bytes.front() & 1) != 0 ? TemplateField::kUploadCommand : TemplateField::kDownloadCommand;
  bytes.remove_prefix(1);
  // The protocol: the second field of the first line, as a planted file
  // would name the user's own.
  const std::string_view first_line = bytes.substr(0, bytes.find('\n'));
  const std::size_t tab = first_line.find('\t');
  const std::string name(
      tab == std::string_view::npos ? "Z" : first_line.substr(tab + 1, first_line.find('\t', tab + 1) - tab - 1));
  const std::string protocol = Utf8ToCp437(name);

  const auto recalled = HistoryNames(bytes, true, field, protocol);
  for (const auto& names : recalled) {
    QUAYMARK_PROPERTY(!names.empty());
    for (const std::string& typed : names) {
      QUAYMARK_PROPERTY(IsTypableText(typed));
      QUAYMARK_PROPERTY(typed.find('\t') == std::string::npos);
      QUAYMARK_PROPERTY(bytes.find(Cp437ToUtf8(typed)) != std::string_view::npos);
    }
  }
  const std::string cut = "cut short\n" + std::string(bytes);
  QUAYMARK_PROPERTY(HistoryNames(cut, false, field, protocol) == recalled);
}

}  // namespace quaymark::fuzz
