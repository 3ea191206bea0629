#pragma once
// The images a display pose file (.dpp) keeps behind its 2904-byte record for the 3D-model
// computation: the display's displacement map, a second map and the user's mask, one after
// another as raw rows, laid out as the display record's three descriptors say (an empty
// descriptor takes no bytes). The file is outside data: every size is checked against its
// descriptor's own layout and against what the file holds before anything is used.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace LWRunTimeEnvironement {

// The three images of a pose file, in file order.
inline constexpr int32_t kPoseFileDisplacement = 0;
inline constexpr int32_t kPoseFileSecondMap = 1;
inline constexpr int32_t kPoseFileUserMask = 2;

// The displacement map for a display of w x h: the file's first image, when it holds three
// float channels and is at most (w + 1) x (h + 1), into M ((w + 1) x (h + 1), three floats a
// pixel), each row widened by repeating its last pixel and the missing rows repeating the last
// one. 1 read; 0 (M untouched) when the file has no such map or cannot be read.
int ReadPoseFileDisplacement(const char* path, const lw::SLWImageDesc (&images)[3], int32_t w,
                             int32_t h, lw::SLWImage* M);

// The second image (where the measuring camera saw each display pixel: three floats a pixel) at
// its recorded size, into image (one plane). 1 read; 0 when the file records none of at least
// 1 x 1 with three float channels; -1 when its bytes cannot be read.
int ReadPoseFileSecondMap(const char* path, const lw::SLWImageDesc (&images)[3],
                          lw::SLWImage* image);

// The user's mask (the third image, 8-bit or converted to 8 bits) brought to w x h by area
// interpolation, then 255 where above 128 and 0 elsewhere, into N (8-bit grey). 1 read; 0 (N
// untouched) when there is none or it cannot be read.
int ReadPoseFileUserMask(const char* path, const lw::SLWImageDesc (&images)[3], int32_t w,
                         int32_t h, lw::SLWImage* N);

// Clears every pixel of plane 0 of a float image whose mask value at the same column and row is
// 128 or below; pixels beyond the mask's size stay. Nothing for a mask that is not 8-bit.
void ApplyUserMask(lw::SLWImage* image, const lw::SLWImage& mask);

}  // namespace LWRunTimeEnvironement
