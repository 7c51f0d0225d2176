// A file written anew beside the one it replaces and renamed over it, so
// that at every moment the old file or the new one is there, whole.
//
// The temporary file is created new under a name no user would choose
// (the target's name, ".qm-tmp-" and six letters or digits), exclusively
// and never through a link, with mode 0600, and held by an advisory lock
// until it has taken the old file's place. The files of that name that no
// live process holds are left-overs of runs that were killed, and are
// removed first (never written; a link loses only its name); so is one of
// the fixed name alone that older runs used. Nothing else is ever removed:
// a user's "quaymark.cfg.backup" or "quaymark.cfg.old123" stays. Two
// programs replacing files in one directory thus never write, rename or
// remove each other's temporary file. Only as it takes the old file's
// place does it get the old file's mode (and owner, where the program may
// give it), and only from a file of a trusted owner (os/dir_file.h): one
// another user planted is replaced as if it were not there. A target that is a symbolic link is replaced where the link
// points (os/dir_file.h): the temporary file is made in that file's
// directory and renamed over that file, so the link stays. After the
// rename the directory itself is flushed to disk.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quaymark {

// What a temporary file's name has between the target's name and its
// unique ending of six letters or digits.
inline constexpr std::string_view kTemporaryInfix = ".qm-tmp-";

// FileBehindLinks (os/dir_file.h), its refusal a Failure of the file error
// text ("Permission denied" for a planted link).
std::string TargetBehindLinks(const std::string& path);

class ReplacementFile {
 public:
  // A temporary file for replacing `target` (through its links), in the
  // directory of the file it replaces, named after it with kTemporaryInfix
  // and a unique ending. Left-overs of that form are removed first, and a
  // left-over of the fixed name `legacy_name` of older runs, when given.
  // File errors are Failures; a directory that is not there is "Path not
  // found".
  explicit ReplacementFile(const std::string& target, std::string_view legacy_name = {});
  // Removes the temporary file unless it took the target's place.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The file that is replaced, links followed.
  const std::string& Target() const { return target_; }
  // The temporary file's path.
  const std::string& Path() const { return path_; }

  // Writes `bytes` at `offset`; what lies between the last write and
  // `offset` reads as NUL (a hole, where the file system has them).
  void WriteAt(std::int64_t offset, std::string_view bytes);
  // Makes the file `size` bytes long.
  void SetSize(std::int64_t size);
  // Gives the file the target's mode and owner (or a new file's mode) and
  // flushes it to disk.
  void Finish();
  // Renames the finished file over the target, closes it and flushes the
  // directory.
  void TakePlace();

 private:
  std::string target_;
  std::string directory_;  // of the target, "" or ending in "/"
  std::string path_;
  int fd_ = -1;
  bool placed_ = false;
  // The target's mode and owner, when it exists.
  std::optional<mode_t> mode_;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

// Writes `bytes` as the file at `path` whole or not at all, through a
// ReplacementFile. A failure is Failure(its file error text) and leaves
// `path` as it was and no temporary file behind.
void ReplaceFileWhole(const std::string& path, const std::string& bytes);

}  // namespace quaymark
