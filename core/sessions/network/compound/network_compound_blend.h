#pragma once
// Blending across cores: every display is blended with every display that overlaps it on the
// camera, whichever core drives it. The overlap search picks the parts of one blend; the
// brightness grouping splits them into the displays bright enough to share a soft edge with the
// current one and those that are merged in afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/network/compound/network_compound_collect.h"

namespace LWRunTimeEnvironement {

// The options of the merge, clamped as the blending reads them.
lw::SLWCalibSetHandlingOptions ClampNetBlendOptions(lw::SLWCalibSetHandlingOptions options);

// vSuperParts = display u, then every other display of vCompounds whose bounds touch or overlap
// u's, in vCompounds order. 1; -1 with err 81 (no display, u past the end) or 43 (memory).
int CollectOverlaps(SLWNetWorkingSet* set, size_t u, int* err);

// The parts of one blend split by brightness: group1 is blended together with the first part,
// group2 (with the first part at its head) is merged in by the alternative strip mode.
struct SLWNetBlendGroups {
  std::vector<SLWNetDisplayNode*> group1;
  std::vector<SLWNetDisplayNode*> group2;
  std::vector<float> group2Means;
  bool resetFactors = false;  // group2 holds more than the first part: factors become 1.0
};

// arrangement: the display arrangement code (0 none, 1 grid, 2 row, 3 column). Without an
// arrangement and with an alternative strip mode, a part whose mean factor differs from the
// first part's by more than maxPrjBrightBlendingDifference goes to group2; otherwise every part
// is in group1. Empty groups for no parts.
SLWNetBlendGroups GroupBlendParts(const std::vector<SLWNetDisplayNode*>& parts, int32_t arrangement,
                                  const lw::SLWCalibSetHandlingOptions& options);

// The message that hands a display its merged blend image (data kind 4): the 48-byte remote
// entry {3, display index, compound id, -1, 4, ..., plane count, plane size}, the display's
// three colour factors (1.0, 1.0, 1.0 when resetFactors) and normalised word (16 bytes), the
// image's 128-byte descriptor and all its planes. 1; 0 for an image without planes or planes of
// other sizes; -1 out of memory.
int PackMergedBlend(const SLWNetDisplayNode& display, const lw::SLWImage& image, bool resetFactors,
                    std::vector<uint8_t>* message);

// The message of a display's colour values (data kind 5, 64 bytes): the remote entry {3, display
// index, compound id, -1, 5, ..., 1, 16}, then the three factors and the normalised word.
void PackDisplayValues(const SLWNetDisplayNode& display, std::vector<uint8_t>* message);

// Hands one data block (request 14) to the core of that name: 1 handed over, 0 not.
using SLWNetBlockSender = std::function<int(const char* core, const std::vector<uint8_t>& block)>;

struct SLWNetMergeRequest {
  int32_t arrangement = 0;                 // the display arrangement code of the first part
  lw::SLWCalibSetHandlingOptions options;  // clamped (ClampNetBlendOptions)
  SLWNetBlockSender send;
};

// The merge of one display's blend (the first part of vSuperParts) with its overlapping parts,
// whose blend data arrived: the parts grouped by brightness (GroupBlendParts), the first group
// blended through the display's blend image (its point map; ComputeCrossCoreBlend), a second
// group merged in by the alternative strip mode (MergeBlendGroup), and the result sent to the
// display's core as its merged blend (PackMergedBlend, in *message). The result, the display's
// blend image and every part's blend data are released on every path. 0 sent (err 0); -1 with
// err 81 (no parts, a first part without calibration or compound), the group blend's error, 43
// (memory) or 74 (not handed over).
int MergeBlends(SLWNetWorkingSet* set, const SLWNetMergeRequest& request,
                std::vector<uint8_t>* message, int* err);

}  // namespace LWRunTimeEnvironement
