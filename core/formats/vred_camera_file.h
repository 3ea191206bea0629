#pragma once
// Camera files of an outside visualisation application: perspective viewpoints (eye, look-at
// point, up vector, opening angle, sensor size, principal point offset) exchanged with the
// core's view poses.
#include <cstdint>

#include "core/runtime/records/pose_record.h"

namespace lw {

struct SLWUMA_GUICtrlData;

// Writes one viewpoint of a look-at pose (a null or empty name writes "Viewpoint"), whole or
// not at all. 1; 0 for no path, a pose not marked valid, or a file that cannot be written.
int WriteVREDCameraFile(const char* name, const SLWPoseRecord* pose, const char* path);

// Reads the viewpoint of that name (and, with width and height both at least 1, of that sensor
// size) into the zeroed record, in look-at form. 1 with error 0; 0 with 13 (empty path or
// name), 109 (no camera file), 21 (no such viewpoint), 75 (a value missing or malformed).
int ReadVREDViewpoint(const char* path, SLWPoseRecord* pose, const char* name, int32_t width,
                      int32_t height, int32_t* error);

// The names of the file's viewpoints (of that sensor size when both are at least 1) into a
// block of control type 62: 72 characters each in the work buffer, their count at offset 1024
// of the zeroed 1028-byte init buffer. 1 with error 0; 0 with 13 (no block, empty path), 43 (no
// memory), 109 (no camera file), 1 (no camera elements).
int ListVREDViewpoints(int32_t* error, SLWUMA_GUICtrlData* block, const char* path, int32_t width,
                       int32_t height);

}  // namespace lw
