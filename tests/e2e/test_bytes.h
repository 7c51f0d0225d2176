// Bytes the tests write for the program to read. A record of proto.cfg is
// built here by hand, as the table's layout gives it, and never with the
// program's own encoder, so that a fault of the encoder cannot hide in the
// test's expectation: 192 bytes, the Name in 15, the ProgramPath in 30,
// the UploadCommand and DownloadCommand in 72 each, the DeletedMark in 3,
// each padded with blanks or cut to its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quaymark::e2e {

inline constexpr std::size_t kRecordSize = 192;
inline constexpr std::size_t kNameWidth = 15, kPathWidth = 30, kCommandWidth = 72, kMarkWidth = 3;

// `text` padded with blanks or cut to `width` bytes, as a field is stored.
std::string Padded(std::string_view text, std::size_t width);

// One record of proto.cfg, the mark three blanks unless given.
std::string Record(std::string_view name, std::string_view path, std::string_view upload, std::string_view download,
                   std::string_view mark = "   ");

// Records named "Proto 1" to "Proto `count`", each with its own commands
// ("send1 %f" and "receive1", ...).
std::string Table(int count);

// Record `n` (from 1) of Table(n) or of any longer table.
std::string TableRecord(int n);

// The records of a table file's bytes; a part record at the end is left out.
std::vector<std::string> Records(const std::string& bytes);

// The bytes of a table of `records`.
std::string Joined(const std::vector<std::string>& records);

// `size` bytes of a fixed pseudo-random sequence chosen by `seed`.
std::string RandomBytes(std::size_t size, std::uint32_t seed = 20240229);

}  // namespace quaymark::e2e
