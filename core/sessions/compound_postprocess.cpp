// The survey files of the multi-projector post-process.
#include "core/sessions/compound_postprocess.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/atomic_file.h"

namespace LWRunTimeEnvironement {
namespace {

// Weights must lie above this for a pixel to count in the tables; a weight of exactly 0.5 is left
// out.
constexpr float kWeighed = 0.5f;
constexpr double kMinimumRange = 0.01;

// Borrows plane 0 of the image as a matrix without taking ownership, so the image must outlive the
// result. An empty matrix is how callers learn of a null image or another pixel format.
cv::Mat DisplacementMat(const lw::SLWImage* image) {
  if (image == nullptr || image->desc.tImage != lw::LW_PF_FLOAT_RGB) return cv::Mat();
  return lw::PlaneMat(image, 0);
}

// The text into path as one file: nothing is left there when a write fails.
int WriteText(const std::string& path, const std::string& text) {
  // Leaving before Commit is what abandons the file, so each early return below needs no clean-up
  // of its own.
  lw::AtomicFile file(path.c_str());
  if (file.stream() == nullptr) return 0;
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) return 0;
  return file.Commit() ? 1 : 0;
}

// The x flag selects the axis. With a width of 2, column 1 and an x difference of -0.5 give (1 -
// 0.5) / 2 = 0.25, printed as "0.250000000 ".
std::string Table(const cv::Mat& d, bool x) {
  std::string text;
  char value[48];
  std::snprintf(value, sizeof value, "%i\r\n%i\r\n", d.cols, d.rows);
  text += value;
  for (int32_t r = 0; r < d.rows; ++r) {
    const auto* row = d.ptr<cv::Vec3f>(r);
    for (int32_t c = 0; c < d.cols; ++c) {
      // The negated comparison also sends a NaN weight to the "-1 " branch, so each row keeps one
      // entry per column.
      if (!(row[c][2] > kWeighed)) {
        text += "-1 ";
        continue;
      }
      const double v = x ? (c + row[c][0]) / static_cast<double>(d.cols)
                         : (row[c][1] + r) / static_cast<double>(d.rows);
      std::snprintf(value, sizeof value, "%1.9f ", v);
      text += value;
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace

// pattern is used as the format itself and must hold two %s, the folder first and the display
// second. The folder has to bring its own trailing separator, since none is added.
std::string SurveyFileName(const std::string& folder, const char* pattern,
                           const std::string& display) {
  char name[1024];
  std::snprintf(name, sizeof name, pattern, folder.c_str(), display.c_str());
  return name;
}

std::string PoseMatchReportName(const std::string& folder, const std::string& display,
                                const std::string& camera) {
  char name[1024];
  std::snprintf(name, sizeof name, "%sPoseMatch [%s] with Camera [%s].txt", folder.c_str(),
                display.c_str(), camera.c_str());
  return name;
}

int WriteDisplacementTables(const lw::SLWImage* displacement, const std::string& pathX,
                            const std::string& pathY) {
  const cv::Mat d = DisplacementMat(displacement);
  if (d.empty()) return 0;
  // The two tables belong together: both are written, or neither is left.
  const std::string x = Table(d, true), y = Table(d, false);
  lw::AtomicFile fileX(pathX.c_str()), fileY(pathY.c_str());
  // Commit of X stands last in the condition, so X is put in place only after both texts were
  // written in full.
  if (fileX.stream() == nullptr || fileY.stream() == nullptr ||
      std::fwrite(x.data(), 1, x.size(), fileX.stream()) != x.size() ||
      std::fwrite(y.data(), 1, y.size(), fileY.stream()) != y.size() || !fileX.Commit()) {
    return 0;
  }
  // X is already in place at this point, so a failed Y has to take it away again to keep the pair
  // together.
  if (!fileY.Commit()) {
    std::remove(pathX.c_str());
    return 0;
  }
  return 1;
}

int WriteDisplacementDiffBitmap(const lw::SLWImage* difference, const std::string& path) {
  const cv::Mat d = DisplacementMat(difference);
  if (d.empty()) return 0;
  // The first pass finds the range over x and y together, so both bytes share one scale. Without
  // weighted pixels both limits stay 0.
  double low = 0, high = 0;
  bool any = false;
  for (int32_t r = 0; r < d.rows; ++r) {
    for (int32_t c = 0; c < d.cols; ++c) {
      const cv::Vec3f v = d.at<cv::Vec3f>(r, c);
      if (!(v[2] > 0)) continue;
      for (int k = 0; k < 2; ++k) {
        const double s = static_cast<double>(v[k]) * v[2];
        low = any ? std::min(low, s) : s;
        high = any ? std::max(high, s) : s;
        any = true;
      }
    }
  }
  // The lower limit keeps the division defined when the weighted values are equal: three times 3.0
  // gives (3 - 3) / 0.01 = 0.
  const double range = std::max(high - low, kMinimumRange);
  lw::SLWImage picture;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, d.cols, d.rows, lw::LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&picture, &desc, 1) != 1) {
    return 0;
  }
  cv::Mat out = lw::PlaneMat(&picture, 0);
  for (int32_t r = 0; r < d.rows; ++r) {
    for (int32_t c = 0; c < d.cols; ++c) {
      const cv::Vec3f v = d.at<cv::Vec3f>(r, c);
      if (!(v[2] > 0)) continue;
      cv::Vec3b& p = out.at<cv::Vec3b>(r, c);
      for (int k = 0; k < 2; ++k) {
        // With low -1 and high 1, a weighted value of 0.5 gives 1.5 / 2 * 255 = 191.25, stored as
        // 191.
        p[k] = cv::saturate_cast<uint8_t>((v[k] * v[2] - low) / range * 255.0);
      }
    }
  }
  // Marks the plane as filled before it is handed to the writer.
  lw::SLWImage::GetPlane(&picture, 0)->state = 1;
  return lw::SaveImagePlaneBmp(&picture, 0, path.c_str(), 1) == 1 ? 1 : 0;
}

int WritePoseMatchReport(const std::string& path, const std::string& estimation,
                         const float minMaxX[2], const float minMaxY[2]) {
  char line[256];
  std::snprintf(line, sizeof line,
                "\n\nDisplacement min/max differences (in pixel): X=( %.5f , %.5f ), Y=( %.5f , "
                "%.5f )\n",
                minMaxX[0], minMaxX[1], minMaxY[0], minMaxY[1]);
  // An empty estimation is allowed; the report then starts with the two line feeds of the min/max
  // line.
  return WriteText(path, estimation + line);
}

}  // namespace LWRunTimeEnvironement
