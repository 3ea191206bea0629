#pragma once
// A file written whole or not at all: the bytes go into a temporary file beside the target, which
// replaces the target only once everything is written and flushed to disk. Until then, and after
// any failure, the old file stays as it was, and so does its folder.
//
// The target must be a regular file we may write, or not exist: a directory, device node, FIFO or
// socket is refused and never replaced, and so is a file without write permission. A symbolic
// link is followed: the file it names is replaced and the link stays. The new file keeps the old
// one's permission bits; a new file gets the given ones less the umask. The temporary's name fits
// the folder's name limit for any target name that does, and a temporary left by a save that was
// killed is removed by RemoveStaleTemporaries.
//
// Readers of outside files open them with OpenForReading: a FIFO or device is refused without
// blocking, and so is a file larger than the reader's limit, before anything is read.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lw {

// Why a file was not opened or replaced.
enum class FileRefusal {
  kNone,
  kMissing,      // the file or its folder does not exist
  kNotRegular,   // a directory, device node, FIFO, socket or dangling link
  kNoAccess,     // not readable, or the target or its folder not writable
  kNameTooLong,  // a name longer than the folder allows
  kTooLarge,     // more bytes than the reader takes
  kFailed,       // anything else: no room, a write or flush that failed
};

// The error number that tells the refusal's cause (0 for kNone).
int RefusalError(FileRefusal refusal);

class AtomicFile {
 public:
  // Opens a temporary file beside path; stream() is null when that fails or the target is
  // refused (refusal() says why). mode: the permission bits of a new file, before the umask.
  explicit AtomicFile(const char* path, mode_t mode = 0666);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Without a commit, the temporary file is removed and the target left alone.
  ~AtomicFile();

  FILE* stream() const { return stream_; }
  FileRefusal refusal() const { return refusal_; }
  // Flushes the file to disk and renames it over the target; false (temporary removed) on any
  // failure.
  bool Commit();

 private:
  bool ResolveTarget(const char* path, mode_t* mode);
  void Discard();

  std::string target_;
  std::string temp_;
  FILE* stream_ = nullptr;
  FileRefusal refusal_ = FileRefusal::kNone;
};

// For a stream the caller opened: write runs on an anonymous temporary file, and what it wrote
// is copied to target's current position only once write answered 1, so that a write failing
// part way leaves target as it was. After the copy a regular file ends where the copy ended;
// a copy that fails (a full disk) cuts a file it only appended to back to its old length.
// write's answer; -1 when the temporary cannot be made or the copy fails.
int WriteStaged(FILE* target, const std::function<int(FILE*)>& write);

// Opens a regular file for binary reading without ever blocking on a FIFO or device; null (why
// set) when the file is refused or holds more than maxBytes.
FILE* OpenForReading(const char* path, uint64_t maxBytes = UINT64_MAX, FileRefusal* why = nullptr);

// The whole of a regular file of at most maxBytes, opened through OpenForReading and read to its
// end (a file that grows past maxBytes while it is read is refused as too large): true with the
// bytes; false with bytes empty and why set (kFailed for a read that failed, or no memory).
bool ReadWholeFile(const char* path, uint64_t maxBytes, std::string* bytes,
                   FileRefusal* why = nullptr);

// The cause of a refusal in words, as a log line or an error text gives it ("not a regular file
// (a directory, device, FIFO or socket)"); empty for kNone.
const char* FileRefusalText(FileRefusal refusal);

// Removes from folder the temporaries of saves that were killed before they ended (those of a
// save still running, in this or another process, stay). The number removed.
int RemoveStaleTemporaries(const char* folder);

}  // namespace lw
