/*
 * Lists a folder by splitting a pattern into folder and mask, reading the folder, and turning each
 * matching name and its stat result into an entry. Entries are then sorted with "." and ".."
 * first. FillFindData later copies one entry into a fixed-size record, in 8-bit or UTF-16 form,
 * and refuses names that do not fit.
 */
#include "platform/os/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/os/utf_text.h"

namespace lwos {

namespace {

constexpr uint64_t kEpochDifference = 11644473600ULL;  // seconds from 1601 to 1970

// Folds ASCII letters only, whatever the locale; the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Counts 100 ns ticks from 1601, split into low and high halves. A time before 1970 works through
// unsigned wrap-around: tv_sec -1 plus the offset gives 11644473599.
FILETIME ToFileTime(const timespec& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + kEpochDifference) * 10000000ULL +
                         static_cast<uint64_t>(time.tv_nsec) / 100;
  return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

// Names equal but for case fall back to byte order, so "A" sorts before "a" and the result does
// not depend on the order readdir gives.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size() || (a.size() == b.size() && a < b);
}

int Rank(const std::string& name) {
  return name == "." ? 0 : name == ".." ? 1 : 2;
}

DirectoryEntry EntryOf(const std::string& name, const struct stat& st) {
  DirectoryEntry entry;
  entry.name = name;
  entry.attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.attributes |= kFileAttributeReadOnly;
  // Rank 2 leaves out "." and "..", which start with a dot but are not hidden.
  if (!name.empty() && name[0] == '.' && Rank(name) == 2) entry.attributes |= kFileAttributeHidden;
  // The normal attribute stands only alone, so it is set when no other applies.
  if (entry.attributes == 0) entry.attributes = kFileAttributeNormal;
  entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  entry.creationTime = ToFileTime(st.st_ctim);
  entry.lastAccessTime = ToFileTime(st.st_atim);
  entry.lastWriteTime = ToFileTime(st.st_mtim);
  return entry;
}

// Zeroing the record also supplies the name's terminator, and leaves the name empty when the
// caller then refuses it.
template <typename Record>
void FillCommon(const DirectoryEntry& entry, Record* record) {
  std::memset(record, 0, sizeof(*record));
  record->dwFileAttributes = entry.attributes;
  record->ftCreationTime = entry.creationTime;
  record->ftLastAccessTime = entry.lastAccessTime;
  record->ftLastWriteTime = entry.lastWriteTime;
  record->nFileSizeHigh = static_cast<uint32_t>(entry.size >> 32);
  record->nFileSizeLow = static_cast<uint32_t>(entry.size);
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  // fnmatch would demand a dot for "*.*" and miss a name such as "README".
  if (mask == "*.*") mask = "*";
  // Only '*' and '?' are wildcards of a file mask: brackets and backslashes match themselves.
  std::string pattern;
  pattern.reserve(mask.size());
  for (const char c : mask) {
    // The mask "a[1].txt" becomes "a\[1\].txt", so the brackets are literal.
    if (c == '[' || c == ']' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  const std::string text(name);
  // Without FNM_PERIOD a leading dot is ordinary, so "*" also takes ".", ".." and dot files.
  return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

bool ListDirectory(const std::string& pattern, std::vector<DirectoryEntry>* entries) {
  if (entries == nullptr) return false;
  entries->clear();
  if (pattern.empty() || pattern.back() == '/') return false;
  const size_t slash = pattern.rfind('/');
  // "a/b*" gives folder "a" and mask "b*"; "/b*" keeps "/" as its folder, where the plain
  // substring would be empty.
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return false;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string name = item->d_name;
    if (!MatchesFileMask(name, mask)) continue;
    struct stat st {};
    // Follows a symbolic link first, then describes the link itself if its target is missing. An
    // entry that fails both, such as one deleted meanwhile, is skipped.
    if (::fstatat(::dirfd(dir.get()), item->d_name, &st, 0) != 0 &&
        ::fstatat(::dirfd(dir.get()), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    entries->push_back(EntryOf(name, st));
  }
  std::sort(entries->begin(), entries->end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    const int ra = Rank(a.name), rb = Rank(b.name);
    return ra != rb ? ra < rb : LessIgnoringCase(a.name, b.name);
  });
  return true;
}

bool FillFindData(const DirectoryEntry& entry, FindDataA* record) {
  FillCommon(entry, record);
  // One place stays free for the terminator, so the longest name accepted is 259 bytes.
  if (entry.name.size() >= sizeof(record->cFileName)) return false;
  std::memcpy(record->cFileName, entry.name.data(), entry.name.size());
  return true;
}

bool FillFindData(const DirectoryEntry& entry, FindDataW* record) {
  FillCommon(entry, record);
  const std::u16string wide = Utf8ToUtf16(entry.name);
  // Measured after conversion, in UTF-16 units: a character outside the basic plane takes two of
  // the 259.
  if (wide.size() >= std::size(record->cFileName)) return false;
  std::memcpy(record->cFileName, wide.data(), wide.size() * sizeof(char16_t));
  return true;
}

}  // namespace lwos
