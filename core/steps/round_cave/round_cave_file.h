#pragma once
// The round-cave file "roundcave.lwx": the round cave's record as text, one "name<TAB>value" line
// each (CR LF), followed by the view the geometry gives (the screen's corners, the fields of
// view and the frustum angles) for the programs that render the cave's content. Only the
// record's 29 values are read back.
#include <cstddef>
#include <string>

#include "core/runtime/records/round_cave_record.h"

namespace lw {

// The file's name, opened in the process's current folder.
inline constexpr const char* kRoundCaveFileName = "roundcave.lwx";

// The view of a round cave from its geometry: the corners of the projected image on the chord
// (x, y, z; left top, left bottom, right bottom, right top), the fields of view and aspect, the
// eye's offset and the frustum's angles (degrees).
struct SLWRoundCaveView {
  float lt[3], lb[3], rb[3], rt[3];
  float fovH, fovV, aspect;
  float shiftX, shiftY;
  float angleLeft, angleTop, angleRight, angleBottom;
};
SLWRoundCaveView DeriveRoundCaveView(const SLWRoundCaveRecord& record);

// The file's text for the record.
std::string RoundCaveFileText(const SLWRoundCaveRecord& record);
// Writes the file (through a temporary file beside it, so that a failed write leaves the old
// one). 1, -1 when it cannot be written.
int WriteRoundCaveFile(const char* path, const SLWRoundCaveRecord& record);

// The record from the file's text: its 29 values in their order; with more than 27 of them
// (finite), the adjustment part brought into its limits and the geometry's six measured values
// into their ranges, 1. Otherwise the record is defaulted, -1.
int ParseRoundCaveText(const char* text, size_t size, SLWRoundCaveRecord* record);
// The same from the file (at most 64 KiB of it); -1 with the record defaulted when it cannot be
// read.
int ReadRoundCaveFile(const char* path, SLWRoundCaveRecord* record);

}  // namespace lw
