#pragma once
// The post-process of a measured multi-projector calibration: the display compound built over
// every display's measured maps (blend weights, brightness factors, camera view, content grid)
// and stored; and its survey files: per display the displacement tables (where each
// displacement-image pixel lands, as shares of the image size) and the picture of the
// displacement difference, written into the core's data exchange folder. Each file is written
// whole or not at all.
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/transfer_records.h"
#include "core/sessions/compound/compound_blend.h"
#include "core/sessions/compound/content_area.h"

namespace LWRunTimeEnvironement {

// One measured display: its result record (the maps its measurement left: camera-side map,
// display-side map, scaled map; its brightness parameters and their kept copy) and, for the
// output corrections, its stored single-display record (may be null).
struct SLWMeasuredDisplay {
  const lw::SLWDisplayCalibTemp* result = nullptr;
  const lw::SLWCalibData* record = nullptr;
};

struct SLWPostProcessRequest {
  lw::SLWMethDesc method;    // the session's
  lw::SLWDeviceInfo camera;  // the first display's camera record
  const lw::SLWCalibData* previous = nullptr;
  bool reusePowerValues = false;  // bReusePrjPowerValues with a previous calibration
  bool uniformWeights = false;    // pose mode or a stored conversion: every weight 1
  // The displays' maps went through a stored camera-space conversion: a continued compound's
  // grid was laid out over the earlier camera's image and does not fit this one, so the compound
  // starts from a regular grid over its view.
  bool storedConversion = false;
  bool scaledMeasurement = false;
  // The measurement's camera picture, or null.
  const lw::SLWImage* cameraImage = nullptr;
  int32_t cameraWidth = 0;
  int32_t cameraHeight = 0;
  lw::SLWEdgeBlendParam edgeBlend{1, 0.5f, 0.2f, 0.5f};
  int32_t compoundID = -1;
  SLWBlendSettings settings;
  lw::SLWArray<lw::SLWProgressState>* progress = nullptr;
  // The content grid's settings and the displays as it reads them.
  SLWContentGridParams content;
  std::vector<SLWContentSource> contentSources;
};

// The compound over the measured displays into compound. 1 built; -1 with error 13 (no
// display), 21 (a display lacks its display-side or camera-side map) or 43 (no memory).
int BuildMeasuredCompound(const std::vector<SLWMeasuredDisplay>& displays,
                          const SLWPostProcessRequest& request, lw::SLWCalibData* compound,
                          int* error);

// The post-process's compound built and stored in MANAGE_ABSRESOURCE (channel 32). 1 stored
// with *index its position; -1 with the error of the build, 18 (the store cannot be held) or 75
// (the store refused the compound).
int StoreMeasuredCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                          const std::vector<SLWMeasuredDisplay>& displays,
                          const SLWPostProcessRequest& request, int32_t* index, int* error);

// The survey file names of a display: "%sDisplacement_[%s]_X.txt" and the like (folder,
// display name), the report "%sPoseMatch [%s] with Camera [%s].txt".
std::string SurveyFileName(const std::string& folder, const char* pattern,
                           const std::string& display);
std::string PoseMatchReportName(const std::string& folder, const std::string& display,
                                const std::string& camera);

// The displacement image (three floats per pixel: x difference, y difference, weight) as the
// X and Y text tables (WriteMapCoordinateText), both written or neither. 1 both written; 0 when
// the image is not such an image or a file cannot be written.
int WriteDisplacementTables(const lw::SLWImage* displacement, const std::string& pathX,
                            const std::string& pathY);

// The displacement difference as a 24-bit bitmap of the image's size: per weighted pixel the
// first two bytes the x and y values times their weight, scaled over the weighted pixels' range
// (at least 0.01) to 0..255, the third 0; unweighted pixels black. 1 written, 0 not.
int WriteDisplacementDiffBitmap(const lw::SLWImage* difference, const std::string& path);

}  // namespace LWRunTimeEnvironement
