#pragma once
// Listing the entries of a folder that match a file-name mask, as the Windows file search gives
// them: the mask is the last component of the pattern, '*' matches any run of characters and '?'
// any one, letters match without regard to case, "*.*" matches every name, and "." and ".."
// come first where the mask takes them; the other names follow in case-insensitive order. The
// find records are the file search's 320-byte (8-bit names) and 592-byte (UTF-16 names)
// records, filled from an entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"

namespace lwos {

inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeNormal = 0x80;

struct DirectoryEntry {
  std::string name;  // UTF-8
  uint32_t attributes = 0;
  uint64_t size = 0;
  FILETIME creationTime{};  // the status change time: Linux keeps no creation time here
  FILETIME lastAccessTime{};
  FILETIME lastWriteTime{};
};

// True when the name matches the mask ('*', '?', letters of either case).
bool MatchesFileMask(std::string_view name, std::string_view mask);

// The entries of the pattern's folder (the current folder without one) that match its last
// component. False when the folder cannot be read or the pattern is empty or ends in '/'.
bool ListDirectory(const std::string& pattern, std::vector<DirectoryEntry>* entries);

template <typename CharT>
struct FindData {
  uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  CharT cFileName[260];
  CharT cAlternateFileName[14];
};
using FindDataA = FindData<char>;
using FindDataW = FindData<char16_t>;
static_assert(sizeof(FindDataA) == 320);
static_assert(sizeof(FindDataW) == 592);

// The record of an entry, zeroed first; false (name empty) for a name that does not fit.
bool FillFindData(const DirectoryEntry& entry, FindDataA* record);
bool FillFindData(const DirectoryEntry& entry, FindDataW* record);

}  // namespace lwos
