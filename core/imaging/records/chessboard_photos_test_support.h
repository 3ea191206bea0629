#pragma once
// Photographs of a chessboard of n1 x n2 squares of 30 units through a known camera with
// distortion (by default a 640 x 480 one; K, distortion and the size may be set to another's),
// rendered without aliasing, for the tests of the intrinsic calibration.
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

namespace lw {

struct ChessboardPhotographs {
  std::string folder;  // where Render writes
  cv::Mat K = (cv::Mat_<double>(3, 3) << 620, 0, 328, 0, 615, 236, 0, 0, 1);
  cv::Mat distortion = (cv::Mat_<double>(5, 1) << -0.12, 0.05, 0.001, -0.0015, 0.0);
  int width = 640, height = 480;
  static constexpr double kS = 30.0;
  int kN1, kN2;

  ChessboardPhotographs(int n1, int n2) : kN1(n1), kN2(n2) {}

  // The view of the board rotated by (ax, ay) about its centre at distance z, as
  // folder/view<index>.<extension>.
  std::string Render(int index, double ax, double ay, double dx, double dy, double z,
                     const char* extension = "png") const {
    cv::Mat R;
    cv::Rodrigues(cv::Vec3d(ax, ay, 0.0), R);
    const cv::Vec3d centre(kN2 * kS / 2, kN1 * kS / 2, 0);
    const cv::Mat t = cv::Mat(cv::Vec3d(dx, dy, z)) - R * cv::Mat(centre);
    cv::Mat H(3, 3, CV_64F);
    R.col(0).copyTo(H.col(0));
    R.col(1).copyTo(H.col(1));
    t.copyTo(H.col(2));
    const cv::Matx33d toBoard = cv::Mat(H.inv());
    // Board coordinates at the pixels' corners; inside a pixel they are interpolated, and 4 x 4
    // samples per pixel give its grey level, so that the edges are drawn without aliasing.
    std::vector<cv::Point2f> lattice, normalised;
    for (int v = 0; v <= height; ++v) {
      for (int u = 0; u <= width; ++u) lattice.emplace_back(u - 0.5f, v - 0.5f);
    }
    cv::undistortPoints(
        lattice, normalised, K, distortion, cv::noArray(), cv::noArray(),
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-10));
    std::vector<cv::Point2d> board(lattice.size());
    for (size_t i = 0; i < lattice.size(); ++i) {
      const cv::Vec3d b = toBoard * cv::Vec3d(normalised[i].x, normalised[i].y, 1);
      board[i] = {b[0] / b[2], b[1] / b[2]};
    }
    cv::Mat image(height, width, CV_8UC1);
    for (int v = 0; v < height; ++v) {
      for (int u = 0; u < width; ++u) {
        const cv::Point2d a = board[size_t(v) * (width + 1) + u],
                          b = board[size_t(v) * (width + 1) + u + 1];
        const cv::Point2d c = board[size_t(v + 1) * (width + 1) + u];
        const cv::Point2d d = board[size_t(v + 1) * (width + 1) + u + 1];
        int dark = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            const double fx = (sx + 0.5) / 4, fy = (sy + 0.5) / 4;
            const cv::Point2d p = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
            const int ix = int(std::floor(p.x / kS)), iy = int(std::floor(p.y / kS));
            dark += ix >= 0 && ix < kN2 && iy >= 0 && iy < kN1 && (ix + iy) % 2 == 0;
          }
        }
        image.at<uint8_t>(v, u) = uint8_t(235 - dark * (235 - 20) / 16);
      }
    }
    const std::string path = folder + "/view" + std::to_string(index) + "." + extension;
    cv::imwrite(path, image);
    return path;
  }
};

}  // namespace lw
