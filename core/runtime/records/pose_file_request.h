#pragma once
// The request a caller builds for one write of a projector pose file: the output path and the
// writer's options.
#include <cstdint>

namespace lw {

struct SLWPoseFileWriteRequest {
  char path[260];     // multibyte, NUL-terminated; an empty path refuses the write
  char rootName[72];  // root element name; the writer puts the maker name in when empty
  int32_t bWithIntrinsic;
  int32_t bSymmetricFrustrum;
  int32_t bClearedDistorsion;
  int32_t bTransposed;
};
static_assert(sizeof(SLWPoseFileWriteRequest) == 348);

}  // namespace lw
