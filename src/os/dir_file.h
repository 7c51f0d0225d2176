// The one way into a file of the program's directory (the settings,
// colour, ports and protocol files, the log, the history).
//
// Links of the last part of a path are followed by hand, by the kernel's
// rule for shared sticky directories, and the file reached is opened with
// O_NOFOLLOW. The file is then used only when it belongs to this user, to
// the owner of its directory or to root: one that someone else planted in
// a shared directory is refused as a file that may not be read (EACCES).
// The log and the history may ask to refuse a file with more than one
// link, which would make them write into a file linked there from
// elsewhere. What the
// kernel refuses stays refused: no second open gets round it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace quaymark {

// Whether a file reached by more than one name is used.
enum class Links { kAny, kOnlyOne };

// The file `path` names once the symbolic links of its last part are
// followed, relative ones from the link's own directory; a link to a file
// that is not there gives that file's path. Nothing, with errno ELOOP, for
// a loop of links, and with EACCES for a link in a sticky world-writable
// directory that neither the program's user nor the directory's owner
// made, which the kernel would not follow either.
std::optional<std::string> FileBehindLinks(const std::string& path);

// Opens `path`, a file of the program's directory, as open(2) does with
// `flags` (and `mode` for a file it creates), through its links by the rule
// of FileBehindLinks (a refused link is EACCES, a loop ELOOP), the file
// reached with O_NOFOLLOW. A file that belongs to none of this user, the
// directory's owner and root is EACCES, and so with Links::kOnlyOne is a
// regular file of more than one link. Always close-on-exec and never the
// controlling terminal. The descriptor, or -1 with errno set.
int OpenBehindLinks(const std::string& path, int flags, mode_t mode = 0600, Links links = Links::kAny);

// Whether the file of `status`, reached as `path`, belongs to this user,
// to the owner of its directory or to root, as every file used there must.
bool TrustedOwner(const std::string& path, const struct stat& status);

// The directory part of `path`, with its "/", or "" for a bare name.
std::string DirectoryOf(const std::string& path);

// The text of the symbolic link at `path` (room for `size_hint` bytes at
// first, as lstat tells a link's size; /proc tells none), or nothing when
// it is no link or cannot be read.
std::optional<std::string> LinkText(const std::string& path, std::size_t size_hint = 255);

// At most `limit` bytes of the regular file at `path`, opened without
// following a link and without waiting; nothing when it is not a regular
// file or cannot be read. For the small files of other programs (lock
// files, /proc), not those of the program's directory.
std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t limit);

}  // namespace quaymark
