/*
 * Checks AnalyzePlaneOverlaps on small synthetic coverage images whose results can be worked out
 * by hand. MakeCoverage lights one rectangle per plane, the analysis fills an SLWOverlapOrder, and
 * Code reads one cell of its relation matrix. The tests cover per-plane statistics and the count
 * image, the direction codes with their mirrored entries, planes without coverage, and the reset
 * of an order that held an earlier result.
 */
#include "core/imaging/analysis/plane_overlaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A coverage image of planes, each lit (1.0) in its rectangle {x, y, width, height}.
void MakeCoverage(SLWImage* image, int w, int h, std::initializer_list<cv::Rect> lit) {
  // A failed ASSERT in this void helper leaves only the helper, so the calling test still runs on.
  ASSERT_EQ(1, CreateAnalysisImage(image, w, h, LW_PF_FLOAT_GREY, static_cast<int>(lit.size()), 1));
  int i = 0;
  for (const cv::Rect& r : lit) {
    // An empty rectangle lights nothing, which is how a case asks for a dark plane while later
    // planes keep their index.
    if (r.area() > 0) AnalysisPlaneMat(image, i)(r).setTo(1.0f);
    ++i;
  }
}

// Row is the plane looked from and column the plane looked at, both by plane index and not by
// position in entries.
uint8_t Code(const SLWOverlapOrder& order, int row, int column) {
  return AnalysisPlaneMat(&order.relations, 0).at<uint8_t>(row, column);
}

TEST(AnalyzePlaneOverlaps, SideBySidePlanesOverlappingInAStrip) {
  SLWImage coverage;
  MakeCoverage(&coverage, 40, 20, {cv::Rect(0, 0, 24, 20), cv::Rect(16, 0, 24, 20)});
  SLWOverlapOrder order;
  ASSERT_EQ(1, AnalyzePlaneOverlaps(&order, &coverage, 0.5f));
  EXPECT_EQ(2, order.maxOverlap);
  ASSERT_EQ(2, order.entries.count);
  const SLWOverlapStats& left = order.entries[0];
  EXPECT_EQ(0, left.index);
  EXPECT_EQ(24 * 20, left.count);
  // Columns 0 to 23 average 11.5; the other plane covers 16 to 39 and averages 27.5, so it lies 16
  // columns to the right with no row difference.
  EXPECT_FLOAT_EQ(11.5f, left.meanColumn);
  EXPECT_FLOAT_EQ(9.5f, left.meanRow);
  EXPECT_EQ(0, left.minColumn);
  EXPECT_EQ(23, left.maxColumn);
  EXPECT_EQ(0, left.firstRow);
  EXPECT_EQ(19, left.lastRow);
  EXPECT_EQ(16, order.entries[1].minColumn);
  EXPECT_EQ(kOverlapOtherRight, Code(order, 0, 1));
  EXPECT_EQ(kOverlapOtherLeft, Code(order, 1, 0));
  EXPECT_EQ(0, Code(order, 0, 0));
  const cv::Mat counts = AnalysisPlaneMat(&order.counts, 0);
  EXPECT_EQ(1, counts.at<int32_t>(5, 2));
  // Column 20 lies in the shared strip 16 to 23, columns 2 and 39 in one plane each.
  EXPECT_EQ(2, counts.at<int32_t>(5, 20));
  EXPECT_EQ(1, counts.at<int32_t>(5, 39));
}

TEST(AnalyzePlaneOverlaps, CodesByDirectionAndUnlitOrDisjointPlanes) {
  struct Case {
    cv::Rect a, b;
    uint8_t ab, ba;
    int maxOverlap;
  };
  // In the first case the mean rows are 5.5 and 13.5 with equal columns, so the second plane is
  // below. In the last, columns 0 to 7 and 12 to 19 share no pixel, so no code is set and the
  // maximum stays 1.
  const Case cases[] = {
      {cv::Rect(0, 0, 20, 12), cv::Rect(0, 8, 20, 12), kOverlapOtherBelow, kOverlapOtherAbove, 2},
      {cv::Rect(0, 8, 20, 12), cv::Rect(0, 0, 20, 12), kOverlapOtherAbove, kOverlapOtherBelow, 2},
      // Centres one pixel apart: undirected both ways.
      {cv::Rect(0, 0, 20, 20), cv::Rect(1, 1, 19, 19), kOverlapAllSides, kOverlapAllSides, 2},
      {cv::Rect(0, 0, 8, 20), cv::Rect(12, 0, 8, 20), kOverlapNone, kOverlapNone, 1},
  };
  for (const Case& c : cases) {
    SLWImage coverage;
    MakeCoverage(&coverage, 20, 20, {c.a, c.b});
    SLWOverlapOrder order;
    ASSERT_EQ(1, AnalyzePlaneOverlaps(&order, &coverage, 0.5f));
    EXPECT_EQ(c.maxOverlap, order.maxOverlap);
    EXPECT_EQ(c.ab, Code(order, 0, 1));
    EXPECT_EQ(c.ba, Code(order, 1, 0));
  }
  // A plane at or below the threshold everywhere (0.5 exactly, NaN) gets no entry.
  SLWImage coverage;
  MakeCoverage(&coverage, 20, 20, {cv::Rect(0, 0, 12, 20), cv::Rect(), cv::Rect(8, 0, 12, 20)});
  AnalysisPlaneMat(&coverage, 1).setTo(0.5f);
  AnalysisPlaneMat(&coverage, 1).at<float>(3, 3) = std::nanf("");
  SLWOverlapOrder order;
  ASSERT_EQ(1, AnalyzePlaneOverlaps(&order, &coverage, 0.5f));
  ASSERT_EQ(2, order.entries.count);
  // The dark middle plane is left out of entries, yet the second entry keeps plane index 2, and
  // the relation matrix still has a row and column for plane 1.
  EXPECT_EQ(2, order.entries[1].index);
  EXPECT_EQ(kOverlapOtherRight, Code(order, 0, 2));
  EXPECT_EQ(kOverlapOtherLeft, Code(order, 2, 0));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(0, Code(order, 1, k));
    EXPECT_EQ(0, Code(order, k, 1));
  }
}

TEST(AnalyzePlaneOverlaps, RefusesAndResets) {
  SLWOverlapOrder order;
  SLWImage lit;
  MakeCoverage(&lit, 10, 10, {cv::Rect(0, 0, 10, 10)});
  ASSERT_EQ(1, AnalyzePlaneOverlaps(&order, &lit, 0.5f));
  EXPECT_EQ(1, order.maxOverlap);  // one entry

  SLWImage rgb;
  ASSERT_EQ(1, CreateAnalysisImage(&rgb, 10, 10, LW_PF_FLOAT_RGB, 1, 1));
  // The order still holds the result for lit, so the checks below show that a refusal clears it.
  EXPECT_EQ(0, AnalyzePlaneOverlaps(&order, &rgb, 0.5f));
  EXPECT_EQ(0, order.maxOverlap);
  EXPECT_EQ(0, order.entries.count);
  EXPECT_EQ(nullptr, SLWImage::GetPlane(&order.counts, 0));

  SLWImage dark;
  MakeCoverage(&dark, 10, 10, {cv::Rect()});
  // The format is accepted here, but without a covered pixel there is nothing to order.
  EXPECT_EQ(0, AnalyzePlaneOverlaps(&order, &dark, 0.5f));
  EXPECT_EQ(nullptr, SLWImage::GetPlane(&order.relations, 0));
  EXPECT_EQ(0, AnalyzePlaneOverlaps(&order, nullptr, 0.5f));
  EXPECT_EQ(0, AnalyzePlaneOverlaps(nullptr, &lit, 0.5f));
}

}  // namespace
}  // namespace lw
