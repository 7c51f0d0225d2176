// The protocol table "proto.cfg": a plain sequence of 192-byte records, no
// header. Record n (from 1) occupies bytes (n-1)*192 to n*192-1. Each record:
//
//   offset  width  field
//        0     15  Name             shown in the pick list
//       15     30  ProgramPath      directory of the protocol program
//       45     72  UploadCommand    send template (%p port, %s speed, %f files)
//      117     72  DownloadCommand  receive template
//      189      3  DeletedMark      "DEL" while a deletion runs, else blanks
//
// Fields are code page 437 bytes at the start of the field, filled with
// blanks, cut to the width; no length byte, no terminator. The count of
// records keeps its fraction, so a damaged table of 200 bytes counts 1.04.
// Counts, record numbers and offsets are 64-bit: a table of any size the
// file system allows, sparse ones included, is counted exactly.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/file_lock.h"

namespace quaymark {

// Which template a transfer uses: the UploadCommand (field 3 of the record)
// to send, the DownloadCommand (field 4) to receive.
enum class TemplateField { kUploadCommand = 3, kDownloadCommand = 4 };

// The DeletedMark of a record that a deletion is removing.
inline constexpr std::string_view kDeletedMark = "DEL";

struct ProtocolRecord {
  static constexpr std::size_t kSize = 192;
  static constexpr std::size_t kNameWidth = 15, kPathWidth = 30, kCommandWidth = 72, kMarkWidth = 3;

  // Each field at its full width, the filling blanks included.
  std::string Name = std::string(kNameWidth, ' ');
  std::string ProgramPath = std::string(kPathWidth, ' ');
  std::string UploadCommand = std::string(kCommandWidth, ' ');
  std::string DownloadCommand = std::string(kCommandWidth, ' ');
  std::string DeletedMark = std::string(kMarkWidth, ' ');

  // A record from four texts, each padded or cut to its width; the mark
  // three blanks.
  static ProtocolRecord From(std::string_view name, std::string_view program_path, std::string_view upload_command,
                             std::string_view download_command);
  // The 192 bytes, and back.
  std::string Encode() const;
  static ProtocolRecord Decode(std::string_view bytes);

  const std::string& Template(TemplateField template_field) const;

  bool operator==(const ProtocolRecord&) const = default;
};

class ProtocolTable {
 public:
  ProtocolTable(const ProtocolTable&) = delete;
  ProtocolTable& operator=(const ProtocolTable&) = delete;
  ProtocolTable(ProtocolTable&& other) noexcept;
  ProtocolTable& operator=(ProtocolTable&& other) noexcept;
  ~ProtocolTable();

  // The highest record number whose bytes a 64-bit file offset reaches.
  static constexpr std::int64_t kMaxRecordNumber = INT64_MAX / static_cast<std::int64_t>(ProtocolRecord::kSize);

  // Opens `path` for reading and writing, creating it empty when missing;
  // when that access is refused, for reading only. It is opened by the rule
  // of OpenBehindLinks (os/dir_file.h), so a link planted in a shared
  // directory, or a table another user put there, is refused. A FIFO or device
  // is opened without waiting for its other end. The count is taken right
  // after opening. File errors are Failures.
  static ProtocolTable Open(const std::string& path);

  // Takes the table for a change that reads and writes it: an advisory
  // lock on the file, so that the changes of other processes, which take
  // it too, run before or after, never between. While another holds it,
  // the change waits as `waiting` says (os/file_lock.h), for as long as it
  // takes unless `waiting` abandons it: then false, and nothing is taken.
  // Should the path no longer name the file open (a deletion renamed a new
  // table over it, a table was removed), the path is opened again. The
  // count is taken anew. The lock holds until Unlock or the close.
  bool LockForChange(const LockWaiting& waiting);
  void Unlock();

  // The number of a record that holds `record`, byte for byte: `near` when
  // it does, else the nearest before it (a deletion moves records up), else
  // the nearest after it; nothing when none does (it was changed or
  // deleted meanwhile).
  std::optional<std::int64_t> Find(const ProtocolRecord& record, std::int64_t near);

  // The file's length / 192, with its fraction; 0 only for an empty file.
  double RecordCount() const { return static_cast<double>(size_) / static_cast<double>(ProtocolRecord::kSize); }
  // The file's length in bytes and its whole records, when it was opened.
  std::int64_t Size() const { return size_; }
  std::int64_t WholeRecords() const { return size_ / static_cast<std::int64_t>(ProtocolRecord::kSize); }
  // The number of a record added after the last: the count + 1 rounded to
  // the nearest whole number, a half to the even one, so that a partial last
  // record shorter than half a record is overwritten.
  std::int64_t NextRecordNumber() const;

  // Record n (from 1); bytes past the end of the file read as NUL. A number
  // past kMaxRecordNumber is a Failure.
  ProtocolRecord ReadProtocolRecord(std::int64_t n);
  // Writes all 192 bytes of record n; past the end the file grows. A record
  // the file cannot hold is a Failure, and the file keeps its length.
  void WriteProtocolRecord(std::int64_t n, const ProtocolRecord& record);
  void CloseProtocolTable();

  // For copying the table in blocks: up to `size` bytes at `offset` into
  // `into`, fewer only at the end of the file.
  std::size_t ReadAt(std::int64_t offset, char* into, std::size_t size);
  // The first offset from `offset` on where data may stand, passing over a
  // hole of a sparse file (which reads as NUL); Size() when only a hole is
  // left. Where the file system cannot tell, `offset` itself.
  std::int64_t NextData(std::int64_t offset);
  // The first offset from `offset` on where a hole starts; Size() when none.
  std::int64_t NextHole(std::int64_t offset);
  // True when `status` is of the very file this table has open.
  bool IsFile(const struct stat& status) const;

 private:
  ProtocolTable(int fd, int refusal, std::int64_t size, std::string path)
      : fd_(fd), refusal_(refusal), size_(size), path_(std::move(path)) {}
  int fd_ = -1;
  int refusal_ = 0;
  std::int64_t size_ = 0;
  std::string path_;
};

// A change of the table from LockForChange to the end of the scope; when
// the wait was abandoned, none: the table must not be written.
class TableChange {
 public:
  TableChange(ProtocolTable& table, const LockWaiting& waiting)
      : table_(table), abandoned_(!table_.LockForChange(waiting)) {}
  ~TableChange() {
    if (!abandoned_) table_.Unlock();
  }
  TableChange(const TableChange&) = delete;
  TableChange& operator=(const TableChange&) = delete;

  // The user stopped the wait for another process's change.
  bool Abandoned() const { return abandoned_; }

 private:
  ProtocolTable& table_;
  bool abandoned_;
};

// ConfigDir + "proto.cfg".
std::string ProtocolTablePath(const std::string& config_dir);

}  // namespace quaymark
