#pragma once
// A file written whole or not at all: the bytes go to a temporary file in the target's folder,
// which is flushed to disk and renamed over the target only once everything was written. A
// writer that fails half-way leaves the target as it was (or absent) and no temporary behind.
#include <cstdio>
#include <string>

namespace lw {

class AtomicFile {
 public:
  // Opens a temporary file beside path; stream() is null when that fails.
  explicit AtomicFile(const char* path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary when Commit was not reached.
  ~AtomicFile();

  FILE* stream() const { return stream_; }
  // Flushes the file to disk and renames it over the target; false (temporary removed) on any
  // failure.
  bool Commit();

 private:
  std::string target_;
  std::string temp_;
  FILE* stream_ = nullptr;
};

}  // namespace lw
