#pragma once
// What the blend across cores is measured against: a one-core compound of the same displays,
// blended as the multi-projector calibration blends its displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/imaging/analysis/analysis_test_support.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement::blend_test {

struct OneCoreCompound {
  lw::SLWCalibData record;
  OneCoreCompound(lw::analysis_test::Rig& rig, int kind) {
    for (int i = 0; i < rig.Count(); ++i)
      record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
    EXPECT_EQ(lw::ComputeBlendWeightMaps(&rig.pointMaps.list, nullptr, &record, &rig.coverages.list,
                                         kind, 0, 0.0f),
              1);
  }
  // Display d's weights.
  const lw::SLWImage* Map(int d) const {
    const lw::SLWCalibDisplayNode* node = record.ScatterCalib.head;
    for (int k = 0; k < d; ++k) node = node->next;
    return &node->calibBMP;
  }
  // The largest difference of weights (width x height, plane 0) to display d's.
  float MaxDifference(const lw::SLWImage& weights, int d, int width, int height) const {
    float worst = 0;
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px)
        worst = std::max(worst, std::fabs(lw::analysis_test::FloatAt(&weights, 0, px, py, 0) -
                                          lw::analysis_test::FloatAt(Map(d), 0, px, py, 0)));
    return worst;
  }
};

}  // namespace LWRunTimeEnvironement::blend_test
