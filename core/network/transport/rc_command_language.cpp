/*
 * Turns one request token into its command code through tables that ignore case, and checks a path
 * that matches no page against the files of the document folder. NextUrlToken hands a token
 * beginning with '/' to PathCode and other tokens to KeyCode; PathCode falls back to IsHtdocsFile,
 * so an unmatched path can cost file system calls. FirstKnownKey repeats NextUrlToken over a
 * range. The folder is process-wide state behind a mutex, and SetHtdocsFolder has to run before a
 * path can be recognised as a file.
 */
#include "core/network/transport/rc_command_language.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lw {
namespace {

using Key = ELWRemoteControlKey;

struct NamedCode {
  const char* text;
  Key code;
};

// Keys are compared whole, ignoring case.
constexpr NamedCode kQueryKeys[] = {
    {"id", Key::kId},
    {"typ", Key::kTyp},
    {"add", Key::kAdd},
    {"pos", Key::kPos},
    {"fmt", Key::kFmt},
    {"page", Key::kPage},
    {"stop", Key::kStop},
    {"file", Key::kFile},
    {"load", Key::kLoad},
    {"save", Key::kSave},
    {"name", Key::kName},
    {"exit", Key::kExit},
    {"list", Key::kList},
    {"mute", Key::kMute},
    {"move", Key::kMove},
    {"status", Key::kStatus},
    {"refresh", Key::kRefresh},
    {"restart", Key::kRestart},
    {"present", Key::kPresent},
    {"settings", Key::kSettings},
    {"autoplay", Key::kAutoPlay},
    {"tmperimg", Key::kTmPerImg},
    {"presdevin", Key::kPresDevIn},
    {"deleteall", Key::kDeleteAll},
    {"form-data", Key::kFormData},
    {"calibrate", Key::kCalibrate},
    {"start", Key::kStart},
    {"state", Key::kState},
    {"order", Key::kOrder},
    {"audio", Key::kAudio},
    {"execute", Key::kExecute},
    {"process", Key::kProcess},
    {"filename", Key::kFile},
    {"filedata", Key::kFileData},
    {"shutdown", Key::kShutdown},
    {"activate", Key::kActivate},
    {"deactivate", Key::kDeactivate},
    {"presdevout", Key::kPresDevOut},
    {"deletefile", Key::kDeleteFile},
    {"startproc", Key::kStartProc},
    {"togglehook", Key::kToggleHook},
    {"upload", Key::kUpload},
    {"preset", Key::kPreset},
    {"select", Key::kSelect},
    {"delete", Key::kDelete},
};

// The page prefixes of paths of 6 or more characters (other than 7), tested in this order.
constexpr NamedCode kPathPrefixes[] = {
    {"devinfo.", Key::kDevInfo},
    {"control.", Key::kControl},
    {"startproc", Key::kStartProc},
    {"calibinfo.", Key::kCalibInfo},
    {"syscontrol.", Key::kSysControl},
    {"playcontrol.", Key::kPlayControl},
    {"extoutcontrol.", Key::kExtOutControl},
    {"main.", Key::kMain},
    {"player.", Key::kPlayer},
    {"script.", Key::kScriptHost},
    {"scripthost.", Key::kScriptHost},
    {"model3d.", Key::kModel3d},
};

// Guards htdocsFolder, which is either empty or a terminated path ending in '/'.
std::mutex htdocsMutex;
char htdocsFolder[kHtdocsFolderSize] = {};

// The text is a slice of the request without a terminator, so the lengths must agree before the
// bounded compare: "ids" does not match "id".
bool SameText(const char* text, size_t length, const char* word) {
  return std::strlen(word) == length && strncasecmp(text, word, length) == 0;
}

bool BeginsWith(const char* text, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return length >= n && strncasecmp(text, prefix, n) == 0;
}

// A missing character gives end instead of null, so callers can subtract the pointers without a
// test.
const char* FindChar(const char* start, const char* end, char c) {
  const void* hit = std::memchr(start, c, static_cast<size_t>(end - start));
  return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// Page names win over files of the same name. The prefix table is skipped for 7 characters, so
// "main.ht" can only be a file while "main.htm" is the page whether or not such a file exists.
Key PathCode(const char* path, size_t n) {
  if (n <= 1) return Key::kIndex;
  if (n == 5 && SameText(path, n, "calib")) return Key::kCalib;
  if (n == 3 && SameText(path, n, "set")) return Key::kSet;
  if (n == 7 && SameText(path, n, "refresh")) return Key::kRefresh;
  if (n >= 6 && n != 7) {
    for (const NamedCode& prefix : kPathPrefixes) {
      if (BeginsWith(path, n, prefix.text)) return prefix.code;
    }
  }
  return IsHtdocsFile(path, n) ? Key::kHtdocsFile : Key::kUnknown;
}

// An empty key and a one-character key both give kIndex, so "=5" and "a=5" read alike.
Key KeyCode(const char* key, size_t k) {
  if (k <= 1) return Key::kIndex;
  for (const NamedCode& entry : kQueryKeys) {
    if (SameText(key, k, entry.text)) return entry.code;
  }
  return Key::kUnknown;
}

// The real path of an existing entry, or false.
bool RealPath(const char* path, char (&out)[PATH_MAX]) {
  return ::realpath(path, out) != nullptr;
}

}  // namespace

void SetHtdocsFolder(const char* folder) {
  std::lock_guard<std::mutex> hold(htdocsMutex);
  // Emptied first, so that each early return below leaves no folder set.
  htdocsFolder[0] = '\0';
  if (folder == nullptr || folder[0] == '\0') return;
  const size_t length = std::strlen(folder);
  const bool slash = folder[length - 1] == '/';
  // Folder, added slash and terminator must fit in 260 characters: 258 without a trailing slash
  // still fit, 259 fit only when the last one is the slash.
  if (length + (slash ? 0 : 1) >= kHtdocsFolderSize) return;
  std::memcpy(htdocsFolder, folder, length);
  if (!slash) htdocsFolder[length] = '/';
  htdocsFolder[length + (slash ? 0 : 1)] = '\0';
}

void GetHtdocsFolder(char* buffer) {
  std::lock_guard<std::mutex> hold(htdocsMutex);
  std::memcpy(buffer, htdocsFolder, kHtdocsFolderSize);
}

bool IsHtdocsFile(const char* path, size_t length, char* fullPath) {
  // At most 259 characters, which leaves room in the copy for the terminator the string functions
  // below need.
  if (path == nullptr || length == 0 || length > kHtdocsFolderSize - 1) return false;
  char copy[kHtdocsFolderSize];
  std::memcpy(copy, path, length);
  copy[length] = '\0';
  // A zero or control byte inside the path, a parent step, a backslash, an empty step or an
  // escape never names a file.
  if (std::strlen(copy) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(copy[i]) < 0x20) return false;
  }
  if (std::strstr(copy, "..") != nullptr || std::strchr(copy, '\\') != nullptr ||
      std::strstr(copy, "//") != nullptr || std::strchr(copy, '%') != nullptr || copy[0] == '/') {
    return false;
  }
  // Works on a copy of the folder, so the mutex is not held during the file system calls.
  char folder[kHtdocsFolderSize];
  GetHtdocsFolder(folder);
  if (folder[0] == '\0') return false;
  // Folder and path hold at most 259 characters each, so 518 and the terminator fit in the 520
  // here.
  char full[kHtdocsPathSize];
  std::snprintf(full, sizeof full, "%s%s", folder, copy);
  // The file must stay inside the folder after every symbolic link is followed.
  char realFolder[PATH_MAX];
  char realFile[PATH_MAX];
  // Resolving fails for a missing entry, which ends the test for names that do not exist.
  if (!RealPath(folder, realFolder) || !RealPath(full, realFile)) return false;
  const size_t folderLength = std::strlen(realFolder);
  // A bare prefix match is not enough: with the folder /srv/htdocs the file /srv/htdocs2/a matches
  // all 11 characters, but the next one is '2' and not '/'. A folder that resolves to "/" already
  // ends in the slash.
  const bool inside = std::strncmp(realFile, realFolder, folderLength) == 0 &&
                      (realFolder[folderLength - 1] == '/' || realFile[folderLength] == '/');
  if (!inside) return false;
  // O_NONBLOCK keeps the open from waiting on an entry such as a FIFO without a writer; the type
  // is tested only afterwards.
  const int fd = ::open(realFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  // A directory can be opened for reading too, so the type decides.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return false;
  if (fullPath != nullptr) {
    // Following links can make the real path longer than the joined one, so its length is checked
    // again before the copy.
    if (std::strlen(realFile) >= kHtdocsPathSize) return false;
    std::strcpy(fullPath, realFile);
  }
  return true;
}

ELWRemoteControlKey NextUrlToken(const char** value, const char** tokenEnd, const char* start,
                                 const char* end, char separator) {
  if (start == nullptr || end == nullptr || start >= end) return Key::kUnknown;
  // A path takes the whole range as its token; the separator plays no part, and the query behind
  // '?' is left for the caller to walk.
  if (*start == '/') {
    const char* query = FindChar(start, end, '?');
    const Key code = PathCode(start + 1, static_cast<size_t>(query - start - 1));
    if (tokenEnd != nullptr) *tokenEnd = end;
    if (value != nullptr) {
      *value = code != Key::kUnknown && query < end && query + 1 < end ? query + 1 : nullptr;
    }
    return code;
  }
  const char* stop = FindChar(start, end, separator);
  // The search ends at the token's own stop, so in "pos&id=1" the '=' of id is not taken for pos.
  const char* equals = FindChar(start, stop, '=');
  const Key code = KeyCode(start, static_cast<size_t>(equals - start));
  if (tokenEnd != nullptr) *tokenEnd = stop;
  if (value != nullptr) {
    *value = code != Key::kUnknown && equals < stop && equals + 1 < stop ? equals + 1 : nullptr;
  }
  return code;
}

// Codes other than kUnknown end the walk, kIndex for an empty or one-character key included. With
// no hit the result keeps its defaults, a null end among them.
SLWUrlKey FirstKnownKey(const char* start, const char* end, char separator) {
  SLWUrlKey key;
  const char* cursor = start;
  while (cursor != nullptr && cursor < end) {
    const char* value = nullptr;
    const char* tokenEnd = end;
    const Key code = NextUrlToken(&value, &tokenEnd, cursor, end, separator);
    if (code != Key::kUnknown) {
      key.code = code;
      key.value = value;
      key.end = tokenEnd;
      return key;
    }
    // Steps over the separator; after the last token this passes the end and the loop stops.
    cursor = tokenEnd + 1;
  }
  return key;
}

}  // namespace lw
