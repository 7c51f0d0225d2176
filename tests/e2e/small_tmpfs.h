// A small tmpfs for the tests of writes that fail: a directory that is
// read-only for everyone, root included, or one whose space runs out.
#pragma once

#include <string>
#include <string_view>

namespace quaymark::e2e {

// A tmpfs of `size` mounted on a new directory; tests run as root. Not
// mounted (see Error) where mounting is not allowed.
class SmallTmpfs {
 public:
  SmallTmpfs(std::string path, std::string_view size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Makes the file system read-only for everyone, root included.
  bool MakeReadOnly();

  // Writes a file `name` until no byte more fits.
  void Fill(std::string_view name) const;

 private:
  std::string path_;
  std::string error_;
};

}  // namespace quaymark::e2e
