#pragma once
// The display pose files (.dpp) beside a calibration set: one 2904-byte display pose record per
// display, written by the calibration session, tagged with the core name, the display name and
// the creation time of the calibration it belongs to. Loading the set copies each file's pose,
// intrinsics and map descriptors into the display of exactly that calibration.
#include <cstdint>

#include "core/imaging/records/calib_set_content.h"
#include "core/runtime/records/display_pose_record.h"

namespace lw {

// File offsets of the fields the reader uses.
inline constexpr size_t kPoseFileCreatedAt = 4;        // SYSTEMTIME
inline constexpr size_t kPoseFileCoreNameAt = 20;      // char[72]
inline constexpr size_t kPoseFileDisplayNameAt = 608;  // zero-terminated UTF-16
inline constexpr size_t kPoseFileDisplayNameEnd = 1420;
inline constexpr size_t kPoseFileIntrinsicsAt = 2024;  // SLWIntrinsicParameter

// The first display of the content's display array whose core name and display name (the wide
// uidStr of its record) equal the given ones; failing that, when displayName holds a '\' after
// its first character, the first of the same core whose display name starts with displayName
// up to and including its last '\'. 1 with its index; 0 and index -1 otherwise, also for a
// missing core name or an empty display name.
int FindSetDisplayByName(const SLWCalibSetContent* content, int32_t* index,
                         const char16_t* displayName, const char* coreName);

// Reads every "*.dpp" file of the content's folder (a '/' is appended to the content's path when
// it ends in no separator) and copies each valid record whose display is in the set and whose
// creation time equals that display's compound's into the display, with the file's path. Later
// files overwrite earlier ones for the same display; unreadable, short, invalid and unmatched
// files are skipped. 1 and err 0 when the folder holds any .dpp entry; 0 and err 21 otherwise.
int ReadDisplayPoseFiles(SLWCalibSetContent* content, int* err);

}  // namespace lw
