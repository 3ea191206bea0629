#include "core/runtime/files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

// A temporary is ".<start of the target's name>.lwsave-XXXXXX" in the target's folder.
constexpr char kTempMark[] = ".lwsave-";
constexpr size_t kTempTail = sizeof(kTempMark) - 1 + 6;

FileRefusal RefusalOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FileRefusal::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileRefusal::kNoAccess;
    case ENAMETOOLONG:
      return FileRefusal::kNameTooLong;
    case ENXIO:
    case EISDIR:
    case ELOOP:
      return FileRefusal::kNotRegular;
    default:
      return FileRefusal::kFailed;
  }
}

// The process's umask, read without changing it (other threads may create files meanwhile).
mode_t CurrentUmask() {
  std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen("/proc/self/status", "r"), &std::fclose);
  char line[128];
  while (status != nullptr && std::fgets(line, sizeof line, status.get()) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) return static_cast<mode_t>(value);
  }
  return 022;
}

size_t NameLimit(const std::string& folder) {
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

bool IsTemporaryName(const char* name) {
  const size_t length = std::strlen(name);
  if (name[0] != '.' || length < kTempTail + 1) return false;
  return std::strncmp(name + length - kTempTail, kTempMark, sizeof(kTempMark) - 1) == 0;
}

// A new temporary from pattern, held locked under its name (written to *name): the descriptor,
// or -1 with errno set. Between making the file and locking it, another process's clean-up may
// take it for a stale one: it then holds the lock (and removes the file) or has removed it
// already, and the temporary is made again under a fresh name.
int MakeHeldTemporary(const std::string& pattern, std::string* name) {
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    *name = pattern;
    const int fd = mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // A file system without locks: no clean-up can lock the file to remove it either.
      if (errno != EWOULDBLOCK) return fd;
      close(fd);
      continue;
    }
    struct stat held {};
    if (fstat(fd, &held) == 0 && held.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

int RefusalError(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::kNone:
      return kErrNone;
    case FileRefusal::kMissing:
      return kErrPathMissing;
    case FileRefusal::kNotRegular:
      return kErrNotRegularFile;
    case FileRefusal::kNoAccess:
      return kErrFileNoAccess;
    case FileRefusal::kNameTooLong:
      return kErrNameTooLong;
    case FileRefusal::kTooLarge:
      return kErrFileTooLarge;
    case FileRefusal::kFailed:
      break;
  }
  return kErrFileWriteFailed;
}

AtomicFile::AtomicFile(const char* path, mode_t mode) {
  if (path == nullptr || path[0] == '\0') {
    refusal_ = FileRefusal::kMissing;
    return;
  }
  if (!ResolveTarget(path, &mode)) return;
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const size_t limit = NameLimit(folder);
  if (name.size() > limit) {
    refusal_ = FileRefusal::kNameTooLong;
    return;
  }
  const size_t kept = std::min(name.size(), limit - 1 - kTempTail);
  const std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." +
                              name.substr(0, kept) + kTempMark + "XXXXXX";
  const int fd = MakeHeldTemporary(pattern, &temp_);
  if (fd < 0) {
    refusal_ = RefusalOf(errno);
    temp_.clear();
    return;
  }
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    close(fd);
    Discard();
    refusal_ = FileRefusal::kFailed;
  }
}

bool AtomicFile::ResolveTarget(const char* path, mode_t* mode) {
  target_ = path;
  struct stat st {};
  if (lstat(path, &st) != 0) {
    if (errno != ENOENT) {
      refusal_ = RefusalOf(errno);
      return false;
    }
    *mode &= ~CurrentUmask() & 07777;
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    // The link is followed: the file it names is what a reader of the path sees.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
      refusal_ = FileRefusal::kNotRegular;
      return false;
    }
    target_ = resolved;
    std::free(resolved);
    if (stat(target_.c_str(), &st) != 0) {
      refusal_ = RefusalOf(errno);
      return false;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    refusal_ = FileRefusal::kNotRegular;
    return false;
  }
  // A file without any write bit is one its owner protected: refused even where the process
  // could write it regardless.
  if ((st.st_mode & 0222) == 0 || access(target_.c_str(), W_OK) != 0) {
    refusal_ = FileRefusal::kNoAccess;
    return false;
  }
  *mode = st.st_mode & 07777;
  return true;
}

void AtomicFile::Discard() {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    Discard();
  }
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return false;
  bool ok = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
  ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
  // Closed after the rename, so that the lock covers the temporary until it is the file.
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!ok) {
    refusal_ = FileRefusal::kFailed;
    Discard();
    return false;
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  const size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

int WriteStaged(FILE* target, const std::function<int(FILE*)>& write) {
  if (target == nullptr) return write(nullptr);
  std::unique_ptr<FILE, int (*)(FILE*)> staging(std::tmpfile(), &std::fclose);
  if (staging == nullptr) return -1;
  const int result = write(staging.get());
  if (result != 1) return result;
  if (std::fflush(staging.get()) != 0 || fseeko(staging.get(), 0, SEEK_SET) != 0) return -1;
  struct stat st {};
  const int fd = fileno(target);
  const bool regular = std::fflush(target) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const off_t start = ftello(target);
  bool ok = true;
  char buffer[64 * 1024];
  while (ok) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, staging.get());
    if (got == 0) {
      ok = std::ferror(staging.get()) == 0;
      break;
    }
    ok = std::fwrite(buffer, 1, got, target) == got;
  }
  ok = std::fflush(target) == 0 && ok;
  if (!regular) return ok ? result : -1;
  if (ok) {
    const off_t end = ftello(target);
    // Nothing of an older, longer content stays behind the new one.
    return end >= 0 && (ftruncate(fd, end) == 0 || errno == EINVAL) ? result : -1;
  }
  if (start >= st.st_size && ftruncate(fd, st.st_size) == 0) fseeko(target, start, SEEK_SET);
  return -1;
}

FILE* OpenForReading(const char* path, uint64_t maxBytes, FileRefusal* why) {
  FileRefusal local = FileRefusal::kNone;
  FileRefusal& refusal = why != nullptr ? *why : local;
  refusal = FileRefusal::kNone;
  if (path == nullptr || path[0] == '\0') {
    refusal = FileRefusal::kMissing;
    return nullptr;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    refusal = RefusalOf(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    refusal = FileRefusal::kNotRegular;
    return nullptr;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    close(fd);
    refusal = FileRefusal::kTooLarge;
    return nullptr;
  }
  // Reads of a regular file never block; the flag goes so that the stream behaves as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    close(fd);
    refusal = FileRefusal::kFailed;
  }
  return stream;
}

bool ReadWholeFile(const char* path, uint64_t maxBytes, std::string* bytes, FileRefusal* why) {
  FileRefusal local = FileRefusal::kNone;
  FileRefusal& refusal = why != nullptr ? *why : local;
  bytes->clear();
  std::unique_ptr<FILE, int (*)(FILE*)> file(OpenForReading(path, maxBytes, &refusal),
                                             &std::fclose);
  if (!file) return false;
  try {
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
      bytes->append(chunk, n);
      if (bytes->size() > maxBytes) {
        refusal = FileRefusal::kTooLarge;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    refusal = FileRefusal::kFailed;
  }
  if (refusal == FileRefusal::kNone && std::ferror(file.get()) != 0) refusal = FileRefusal::kFailed;
  if (refusal != FileRefusal::kNone) {
    bytes->clear();
    return false;
  }
  return true;
}

const char* FileRefusalText(FileRefusal refusal) {
  switch (refusal) {
    case FileRefusal::kNone:
      return "";
    case FileRefusal::kMissing:
      return "the file or its folder does not exist";
    case FileRefusal::kNotRegular:
      return "not a regular file (a directory, device, FIFO or socket)";
    case FileRefusal::kNoAccess:
      return "no permission to read it";
    case FileRefusal::kNameTooLong:
      return "the name is too long";
    case FileRefusal::kTooLarge:
      return "larger than the reader takes";
    case FileRefusal::kFailed:
      break;
  }
  return "reading it failed";
}

int RemoveStaleTemporaries(const char* folder) {
  const std::string directory = folder != nullptr && folder[0] != '\0' ? folder : ".";
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return 0;
  const int dirFd = dirfd(listing);
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A save still running holds its temporary locked.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        unlinkat(dirFd, entry->d_name, 0) == 0) {
      ++removed;
    }
    close(fd);
  }
  closedir(listing);
  return removed;
}

}  // namespace lw
