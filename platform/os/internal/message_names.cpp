#include "platform/os/internal/message_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/os/diagnostics.h"
#include "platform/os/internal/window_system.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/sync.h"

namespace lwos::detail {
namespace {

constexpr uint32_t kLastMessageId = 0xFFFF;
// A names file this large is not ours to trust: at most 16384 names of 255 escaped characters.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;
constexpr auto kLockWait = std::chrono::seconds(5);

struct Names {
  std::mutex lock;
  std::unordered_map<std::string, uint32_t> byName;  // escaped lower-case names
  bool local = false;                                // numbering within this process only
  uint32_t nextLocal = kFirstRegisteredMessage;
};

Names& Known() {
  static Names* names = new Names;  // never destroyed: threads may register during exit()
  return *names;
}

// Characters, not bytes, count towards the limit (UTF-8 continuation bytes do not).
bool IsValidName(const char* name) {
  if (!name || !*name) return false;
  uint32_t characters = 0;
  for (const char* p = name; *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && ++characters >= kMessageNameLimit) {
      return false;
    }
  }
  return true;
}

std::string EscapedLowerName(const char* name) {
  std::string out;
  for (const char c : LowerAscii(name)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// An open descriptor that closes itself.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool ReadAll(int fd, std::string* text) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size > kMaxFileSize) return false;
  text->clear();
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text->append(buffer, static_cast<size_t>(n));
    offset += n;
    if (offset > kMaxFileSize) return false;
  }
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class LockResult { kLocked, kBusy, kFailed };

// Another process holds the lock only while it reads and appends; one that stopped while holding
// it must not stop this one for ever. The lock is rarely contended, so retrying is cheap.
LockResult LockBounded(int fd, bool wait) {
  const auto deadline =
      std::chrono::steady_clock::now() + (wait ? kLockWait : std::chrono::seconds(0));
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::kLocked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LockResult::kFailed;
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::kBusy;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct NamesRead {
  uint32_t lines = 0;        // whole lines, each a name with the id 0xC000 + its index
  size_t fragmentStart = 0;  // where a last line without its line end starts (the size if none)
};

// Adds the names of the file's whole lines to the known names; a last line without its line end
// is no name (yet).
NamesRead AddNamesOf(Names& r, const std::string& text) {
  NamesRead read;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1, ++read.lines) {
    if (kFirstRegisteredMessage + read.lines > kLastMessageId) break;
    r.byName.try_emplace(text.substr(start, end - start), kFirstRegisteredMessage + read.lines);
  }
  read.fragmentStart = start;
  return read;
}

// Why the shared file cannot be used, or "" once *id holds the name's shared id: 0 when the ids
// are used up, or with *busy when another process held the file's lock too long. Every name the
// file holds is added to the known names on the way.
std::string LookUpShared(Names& r, const std::string& key, bool wait, uint32_t* id, bool* busy) {
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return "the runtime folder cannot be used";
  const std::string path = folder + "/message-names";
  Fd file;
  file.fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file.fd < 0) return path + " cannot be opened (" + std::strerror(errno) + ")";
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || !IsOwnPrivateFile(st)) {
    return path + " is no private file of this user";
  }
  switch (LockBounded(file.fd, wait)) {
    case LockResult::kLocked:
      break;
    case LockResult::kBusy: {
      // A name another process registered keeps its line, and so its id, for good (lines are
      // only appended, whole): it is found without the lock. Only a new name needs it.
      std::string text;
      if (ReadAll(file.fd, &text)) AddNamesOf(r, text);
      const auto it = r.byName.find(key);
      *id = it != r.byName.end() ? it->second : 0;
      *busy = *id == 0;
      return "";
    }
    case LockResult::kFailed:
      return path + " cannot be locked (" + std::strerror(errno) + ")";
  }
  std::string text;
  if (!ReadAll(file.fd, &text)) return path + " cannot be read";
  const NamesRead read = AddNamesOf(r, text);
  uint32_t index = read.lines;
  const size_t start = read.fragmentStart;
  if (auto it = r.byName.find(key); it != r.byName.end()) {
    *id = it->second;
    return "";
  }
  // A last line without its line end is ended first, and spends an id.
  const bool fragment = start < text.size();
  if (fragment) ++index;
  if (kFirstRegisteredMessage + index > kLastMessageId) {
    *id = 0;
    return "";
  }
  if (!WriteAll(file.fd, (fragment ? "\n" : "") + key + "\n")) {
    return path + " cannot be written (" + std::strerror(errno) + ")";
  }
  *id = kFirstRegisteredMessage + index;
  r.byName.emplace(key, *id);
  return "";  // the lock goes with the descriptor
}

}  // namespace

uint32_t RegisterMessageName(const char* name, bool wait) {
  if (!IsValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string key = EscapedLowerName(name);
  Names& r = Known();
  std::lock_guard<std::mutex> guard(r.lock);
  if (auto it = r.byName.find(key); it != r.byName.end()) return it->second;
  uint32_t id = 0;
  if (!r.local) {
    bool busy = false;
    const std::string failure = LookUpShared(r, key, wait, &id, &busy);
    if (failure.empty()) {
      if (id == 0) SetLastError(busy ? ERROR_TIMEOUT : ERROR_NOT_ENOUGH_MEMORY);
      if (busy) {
        ReportDiagnosticNote("the registered window message \"" + std::string(name) +
                             "\" has no id yet: another process holds the message-names file "
                             "locked; the next registration tries again");
      }
      return id;
    }
    r.local = true;
    for (const auto& [known, knownId] : r.byName) r.nextLocal = std::max(r.nextLocal, knownId + 1);
    ReportDiagnosticNote("registered window messages are numbered within this process only: " +
                         failure);
  }
  if (r.nextLocal > kLastMessageId) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  id = r.nextLocal++;
  r.byName.emplace(key, id);
  return id;
}

void ForgetMessageNames() {
  Names& r = Known();
  std::lock_guard<std::mutex> guard(r.lock);
  r.byName.clear();
  r.local = false;
  r.nextLocal = kFirstRegisteredMessage;
}

}  // namespace lwos::detail
