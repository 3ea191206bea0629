/*
 * Holds the folder paths of the front-end object, searches files through them and offers both as
 * exports. InitFolders sets the defaults, and PrepareStartFolders then creates the data and
 * temporary folders and clears what earlier runs left there. The other methods reach the paths
 * through Locked, shared for reading and exclusive for writing, and a method that needs a second
 * locked call makes it after the first has returned. Searches try a fixed order of candidate paths
 * and hand out a malloc copy. Exports that need the object reach it through GlobalCoreRuntime and
 * answer 12 while there is none.
 */
#include "core/api/startup/core_folders.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/file_names.h"
#include "platform/os/dynlib.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// Counts the terminator, so the longest path a folder field holds is 259 characters.
constexpr size_t kFolderSize = 260;
constexpr char kTempMask[] = "*.tmp";

// Copies a text that fits with its terminator; false (nothing copied) otherwise.
bool CopyFitting(char* target, size_t size, const std::string& text) {
  // size includes the terminator: 259 characters fit a field of 260, 260 do not. A text that does
  // not fit leaves the target untouched, so callers decide whether to clear it.
  if (text.size() + 1 > size) return false;
  std::memcpy(target, text.c_str(), text.size() + 1);
  return true;
}

template <size_t N>
bool CopyFitting16(char16_t (&target)[N], const std::u16string& text) {
  // N counts characters while memcpy takes bytes, hence the factor in the copy below.
  if (text.size() + 1 > N) return false;
  std::memcpy(target, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return true;
}

// Runs body under the object's lock after the initialised check; the lock's result (error 70)
// when it is not obtained.
template <typename Body>
int Locked(SLWFrontendObject& object, bool exclusive, uint32_t timeout, int* err, Body body) {
  // Tested before the lock is requested and before body sees its arguments, so an object that is
  // not initialised answers 12 whatever was passed.
  if (object.initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = object.lock.Lock(exclusive, timeout);
  // The lock's own result is returned, not kStatusFailed, so a caller can tell a lock that was not
  // obtained from a request that failed.
  if (locked != kStatusDone) return Fail(err, kErrFrontendLockFailed, locked);
  const int result = body();
  object.lock.Unlock();
  return result;
}

// Setting a folder: empty resets it to host folder + default name (flag kept); otherwise the
// path with a trailing '/', or 74 when it does not fit. A non-empty path sets the flag.
int StoreFolder(const SLWFrontendObject& object, char (&folder)[kFolderSize], int32_t* setFlag,
                const char* path, const char* defaultName, int* err) {
  if (!path || path[0] == '\0') {
    CopyFitting(folder, kFolderSize, std::string(object.hostFolder) + defaultName);
    return Fail(err, kErrNone, kStatusDone);
  }
  // Set ahead of the length checks, so a path refused with 74 counts as set too. The temporary
  // folder has no such flag and passes null.
  if (setFlag) *setFlag = 1;
  const size_t length = std::strlen(path);
  // Tested before the copy: a path of 260 or more characters leaves the folder as it was.
  if (length > kFolderSize - 1) return Fail(err, kErrDataSetWriteFailed, kStatusFailed);
  std::memcpy(folder, path, length + 1);
  if (path[length - 1] == '/') return Fail(err, kErrNone, kStatusDone);
  // The '/' would make it 260 characters long: the folder keeps the path without it.
  if (length + 1 > kFolderSize - 1) return Fail(err, kErrDataSetWriteFailed, kStatusFailed);
  // Reached with at most 258 characters: the '/' makes it 259 and the terminator fills the 260th
  // place.
  folder[length] = '/';
  folder[length + 1] = '\0';
  return Fail(err, kErrNone, kStatusDone);
}

// access is a bit mask: 1 asks for reading, 2 for writing, 3 for both. With 0 the mode stays F_OK
// and mere existence is enough. The trailing slash is dropped because the system rejects a plain
// file's name that ends with one.
bool IsAccessible(const std::string& candidate, int32_t access) {
  int mode = F_OK;
  if (access & 1) mode |= R_OK;
  if (access & 2) mode |= W_OK;
  return ::access(WithoutTrailingSlash(candidate).c_str(), mode) == 0;
}

// The search over the folders in their fixed order; the first candidate accessible with the
// requested access, as built (not normalised). 1, or -2 with 21 (none) or 37 (no memory).
int SearchFolders(const SLWFrontendObject& object, int32_t access, const std::string& name,
                  const std::string& extension, std::string* found, int* err) {
  try {
    const std::string host = object.hostFolder;
    // Five slots are the most that can be filled: two candidates are added unconditionally and
    // three depend on a folder being known. A further search folder needs a larger array.
    std::string candidates[5];
    int count = 0;
    // The order is the priority: a file beside the host program hides one of the same name in the
    // data folder or the common folder.
    candidates[count++] = host + name;
    candidates[count++] = host + "../" + name;
    if (object.dataFolder[0] != '\0') candidates[count++] = object.dataFolder + name;
    if (!object.driveAppDataFolder.empty()) {
      candidates[count++] = lwos::Utf16ToUtf8(object.driveAppDataFolder) + name;
    }
    if (!object.commonAppDataFolder.empty()) {
      std::string path = lwos::Utf16ToUtf8(object.commonAppDataFolder) + extension;
      // The extension may come with or without its '/': common folder "/xdg/", extension
      // "Maker/Product" and name "common.ini" give "/xdg/Maker/Product/common.ini". An empty
      // extension adds nothing, because the common folder already ends with '/'.
      if (!extension.empty() && extension.back() != '/') path += '/';
      candidates[count++] = path + name;
    }
    for (int i = 0; i < count; ++i) {
      // A name such as "sub/" is therefore reported as ".../sub"; callers that want a directory
      // add the '/' again.
      std::string candidate = WithoutTrailingSlash(candidates[i]);
      if (IsAccessible(candidate, access)) {
        *found = std::move(candidate);
        return Fail(err, kErrNone, kStatusDone);
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrWindowOrThreadCreateFailed, kStatusFailed);
  }
  return Fail(err, kErrNotFound, kStatusFailed);
}

// Allocated with malloc because the receiver releases it with std::free, also across the library's
// border. Null when there is no memory.
template <typename Char>
Char* AllocateCopy(const std::basic_string<Char>& text) {
  auto* copy = static_cast<Char*>(std::malloc((text.size() + 1) * sizeof(Char)));
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(Char));
  return copy;
}

// Null until the core runtime exists; the exports turn that into error 12.
SLWFrontendObject* Frontend() {
  return GlobalCoreRuntime ? &GlobalCoreRuntime->frontend : nullptr;
}

}  // namespace

// Relative values of both variables are ignored, since the result would then depend on the current
// directory. The slash is removed and added again so that "/xdg/data" and "/xdg/data/" both give
// "/xdg/data/".
std::string CommonAppDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return WithoutTrailingSlash(xdg) + "/";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return WithoutTrailingSlash(home) + "/.local/share/";
  }
  return {};
}

// Writes the members without taking the lock, so no other thread may be using the object during
// the call. Besides the folders it resets both "set" flags and the registry path extension;
// exportFolder and initialised are not touched.
void SLWFrontendObject::InitFolders() {
  std::string host = lwos::GetProgramFolder();
  if (!host.empty() && host.back() != '/') host += '/';
  if (!CopyFitting(hostFolder, sizeof hostFolder, host)) hostFolder[0] = '\0';
  // Converted from the stored narrow text, not from the program folder, so both forms name the
  // same folder even when the narrow one was emptied for being too long.
  if (!CopyFitting16(hostFolderW, lwos::Utf8ToUtf16(hostFolder))) hostFolderW[0] = u'\0';
  const std::string folder = hostFolder;
  if (!CopyFitting(dataFolder, sizeof dataFolder, folder + "data/")) dataFolder[0] = '\0';
  if (!CopyFitting(tempFolder, sizeof tempFolder, folder + "Temp/")) tempFolder[0] = '\0';
  if (!CopyFitting(webFolder, sizeof webFolder, folder + "htdocs/")) webFolder[0] = '\0';
  bDataFolderSet = 0;
  bWebFolderSet = 0;
  driveAppDataFolder.clear();
  commonAppDataFolder = lwos::Utf8ToUtf16(CommonAppDataFolder());
  registryPathExtension[0] = '\0';
  registryPathExtensionW[0] = u'\0';
}

// Copies the whole field whatever the length of its text, so the buffer must be as large as
// hostFolder itself.
int SLWFrontendObject::GetHostFolder(char* buffer, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer) return Fail(err, kErrBadRequest, kStatusFailed);
    std::memcpy(buffer, hostFolder, sizeof hostFolder);
    return Fail(err, kErrNone, kStatusDone);
  });
}

// As with the narrow form the whole field is copied: the buffer needs room for all of hostFolderW.
int SLWFrontendObject::GetHostFolderW(char16_t* buffer, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer) return Fail(err, kErrBadRequest, kStatusFailed);
    std::memcpy(buffer, hostFolderW, sizeof hostFolderW);
    return Fail(err, kErrNone, kStatusDone);
  });
}

// size counts the terminator. A buffer that is too small gets an empty string instead of a cut
// path, which could name another folder.
int SLWFrontendObject::GetDataFolder(char* buffer, uint32_t size, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer || size == 0) return Fail(err, kErrBadArgument, kStatusFailed);
    if (!CopyFitting(buffer, size, dataFolder)) {
      buffer[0] = '\0';
      return Fail(err, kErrCopyOrReadFailed, kStatusFailed);
    }
    return Fail(err, kErrNone, kStatusDone);
  });
}

int SLWFrontendObject::GetDataFolderW(char16_t* buffer, uint32_t size, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer || size == 0) return Fail(err, kErrBadArgument, kStatusFailed);
    const std::u16string wide = lwos::Utf8ToUtf16(dataFolder);
    // size is in UTF-16 characters and is compared after the conversion, as the UTF-8 text may be
    // longer than the wide one.
    if (wide.size() + 1 > size) {
      buffer[0] = u'\0';
      return Fail(err, kErrCopyOrReadFailed, kStatusFailed);
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return Fail(err, kErrNone, kStatusDone);
  });
}

// A null or empty path restores the default but leaves the flag alone, so IsDataFolderSet may
// still report 1 afterwards.
int SLWFrontendObject::SetDataFolder(const char* path, int* err, uint32_t timeout) {
  return Locked(*this, true, timeout, err, [&] {
    return StoreFolder(*this, dataFolder, &bDataFolderSet, path, "data/", err);
  });
}

// A null isSet is accepted and the call succeeds without an answer.
int SLWFrontendObject::IsDataFolderSet(int32_t* isSet, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (isSet) *isSet = bDataFolderSet;
    return Fail(err, kErrNone, kStatusDone);
  });
}

// There is no size parameter: the buffer must hold 260 characters.
int SLWFrontendObject::GetTempFolder(char* buffer, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer) return Fail(err, kErrBadArgument, kStatusFailed);
    if (!CopyFitting(buffer, kFolderSize, tempFolder)) {
      return Fail(err, kErrCopyOrReadFailed, kStatusFailed);
    }
    return Fail(err, kErrNone, kStatusDone);
  });
}

int SLWFrontendObject::GetExportFolder(char* buffer, int* err, uint32_t timeout) {
  return Locked(*this, false, timeout, err, [&] {
    if (!buffer) return Fail(err, kErrBadArgument, kStatusFailed);
    // The field may be filled to its end without a terminator, so its length is bounded by
    // strnlen. Such a text does not fit the caller's 260 characters with a terminator and is
    // refused whole.
    const std::string folder(exportFolder, strnlen(exportFolder, sizeof exportFolder));
    if (!CopyFitting(buffer, kFolderSize, folder)) {
      return Fail(err, kErrCopyOrReadFailed, kStatusFailed);
    }
    return Fail(err, kErrNone, kStatusDone);
  });
}

// Has no error number to give: null buffer, text too long and lock not obtained differ at most in
// the returned status.
int SLWFrontendObject::GetTempFolderW(char16_t* buffer, uint32_t timeout) {
  return Locked(*this, false, timeout, nullptr, [&] {
    if (!buffer) return kStatusFailed;
    const std::u16string wide = lwos::Utf8ToUtf16(tempFolder);
    if (wide.size() + 1 > kFolderSize) return kStatusFailed;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return kStatusDone;
  });
}

// Waits for the lock without a time limit and, unlike the data and web folders, keeps no record
// that the path was set.
int SLWFrontendObject::SetTempFolder(const char* path, int* err) {
  return Locked(*this, true, kInfiniteTimeout, err,
                [&] { return StoreFolder(*this, tempFolder, nullptr, path, "Temp/", err); });
}

int SLWFrontendObject::SetWebFolder(const char* path, int* err) {
  return Locked(*this, true, kInfiniteTimeout, err, [&] {
    return StoreFolder(*this, webFolder, &bWebFolderSet, path, "htdocs/", err);
  });
}

int SLWFrontendObject::IsWebFolderSet(int32_t* isSet, int* err) {
  return Locked(*this, false, kInfiniteTimeout, err, [&] {
    if (isSet) *isSet = bWebFolderSet;
    return Fail(err, kErrNone, kStatusDone);
  });
}

// Keeps the narrow and the wide form in step: both change under one exclusive lock.
int SLWFrontendObject::SetRegistryPathExtension(const char16_t* extension, int* err,
                                                uint32_t timeout) {
  return Locked(*this, true, timeout, err, [&] {
    if (!extension || extension[0] == u'\0') {
      registryPathExtension[0] = '\0';
      registryPathExtensionW[0] = u'\0';
      return Fail(err, kErrNone, kStatusDone);
    }
    const std::u16string wide(extension);
    const std::string narrow = lwos::Utf16ToUtf8(wide);
    // Both lengths are tested before either field is written, so a refusal leaves the old pair
    // intact. The narrow one can be the limit: 100 characters of three UTF-8 bytes each are 300
    // bytes and are refused although the wide text fits.
    if (wide.size() > kFolderSize - 1 || narrow.size() > kFolderSize - 1) {
      return Fail(err, kErrBadRequest, kStatusFailed);
    }
    CopyFitting16(registryPathExtensionW, wide);
    CopyFitting(registryPathExtension, kFolderSize, narrow);
    return Fail(err, kErrNone, kStatusDone);
  });
}

// On success the caller owns *path and releases it with std::free. length is in bytes without the
// terminator and may be null.
int SLWFrontendObject::SearchFileA(int32_t access, const char* name, const char* extension,
                                   char** path, uint32_t* length, int* err, uint32_t timeout) {
  // The results are cleared before the initialised check, so a failure of whatever kind leaves
  // null and 0 behind.
  if (path) *path = nullptr;
  if (length) *length = 0;
  // The shared lock is held through the whole search, so the folders cannot change between two
  // candidates.
  return Locked(*this, false, timeout, err, [&] {
    if (!path) return Fail(err, kErrBadRequest, kStatusFailed);
    std::string found;
    const int result =
        SearchFolders(*this, access, name ? name : "", extension ? extension : "", &found, err);
    if (result != kStatusDone) return result;
    *path = AllocateCopy(found);
    if (!*path) return Fail(err, kErrWindowOrThreadCreateFailed, kStatusFailed);
    if (length) *length = static_cast<uint32_t>(found.size());
    return kStatusDone;
  });
}

// Searches in UTF-8 like SearchFileA and converts on the way in and out; length is therefore in
// UTF-16 characters, not bytes. The caller releases *path with std::free.
int SLWFrontendObject::SearchFileW(int32_t access, const char16_t* name, const char16_t* extension,
                                   char16_t** path, uint32_t* length, int* err, uint32_t timeout) {
  if (path) *path = nullptr;
  if (length) *length = 0;
  return Locked(*this, false, timeout, err, [&] {
    if (!path) return Fail(err, kErrBadRequest, kStatusFailed);
    std::string found;
    const int result = SearchFolders(*this, access, lwos::Utf16ToUtf8(name ? name : u""),
                                     lwos::Utf16ToUtf8(extension ? extension : u""), &found, err);
    if (result != kStatusDone) return result;
    const std::u16string wide = lwos::Utf8ToUtf16(found);
    *path = AllocateCopy(wide);
    if (!*path) return Fail(err, kErrWindowOrThreadCreateFailed, kStatusFailed);
    if (length) *length = static_cast<uint32_t>(wide.size());
    return kStatusDone;
  });
}

int SLWFrontendObject::FindFileA(char* buffer, const char* name, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (!buffer || !name) return Fail(err, kErrBadRequest, kStatusFailed);
  char extension[kFolderSize] = {};
  // The extension is copied out and the lock released, because SearchFileA takes the lock itself.
  // The timeout applies to each of the two waits, so the call can take up to twice as long.
  const int copied = Locked(*this, false, timeout, err, [&] {
    std::memcpy(extension, registryPathExtension, sizeof extension);
    return kStatusDone;
  });
  if (copied != kStatusDone) return copied;
  char* path = nullptr;
  uint32_t length = 0;
  const int result = SearchFileA(1, name, extension, &path, &length, err, timeout);
  if (result != kStatusDone) return result;
  // length excludes the terminator: 259 characters fit the caller's 260, 260 give error 13. The
  // copy from the search is released in both cases.
  const bool fits = length + 1 <= kFolderSize;
  if (fits) std::memcpy(buffer, path, length + 1);
  std::free(path);
  return fits ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrBadRequest, kStatusFailed);
}

// Looks for a writable "data" through the search folders, not for the dataFolder member. The first
// candidate found decides: if it is a file, the answer is 21 and later folders are not tried.
int SLWFrontendObject::FindDataDirectory(char* buffer, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (!buffer) return Fail(err, kErrBadRequest, kStatusFailed);
  char extension[kFolderSize] = {};
  const int copied = Locked(*this, false, timeout, err, [&] {
    std::memcpy(extension, registryPathExtension, sizeof extension);
    return kStatusDone;
  });
  if (copied != kStatusDone) return copied;
  char* path = nullptr;
  uint32_t length = 0;
  const int result = SearchFileA(2, "data", extension, &path, &length, err, timeout);
  // A lock result from the search is reduced to kStatusFailed here; err keeps the detail.
  if (result != kStatusDone) return kStatusFailed;
  std::string folder(path, length);
  std::free(path);
  if (!IsAccessibleDirectory(folder)) return Fail(err, kErrNotFound, kStatusFailed);
  if (folder.back() != '/') folder += '/';
  // The added '/' counts: a found path of 258 characters still fits, one of 259 gives error 13.
  if (!CopyFitting(buffer, kFolderSize, folder)) return Fail(err, kErrBadRequest, kStatusFailed);
  return Fail(err, kErrNone, kStatusDone);
}

// GetTempFolder checks initialised and takes the lock just for the copy, so no lock is held while
// files are deleted.
int SLWFrontendObject::DeleteTempFiles(const char* mask, int* err, uint32_t timeout) {
  char folder[kFolderSize] = {};
  const int copied = GetTempFolder(folder, err, timeout);
  if (copied != kStatusDone) return copied;
  // DeleteFiles reads an empty folder as the current directory; without this check a missing
  // temporary folder would cost the matching files there.
  if (folder[0] == '\0') return Fail(err, kErrBadArgument, kStatusFailed);
  // Nothing to delete counts as done: DeleteFiles returns 1 then, with 21 in err.
  return DeleteFiles(folder, mask, err) == 1 ? kStatusDone : kStatusFailed;
}

// Reports nothing and works with fallbacks: a data folder that cannot be made is replaced by the
// host folder. If the data folder cannot even be read, nothing is done.
void SLWFrontendObject::PrepareStartFolders(uint32_t timeout) {
  char data[kFolderSize] = {};
  if (GetDataFolder(data, sizeof data, nullptr, timeout) != kStatusDone) return;
  const std::string host = hostFolder;  // never changes after construction
  // The data folder has to come before its "Temp/", since CheckOrCreateDirectory makes just the
  // last component of a path.
  if (data[0] == '\0' || !CheckOrCreateDirectory(data, std::strlen(data), nullptr, true)) {
    Locked(*this, true, timeout, nullptr, [&] {
      CopyFitting(dataFolder, sizeof dataFolder, host);
      return kStatusDone;
    });
    // The local copy must follow the member, as the temporary folder and the cleanup below are
    // derived from it.
    CopyFitting(data, sizeof data, host);
  }
  std::string temp;
  for (const std::string& candidate : {std::string(data) + "Temp/", host + "Temp/"}) {
    // The length test makes sure the later copy into tempFolder fits, so the member never keeps an
    // old path while another folder was created.
    if (candidate.size() < kFolderSize &&
        CheckOrCreateDirectory(candidate.c_str(), candidate.size(), nullptr, true)) {
      temp = candidate;
      break;
    }
  }
  if (temp.empty()) temp = host;
  Locked(*this, true, timeout, nullptr, [&] {
    CopyFitting(tempFolder, sizeof tempFolder, temp);
    return kStatusDone;
  });
  // Must follow the store above, because DeleteTempFiles reads the folder from the member.
  DeleteTempFiles(kTempMask, nullptr, timeout);
  // Saves killed before they ended leave their temporaries beside their targets.
  RemoveStaleTemporaries(data);
  // After the fallback both are the same folder, which needs one pass.
  if (host != std::string(data)) RemoveStaleTemporaries(host.c_str());
}

int DeleteFiles(const char* folder, const char* mask, int* err) {
  const std::string directory = folder ? folder : "";
  const std::string pattern = mask && mask[0] != '\0' ? mask : kTempMask;
  // The limit covers folder and mask together and is tested before the folder is opened, so a
  // refused call deletes nothing.
  if (directory.size() + pattern.size() > kFolderSize - 1) {
    return Fail(err, kErrDataSetWriteFailed, 0);
  }
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  int deleted = 0;
  int failed = 0;
  // A folder that cannot be opened is treated like an empty one: both counts stay 0 and the result
  // is 1 with 21.
  if (listing) {
    while (const dirent* entry = ::readdir(listing)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // File names of this system are matched without regard to case, as masks always were.
      if (::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) != 0) continue;
      // Joined without a separator, so the folder must bring its own '/'.
      const std::string path = directory + name;
      struct stat st {};
      // lstat looks at the entry itself: a symbolic link to a directory is no directory here, and
      // unlink removes the link while its target stays.
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      if (::unlink(path.c_str()) == 0) {
        ++deleted;
      } else {
        ++failed;
      }
    }
    ::closedir(listing);
  }
  // One failed deletion decides the result even if others succeeded; the loop does not stop at it.
  if (failed != 0) return Fail(err, kErrDeleteFailed, 0);
  if (deleted == 0) return Fail(err, kErrNotFound, 1);
  return Fail(err, kErrNone, 1);
}

int CheckOrCreateDirectory(const char* path, uint32_t length, int* err, bool protection) {
  if (!path || length == 0) return Fail(err, kErrBadArgument, 0);
  // length is an upper bound: the text ends at its first zero byte or at length, so it need not be
  // terminated.
  const std::string folder(path, ::strnlen(path, length));
  if (folder.empty()) return Fail(err, kErrBadArgument, 0);
  // An existing folder is accepted with the mode it has; protection applies to new ones.
  if (IsAccessibleDirectory(folder)) return Fail(err, kErrNone, 1);
  const std::string target = WithoutTrailingSlash(folder);
  // The second attempt runs when the first failed or protection is off. Its 0777 is narrowed by
  // the process's umask.
  bool made = protection && ::mkdir(target.c_str(), 0700) == 0;
  if (!made) made = ::mkdir(target.c_str(), 0777) == 0;
  return made ? Fail(err, kErrNone, 1) : Fail(err, kErrNotFound, 0);
}

}  // namespace lw

using lw::Fail;
using lw::kErrBadRequest;
using lw::kErrNone;
using lw::kErrNotFound;
using lw::kErrNotInitialised;
using lw::kStatusDone;
using lw::kStatusFailed;

// The path of this name is the front-end object's data folder.
LW_API int32_t LWGetDefaultNTHDataExchangePath(char* buffer, uint32_t size, int* err,
                                               uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    lw::SLWFrontendObject* frontend = lw::Frontend();
    if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
    return frontend->GetDataFolder(buffer, size, err, timeout);
  });
}

LW_API int32_t LWGetDefaultNTHDataExchangePathW(char16_t* buffer, uint32_t size, int* err,
                                                uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    lw::SLWFrontendObject* frontend = lw::Frontend();
    if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
    return frontend->GetDataFolderW(buffer, size, err, timeout);
  });
}

// Follows the rules of StoreFolder: a missing '/' is added, and null or "" brings back the
// default.
LW_API int32_t LWSetDefaultNTHDataExchangePath(const char* path, int* err, uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    lw::SLWFrontendObject* frontend = lw::Frontend();
    if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
    return frontend->SetDataFolder(path, err, timeout);
  });
}

LW_API int32_t LWSetRegistryPathExtension(const char16_t* extension, int* err, uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    lw::SLWFrontendObject* frontend = lw::Frontend();
    if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
    return frontend->SetRegistryPathExtension(extension, err, timeout);
  });
}

namespace {

// The search of LWExistFile and LWExistDirectory, copied into the caller's buffer.
int32_t ExistSearch(char16_t* result, uint32_t size, const char16_t* name, bool directory, int* err,
                    uint32_t timeout) {
  lw::SLWFrontendObject* frontend = lw::Frontend();
  if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (!result || size == 0 || !name) return Fail(err, kErrBadRequest, kStatusFailed);
  char16_t extension[260] = {};
  // A lock that is not obtained leaves the extension empty; SearchFileW then asks for the lock
  // again and reports its own failure.
  if (frontend->initialised == 1 && frontend->lock.Lock(false, timeout) == kStatusDone) {
    std::memcpy(extension, frontend->registryPathExtensionW, sizeof extension);
    frontend->lock.Unlock();
  }
  char16_t* path = nullptr;
  uint32_t length = 0;
  const int found = frontend->SearchFileW(1, name, extension, &path, &length, err, timeout);
  if (found != kStatusDone) return found;
  std::u16string text(path, length);
  std::free(path);
  // Tested after the search, so a file found first gives 21 even if a later folder holds a
  // directory of that name.
  if (directory) {
    if (!lw::IsAccessibleDirectory(lwos::Utf16ToUtf8(text))) {
      return Fail(err, kErrNotFound, kStatusFailed);
    }
    if (text.empty() || text.back() != u'/') text += u'/';
  }
  // Comes after the '/' was added, so size must cover path, slash and terminator. Nothing is
  // written to result when it is too small.
  if (text.size() + 1 > size) return Fail(err, kErrBadRequest, kStatusFailed);
  std::memcpy(result, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return Fail(err, kErrNone, kStatusDone);
}

}  // namespace

LW_API int32_t LWExistFile(char16_t* result, uint32_t size, const char16_t* name, int* err,
                           uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    return ExistSearch(result, size, name, false, err, timeout);
  });
}

LW_API int32_t LWExistDirectory(char16_t* result, uint32_t size, const char16_t* name, int* err,
                                uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    return ExistSearch(result, size, name, true, err, timeout);
  });
}

// Returns 1 or 0 as the function behind it does, not the status values of the other exports. A
// null path is passed on with length 0 and gives error 5.
LW_API int32_t LWCheckOrCreateDirectory(const char* path, int32_t /*flag*/, int* err) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    return lw::CheckOrCreateDirectory(path, path ? static_cast<uint32_t>(std::strlen(path)) : 0,
                                      err, true);
  });
}

// Uses no front-end object and therefore works before the core runtime exists.
LW_API int32_t LWDeleteFiles(const char* folder, const char* mask, int* err) {
  return lw::GuardExport(err, int32_t{-1},
                         [&]() -> int32_t { return lw::DeleteFiles(folder, mask, err); });
}

LW_API int32_t LWDeleteTempFiles(const char* mask, int* err, uint32_t timeout) {
  return lw::GuardExport(err, int32_t{-1}, [&]() -> int32_t {
    lw::SLWFrontendObject* frontend = lw::Frontend();
    if (!frontend) return Fail(err, kErrNotInitialised, kStatusFailed);
    return frontend->DeleteTempFiles(mask, err, timeout);
  });
}
