// The check of a camera calibration: re-projection and line fitting over the photographs.
#include "core/api/exports/camera_intrinsics_check.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/formats/pose_estimation.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/undistort_maps.h"

namespace lw {
namespace {

// Measures how well a calibration explains the photographs it came from. For each view it
// estimates the board's pose, projects the board points through it, undistorts the detected
// corners, and compares the two sets point by point. Both sets are then compared with lines fitted
// through their rows and columns. The squared distances of all views go into shared sums, from
// which the RMS and largest values are taken at the end. The same pass draws crosses and lines
// onto the undistorted photograph and saves it when a folder is given.
const cv::Scalar kProjectedColour(50, 50, 255);
// OpenCV pictures are in BGR order, so this is green and the projected colour above is red.
const cv::Scalar kDetectedColour(10, 200, 10);

// A sum of squared distances with its count and largest term.
struct Sum {
  // Both hold squares; the roots are taken only in Rms and Max.
  double total = 0.0, largest = 0.0;
  int64_t terms = 0;
  void Add(double squared) {
    total += squared;
    largest = std::max(largest, squared);
    ++terms;
  }
  // Squares 9 and 16 give an RMS of sqrt(25 / 2), about 3.54, and a maximum of 4. With no terms
  // both are 0.
  double Rms() const { return terms > 0 ? std::sqrt(total / static_cast<double>(terms)) : 0.0; }
  double Max() const { return std::sqrt(largest); }
};

double Squared(const cv::Point2d& a, const cv::Point2d& b) {
  const cv::Point2d d = a - b;
  return d.dot(d);
}

void Cross(cv::Mat* image, const cv::Point2d& p, int h, const cv::Scalar& colour) {
  const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
  cv::line(*image, {x - h, y}, {x + h, y}, colour, 1, cv::LINE_4);
  cv::line(*image, {x, y - h}, {x, y + h}, colour, 1, cv::LINE_4);
}

// The undistortion of the result's size through the image toolkit's maps, for grey pictures.
class Undistorter {
 public:
  explicit Undistorter(const SLWIntrinsicParameter& k) {
    // The description has to be filled first, as the maps are built from it for both source and
    // target; if either step fails, Picture returns black images.
    ready_ = SLWImageDesc::Set(&desc_, nullptr, k.width, k.height, LW_PF_GREY8, 1, 0, 0, -1) == 1 &&
             InitUndistortMaps(&desc_, &maps_, &k, &desc_) == 1;
  }
  ~Undistorter() { SLWUndistortMaps::Reset(&maps_); }
  // A copy would hold the same maps, and both destructors would reset them.
  Undistorter(const Undistorter&) = delete;
  Undistorter& operator=(const Undistorter&) = delete;

  // The photograph undistorted, as colour; black when it does not load or has another size.
  cv::Mat Picture(const std::string& path) {
    cv::Mat out = cv::Mat::zeros(desc_.Height, desc_.Width, CV_8UC3);
    cv::Mat grey;
    DecodeImageFile(path.c_str(), ImageDecoding::kGrey, &grey);
    if (!ready_ || grey.cols != desc_.Width || grey.rows != desc_.Height) return out;
    cv::Mat source(desc_.Height, desc_.Width, CV_8UC1, cv::Scalar(0));
    // The toolkit works on rows of BytPerLn bytes, which can be wider than the picture. Copying
    // into a matrix of exactly that width keeps the rows where the maps expect them; the extra
    // columns are cut off again below.
    cv::Mat padded(desc_.Height, desc_.BytPerLn, CV_8UC1, cv::Scalar(0));
    grey.copyTo(padded(cv::Rect(0, 0, desc_.Width, desc_.Height)));
    cv::Mat result(desc_.Height, desc_.BytPerLn, CV_8UC1, cv::Scalar(0));
    if (UndistortImageInto(padded.data, &maps_, result.data) == 1) {
      source = result(cv::Rect(0, 0, desc_.Width, desc_.Height));
    }
    cv::cvtColor(source, out, cv::COLOR_GRAY2BGR);
    return out;
  }

 private:
  SLWImageDesc desc_;
  SLWUndistortMaps maps_;
  bool ready_ = false;
};

// A fitted line: a point on it and its direction.
struct Line {
  cv::Point2d point, direction;
};

Line Fit(const std::vector<cv::Point2d>& points) {
  cv::Vec4f l;
  std::vector<cv::Point2f> p(points.begin(), points.end());
  cv::fitLine(p, l, cv::DIST_L2, 0, 0.01, 0.01);
  // fitLine returns the direction in its first two values and a point on the line in the last two,
  // hence the swapped order.
  return {{l[2], l[3]}, {l[0], l[1]}};
}

void Draw(cv::Mat* image, const Line& l, const cv::Scalar& colour) {
  const double vx = l.direction.x, vy = l.direction.y;
  if (std::max(std::fabs(vx), std::fabs(vy)) < 1e-7) return;
  cv::Point2d a, b;
  // Dividing by the larger component keeps steep and vertical lines from blowing up. A line
  // through (10, 20) with direction (1, 0.5) meets the left edge at y = 20 - 10 * 0.5 = 15; mostly
  // vertical lines are cut at the top and bottom edges instead.
  if (std::fabs(vx) >= std::fabs(vy)) {
    a = {0.0, l.point.y - l.point.x * vy / vx};
    b = {double(image->cols), l.point.y + (image->cols - l.point.x) * vy / vx};
  } else {
    a = {l.point.x - l.point.y * vx / vy, 0.0};
    b = {l.point.x + (image->rows - l.point.y) * vx / vy, double(image->rows)};
  }
  cv::line(*image, a, b, colour, 1, cv::LINE_AA);
}

// Where two lines meet; false for parallel ones.
bool Meet(const Line& a, const Line& b, cv::Point2d* at) {
  // Solves a.point + t * a.direction = b.point + s * b.direction for t by Cramer's rule. For a
  // through (0, 5) along x and b through (3, 0) along y, det is -1 and t is 3, so they meet at (3,
  // 5). The output is left alone when the lines are parallel.
  const double det = a.direction.x * -b.direction.y + b.direction.x * a.direction.y;
  if (std::fabs(det) < 1e-12) return false;
  const cv::Point2d d = b.point - a.point;
  const double t = (d.x * -b.direction.y + b.direction.x * d.y) / det;
  *at = a.point + t * a.direction;
  return true;
}

// Lines through every row and column of a rows x cols grid of points, drawn, and each point's
// distance to where its row and column lines meet added to sum.
void GridCheck(const std::vector<cv::Point2d>& points, int rows, int cols, cv::Mat* image,
               const cv::Scalar& colour, Sum* sum) {
  std::vector<Line> rowLines, colLines;
  for (int r = 0; r < rows; ++r) {
    // Points are stored row by row, so a row is a contiguous run, while a column has to be
    // gathered with a stride of cols.
    rowLines.push_back(Fit({points.begin() + r * cols, points.begin() + (r + 1) * cols}));
  }
  for (int c = 0; c < cols; ++c) {
    std::vector<cv::Point2d> column;
    for (int r = 0; r < rows; ++r) column.push_back(points[size_t(r) * cols + c]);
    colLines.push_back(Fit(column));
  }
  for (const Line& l : rowLines) Draw(image, l, colour);
  for (const Line& l : colLines) Draw(image, l, colour);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      cv::Point2d at;
      if (Meet(rowLines[r], colLines[c], &at)) sum->Add(Squared(at, points[size_t(r) * cols + c]));
    }
  }
}

struct Sums {
  // Shared by all views, so each point weighs the same however many points its view has.
  Sum reprojection, detected, projected;
};

void CheckView(const SLWIntrinsicParameter& k, const cv::Matx33d& K, const cv::Mat& distortion,
               const SLWCheckedView& v, Undistorter* undistorter, int h, const std::string& folder,
               Sums* sums) {
  const int32_t n = v.view->points.count;
  if (n < 1) return;
  std::vector<double> world, image;
  for (int32_t i = 0; i < n; ++i) {
    const SLWGridEntry& e = v.view->points.data[i];
    world.insert(world.end(), {e.Position.X, e.Position.Y, e.Position.Z});
    image.insert(image.end(), {e.Texture.X, e.Texture.Y});
  }
  SLWPoseRecord pose;
  SLWExtendedParameter options{};
  int32_t error = 0;
  if (EstimatePose(nullptr, &error, &pose, world.data(), image.data(), n, &options, &k, k.width,
                   k.height) != 1) {
    // Without a pose there is nothing to project: the view adds to no sum and gets no check
    // picture.
    return;
  }
  cv::Mat picture = undistorter->Picture(v.path);
  std::vector<cv::Point2d> projected(n);
  for (int32_t i = 0; i < n; ++i) {
    double out[2] = {0.0, 0.0};
    SLWPoseRecord::ProjectToPixel(&pose, out, world[3 * i], world[3 * i + 1], world[3 * i + 2]);
    projected[i] = {out[0], out[1]};
    Cross(&picture, projected[i], h, kProjectedColour);
  }
  std::vector<cv::Point2d> detected(n), normalised;
  for (int32_t i = 0; i < n; ++i) detected[i] = {image[2 * i], image[2 * i + 1]};
  cv::undistortPoints(detected, normalised, K, distortion);
  for (int32_t i = 0; i < n; ++i) {
    // undistortPoints was given no new camera matrix and so returns normalised coordinates; this
    // turns them back into pixels. With focal length 620 and centre 328, a normalised x of 0.1
    // becomes 390.
    detected[i] = {normalised[i].x * K(0, 0) + K(0, 2), normalised[i].y * K(1, 1) + K(1, 2)};
    Cross(&picture, detected[i], h, kDetectedColour);
    sums->reprojection.Add(Squared(detected[i], projected[i]));
  }
  const int rows = static_cast<int>(v.view->qPtRows), cols = static_cast<int>(v.view->qPtCols);
  // GridCheck indexes rows * cols points, so the grid must match the count exactly; the product is
  // taken in 64 bits so it cannot overflow. The re-projection distances have been added by now and
  // stay.
  if (int64_t{rows} * cols != n || rows < 1 || cols < 1) return;
  GridCheck(projected, rows, cols, &picture, kProjectedColour, &sums->projected);
  GridCheck(detected, rows, cols, &picture, kDetectedColour, &sums->detected);
  // The folder is used as a plain prefix with no separator added, and the picture name's extension
  // decides the file format.
  if (!folder.empty()) cv::imwrite(folder + "_" + v.pictureName, picture);
}

}  // namespace

SLWIntrinsicCheck CheckIntrinsics(const SLWIntrinsicParameter& k,
                                  const std::vector<SLWCheckedView>& views,
                                  const std::string& pictureFolder) {
  const cv::Matx33d K(k.vFocalLength[0], 0, k.vPrincipalPoint[0], 0, k.vFocalLength[1],
                      k.vPrincipalPoint[1], 0, 0, 1);
  // OpenCV expects two radial terms, the two tangential ones, then the third radial term, so the
  // radial array is split around the tangential one.
  const cv::Mat distortion =
      (cv::Mat_<double>(5, 1) << k.vRadialDistorsion[0], k.vRadialDistorsion[1],
       k.vTangentialDistorsion[0], k.vTangentialDistorsion[1], k.vRadialDistorsion[2]);
  Undistorter undistorter(k);
  // Cross arms grow with the picture but never fall below 5 pixels: 640 gives 3, raised to 5, and
  // 1920 gives 9.
  const int h = std::max(5, static_cast<int>(0.005 * std::max(k.width, k.height)));
  Sums sums;
  for (const SLWCheckedView& v : views) {
    // Caught per view, so a failure in one photograph does not keep the others from being checked.
    try {
      CheckView(k, K, distortion, v, &undistorter, h, pictureFolder, &sums);
    } catch (const cv::Exception&) {
      // A view the vision library cannot work with adds nothing.
    }
  }
  SLWIntrinsicCheck c;
  c.reprojectionRms = sums.reprojection.Rms();
  c.reprojectionMax = sums.reprojection.Max();
  c.detectedGridRms = sums.detected.Rms();
  c.detectedGridMax = sums.detected.Max();
  c.projectedGridRms = sums.projected.Rms();
  c.projectedGridMax = sums.projected.Max();
  return c;
}

}  // namespace lw
