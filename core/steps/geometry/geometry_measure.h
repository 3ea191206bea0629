#pragma once
// The measurement state of the geometry step (CLWPA_EstimateGeom) and the services its dot
// method uses. The strip and line sweeps fill the state; the dot phase, the dot-grid validation
// and the geometry computation of the dot method read it and write the step's results. The
// step agent holds one SLWGeomMeasure and answers IGeomStepServices for the work that needs
// its links (patterns on the display, camera frames, image jobs of the display output, the
// session data set).
#include <cstdint>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/output/render/image_jobs.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/option_records.h"

namespace LWRunTimeEnvironement {
class CLWInterOb;
}

namespace lw {

// One strip of a coarse sweep; entry 0 of a list is all zero, strip k is entry k.
struct SLWStripEntry {
  float x = 0.0f;           // X sweep: projector column where the strip starts; 0 in the Y list
  float y = 0.0f;           // Y sweep: projector row where the strip starts; 0 in the X list
  float innerStart = 0.0f;  // the dot method: min(start + margin, length - 1); lines: 0
  float innerEnd = 0.0f;    // the dot method: max(0, start + width - margin); lines: 0
  float reserved = 0.0f;
};
static_assert(sizeof(SLWStripEntry) == 20);

// The strip that lit one camera pixel in one axis.
struct SLWStripIndex {
  int32_t strip = 0;     // 0 never lit, else k
  int32_t boundary = 0;  // 1: lit by two neighbouring strips
};

// The fine sweeps' sums per camera pixel.
struct SLWGeomAccumulator {
  float reserved = 0.0f;
  float sumY = 0.0f;
  float sumX = 0.0f;
  float weightY = 0.0f;
  float weightX = 0.0f;
};
static_assert(sizeof(SLWGeomAccumulator) == 20);

// A node of the dot grid is an SLWGridEntry (a pixel of pixel format 34) with these roles:
//   fUse bit 0: a dot was found; fPos: edge flags of the validation (2 top, 16 bottom, 4 left,
//   8 right); Position.X, .Y: projector centre of the dot (pixels; 0..1 after validation);
//   Position.Z: half ellipse width a (0 when built); Texture.X, .Y: camera centre of the
//   ellipse (pixels; 0..1 after validation); Texture.Z: half ellipse height b;
//   TangenteX.distance: dot radius along X when built; TangenteX.degree: a x b of the kept
//   detection; TangenteY.distance: dot radius along Y when built; TangenteY.degree: the fitted
//   ellipse angle in degrees; reserved: 0.
inline constexpr int32_t kDotFound = 1;

// What the camera frame is thresholded for (the threshold and clean-up differ).
enum class GeomCapture : int32_t { kCoarseStrips = 0, kFineLines = 1, kDots = 2 };

struct SLWGeomMeasure {
  // The session's records as read at preparation.
  SLWMethDesc methDesc;
  SLWThresholdCtrl thresholdCtrl;
  SLWGeometricCorrectionParam geomParam;
  float patternGrey = 1.0f;  // 0..1, the grey level of every projected pattern
  SLWCameraSettleParam settleParam;
  SLWCameraSettle settle;
  int32_t bSettleArmed = 0;

  int32_t projectorWidth = 0;
  int32_t projectorHeight = 0;
  int32_t cameraWidth = 0;
  int32_t cameraHeight = 0;
  int32_t gridInterpolation = 0;  // the creation parameter's interpolation word
  int32_t displayAgentType = 0;   // 4 for a Direct3D output
  int32_t bInteractionOpen = 0;   // the step's interaction is open at the front end

  // Per camera pixel (index row x camera width + column).
  std::vector<SLWGeomAccumulator> accumulators;
  std::vector<SLWStripIndex> stripIndexX;
  std::vector<SLWStripIndex> stripIndexY;  // the dot method only
  SLWArray<SLWStripEntry> stripsX;
  SLWArray<SLWStripEntry> stripsY;

  SLWImage patternLine;        // one projector row or column, 8-bit
  SLWImage pattern;            // projector size, 8-bit grey, rows aligned to 4 bytes
  SLWImage capture;            // one plane per captured frame
  SLWImage averaged;           // float grey, the mean of the captured planes
  SLWImage binarised;          // float grey; a pixel is lit above 0.5
  SLWImage ring;               // 8-bit grey, the outline of the lit blobs
  SLWImage dotGrid;            // pixel format 34, (X strips + 1) x (Y strips + 1) nodes
  SLWImage cameraToProjector;  // camera size, 3 floats: projector x, y, validity
  SLWImage projectorToCamera;  // projector size, 3 floats; plane 1 the hypothesis grid
  SLWImage reference;          // camera size, 2 planes: the camera reference and the camera mask
  SLWImage areaMask;           // projector space; empty: no masking
  SLWImageDesc externalMaskDesc{};  // the session's external camera mask (channel 72)
  SLWWarpGrid resultGrid;
  SLWWarpGrid cornerGrid;

  // Sweep state.
  double position = 0.0;
  double end = 0.0;
  double stripWidth = 0.0;
  double remainder = 0.0;
  double stripWidthY = 0.0;
  int32_t series = 0;
  int32_t capturePlane = 0;
  int32_t dotPhase = 0;  // 0 before the dot phase, 1..4 while the dot patterns are shown

  // The dot method's switches, derived at preparation.
  int32_t bDotGridAnalysis = 0;
  int32_t bFixedSmallFilter = 0;
  int32_t bExtraHypothesis = 0;
  int32_t bSecondReference = 0;
};

// What the dot method needs of the step agent. Each call runs on the step's thread.
class IGeomStepServices {
 public:
  virtual ~IGeomStepServices() = default;
  // Shows measure.pattern on the display with the record colour {g, g, g, 1}, g the pattern
  // grey level: 1 shown, 0 failed.
  virtual int ShowPatternImage() = 0;
  // Shows the display black (0) or at another grey level 0..255: 1 shown, 0 failed.
  virtual int ShowGrey(int32_t level) = 0;
  // Shows the progress picture "calculating geometry": 1 shown, 0 failed.
  virtual int ShowProgressPicture() = 0;
  // Redraws the progress picture at done of total steps of the computation: 1 shown, 0 failed.
  // Without a step count of its own the step shows the picture again.
  virtual int UpdateProgressPicture(int32_t done, int32_t total) {
    (void)done;
    (void)total;
    return ShowProgressPicture();
  }
  // Takes the notified camera frame into the next capture plane; once all planes are taken,
  // averages, masks and thresholds them into measure.binarised. 1 binarised, 0 waiting for
  // more frames (the cycle on the camera link has ended), -1 failed (*error set, or left 0
  // when a frame came while no plane was expected).
  virtual int CaptureFrame(GeomCapture kind, int* error) = 0;
  // Arms the camera settle before the first frame of a pattern series: 1, 0 when it failed.
  virtual int ArmCameraSettle() = 0;
  // Releases a held camera frame and deactivates the camera link.
  virtual void StopCamera() = 0;
  // Sends message 32 to the display output agent and waits for its answer: 1 rendered.
  virtual int RenderCalibMap(SLWMapRenderRequest* request) = 0;
  // Raises the session's progress record by n, capped at its maximum.
  virtual int RaiseProgress(int32_t n) = 0;
  // Writes the end status ({15, 5} to channel 1 with an open interaction, else {13, kind} to
  // channel 2) and raises the progress record by 5.
  virtual int WriteEndStatus() = 0;
  // The link on the session data set, for writing the results.
  virtual LWRunTimeEnvironement::CLWInterOb* SessionLink() = 0;
  // Moves the workflow step on by one without running it (the next cycle runs it).
  virtual void AdvanceWorkflowStep() = 0;
  // How long the step waits for a data-set lock (ms).
  virtual uint32_t LockTimeout() { return 20000; }
};

// The dot method (dot patterns, detection, validation, computation). Each returns what the
// step machine expects of its workflow step: 1 done, 0 waiting for a camera frame, -1 failed.
int RunDotPhase(SLWGeomMeasure* measure, IGeomStepServices* services, int* error);
int ValidateDotGrid(SLWGeomMeasure* measure, IGeomStepServices* services, int* error);
int ComputeDotGeometry(SLWGeomMeasure* measure, IGeomStepServices* services, int* error);

}  // namespace lw
