#pragma once
// The data sets through which sessions, presenters and the GUI tell a correction agent what to
// render (warp grid, mask, edge blend, colour, content image):
//   CLWDS_LWCorrection: the data set of a correction agent;
//   CLWDS_LWNetCorrection: the same for the correction agent of a network calibration (only its
//     type number differs);
//   CLWDS_LWCorrBigData ("<agent>_BIGDATA"): the per-display correction entries, which can be
//     large, kept apart so that copying them does not hold up the main data set;
//   CLWDS_DirectRenderer: render parameters and two command pairs of the direct renderer.
//
// They hold warp grids, masks and correction entries by value, so they sit with those records
// rather than with the data-set base.
//
// Channel calls run inside a hold of the data set's lock taken by the caller (writes: the
// exclusive hold). Owner-only rules apply per channel: anyone may lock a correction data set for
// writing and change its command pair, warp grid and mask, while render parameters, edge blend,
// image geometry and correction entries stay with the owning agent. A write of the command pair
// or the warp grid by another agent sets its change bit; the owner's read of that channel clears
// it. Owner reads run under the shared lock beside other readers, so the bits change atomically.
#include <atomic>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/correction_records.h"

namespace LWRunTimeEnvironement {

// Channels of the correction data sets besides the shared ones of the catalogue.
inline constexpr LWDataSetChannel kChannelSecondCommand = 2;  // direct renderer
inline constexpr LWDataSetChannel kChannelEdgeBlend = 141;
inline constexpr LWDataSetChannel kChannelBigDataEntries = 144;
inline constexpr LWDataSetChannel kChannelBigDataEntriesAddress = 145;
inline constexpr LWDataSetChannel kChannelMask = 173;
inline constexpr LWDataSetChannel kChannelMaskAddress = 174;

// Change bits of the correction data set.
inline constexpr uint32_t kCorrectionGridChanged = 0x1;     // channel 99
inline constexpr uint32_t kCorrectionCommandChanged = 0x2;  // channel 1

// A command for the renderer: {-1, 7} is the empty pair.
struct SLWCommandPair {
  int32_t code = -1;
  int32_t kind = 7;
};
static_assert(sizeof(SLWCommandPair) == 8);

// Four words of the content-image state (channel 35): {0, plane count, 0, current plane filled}.
using SLWImageState = lw::SLWImagePlaneInfo;

class CLWDS_LWCorrection : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  lw::SLWWarpGrid warpGrid;
  lw::SLWCorrectionRenderParam renderParam;
  lw::SLWEdgeBlendParam edgeBlend{0, 0.5f, 0.2f, 0.5f};
  lw::SLWMaskLayerList entries;
  SLWCommandPair command;
  lw::SLWImage contentImage;
  lw::SLWMask mask;

  CLWDS_LWCorrection() { type = kDataSetTypeLWCorrection; }

  // Frees grid points, entries, image planes and mask and restores every default. Halting keeps
  // the contents.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_LWNetCorrection : public CLWDS_LWCorrection {
 public:
  CLWDS_LWNetCorrection() { type = kDataSetTypeLWNetCorrection; }
};

class CLWDS_LWCorrBigData : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWMaskLayerList entries;

  CLWDS_LWCorrBigData() { type = kDataSetTypeLWCorrBigData; }

  // Frees the entries, status 0.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_DirectRenderer : public CLWDataSet {
 public:
  lw::SLWCorrectionRenderParam renderParam;
  SLWCommandPair firstCommand;
  SLWCommandPair secondCommand;

  CLWDS_DirectRenderer() { type = kDataSetTypeDirectRenderer; }

  // Restores the three defaults.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
