#pragma once
// The layout of a manual adjustment across cores: every selected display of every core placed on
// one content canvas, in a row, a column or a grid, before the preset goes to the cores. The
// preset's words (manual_compound.h): the fill word (no margins), the two mode words (the second
// the arrangement: 0 a row, 1 a column, 2 a grid; 3 the compounds chosen per core), the canvas
// width and height; the embedded entry's area holds the used area's offset and size.
#include <cstdint>

#include "core/runtime/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// Arrangements of the preset's second mode word.
inline constexpr int32_t kPresetRow = 0;
inline constexpr int32_t kPresetColumn = 1;
inline constexpr int32_t kPresetGrid = 2;
inline constexpr int32_t kPresetPerCore = 3;
// The longer side of a canvas with margins is at most this many pixels.
inline constexpr float kPresetCanvasMost = 3072.0f;

inline int32_t& PresetFirstMode(lw::SLWManualMPPreset& preset) { return preset.iWords[1]; }
inline int32_t& PresetSecondMode(lw::SLWManualMPPreset& preset) { return preset.iWords[2]; }

// *out becomes a copy of *in laid out: each entry's area (on entry its display's width and
// height in its last two values) becomes its place on the canvas, normalised to 0..1; the canvas
// size is stored, and without the fill word the used area (the extent fitted to the camera
// ratio). A grid keeps at most rows x columns entries (gridColumns rows of gridRows entries). 1;
// 0 with err 5 (no preset), 13 (no entries, an unknown arrangement, a grid without rows or
// columns, or an extent not above 0) or 43 (memory).
int LayoutManualPreset(lw::SLWManualMPPreset* out, const lw::SLWManualMPPreset* in, int* err);

}  // namespace LWRunTimeEnvironement
