#pragma once
// The files a playlist names: resolving a name against the presenter's folder, the media kind
// of a file extension, the files an image-sequence mask matches and the size text of entries.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/directory_listing.h"

namespace lw {

// The longest path a playlist entry holds (the terminator makes 260).
inline constexpr size_t kMaxPlaylistPath = 259;

// A name that stands by itself: it holds ':' or begins with a separator.
bool IsAbsolutePlaylistPath(std::u16string_view path);
// The name as it is (no folder, or an absolute name), else the folder followed directly by the
// name (folders end with their separator). False when the result is empty or longer than
// kMaxPlaylistPath.
bool ResolvePlaylistPath(std::u16string_view name, const char16_t* folder, std::u16string* out);
// 1 when the path is not empty and names a regular file that can be opened for reading.
int IsReadableFile(const char16_t* path);
// The media category and format of a file extension (without the dot): 1 image, 2 video,
// 3 calibration or command file; unknown extensions are videos of format 5. 0 for null.
int ClassifyMediaExtension(const char16_t* extension, int32_t* category, int32_t* format);
// The number of files the mask matches; *first the first match, *total the summed sizes. 0 (and
// total 0) for a null or empty mask or no match.
int32_t FindPlaylistFiles(lwos::DirectoryEntry* first, const char16_t* mask, uint64_t* total);
// The size in binary units, truncated ("512 B", "1.5 KiB", "2.25 GiB"), into 260 characters. 1
// written; 0 for a null buffer.
int FormatByteSize(char16_t* buffer, uint64_t bytes);

}  // namespace lw
