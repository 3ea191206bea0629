#include "core/api/startup/system_services.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/api/startup/frontend_object.h"
#include "core/formats/file_extensions.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/shell_text.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/file_names.h"
#include "platform/os/system_shutdown.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// A restart script is a few lines: a larger file is no such script.
constexpr uint64_t kMaxStartScriptBytes = uint64_t{16} << 20;

constexpr size_t kPathUnits = 260;
constexpr char kProgramName[] = "lwdevelop";
constexpr size_t kProgramNameLength = sizeof kProgramName - 1;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text[at, end) begins with word (lower case), compared case-insensitively.
bool BeginsWithNoCase(const std::string& text, size_t at, size_t end, const char* word) {
  const size_t length = std::strlen(word);
  if (at + length > end) return false;
  for (size_t i = 0; i < length; ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Where the program's own text ends and its line or literal ends: [*rest, *end) is the rest of
// the first line or literal that starts the program.
bool FindCommandLineInvocation(const std::string& script, size_t* rest, size_t* end) {
  size_t lineStart = 0;
  while (lineStart < script.size()) {
    size_t lineEnd = script.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = script.size();
    size_t contentEnd = lineEnd;
    if (contentEnd > lineStart && script[contentEnd - 1] == '\r') --contentEnd;
    if (contentEnd - lineStart >= kProgramNameLength) {
      size_t at = lineStart;
      if (BeginsWithNoCase(script, at, contentEnd, "start ")) at += 6;
      while (at < contentEnd && IsBlank(script[at])) ++at;
      if (BeginsWithNoCase(script, at, contentEnd, kProgramName)) {
        *rest = at + kProgramNameLength;
        *end = contentEnd;
        return true;
      }
    }
    lineStart = lineEnd + 1;
  }
  return false;
}

bool FindVbScriptInvocation(const std::string& script, size_t* rest, size_t* end) {
  size_t at = 0;
  while (at < script.size()) {
    if (script[at] != '"') {
      ++at;
      continue;
    }
    const size_t textStart = at + 1;
    size_t close = textStart;
    // Doubled quotes belong to the text; a literal cannot run past its line.
    while (close < script.size() && script[close] != '\n' && script[close] != '\r') {
      if (script[close] == '"') {
        if (close + 1 < script.size() && script[close + 1] == '"') {
          close += 2;
          continue;
        }
        break;
      }
      ++close;
    }
    size_t text = textStart;
    while (text < close && IsBlank(script[text])) ++text;
    if (BeginsWithNoCase(script, text, close, kProgramName)) {
      *rest = text + kProgramNameLength;
      *end = close;
      return true;
    }
    at = close < script.size() && script[close] == '"' ? close + 1 : close;
  }
  return false;
}

// The core's file search for reading: host folder, its parent, data folder, XDG data folder.
bool DefaultStartScriptFinder(SLWFrontendObject* frontend, const std::u16string& name,
                              std::u16string* found) {
  if (frontend == nullptr) return false;
  char16_t* path = nullptr;
  uint32_t length = 0;
  int err = 0;
  if (frontend->SearchFileW(1, name.c_str(), nullptr, &path, &length, &err, kInfiniteTimeout) !=
          kStatusDone ||
      path == nullptr) {
    std::free(path);
    return false;
  }
  found->assign(path, length);
  std::free(path);
  return true;
}

std::atomic<StartScriptFinder> g_finder{nullptr};

bool IsVbScriptPath(const std::string& path) {
  const char* name = GetFileNamePart(path.c_str());
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && Lower(dot[1]) == 'v' && Lower(dot[2]) == 'b' && Lower(dot[3]) == 's' &&
         dot[4] == '\0';
}

bool IsCalibSetFileName(const char* fileName) {
  const char* dot = std::strrchr(GetFileNamePart(fileName), '.');
  if (dot == nullptr) return false;
  int32_t fileClass = 0;
  int32_t fileFormat = 0;
  ClassifyFileExtension(dot + 1, &fileClass, &fileFormat);
  return fileClass == kFileClassOwn &&
         (fileFormat == kFileFormatCalibSet || fileFormat == kFileFormatExchange);
}

}  // namespace

void SetStartScriptFinder(StartScriptFinder finder) {
  g_finder.store(finder, std::memory_order_release);
}

bool FileNameFitsStartScript(const std::string& fileName, bool isVbScript) {
  if (fileName.find_first_of("\"\r\n") != std::string::npos) return false;
  return isVbScript || !LeavesScriptQuotes(fileName.c_str());
}

bool PatchStartScriptText(const std::string& script, bool isVbScript, const std::string& fileName,
                          std::string* patched) {
  size_t rest = 0;
  size_t end = 0;
  const bool found = isVbScript ? FindVbScriptInvocation(script, &rest, &end)
                                : FindCommandLineInvocation(script, &rest, &end);
  if (!found) return false;
  // Inside a VBScript literal a quote is written doubled.
  const std::string quote = isVbScript ? "\"\"" : "\"";
  size_t argument = std::string::npos;
  for (size_t at = rest; at + 3 <= end; ++at) {
    if (script[at] == '/' && Lower(script[at + 1]) == 'l' && script[at + 2] == ':') {
      argument = at;
      break;
    }
  }
  size_t insertAt = end;
  size_t dropEnd = end;
  if (argument != std::string::npos) {
    insertAt = argument + 3;
    dropEnd = insertAt;
    // A quoted old name goes whole: a Linux path holds the '/' that otherwise ends the argument.
    if (script.compare(dropEnd, quote.size(), quote) == 0) {
      const size_t close = script.find(quote, dropEnd + quote.size());
      if (close != std::string::npos && close + quote.size() <= end) {
        dropEnd = close + quote.size();
      }
    }
    while (dropEnd < end && script[dropEnd] != '/') ++dropEnd;
  }
  std::string out;
  out.reserve(script.size() + fileName.size() + 16);
  out.append(script, 0, insertAt);
  if (argument == std::string::npos) out += " /L:";
  out += quote;
  out += fileName;
  out += quote;
  out += ' ';
  out.append(script, dropEnd, std::string::npos);
  *patched = std::move(out);
  return true;
}

int32_t UnionMonitorRects(void* /*monitor*/, void* /*deviceContext*/, lwos::RECT* monitorRect,
                          lwos::LPARAM data) {
  auto* united = reinterpret_cast<lwos::RECT*>(data);
  if (united == nullptr) return 0;
  if (monitorRect == nullptr) return 1;
  const auto empty = [](const lwos::RECT& r) { return r.right <= r.left || r.bottom <= r.top; };
  if (empty(*monitorRect)) return 1;
  if (empty(*united)) {
    *united = *monitorRect;
    return 1;
  }
  united->left = std::min(united->left, monitorRect->left);
  united->top = std::min(united->top, monitorRect->top);
  united->right = std::max(united->right, monitorRect->right);
  united->bottom = std::max(united->bottom, monitorRect->bottom);
  return 1;
}

// --- front-end object ------------------------------------------------------------------------

int SLWFrontendObject::ShutdownSystem(const SLWShutdownRequest* request, int* err) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (request == nullptr) return Fail(err, kErrBadRequest, kStatusFailed);
  const bool reboot = request->bRebootAfterShutdown != 0;
  if (!lwos::EnableShutdownPrivilege(reboot)) return Fail(err, kErrPrivilegeNotHeld, kStatusFailed);
  // The message field may be filled to its last byte.
  char message[sizeof request->message + 1] = {};
  std::memcpy(message, request->message, sizeof request->message);
  if (!lwos::InitiateSystemShutdownEx(nullptr, message, static_cast<uint32_t>(request->timeout),
                                      request->bForceAppsClosed != 0, reboot, request->reason)) {
    return Fail(err, kErrShutdownRefused, kStatusFailed);
  }
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::GetStartScriptPath(char16_t* buffer, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (buffer == nullptr) return Fail(err, kErrBadRequest, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  std::memcpy(buffer, startScriptPath, sizeof startScriptPath);
  lock.Unlock();
  buffer[kPathUnits - 1] = u'\0';
  return Fail(err, kErrNone, kStatusDone);
}

int SLWFrontendObject::SetStartScriptPath(const char16_t* path) {
  if (initialised != 1) return kStatusFailed;
  std::u16string stored;
  if (path != nullptr) {
    const std::u16string given(path);
    // Linux's absolute paths begin with '/'; a colon marks a path as given, as a drive does.
    if (given.find(u':') != std::u16string::npos || (!given.empty() && given[0] == u'/')) {
      stored = given;
    } else {
      const StartScriptFinder finder = g_finder.load(std::memory_order_acquire);
      if (!(finder != nullptr ? finder : &DefaultStartScriptFinder)(this, given, &stored)) {
        return kStatusFailed;
      }
    }
    if (stored.size() >= kPathUnits) return kStatusFailed;
  }
  const int locked = lock.Lock(true, kInfiniteTimeout);
  if (locked != kStatusDone) return locked;
  std::memset(startScriptPath, 0, sizeof startScriptPath);
  std::memcpy(startScriptPath, stored.data(), stored.size() * sizeof(char16_t));
  lock.Unlock();
  return kStatusDone;
}

int SLWFrontendObject::PatchStartScript(const char* calibSetFile, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (calibSetFile == nullptr || calibSetFile[0] == '\0') {
    return Fail(err, kErrBadRequest, kStatusFailed);
  }
  if (!IsCalibSetFileName(calibSetFile)) return Fail(err, kErrWrongFileType, kStatusFailed);
  char16_t widePath[kPathUnits] = {};
  const int read = GetStartScriptPath(widePath, err, timeout);
  if (read != kStatusDone) return read;
  const std::string scriptPath = lwos::Utf16ToUtf8(widePath);
  const bool isVbScript = IsVbScriptPath(scriptPath);
  // The name goes into the script inside quotes: one that would leave them would change the
  // command the script runs.
  if (!FileNameFitsStartScript(calibSetFile, isVbScript)) {
    return Fail(err, kErrBadRequest, kStatusFailed);
  }

  std::string script;
  struct stat status {};
  {
    FileRefusal why = FileRefusal::kNone;
    if (scriptPath.empty() || stat(scriptPath.c_str(), &status) != 0 ||
        !ReadWholeFile(scriptPath.c_str(), kMaxStartScriptBytes, &script, &why)) {
      return Fail(err, kErrFileOpenFailed, kStatusFailed);
    }
  }
  if (script.empty()) return Fail(err, kErrEmptyFile, kStatusFailed);

  std::string patched;
  try {
    if (!PatchStartScriptText(script, isVbScript, calibSetFile, &patched)) {
      return Fail(err, kErrNone, kStatusDone);
    }
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrArrayGrowFailed, kStatusFailed);
  }
  // The script is replaced only once the new one is complete; it keeps its permissions (it may
  // be executable). A script reached through a link is replaced where the link points.
  char resolved[PATH_MAX];
  const char* target =
      realpath(scriptPath.c_str(), resolved) != nullptr ? resolved : scriptPath.c_str();
  AtomicFile file(target, status.st_mode & 07777);
  if (file.stream() == nullptr) return Fail(err, kErrFileOpenFailed, kStatusFailed);
  if (std::fwrite(patched.data(), 1, patched.size(), file.stream()) != patched.size() ||
      !file.Commit()) {
    return Fail(err, kErrDataSetWriteFailed, kStatusFailed);
  }
  return Fail(err, kErrNone, kStatusDone);
}

}  // namespace lw
