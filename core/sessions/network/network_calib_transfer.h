#pragma once
// The bulk data the network calibration sends a remote core besides its short requests: its
// display calibrations, the blend image of one of its displays and the correction preview's
// result. Each goes as one data block (request 14) that starts with an SLWRemoteEntry header.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {

// Kinds of the data blocks.
inline constexpr int32_t kRemoteKindBlendImages = 1;
inline constexpr int32_t kRemoteKindDisplayCalibs = 15;
inline constexpr int32_t kRemoteKindCorrection = 16;
inline constexpr int32_t kRemoteKindReleaseSuper = 17;

// The headers of the three blocks: the display calibrations of the core's remote index (count
// transfer records), the blend images (1 or 2) of a display of a compound, the correction result
// (one record of itemSize bytes).
SLWRemoteEntry DisplayCalibrationsEntry(int32_t remoteIndex, int32_t count);
SLWRemoteEntry BlendImagesEntry(int32_t display, int32_t compound, int32_t count);
SLWRemoteEntry CorrectionResultEntry(int32_t itemSize);
// The header (no payload) that has a core mark the super compound of its display-list entry as
// replaced.
SLWRemoteEntry ReleaseSuperCompoundEntry(int32_t entryIndex);

// The next core, from index from on, that takes part (is connected) and has a display chosen;
// remoteCores.size() when none is left.
size_t NextCoreWithDisplays(const std::vector<SLWNetCalibCoreNode>& cores, size_t from);

// The pixels of a display's blend data nearest to the image's corners, in the order top-left,
// top-right, bottom-left, bottom-right (column and row of each).
struct SLWBlendCorners {
  int32_t column[4] = {};
  int32_t row[4] = {};
};

// Walks a float RGB image (width x height, rows in order) for its valid pixels (third channel
// above 0.5): each corner takes the valid pixel of least squared distance from it (the first
// found in row order on a tie); corners stay as they were when no pixel is valid. With mark,
// an image of the same size, every valid pixel is set to {0.9, 0.9, 0.9} there. The number of
// valid pixels.
size_t FindBlendCorners(const float* rgb, int32_t width, int32_t height, SLWBlendCorners* corners,
                        float* mark = nullptr);

// The super compound packed in sendBuffer (data kind 12) to the first connected core from *index
// on (*index becomes its position). 0 sent (err 0); 1 with err 21 no core left; -1 with err 81
// (an empty buffer) or 74 (not handed over).
int SendSuperCompound(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                      const std::vector<uint8_t>& sendBuffer, const SLWNetBlockSender& send,
                      int* err);

// The blend value a display's blend images are combined with: the method's (when its flags make
// it valid) or that of the display's compound (its display arrangement).
int32_t NetBlendValue(const SLWNetGeoMethod& geo, const SLWNetCompoundNode* compound);

struct SLWNetBlendImagesRequest {
  int32_t blendValue = 0;      // NetBlendValue
  bool separateImage = false;  // with blend value 0: the display's own image goes first, apart
  float dilation = 0.0f;       // as a one-core compound dilates its overlap codes
  SLWNetBlockSender send;
};

// The blend images of the current display (the first part of vSuperParts) for its core: its warp
// grid becomes the 2 x 2 grid of its blend data's corner pixels, its valid pixels are marked in
// the super compound's camera image (set->cameraImage, same size and both float RGB), and the
// blend data of every part are combined into one blend image (CombineBlendImages) behind the
// blend-images header in *buffer, with the display's own image first, apart, when the request
// asks for it. The parts' blend data are released on every path. 0 sent (err 0); -1 with err 81
// (no parts, a first part without calibration or compound), 37 (the grid not made), the
// combiner's error, or 74 (not handed over).
int SendBlendImages(SLWNetWorkingSet* set, const SLWNetBlendImagesRequest& request,
                    std::vector<uint8_t>* buffer, int* err);

// --- a core's calibration data ----------------------------------------------------------------

// The session's own data set could not be held for the work.
inline constexpr int kErrNetOwnSetNotHeld = 19;

struct SLWCoreDataRequest {
  int32_t step = 0;          // the sequence's step (15, 45 or 46)
  int32_t previousStep = 0;  // the step before it
  // The step tables let go when the user went back from the results: 1 done.
  std::function<int()> releaseStepTables;
  // The core's row of the progress log made current.
  std::function<void(const SLWNetCalibCoreNode&)> showCore;
  SLWNetRequestSender send;
};

// Asks the next core from *index on that takes part and has a display chosen (*index becomes its
// position) for its calibration compounds (request 12). Going back from the results (a step of
// 43 or lower after one of 44 or higher) lets the step tables go first; the core's row of the
// progress log is made current unless the step before was 14 or the results are reached (44 or
// higher); at step 15 the compounds the core sent before are dropped. 0 sent (err 0); 1 with
// err 21 no core left; -1 with err 50 (the step tables not let go) or 75 (not handed over).
int RequestCoreData(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                    const SLWCoreDataRequest& request, int* err);

// Flags of a transfer record.
inline constexpr int32_t kTransferKindDisplayCalib = 5;
inline constexpr int32_t kTransferDisplayRecord = 0x1;
inline constexpr int32_t kTransferGridRecord = 0x2;
inline constexpr int32_t kTransferRectangleMode = 0x100;

// The display calibrations of the manual adjustment across cores for the next core from *index on
// that takes part and has a display chosen (*index becomes its position), in *buffer behind their
// header (kind 15, the core's remote index, the record count): first a grid record (kind 5, flags
// 0x2, the remote index) of the state's common grid, then a display record (kind 5, flags 0x1)
// for the state's first core entry of the core's name and every later one of that name: in
// rectangle mode the display's own warp grid and the content rectangle its content grid's corners
// span (the whole content without them), otherwise the content grid as a grid image and the whole
// content; each with the display's device record (a cleared one when the state has none). Flag
// 0x100 marks every record in rectangle mode. A transfer record keeps its kind and flags in its
// two leading words, its index in its compound's id, its content rectangle in the compound's
// part-content block and its device record as the compound's display. Sent as request 14 to the
// core. 0 sent (err 0); 1 with err 21 no core left; -1 with err 81 (no remote index), 13 (a
// negative remote index, or state lists of different lengths), 5 (no valid state, or no entry of
// the core), 43 (memory), 75 (a record not written, or not handed over).
int SendDisplayCalibrations(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                            const lw::SLWManualMPState* state, const SLWNetBlockSender& send,
                            std::vector<uint8_t>* buffer, int* err);

// --- the correction preview's result ----------------------------------------------------------

// The correction preview's result (the display-correction record as the correction agent wrote
// it back) packed in *buffer behind the correction header (type 4, kind 16, count 1, the record's
// size): one transfer record of the correction kind whose second leading word names the parts it
// carries, by the record's change word: always its compound; 0x1 the warp grid, 0x4 the colour
// factors, 0x2 the render flags in force and the kept content ratio (in the compound's method),
// 0x10 the per-display correction entries. 1 with err 0 packed, or err 1 nothing to send (no
// record, no remote core in it, or nothing changed: the buffer emptied); -1 with err 37 (a part
// not copied) or 43 (memory).
int PackCorrectionResult(const lw::SLWDisplayCorrection* record, std::vector<uint8_t>* buffer,
                         int* err);

// The packed correction result to the next connected core from *index on (*index becomes its
// position), addressed to the super compound that core holds for the run: the number the core's
// entry in the display-correction record names (its first target word, as the correction
// preview's start found it among the core's display list). 0 sent (err 0); 1 with err 21 no core
// left; -1 with err 21 (a buffer without a record, no entry of the core, or one without a
// number), 5 (no record), 75 (not handed over).
int SendCorrectionRecord(const std::vector<SLWNetCalibCoreNode>& cores, size_t* index,
                         const lw::SLWDisplayCorrection* record, std::vector<uint8_t>* buffer,
                         const SLWNetBlockSender& send, int* err);

}  // namespace LWRunTimeEnvironement
