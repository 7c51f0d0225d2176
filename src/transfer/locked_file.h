// A file of the program's directory that the program keeps adding to, the
// transfer log and the history of names, held while it is read or written.
//
// It is opened by the rule of every file there (OpenBehindLinks,
// os/dir_file.h: never through a link someone else planted in a shared
// directory, only when this user or the directory's owner owns it), only
// when it is a regular file of one link, so that a file another user made
// first collects nothing and hands nothing out and a file linked in from
// elsewhere is never cut or added to; and it is locked (flock, os/
// file_lock.h) against every other program that holds it the same way, so
// that appends from two programs never mix and a rewrite is never seen
// half done. A file that cannot be held so is left alone: neither file
// ever stops a transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

class LockedFile {
 public:
  enum class Use {
    kRead,    // shared with other readers
    kAppend,  // alone; made, mode 0600, when missing
  };
  // Opens and locks `path`; Held() tells whether it could. Waits for
  // another program's lock at most two seconds (os/file_lock.h).
  LockedFile(const std::string& path, Use use);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool Held() const { return fd_ >= 0; }

  // Adds `bytes` at the end, whole or not at all: when the disk is full or
  // the file may grow no more, what went in is taken out again. False when
  // nothing was added.
  bool Append(std::string_view bytes);

  // At most the last `limit` bytes of the file; nothing when it cannot be
  // read.
  std::optional<std::string> Tail(std::size_t limit);

  // Makes the file hold `bytes` alone, written over its start, which a
  // file being made smaller has room for, and then cut.
  bool Rewrite(std::string_view bytes);

 private:
  int fd_ = -1;
};

}  // namespace quaymark
