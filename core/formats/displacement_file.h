#pragma once
// The X and Y displacement files of a display (named in its extern parameters) read back into a
// displacement map: one float plane of 3 channels, x and y displacement in pixels and a
// validity that counts the files that had a value there.
#include <cstdint>

#include "core/formats/extern_param_xml.h"
#include "core/imaging/images/image.h"

namespace lw {

// Flag bit of ReadDisplacementFile: the Y file's rows are mirrored.
inline constexpr int32_t kDisplacementMirroredRows = 1;

// The file (strDisplacementFileX with isX, else strDisplacementFileY) must start with the width
// and the height on lines of their own (LF or CR LF). Without fill: 1 when height rows follow.
// With fill: a map of another shape is recreated (width x height, 3 float channels, zeroed;
// nothing is allocated before the size lines matched), then each value other than the missing
// marker -1 (read in the C locale) becomes value x width - column (X) or value x height - row
// (Y; mirrored: height - value x height - row) and adds 1 to the validity. 1 read; 0 for a bad
// argument, a file that cannot be read, size lines that differ or fewer rows than height (the
// rows read stay filled).
int ReadDisplacementFile(const SLWExternParameter* files, SLWImage* map, int32_t width,
                         int32_t height, int32_t isX, int32_t fill, int32_t flags);

}  // namespace lw
