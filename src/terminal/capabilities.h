// The terminfo capabilities the program reads, by name: every one is an
// enumerator here and has its terminfo name in the table below, in the same
// order, so that a capability left out of the table, or put in the wrong
// place, does not compile. Key capabilities are the names that begin with
// "k"; the key decoder's table must give each of them a PC key (see
// key_sequences.cpp), which is checked the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace quaymark {

enum class Cap : std::uint8_t {
  // Cursor moves.
  kCup,
  kHome,
  kHpa,
  kVpa,
  kCr,
  kCud1,
  kCuu1,
  kCub1,
  kCuf1,
  kCud,
  kCuu,
  kCuf,
  kCub,
  // Erasing, inserting, repeating and scrolling.
  kClear,
  kEd,
  kEl,
  kEch,
  kIch,
  kIch1,
  kRep,
  kCsr,
  kInd,
  kIndn,
  // Attributes and the line-drawing set.
  kSgr0,
  kBold,
  kBlink,
  kRev,
  kSetaf,
  kSetab,
  kSmacs,
  kRmacs,
  kEnacs,
  kAcsc,
  // Modes: the cursor's visibility, the keypad, and what a command may leave.
  kCivis,
  kCnorm,
  kSmkx,
  kRmkx,
  kRmcup,
  kSc,
  kRc,
  kSmam,
  kXM,
  kBD,
  // The bell, and the cursor position report: the request and the answer's form.
  kBel,
  kU7,
  kU6,
  // Keys.
  kKcuu1,
  kKcud1,
  kKcub1,
  kKcuf1,
  kKhome,
  kKend,
  kKpp,
  kKnp,
  kKich1,
  kKdch1,
  kKf1,
  kKf2,
  kKf3,
  kKf4,
  kKf5,
  kKf6,
  kKf7,
  kKf8,
  kKf9,
  kKf10,
  kKf11,
  kKf12,
  kKf13,
  kKf14,
  kKf15,
  kKf16,
  kKf17,
  kKf18,
  kKf19,
  kKf20,
  kKf21,
  kKf22,
  kKf23,
  kKf24,
  kKcbt,
  kKa1,
  kKa3,
  kKc1,
  kKc3,
  kKfnd,
  kKslt,
  kKent,
  kKbs,
  kCount
};

enum class NumberCap : std::uint8_t { kColors, kLines, kCols, kCount };
enum class FlagCap : std::uint8_t { kAm, kXenl, kBce, kCount };

inline constexpr std::size_t kCapCount = static_cast<std::size_t>(Cap::kCount);
inline constexpr std::size_t kNumberCapCount = static_cast<std::size_t>(NumberCap::kCount);
inline constexpr std::size_t kFlagCapCount = static_cast<std::size_t>(FlagCap::kCount);

template <typename Enum>
struct CapName {
  Enum cap;
  const char* name;
};

inline constexpr CapName<Cap> kCapNames[] = {
    {Cap::kCup, "cup"},     {Cap::kHome, "home"},   {Cap::kHpa, "hpa"},     {Cap::kVpa, "vpa"},
    {Cap::kCr, "cr"},       {Cap::kCud1, "cud1"},   {Cap::kCuu1, "cuu1"},   {Cap::kCub1, "cub1"},
    {Cap::kCuf1, "cuf1"},   {Cap::kCud, "cud"},     {Cap::kCuu, "cuu"},     {Cap::kCuf, "cuf"},
    {Cap::kCub, "cub"},     {Cap::kClear, "clear"}, {Cap::kEd, "ed"},       {Cap::kEl, "el"},
    {Cap::kEch, "ech"},     {Cap::kIch, "ich"},     {Cap::kIch1, "ich1"},   {Cap::kRep, "rep"},
    {Cap::kCsr, "csr"},     {Cap::kInd, "ind"},     {Cap::kIndn, "indn"},   {Cap::kSgr0, "sgr0"},
    {Cap::kBold, "bold"},   {Cap::kBlink, "blink"}, {Cap::kRev, "rev"},     {Cap::kSetaf, "setaf"},
    {Cap::kSetab, "setab"}, {Cap::kSmacs, "smacs"}, {Cap::kRmacs, "rmacs"}, {Cap::kEnacs, "enacs"},
    {Cap::kAcsc, "acsc"},   {Cap::kCivis, "civis"}, {Cap::kCnorm, "cnorm"}, {Cap::kSmkx, "smkx"},
    {Cap::kRmkx, "rmkx"},   {Cap::kRmcup, "rmcup"}, {Cap::kSc, "sc"},       {Cap::kRc, "rc"},
    {Cap::kSmam, "smam"},   {Cap::kXM, "XM"},       {Cap::kBD, "BD"},       {Cap::kBel, "bel"},
    {Cap::kU7, "u7"},       {Cap::kU6, "u6"},       {Cap::kKcuu1, "kcuu1"}, {Cap::kKcud1, "kcud1"},
    {Cap::kKcub1, "kcub1"}, {Cap::kKcuf1, "kcuf1"}, {Cap::kKhome, "khome"}, {Cap::kKend, "kend"},
    {Cap::kKpp, "kpp"},     {Cap::kKnp, "knp"},     {Cap::kKich1, "kich1"}, {Cap::kKdch1, "kdch1"},
    {Cap::kKf1, "kf1"},     {Cap::kKf2, "kf2"},     {Cap::kKf3, "kf3"},     {Cap::kKf4, "kf4"},
    {Cap::kKf5, "kf5"},     {Cap::kKf6, "kf6"},     {Cap::kKf7, "kf7"},     {Cap::kKf8, "kf8"},
    {Cap::kKf9, "kf9"},     {Cap::kKf10, "kf10"},   {Cap::kKf11, "kf11"},   {Cap::kKf12, "kf12"},
    {Cap::kKf13, "kf13"},   {Cap::kKf14, "kf14"},   {Cap::kKf15, "kf15"},   {Cap::kKf16, "kf16"},
    {Cap::kKf17, "kf17"},   {Cap::kKf18, "kf18"},   {Cap::kKf19, "kf19"},   {Cap::kKf20, "kf20"},
    {Cap::kKf21, "kf21"},   {Cap::kKf22, "kf22"},   {Cap::kKf23, "kf23"},   {Cap::kKf24, "kf24"},
    {Cap::kKcbt, "kcbt"},   {Cap::kKa1, "ka1"},     {Cap::kKa3, "ka3"},     {Cap::kKc1, "kc1"},
    {Cap::kKc3, "kc3"},     {Cap::kKfnd, "kfnd"},   {Cap::kKslt, "kslt"},   {Cap::kKent, "kent"},
    {Cap::kKbs, "kbs"},
};
inline constexpr CapName<NumberCap> kNumberCapNames[] = {
    {NumberCap::kColors, "colors"}, {NumberCap::kLines, "lines"}, {NumberCap::kCols, "cols"}};
inline constexpr CapName<FlagCap> kFlagCapNames[] = {
    {FlagCap::kAm, "am"}, {FlagCap::kXenl, "xenl"}, {FlagCap::kBce, "bce"}};

// Whether each table names every enumerator once, in order.
template <typename Enum, std::size_t N>
constexpr bool NamesEveryOneInOrder(const CapName<Enum> (&table)[N]) {
  if (N != static_cast<std::size_t>(Enum::kCount)) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].cap) != i || table[i].name == nullptr || table[i].name[0] == '\0')
      return false;
  return true;
}
static_assert(NamesEveryOneInOrder(kCapNames), "every string capability needs its name, in the enum's order");
static_assert(NamesEveryOneInOrder(kNumberCapNames), "every numeric capability needs its name, in the enum's order");
static_assert(NamesEveryOneInOrder(kFlagCapNames), "every boolean capability needs its name, in the enum's order");

constexpr const char* NameOf(Cap cap) { return kCapNames[static_cast<std::size_t>(cap)].name; }
constexpr bool IsKey(Cap cap) { return NameOf(cap)[0] == 'k'; }

}  // namespace quaymark
