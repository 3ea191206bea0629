#pragma once
// The bulk data the network calibration sends a remote core besides its short requests: its
// display calibrations, the blend image of one of its displays and the correction preview's
// result. Each goes as one data block (request 14) that starts with an SLWRemoteEntry header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sessions/network_calib_session.h"
#include "core/sessions/network_compound_blend.h"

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

}  // namespace LWRunTimeEnvironement
