#pragma once
// Reader of one channel of a text grid file: the grid's width and height on the first two lines,
// then one line of width values per row (non-negative values, negative ones marking holes). The
// text-grid import reads its X file into channel 0 and its Y file into channel 1 of one image,
// each value also adding 0.6 to the pixel's third channel, so that channel tells which files
// held a value there.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Reads the file (opened "rb") into channel 0 or 1 of a width x height image of three 32-bit
// float channels (format 6), which the image already is or is made (zeroed). A line of fewer than
// 4 characters is skipped; a value of 0 or more is stored in the channel and adds 0.6 to the third
// channel, a negative one leaves the pixel. 1 after height value lines; 0 for a null path or
// image or a channel other than 0 and 1; -1 when the file does not open, its size lines are not
// positive numbers, the image cannot be made, a value line holds fewer than width values or the
// file ends early (the rows already read stay).
int ReadGridChannelFile(const char* path, SLWImage* image, int32_t channel);

// The width and height the file's two size lines give, read as ReadGridChannelFile reads them,
// without reading its values: 1, -1 when the file does not open or the sizes are not positive.
int ReadGridFileSize(const char* path, int32_t* width, int32_t* height);

}  // namespace lw
