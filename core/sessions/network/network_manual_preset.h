#pragma once
// The layout of a manual adjustment across cores: every selected display of every core placed on
// one content canvas, in a row, a column or a grid, before the preset goes to the cores. The
// preset's words (manual_compound.h): the fill word (no margins), the two mode words (the second
// the arrangement: 0 a row, 1 a column, 2 a grid; 3 the compounds chosen per core), the canvas
// width and height; the embedded entry's area holds the used area's offset and size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_remote_commands.h"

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

// --- the preset to the cores -------------------------------------------------------------------

// The data kind of a manual layout, the size of the method block behind it and the command that
// has a core take up a compound of its own.
inline constexpr int32_t kRemoteKindManualLayout = 13;
inline constexpr size_t kManualMethodBlockSize = 176;
inline constexpr int32_t kRemoteCommandTakeCompound = 15;

// A laid-out preset as the cores take it (data kind 13) in *buffer: the header {0, -1, -1, -1,
// 13, ..., 1, the preset's size}, the preset (its 1604-byte header, the entry count and the
// entries), then the method block: the method's defaults with geometry 5 (manual), render flags
// 83, no kept ratio and the display arrangement of the preset's (2 a row, 3 a column, 1 a grid;
// with the method's blend value valid also at +16), then the edge blend {1, 0.5, 0.2, 0.5}.
// 1; 0 with err 43 (memory or a preset that does not write).
int PackManualPreset(const lw::SLWManualMPPreset& preset, const SLWNetGeoMethod& geo,
                     std::vector<uint8_t>* buffer, int* err);

// The preset of the session (channel 161) made ready for the cores. With the compounds chosen
// per core (mode 3; a previous super compound needed, else 13) every connected core takes the
// first of its display compounds adjusted by hand (geometry 5) whose used displays are all among
// its chosen displays (5 when none fits): 1 with err 1. Otherwise the preset is laid out and
// packed into *buffer: 1 with err 0. -1 with err 75 (no preset), 13 (a preset not valid, or the
// layout's), 5 or 43.
// laid (may be null) takes the laid-out preset.
int PrepareManualPreset(std::vector<SLWNetCalibCoreNode>* cores,
                        const lw::SLWManualMPPreset* preset, bool previousSuperCompound,
                        const SLWNetGeoMethod& geo, std::vector<uint8_t>* buffer, int* err,
                        lw::SLWManualMPPreset* laid = nullptr);

// The manual-adjustment state made ready for the cores' displays, which come without a canvas:
// emptied, then the canvas and the common grid of the compound each core makes of the laid-out
// preset (ManualCompoundGrid), or, with the compounds chosen per core (laid null), of the previous
// super compound (its camera image's size and its warp grid). Not valid until displays join. 1;
// -1 with err 13 (a canvas not above 0) or 43 (memory).
int PrepareManualCanvas(const lw::SLWManualMPPreset* laid, const lw::SLWCalibData& previous,
                        lw::SLWManualMPState* state, int* err);

// The packed preset to the next connected core from *index on (*index becomes its position),
// its taken-up compounds forgotten. 0 sent; 1 with err 21 no core left; -1 with err 81 (an empty
// buffer) or 75 (not handed over).
int SendManualPreset(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                     const std::vector<uint8_t>& buffer, const SLWNetBlockSender& send, int* err);

// The next connected core from *index on is asked to take up its first taken-up compound
// (command 15 by compound id). 0 sent; 1 with err 21 no core left; -1 with err 81 (none taken
// up), 13 (a negative id) or 75 (not handed over).
int FinishManualPreset(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                       const SLWNetCommandSender& send, int* err);

}  // namespace LWRunTimeEnvironement
