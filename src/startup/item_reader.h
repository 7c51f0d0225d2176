// Reads the items of a text file one at a time, the way the settings file
// and the colour file are read, taking from the stream only what each item
// needs.
//
// An item starts after any blanks. One that starts with a double quote runs
// to the next double quote and is taken without the quotes; what follows on
// its line up to a comma or the line end is passed over. Any other item runs
// to the first comma or line end and loses its trailing blanks. A line end
// is a carriage return, with a line feed right after it belonging to it, or
// a line feed alone, as Linux editors write lines. An empty line is an empty
// item. A byte 26 is the end of the file. Reaching the end of the file
// before an item has begun is the failure "Input past end of file"; an end
// after some of its characters just ends the item.
#pragma once

#include <istream>
#include <string>

namespace quaymark {

class ItemReader {
 public:
  // `in` should be opened in binary mode; the reader never looks back.
  explicit ItemReader(std::istream& in) : in_(in) {}

  // The next item; throws Failure("Input past end of file") when none is left.
  std::string Next();

 private:
  static constexpr int kEnd = -1;
  // The next byte, or kEnd at the end of the file or a byte 26.
  int Get();
  // Consumes the line feed that may follow a carriage return.
  void TakeLineFeedAfterReturn();
  // Passes over the rest of a quoted item's line up to a comma or line end.
  void SkipToSeparator();

  std::istream& in_;
  bool ended_ = false;
};

}  // namespace quaymark
