#pragma once
// File entries and file lists: the entry record that the lists of the presenter, the export and
// the front end carry (class and format from the extension, where the name and the extension
// start), the collection of a folder's matches into arrays, the media filter of the presenter's
// exchange folder and the packing of a list into a control-data block of type 10.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/directory_listing.h"

namespace lw {

inline constexpr int32_t kCtrlTypeFileList = 10;
inline constexpr uint32_t kFileListInitBytes = 48;
inline constexpr uint32_t kFileListItemBytes = 976;

struct SLWFileInfo {
  int32_t fileClass;   // ClassifyFileExtension's class; 7 without a usable extension
  int32_t fileFormat;  // -1 none
  int32_t nameOffset;  // of the file name in path (0 without a '/')
  int32_t extOffset;   // of the extension's dot in path
  char path[260];
  int32_t entryId;     // -1 by default
  int32_t entryState;  // the only field a state update sends
  uint8_t entryData[160];
  int32_t entryValues[4];
};
static_assert(sizeof(SLWFileInfo) == 460);

// The cleared entry: all zero, format -1, entry id -1.
void ClearFileInfo(SLWFileInfo* entry);
// Takes the entry's path apart: 0 (class 7, format -1) for an empty path, one ending in '/', a
// file name that starts with '.' or has no '.' after its first character, or one that ends in
// '.'. Otherwise class 3 format -1 and, unless skipClassify, the extension's class and format;
// 1.
int ParseFileInfo(SLWFileInfo* entry, int32_t skipClassify);
// Clears the entry, copies the path (0 for null or 260 bytes or more) and parses it.
int InitFileInfo(SLWFileInfo* entry, const char* path, int32_t skipClassify);

// An exported file as the export writers list it.
struct SLWExportFileEntry {
  SLWFileInfo file;
  char16_t displayName[128];
  char extraName[72];
};
using SLWExportFileEntries = SLWArray<SLWExportFileEntry>;

// The path must parse and the display name be non-empty; the display name is copied (at most
// 127 units), the extra name (at most 71 bytes) or zeroed when empty or null. 1; 0 with the
// whole entry cleared otherwise.
int MakeExportFileEntry(const char* path, SLWExportFileEntry* entry, const char16_t* displayName,
                        const char* extraName, int32_t skipClassify);
// Frees the array of export file entries.
void ReleaseExportFileEntries(SLWExportFileEntries* entries);

// The matches of a folder pattern (its last component a mask) appended in the listing's order,
// "." and ".." included where the mask takes them; count 0 first. 1; 0 for a null or empty
// pattern, no match, a folder that cannot be read or an array that cannot grow (the matches so
// far stay).
int CollectFileMatches(SLWArray<lwos::FindDataA>* matches, const char* pattern);
int CollectFileMatchesW(SLWArray<lwos::FindDataW>* matches, const char16_t* pattern);

// Keeps the records whose file name has an extension of class 1 or 2 (the names of the others
// are cleared in place) and copies them into the block's work buffer (320 bytes each). 1 with
// their count; 0 (count 0, work buffer freed) without records or when memory runs out.
int FilterMediaFiles(int32_t* count, SLWUMA_GUICtrlData* block, lwos::FindDataA* records,
                     int32_t n);

// Another core's file listing as the network controller answers it: a count, then that many
// 320-byte find records (a count past the records is cut to them; a payload shorter than the
// count lists none). Names are ended within their fields. 1, 0 when memory runs out.
int ReadFoundFiles(const uint8_t* payload, uint32_t size, lw::SLWArray<lwos::FindDataA>* found);

// What a type-10 block carries.
struct SLWFileList {
  int32_t mode = 0;  // 0 full list, 1 state update, 2 no item data
  int32_t flagA = 0;
  int32_t flags = 0;
  int32_t valueC = 0;
  int32_t valueD = 0;
  SLWArray<SLWFileInfo> items;
};

// The list into a type-10 block (init buffer and work buffer of 976 bytes an item). 1; 0 for a
// missing block, one without init buffer or of another type, or an unknown mode; -1 when the
// work buffer cannot be had.
int PackFileList(SLWUMA_GUICtrlData* block, const SLWFileList* list);

}  // namespace lw
