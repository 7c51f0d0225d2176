// The protocol table file: record encoding and positioned reads and writes.
// Records are addressed by number, so every access is a pread or pwrite at
// (n-1)*192; the file position is never used.
#include "records/protocol_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "console/failure.h"
#include "console/text.h"
#include "os/dir_file.h"
#include "os/fd_io.h"
#include "os/file_lock.h"
#include "records/replacement_file.h"

namespace quaymark {
namespace {

// The fields in file order; the offsets follow from the widths.
using Field = std::string ProtocolRecord::*;
constexpr std::array<std::pair<Field, std::size_t>, 5> kFields = {{
    {&ProtocolRecord::Name, ProtocolRecord::kNameWidth},
    {&ProtocolRecord::ProgramPath, ProtocolRecord::kPathWidth},
    {&ProtocolRecord::UploadCommand, ProtocolRecord::kCommandWidth},
    {&ProtocolRecord::DownloadCommand, ProtocolRecord::kCommandWidth},
    {&ProtocolRecord::DeletedMark, ProtocolRecord::kMarkWidth},
}};

[[noreturn]] void ThrowFileError() { throw Failure(FileErrorText(errno)); }

constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(ProtocolRecord::kSize);

// Where record n starts. A number no file offset reaches is refused as the
// file system refuses a file that would grow too large.
off_t RecordOffset(std::int64_t n) {
  if (n < 1 || n > ProtocolTable::kMaxRecordNumber) throw Failure(FileErrorText(EFBIG));
  return static_cast<off_t>((n - 1) * kRecordSize);
}

// A FIFO or a device must not hold up the open (OpenBehindLinks keeps a
// terminal from becoming the program's).
constexpr int kOpenFlags = O_NONBLOCK;

// Records compared in one read when a record is looked for.
constexpr std::int64_t kFindBlockRecords = 1024;

}  // namespace

ProtocolRecord ProtocolRecord::From(std::string_view name, std::string_view program_path,
                                    std::string_view upload_command, std::string_view download_command) {
  ProtocolRecord record;
  record.Name = FitTo(name, kNameWidth);
  record.ProgramPath = FitTo(program_path, kPathWidth);
  record.UploadCommand = FitTo(upload_command, kCommandWidth);
  record.DownloadCommand = FitTo(download_command, kCommandWidth);
  return record;
}

std::string ProtocolRecord::Encode() const {
  std::string bytes;
  bytes.reserve(kSize);
  for (const auto& [field, width] : kFields) bytes += FitTo(this->*field, width);
  return bytes;
}

ProtocolRecord ProtocolRecord::Decode(std::string_view bytes) {
  const std::string whole = FitTo(bytes, kSize, '\0');
  ProtocolRecord record;
  std::size_t offset = 0;
  for (const auto& [field, width] : kFields) {
    record.*field = whole.substr(offset, width);
    offset += width;
  }
  return record;
}

const std::string& ProtocolRecord::Template(TemplateField template_field) const {
  return template_field == TemplateField::kUploadCommand ? UploadCommand : DownloadCommand;
}

ProtocolTable::ProtocolTable(ProtocolTable&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_), size_(other.size_), path_(std::move(other.path_)) {}

ProtocolTable& ProtocolTable::operator=(ProtocolTable&& other) noexcept {
  if (this != &other) {
    CloseProtocolTable();
    fd_ = std::exchange(other.fd_, -1);
    refusal_ = other.refusal_;
    size_ = other.size_;
    path_ = std::move(other.path_);
  }
  return *this;
}

ProtocolTable::~ProtocolTable() { CloseProtocolTable(); }

ProtocolTable ProtocolTable::Open(const std::string& path) {
  const auto refused = [] { return errno == EACCES || errno == EPERM || errno == EROFS; };
  int fd = OpenBehindLinks(path, O_RDWR | O_CREAT | kOpenFlags, 0644);
  // The first refusal is the one worth reporting should reading fail too,
  // or should a write fail on a table opened for reading only. A table the
  // user may only read still serves the transfers; any other open after a
  // refusal would get round the kernel's (fs.protected_regular), and one
  // planted by another user is refused by OpenBehindLinks however opened.
  int refusal = 0;
  if (fd < 0 && refused()) {
    refusal = errno;
    fd = OpenBehindLinks(path, O_RDONLY | kOpenFlags);
    if (fd < 0) throw Failure(FileErrorText(refusal));
  }
  if (fd < 0) ThrowFileError();
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure(FileErrorText(error));
  }
  return ProtocolTable(fd, refusal, static_cast<std::int64_t>(status.st_size), path);
}

bool ProtocolTable::LockForChange(const LockWaiting& waiting) {
  for (;;) {
    // A file system without locks (some network ones) changes as before.
    if (WaitForLock(fd_, LockMode::kExclusive, waiting).outcome == LockOutcome::kAbandoned) return false;
    struct stat named {
    }, open{};
    if (::fstat(fd_, &open) != 0) ThrowFileError();
    const std::string behind = TargetBehindLinks(path_);
    if (::stat(behind.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino) {
      size_ = static_cast<std::int64_t>(open.st_size);
      return true;
    }
    // What was changed there was renamed over or removed: the table is
    // the file the path names now.
    *this = Open(path_);
  }
}

void ProtocolTable::Unlock() {
  if (fd_ >= 0) quaymark::Unlock(fd_);
}

std::optional<std::int64_t> ProtocolTable::Find(const ProtocolRecord& record, std::int64_t near) {
  const std::string wanted = record.Encode();
  if (near >= 1 && near <= kMaxRecordNumber && ReadProtocolRecord(near).Encode() == wanted) return near;
  std::optional<std::int64_t> before, after;
  std::vector<char> block(static_cast<std::size_t>(kFindBlockRecords * kRecordSize));
  // Records before `near` come first; the first one after it ends the search.
  for (std::int64_t first = 1; first <= WholeRecords() && !after && !(before && first > near);
       first += kFindBlockRecords) {
    const std::size_t got = ReadAt((first - 1) * kRecordSize, block.data(), block.size());
    for (std::size_t at = 0; at + ProtocolRecord::kSize <= got; at += ProtocolRecord::kSize) {
      const std::int64_t n = first + static_cast<std::int64_t>(at / ProtocolRecord::kSize);
      if (n == near || std::string_view(block.data() + at, ProtocolRecord::kSize) != wanted) continue;
      if (n < near) {
        before = n;
      } else {
        after = n;
        break;
      }
    }
  }
  return before ? before : after;
}

std::int64_t ProtocolTable::NextRecordNumber() const {
  const std::int64_t rest = size_ % kRecordSize;
  std::int64_t number = WholeRecords() + 1;
  constexpr std::int64_t kHalf = kRecordSize / 2;
  if (rest > kHalf || (rest == kHalf && number % 2 == 1)) ++number;
  return number;
}

std::size_t ProtocolTable::ReadAt(std::int64_t offset, char* into, std::size_t size) {
  const ssize_t got = ReadFullAt(fd_, into, size, offset);
  if (got < 0) ThrowFileError();
  return static_cast<std::size_t>(got);
}

std::int64_t ProtocolTable::NextData(std::int64_t offset) {
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return data;
  return errno == ENXIO ? size_ : offset;
}

std::int64_t ProtocolTable::NextHole(std::int64_t offset) {
  const off_t hole = ::lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
  return hole >= 0 ? hole : size_;
}

bool ProtocolTable::IsFile(const struct stat& status) const {
  struct stat open {};
  return ::fstat(fd_, &open) == 0 && open.st_dev == status.st_dev && open.st_ino == status.st_ino;
}

ProtocolRecord ProtocolTable::ReadProtocolRecord(std::int64_t n) {
  std::string bytes(ProtocolRecord::kSize, '\0');
  ReadAt(RecordOffset(n), bytes.data(), bytes.size());  // past the end the rest stays NUL
  return ProtocolRecord::Decode(bytes);
}

void ProtocolTable::WriteProtocolRecord(std::int64_t n, const ProtocolRecord& record) {
  const off_t offset = RecordOffset(n);
  const std::string bytes = record.Encode();
  struct stat before {};
  const bool sized = ::fstat(fd_, &before) == 0;
  if (!WriteAllAt(fd_, bytes, offset)) {
    const int error = errno == EBADF && refusal_ != 0 ? refusal_ : errno;
    // A record that would have made the file longer must not stay in part.
    // Should that fail too, the write's own error is the one to tell.
    if (sized) {
      [[maybe_unused]] const int cut = ::ftruncate(fd_, before.st_size);
    }
    throw Failure(FileErrorText(error));
  }
}

void ProtocolTable::CloseProtocolTable() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string ProtocolTablePath(const std::string& config_dir) { return config_dir + "proto.cfg"; }

}  // namespace quaymark
