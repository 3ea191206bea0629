/*
 * Treats each plane of one coverage image as a display and records where it lies and which other
 * planes it shares pixels with. A first pass thresholds the planes, counts coverage per pixel and
 * keeps a mask for each entry; a second pass intersects the masks pairwise and fills the relation
 * matrix. The order is reset at the start and again on failure, so a return of 0 leaves no partial
 * data.
 */
#include "core/imaging/analysis/plane_overlaps.h"

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

namespace {

// Code of plane q seen from plane p, from their mean columns and rows.
uint8_t CodeFromCentres(const SLWOverlapStats& p, const SLWOverlapStats& q) {
  const float dx = q.meanColumn - p.meanColumn;
  const float dy = q.meanRow - p.meanRow;
  const float ax = std::fabs(dx), ay = std::fabs(dy);
  // Centres at most one pixel apart on both axes give no usable direction.
  if (std::fmax(ax, ay) <= 1.0f) return kOverlapAllSides;
  // The larger offset decides, and it exceeds 1 here, so the else branch means below -1. Offsets
  // of 20 columns and 3 rows give right; equal offsets go to the vertical test.
  if (ax > ay) return dx > 1.0f ? kOverlapOtherRight : kOverlapOtherLeft;
  return dy > 1.0f ? kOverlapOtherBelow : kOverlapOtherAbove;
}

int Fail(SLWOverlapOrder* order) {
  SLWOverlapOrder::Reset(order);
  return 0;
}

}  // namespace

int AnalyzePlaneOverlaps(SLWOverlapOrder* order, const SLWImage* coverage, float threshold) {
  if (order == nullptr) return 0;
  SLWOverlapOrder::Reset(order);
  if (coverage == nullptr || coverage->desc.Width < 1 || coverage->desc.Height < 1 ||
      coverage->desc.tImage != LW_PF_FLOAT_GREY || coverage->planes.count < 1)
    return 0;
  const int32_t planeCount = coverage->planes.count;
  const int32_t width = coverage->desc.Width, height = coverage->desc.Height;
  if (order->entries.Reserve(static_cast<uint32_t>(planeCount), false) != 1) return Fail(order);
  if (CreateAnalysisImage(&order->relations, planeCount, planeCount, LW_PF_GREY8, 1, 1) != 1 ||
      CreateAnalysisImage(&order->counts, width, height, LW_PF_INT32x1, 1, 1) != 1)
    return Fail(order);
  order->entries.count = 0;
  cv::Mat counts = AnalysisPlaneMat(&order->counts, 0);
  cv::Mat relations = AnalysisPlaneMat(&order->relations, 0);

  // Coverage masks of the planes that have an entry, in entry order.
  std::vector<cv::Mat> masks;
  try {
    for (int32_t i = 0; i < planeCount; ++i) {
      const cv::Mat plane = AnalysisPlaneMat(coverage, i);
      if (plane.empty()) continue;  // an absent plane
      cv::Mat mask = plane > threshold;
      // The binary flag counts each mask pixel as 1 instead of 255, so m00 is the number of
      // covered pixels and the first moments divided by it are the mean column and row.
      const cv::Moments m = cv::moments(mask, true);
      const int32_t covered = static_cast<int32_t>(m.m00);
      if (covered < 1) continue;
      const cv::Rect bounds = cv::boundingRect(mask);
      cv::add(counts, cv::Scalar(1), counts, mask);
      // The entry stores the plane number, since skipped planes make it differ from the position
      // in the list. The bounds are inclusive: x = 10 with width 5 ends at column 14.
      const SLWOverlapStats entry{i,
                                  width,
                                  height,
                                  covered,
                                  static_cast<float>(m.m10 / m.m00),
                                  static_cast<float>(m.m01 / m.m00),
                                  bounds.x,
                                  bounds.y,
                                  bounds.x + bounds.width - 1,
                                  bounds.y + bounds.height - 1};
      if (order->entries.PushBack(entry) != 1) return Fail(order);
      // Kept in step with the entries, because the pair loop uses one position for both lists.
      masks.push_back(std::move(mask));
    }
    const int32_t n = order->entries.count;
    if (n == 0) return Fail(order);
    if (n == 1) {
      order->maxOverlap = 1;
      return 1;
    }
    double most = 0.0;
    cv::minMaxLoc(counts, nullptr, &most);
    order->maxOverlap = static_cast<int32_t>(most);
    cv::Mat both;
    for (int32_t p = 0; p < n; ++p) {
      for (int32_t q = p + 1; q < n; ++q) {
        cv::bitwise_and(masks[p], masks[q], both);
        // Pairs without a common pixel keep the matrix's zero fill, meaning no relation.
        if (cv::countNonZero(both) == 0) continue;
        const SLWOverlapStats& a = order->entries[p];
        const SLWOverlapStats& b = order->entries[q];
        const uint8_t code = CodeFromCentres(a, b);
        // Cells are addressed by plane number: with plane 1 empty, entries 0 and 1 may stand for
        // planes 0 and 2 and fill cells (0, 2) and (2, 0).
        relations.at<uint8_t>(a.index, b.index) = code;
        relations.at<uint8_t>(b.index, a.index) = MirrorOverlapCode(code);
      }
    }
  } catch (const cv::Exception&) {
    return Fail(order);
  } catch (const std::bad_alloc&) {
    return Fail(order);
  }
  return 1;
}

}  // namespace lw
