#pragma once
// The two small XML files that carry a projector's calibration to outside tools: the pose file
// (the view matrix and, optionally, the intrinsics, distortion and image size under a root
// whose name the request gives) and the intrinsics file (root "Projector"). Both are written as
// 8-bit text with CR LF line ends and replace their target only once written whole.
#include <cstdint>

#include "core/runtime/records/pose_file_request.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// Writes the pose (usable, either form) as a pose file with the request's options; an empty
// root name is set to "Orvane" in the request. The distortion values are written only when
// intrinsics of the pose's own size are given and the request does not clear them. 1 written;
// 0 for an empty path, an unusable pose or a failed write.
int WriteProjectorPoseFile(const SLWPoseRecord* pose, SLWPoseFileWriteRequest* request,
                           const SLWIntrinsicParameter* intrinsics);
// 1 written; 0 for a null path, a size below 1 or a failed write.
int WriteProjectorIntrinsicsFile(const SLWIntrinsicParameter* intrinsics, const char* path);

// Reads a pose file into the record (zeroed first), direction form, for width x height (both
// positive), or for the file's Projector/Image size (1920 x 1200 when it has none). The view
// size and centre come from intrinsics of that size, else from the file's own intrinsics of
// that size, else the default view. 1 read; 0 for a missing or malformed file, a missing
// matrix value or a singular rotation (the record then zero).
int ReadProjectorPoseFilePose(SLWPoseRecord* pose, const char* path, int32_t width, int32_t height,
                              const SLWIntrinsicParameter* intrinsics);
// Reads an intrinsics file (root Projector) for width x height into the record (zeroed first).
// 1 read; 0 for a size below 1, another root, an image of another size or a missing value (the
// values read so far stay).
int ReadProjectorPoseFileIntrinsics(SLWIntrinsicParameter* intrinsics, const char* path,
                                    int32_t width, int32_t height);

}  // namespace lw
