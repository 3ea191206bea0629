#pragma once
// Blending a display compound: the stored single-display calibrations of the selected displays
// become one display compound with soft-edge blend weights and per-display brightness factors.
// The multi-projector session runs it as its blending-only step and, with the measured maps, in
// its post-process; the weights themselves are the analysis's (ComputeBlendWeightMaps).
#include <cstdint>
#include <vector>

#include "core/agents/data_set.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/manual_compound.h"

namespace LWRunTimeEnvironement {

// The options the blending reads (options file: ProcessOptions/CalibSetHandling and
// ProcessOptions/GeometricCorrection/LoD).
struct SLWBlendSettings {
  int32_t bFullfilledBlending = 0;
  float edgeBlendLinearisationFactor = 0.0f;
  int32_t bOutputHighlightCompensation = 0;
  float outputHighlightCompensationFactor = 1.0f;
  int32_t bFixOutputChroma = 0;
};

// One display to blend. The blending fills in what it takes from the display's stored record.
struct SLWBlendDisplay {
  int32_t displayId = -1;
  float brightness = 1.0f;  // the kept brightness factor (from the previous calibration)
  bool brightnessKept = false;
  uint64_t timeStamp = 0;  // the stored record's, once found
  lw::SLWDeviceInfo camera;
};

struct SLWCompoundBlendRequest {
  std::vector<SLWBlendDisplay> displays;
  // The compound the session continues from, or null.
  const lw::SLWCalibData* previous = nullptr;
  lw::SLWEdgeBlendParam edgeBlend{1, 0.5f, 0.2f, 0.5f};
  int32_t compoundID = -1;
  SLWBlendSettings settings;
  // The session's first display output, which draws the sources of grid records (may be null).
  CLWAgent* display = nullptr;
  // The displays' progress pictures, advanced once per display (null: none shown).
  lw::SLWArray<lw::SLWProgressState>* progress = nullptr;
};

// The camera frame of a compound whose displays carry no camera image.
inline constexpr int32_t kDefaultCameraWidth = 720;
inline constexpr int32_t kDefaultCameraHeight = 576;

// The compound of the given stored single-display records (one per request display, in order)
// into compound: nodes with their blend weights and colour factors, camera view, warp grid,
// mask, edge blend, method description and ids. No lock is taken. 1 built; -1 with error 13
// (no display, records missing, of other camera sizes or unusable), 43 (no memory) or 21 (a
// display has no usable map).
int BlendStoredDisplays(const std::vector<const lw::SLWCalibData*>& records,
                        SLWCompoundBlendRequest* request, lw::SLWCalibData* compound, int* error);

// The output corrections of the compound's nodes by their displays' records (highlights and
// colour cast, as the settings ask), then the brightness normalisation: the brightest colour
// factor of all displays becomes 1.0.
void CorrectCompoundOutputs(const std::vector<const lw::SLWCalibData*>& records,
                            const std::vector<lw::SLWImage*>& geometries,
                            const SLWBlendSettings& settings, lw::SLWCalibData* compound);
void NormaliseCompoundBrightness(lw::SLWCalibData* compound);

// The compound's own values: the method (marked a display compound), the camera record, and
// without a previous calibration a regular grid over the camera view's aspect, the blend
// weights drawn, the given edge blend and a cleared mask of the view's size; with one its grid
// (which must have points), colour adjustment, render features, edge blend, data-set id and
// valid mask. Then the time stamps and compound id. 1; 0 refused (a previous grid without
// points); -1 no memory.
int SetCompoundValues(const lw::SLWMethDesc& method, const lw::SLWDeviceInfo& camera,
                      const lw::SLWCalibData* previous, const lw::SLWEdgeBlendParam& edgeBlend,
                      int32_t compoundID, lw::SLWCalibData* compound);

// The blending step: finds each display's stored single-display record in MANAGE_ABSRESOURCE
// (store), builds the compound (BlendStoredDisplays) and stores it (channel 32), then marks the
// displays' records as members of it. *index receives the compound's position. 1 stored; -1
// with error 18 (the store cannot be locked), 21 (a display has no stored record), 13, 43, or
// 75 (the store refused the compound).
int CalculateBlending(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                      SLWCompoundBlendRequest* request, int32_t* index, int* error);

// The stored single-display record of a display (neither a compound nor a super compound) in
// the store's list, which the caller holds; null when there is none.
lw::SLWCalibData* FindDisplayRecord(CLWAgent* agent, CLWDataSet* store, int32_t displayId);

}  // namespace LWRunTimeEnvironement
