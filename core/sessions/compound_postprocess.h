#pragma once
// The survey files of the multi-projector post-process: per display the displacement tables
// (where each displacement-image pixel lands, as shares of the image size) and the picture of
// the displacement difference, written into the core's data exchange folder. Each file is
// written whole or not at all.
#include <cstdint>
#include <string>

#include "core/imaging/images/image.h"

namespace LWRunTimeEnvironement {

// The survey file names of a display: "%sDisplacement_[%s]_X.txt" and the like (folder,
// display name), the report "%sPoseMatch [%s] with Camera [%s].txt".
std::string SurveyFileName(const std::string& folder, const char* pattern,
                           const std::string& display);
std::string PoseMatchReportName(const std::string& folder, const std::string& display,
                                const std::string& camera);

// The displacement image (three floats per pixel: x difference, y difference, weight) as the
// two text tables, both written or neither: width and height, then per row "%1.9f " per pixel and
// "\r\n": the X table (column + x) / width, the Y table (y + row) / height, "-1 " where the weight
// is 0.5 or less. 1 both written; 0 when the image is not such an image or a file cannot be
// written.
int WriteDisplacementTables(const lw::SLWImage* displacement, const std::string& pathX,
                            const std::string& pathY);

// The displacement difference as a 24-bit bitmap of the image's size: per weighted pixel the
// first two bytes the x and y values times their weight, scaled over the weighted pixels' range
// (at least 0.01) to 0..255, the third 0; unweighted pixels black. 1 written, 0 not.
int WriteDisplacementDiffBitmap(const lw::SLWImage* difference, const std::string& path);

// The pose-match report: the pose estimation's text and the min/max line of the reprojected
// differences (in display pixels). 1 written, 0 not.
int WritePoseMatchReport(const std::string& path, const std::string& estimation,
                         const float minMaxX[2], const float minMaxY[2]);

}  // namespace LWRunTimeEnvironement
