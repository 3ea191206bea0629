#pragma once
// What the blend across cores is measured against: a one-core compound of the same displays,
// blended as the multi-projector calibration blends its displays.
#include <gtest/gtest.h>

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
};

}  // namespace LWRunTimeEnvironement::blend_test
