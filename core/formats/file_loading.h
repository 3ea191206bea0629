#pragma once
// Loading files into the core's arrays: whole files as bytes, and text files as the 16-bit text
// that the XML DOM parses. Text arrays hold a NUL-terminated text; their count includes the
// terminator.
//
// 8-bit text files are UTF-8: each valid sequence becomes its UTF-16 code units. A byte that
// starts no valid sequence becomes the code unit of its own value (as the one-to-one widening of
// older files' 8-bit text gives it), so ASCII files and files of 8-bit Western text both load.
#include <cstdint>
#include <cstdio>

#include "core/runtime/base/array.h"

namespace lw {

using SLWByteArray = SLWArray<uint8_t>;
using SLWWideTextArray = SLWArray<char16_t>;

// Appends the whole file (opened "rb") to the array; with clearFirst the count is 0 first.
// 1; 0 for a missing path, a file that does not open, an empty file, no memory or a short read,
// and after a failure the count is what it was before the call.
int AppendFileBytes(SLWByteArray* bytes, const char* path, int clearFirst);
// The same for a UTF-16 path.
int ReadFileToArray(const char16_t* path, SLWByteArray* bytes, int clearFirst);

// From the file's position to its end, read as 16-bit units (an odd last byte ignored): count =
// units + 1 with the terminator set. At the end already: 1 with count 0. 0 (count 0) for a null
// file, no memory or a short read.
int ReadUtf16Tail(SLWWideTextArray* text, FILE* file);
// From the file's position to its end as 8-bit text (see above): count = units + 1 with the
// terminator set. At the end already: 1 with count 0. 0 (count 0) for a null file, no memory or
// a short read.
int ReadTextAsWide(SLWWideTextArray* text, FILE* file);

// Count 0, then the whole file as 8-bit text (ReadTextAsWide). 0 for a missing or empty path or
// a file that does not open. The path is UTF-8 (LoadTextFile) or UTF-16 (LoadTextFileW).
int LoadTextFile(const char* path, SLWWideTextArray* text);
int LoadTextFileW(SLWWideTextArray* text, const char16_t* path);

}  // namespace lw
