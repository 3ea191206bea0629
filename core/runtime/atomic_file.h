#pragma once
// A file written whole or not at all: the bytes go into a temporary file beside the target, which
// replaces the target only once everything is written and flushed to disk. Until then, and after
// any failure, the old file stays as it was.
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace lw {

class AtomicFile {
 public:
  // Opens a temporary file beside path with the given permission bits; stream() is null when that
  // fails.
  explicit AtomicFile(const char* path, mode_t mode = 0644);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Without a commit, the temporary file is removed and the target left alone.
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
