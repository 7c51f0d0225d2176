/*
 * Builds the table's bytes from the bottom up: fields are cut or blank-filled to width, five
 * fields make a record, and numbered records make a table, which can be split into records and
 * joined again. No state is kept between calls, so equal arguments give equal bytes.
 */
#include "e2e/test_bytes.h"

#include <random>

namespace quaymark::e2e {
std::string Padded(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string Record(std::string_view name, std::string_view path, std::string_view upload, std::string_view download,
                   std::string_view mark) {
  return Padded(name, kNameWidth) + Padded(path, kPathWidth) + Padded(upload, kCommandWidth) +
         Padded(download, kCommandWidth) + Padded(mark, kMarkWidth);
}

std::string TableRecord(int n) {
  const std::string number = std::to_string(n);
  return Record("Proto " + number, "", "send" + number + " %f", "receive" + number);
}

std::string Table(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += TableRecord(n);
  return bytes;
}

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  // The record's end is what must fit: 400 bytes give the records at 0 and 192, and the last 16
  // bytes are dropped.
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    records.push_back(bytes.substr(at, kRecordSize));
  }
  return records;
}

std::string Joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& record : records) bytes += record;
  return bytes;
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  // The C++ standard fixes this generator's sequence, so a test can call again with the same size
  // and seed to get the content it expects.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

}  // namespace quaymark::e2e
