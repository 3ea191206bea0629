#pragma once
// convertTo in bands of rows on OpenCV's threads: the reference for conversions that run on
// those threads themselves, so that both sides of a ratio use the same threads.
#include <opencv2/core.hpp>

namespace lwbench {

inline void ParallelConvertTo(const cv::Mat& source, cv::Mat& destination, int type, double scale) {
  cv::parallel_for_(cv::Range(0, source.rows), [&](const cv::Range& rows) {
    cv::Mat band = destination.rowRange(rows.start, rows.end);
    source.rowRange(rows.start, rows.end).convertTo(band, type, scale);
  });
}

}  // namespace lwbench
