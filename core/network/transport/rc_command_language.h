#pragma once
// The remote-control command language: requests name a page or an action by their path and
// pass commands as query keys ("key" or "key=value", separated by '&'; form bodies use the same
// tokens). NextUrlToken turns one token into its code; callers walk a query by calling it again
// one character after each token end.
//
// Paths name either a page of the HTTP control server or a file of the document folder
// (HtdocsFolder). A file is served only from that folder and below: a path holding "..", '\',
// "//" or '%', one that names no regular readable file, and one that leads out of the folder
// through a symbolic link are not files.
#include <cstddef>
#include <cstdint>

namespace lw {

enum class ELWRemoteControlKey : int32_t {
  kUnknown = 0,
  kMain = 1,
  kDevInfo = 2,
  kCalibInfo = 3,
  kSysControl = 4,
  kExtOutControl = 5,
  kSet = 6,
  kRefresh = 7,
  kCalib = 8,
  kPage = 9,
  kTyp = 10,
  kId = 11,
  kName = 12,
  kFile = 13,  // "file" and "filename"
  kFileData = 14,
  kLoad = 15,
  kUpload = 16,
  kFormData = 17,
  kDeleteAll = 18,
  kDeleteFile = 19,
  kStop = 20,
  kStart = 21,
  kRestart = 22,
  kPresDevIn = 23,
  kPresDevOut = 24,
  kStartProc = 25,
  kSelect = 26,
  kList = 27,
  kOrder = 28,
  kAdd = 29,
  kMove = 30,
  kDelete = 31,
  kActivate = 32,
  kDeactivate = 33,
  kState = 34,
  kPos = 35,
  kMute = 36,
  kAudio = 37,
  kTmPerImg = 38,
  kAutoPlay = 39,
  kControl = 40,
  kPresent = 41,
  kPreset = 42,
  kCalibrate = 43,
  kSave = 44,
  kSettings = 45,
  kExit = 46,
  kExecute = 47,
  kShutdown = 48,
  kToggleHook = 49,
  kPlayControl = 50,
  kPlayer = 51,
  kIndex = 52,  // an empty or one-character path or key
  kHtdocsFile = 53,
  kScriptHost = 54,
  kModel3d = 55,
  kStatus = 56,
  kProcess = 57,
  kFmt = 58,
};

inline constexpr size_t kHtdocsFolderSize = 260;

// The document folder the file paths are checked against (empty: no file is served). Written
// when the HTTP server starts; a folder that does not fit is stored empty. A trailing '/' is
// added when missing.
void SetHtdocsFolder(const char* folder);
// Copies the folder (kHtdocsFolderSize characters with terminator).
void GetHtdocsFolder(char* buffer);

// Reads the token [start, end): a path when it begins with '/', else a key up to the separator.
// Path: *tokenEnd = end, *value = the text after '?' when the code is not 0 and text follows,
// else null. Key: *tokenEnd = the separator's position (or end), *value = the text after '='
// when the code is not 0 and the value is not empty, else null. An empty range or a null start
// gives 0 and leaves the outputs alone.
ELWRemoteControlKey NextUrlToken(const char** value, const char** tokenEnd, const char* start,
                                 const char* end, char separator);

// The file test of a path (the text after the leading '/', up to '?'): true when it names a
// regular file inside the document folder that can be opened for reading; the full path is
// then written to fullPath (kHtdocsFolderSize * 2 characters) when given.
bool IsHtdocsFile(const char* path, size_t length, char* fullPath = nullptr);
inline constexpr size_t kHtdocsPathSize = kHtdocsFolderSize * 2;

// The first key of [start, end) whose code is known (unknown keys skipped): its code, value
// (null when none) and the end of its token; kUnknown when there is none.
struct SLWUrlKey {
  ELWRemoteControlKey code = ELWRemoteControlKey::kUnknown;
  const char* value = nullptr;
  const char* end = nullptr;  // the end of the token (the separator or the range's end)
};
SLWUrlKey FirstKnownKey(const char* start, const char* end, char separator);

}  // namespace lw
