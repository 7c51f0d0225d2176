#include "terminal/key_sequences.h"

#include "console/keyboard.h"

namespace quaymark {

namespace {

struct NamedKey {
  const char* capability;
  unsigned char scan;  // 0: an ordinary key, `code`
  char code;
};

// Terminfo's key capabilities and the PC keys they are.
constexpr NamedKey kNamedKeys[] = {
    {"kcuu1", 72, 0}, {"kcud1", 80, 0}, {"kcub1", 75, 0}, {"kcuf1", 77, 0},  {"khome", 71, 0},
    {"kend", 79, 0},  {"kpp", 73, 0},   {"knp", 81, 0},   {"kich1", 82, 0},  {"kdch1", 83, 0},
    {"kf1", 59, 0},   {"kf2", 60, 0},   {"kf3", 61, 0},   {"kf4", 62, 0},    {"kf5", 63, 0},
    {"kf6", 64, 0},   {"kf7", 65, 0},   {"kf8", 66, 0},   {"kf9", 67, 0},    {"kf10", 68, 0},
    {"kf11", 133, 0}, {"kf12", 134, 0}, {"kcbt", 15, 0},
    // The keypad's corners, and the keys some terminals send for Home and End.
    {"ka1", 71, 0},   {"ka3", 73, 0},   {"kc1", 79, 0},   {"kc3", 81, 0},    {"kfnd", 71, 0},
    {"kslt", 79, 0},  {"kent", 0, '\r'}, {"kbs", 0, '\b'},
};

struct CommonKey {
  const char* bytes;
  unsigned char scan;
  char code;
};

constexpr CommonKey kCommonKeys[] = {
    {"\033[A", 72, 0},   {"\033[B", 80, 0},   {"\033[C", 77, 0},   {"\033[D", 75, 0},   {"\033OA", 72, 0},
    {"\033OB", 80, 0},   {"\033OC", 77, 0},   {"\033OD", 75, 0},   {"\033[H", 71, 0},   {"\033[F", 79, 0},
    {"\033OH", 71, 0},   {"\033OF", 79, 0},   {"\033[1~", 71, 0},  {"\033[4~", 79, 0},  {"\033[7~", 71, 0},
    {"\033[8~", 79, 0},  {"\033[2~", 82, 0},  {"\033[3~", 83, 0},  {"\033[5~", 73, 0},  {"\033[6~", 81, 0},
    {"\033OP", 59, 0},   {"\033OQ", 60, 0},   {"\033OR", 61, 0},   {"\033OS", 62, 0},   {"\033[11~", 59, 0},
    {"\033[12~", 60, 0}, {"\033[13~", 61, 0}, {"\033[14~", 62, 0}, {"\033[15~", 63, 0}, {"\033[17~", 64, 0},
    {"\033[18~", 65, 0}, {"\033[19~", 66, 0}, {"\033[20~", 67, 0}, {"\033[21~", 68, 0}, {"\033[23~", 133, 0},
    {"\033[24~", 134, 0}, {"\033[[A", 59, 0}, {"\033[[B", 60, 0},  {"\033[[C", 61, 0},  {"\033[[D", 62, 0},
    {"\033[[E", 63, 0},  {"\033[Z", 15, 0},   {"\033OM", 0, '\r'},
};

std::string KeyText(unsigned char scan, char code) { return scan != 0 ? ExtendedKey(scan) : std::string(1, code); }

}  // namespace

std::vector<KeySequence> KeySequencesFor(const Terminfo& terminfo) {
  std::vector<KeySequence> sequences;
  for (const NamedKey& named : kNamedKeys) {
    const std::string* bytes = terminfo.String(named.capability);
    // Single bytes (Backspace as ^H or DEL) are characters already.
    if (bytes != nullptr && bytes->size() > 1 && (*bytes)[0] == '\033')
      sequences.push_back({*bytes, KeyText(named.scan, named.code)});
  }
  for (const CommonKey& common : kCommonKeys) sequences.push_back({common.bytes, KeyText(common.scan, common.code)});
  return sequences;
}

}  // namespace quaymark
