// What one look from outside at a running protocol program saw. A sampler
// fills one Sample a few times a second from /proc: the file the program
// has open (by a descriptor, or mapped into its memory), how far into it the
// program is, and how many bytes it moved through its descriptors, which on
// a protocol program is the line. Nothing here reads /proc; the estimator
// takes a series of these as plain data.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quaymark {

// Which way the files go: a send reads them, a receive writes them.
enum class Direction { kSend, kReceive };

struct Sample {
  // Since the command started.
  std::chrono::milliseconds time{0};
  // False where /proc could not be read (hidepid, a set-id program): then
  // nothing below is known.
  bool readable = true;

  // The file the program reads (a send) or writes (a receive), as
  // /proc/PID/fd or /proc/PID/maps names it; empty before one is seen. It
  // keeps the last file's path after that file is closed.
  std::string path;
  // Whether `path` is still open, by a descriptor or a mapping.
  bool open = false;
  // The file's size in bytes: the whole of a file sent, what is written so
  // far of a file received.
  std::int64_t size = 0;
  // The descriptor's position ("pos:" of /proc/PID/fdinfo/N), when the file
  // is open by a descriptor.
  std::optional<std::int64_t> position;
  // Of a mapped file: how many of its pages are resident, and their size.
  std::optional<std::int64_t> resident_pages;
  std::int64_t page_size = 4096;

  // Bytes through the line so far: "rchar" of /proc/PID/io for a receive,
  // "wchar" for a send.
  std::int64_t line_bytes = 0;
};

}  // namespace quaymark
