#pragma once
// Single-display calibration records made from the virtual rig's ground truth, as the
// multi-projector session stores them after measuring each display: per projector pixel the
// normalised camera position it lights (plane 0 of the projector map), the camera image and
// the display's coverage of it (planes 0 and 3 of the camera map), and the display's border as
// mapping points in camera pixels. A whole calibration would take minutes; these records are
// what it measures, without the noise.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/compound/content_area.h"
#include "platform/rig/rig_test_support.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement::testing {

// The default rig (two projectors side by side with about 15% overlap on a wall) with every
// device scaled down by the divisor, so that its records stay small.
inline lwos::rig::RigModel SmallDefaultRig(int divisor = 6) {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  const auto scale = [divisor](lwos::rig::Intrinsics* i) {
    i->width /= divisor;
    i->height /= divisor;
    i->fx /= divisor;
    i->fy /= divisor;
  };
  for (auto& p : model.projectors) scale(&p.intrinsics);
  scale(&model.camera.intrinsics);
  return model;
}

// Three projectors inside a cylinder section (radius 3000 mm, -60 to 60 degrees, 1000 mm high)
// thrown from its axis at -40, 0 and 40 degrees (about 17% overlap), of the given peak
// brightness each, seen from behind the axis; devices of 1920 / divisor pixels across.
inline lwos::rig::RigModel CylinderRig(const double peaks[3], int divisor = 2) {
  lwos::rig::RigModel model;
  for (int i = 0; i < 3; ++i) {
    lwos::rig::ProjectorModel p;
    p.name = "Cylinder projector " + std::to_string(i + 1);
    const double angle = (i - 1) * 40.0 * CV_PI / 180.0;
    p.pose.position = {0, 0, 3000};
    p.pose.target = {3000 * std::sin(angle), 0, 3000 - 3000 * std::cos(angle)};
    p.intrinsics.width = 1920 / divisor;
    p.intrinsics.height = 1080 / divisor;
    p.intrinsics.fx = p.intrinsics.fy = 2156.0 / divisor;
    p.vignetting = 0.1;
    for (auto& r : p.response) r.peak = peaks[i];
    model.projectors.push_back(p);
  }
  model.screen.kind = lwos::rig::ScreenKind::kCylinder;
  model.screen.centre = {0, 0, 3000};
  model.screen.radius = 3000;
  model.screen.begin = -60;
  model.screen.end = 60;
  model.screen.height = 1000;
  model.camera.pose.position = {0, 200, 4500};
  model.camera.pose.target = {0, 0, 0};
  model.camera.intrinsics.width = 1920 / divisor;
  model.camera.intrinsics.height = 1080 / divisor;
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 900.0 / divisor;
  return model;
}

inline void SetFloatImage(lw::SLWImage* image, int32_t width, int32_t height, int32_t planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, width, height, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  for (int32_t i = 0; i < planes; ++i) lw::SLWImage::GetPlane(image, i)->state = 1;
}

// What one measured display leaves: its record, and the camera-size map and mapping points the
// content area reads.
struct RigDisplay {
  std::unique_ptr<lw::SLWCalibData> record = std::make_unique<lw::SLWCalibData>();
  std::unique_ptr<lw::SLWImage> cameraMap = std::make_unique<lw::SLWImage>();
  std::unique_ptr<lw::SLWGridEntryArray> points = std::make_unique<lw::SLWGridEntryArray>();

  SLWContentSource Source() const {
    SLWContentSource s;
    s.flags = kNodeCameraMap | kNodeMappingPoints | kNodePictureSize;
    s.pictureWidth = record->PrjInfo.rDimW;
    s.pictureHeight = record->PrjInfo.rDimH;
    s.cameraMap = cameraMap.get();
    s.points = points.get();
    s.displayId = record->PrjInfo.resID;
    s.cameraId = record->CamInfo.resID;
    return s;
  }
};

inline void SetText(char16_t* out, size_t size, const std::string& text) {
  for (size_t i = 0; i < size; ++i) out[i] = i < text.size() ? static_cast<char16_t>(text[i]) : 0;
}

// Projector p of the rig as display id p.
inline RigDisplay MakeRigDisplay(const lwos::rig::VirtualRig& rig, size_t p) {
  RigDisplay d;
  lw::SLWCalibData& r = *d.record;
  const lwos::rig::RigGeometry& g = rig.geometry();
  const auto& pi = rig.model().projectors[p].intrinsics;
  const auto& ci = rig.model().camera.intrinsics;
  const int32_t pw = pi.width, ph = pi.height, cw = ci.width, ch = ci.height;
  r.PrjInfo.Reset();
  r.PrjInfo.resID = static_cast<int32_t>(p);
  r.PrjInfo.rDimX = static_cast<int32_t>(p) * pw;
  r.PrjInfo.rDimW = pw;
  r.PrjInfo.rDimH = ph;
  SetText(r.PrjInfo.uidStr, 260, "RIG\\DISPLAY" + std::to_string(p));
  SetText(r.PrjInfo.descStr, 128, "Rig display " + std::to_string(p));
  SetText(r.name, 260, "Rig display " + std::to_string(p));
  r.CamInfo.Reset();
  r.CamInfo.resID = 0;
  r.MethDesc.tCorrGeom = 1;
  r.MethDesc.tCorrColor = 0;
  r.MethDesc.tDisplayArrangement = 0;
  r.colorAdjustment = lw::SLWColorFactors::Defaults();
  lw::SLWWarpGrid::InitRegular(&r.VCDef, static_cast<float>(cw) / ch, lw::kGridTopoRegular, 1, 2,
                               2);
  SetFloatImage(&r.PrjBmp, pw, ph, 4);
  cv::Mat map = lw::PlaneMat(&r.PrjBmp, 0);
  for (int32_t y = 0; y < ph; ++y) {
    for (int32_t x = 0; x < pw; ++x) {
      cv::Vec3d surface;
      cv::Point2d seen;
      if (g.ProjectorPixelToSurface(p, cv::Point2d(x, y), &surface) &&
          g.SurfaceToCamera(surface, &seen)) {
        map.at<cv::Vec3f>(y, x) = cv::Vec3f(static_cast<float>((seen.x + 0.5) / cw),
                                            static_cast<float>((seen.y + 0.5) / ch), 1.0f);
      }
    }
  }
  SetFloatImage(&r.CamBmp, cw, ch, 4);
  SetFloatImage(d.cameraMap.get(), cw, ch, 1);
  cv::Mat picture = lw::PlaneMat(&r.CamBmp, 0), coverage = lw::PlaneMat(&r.CamBmp, 3);
  cv::Mat camera = lw::PlaneMat(d.cameraMap.get(), 0);
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      cv::Vec3d surface;
      cv::Point2d at;
      if (!g.CameraPixelToSurface(cv::Point2d(x, y), &surface)) continue;
      picture.at<cv::Vec3f>(y, x) = cv::Vec3f::all(0.3f);
      if (!g.SurfaceToProjector(p, surface, &at)) continue;
      const cv::Vec3f v(static_cast<float>((at.x + 0.5) / pw),
                        static_cast<float>((at.y + 0.5) / ph), 1.0f);
      coverage.at<cv::Vec3f>(y, x) = v;
      camera.at<cv::Vec3f>(y, x) = v;
    }
  }
  // The display's border, every eighth pixel, in camera pixels.
  d.points->Init();
  const auto border = [&](int32_t x, int32_t y) {
    cv::Vec3d surface;
    cv::Point2d seen;
    if (!g.ProjectorPixelToSurface(p, cv::Point2d(x, y), &surface) ||
        !g.SurfaceToCamera(surface, &seen)) {
      return;
    }
    lw::SLWGridEntry* e = d.points->AddNew();
    lw::InitGridEntry(e);
    e->Position = {static_cast<float>(seen.x), static_cast<float>(seen.y), 0.0f};
  };
  for (int32_t x = 0; x < pw; x += 8) {
    border(x, 0);
    border(x, ph - 1);
  }
  for (int32_t y = 0; y < ph; y += 8) {
    border(0, y);
    border(pw - 1, y);
  }
  border(pw - 1, ph - 1);
  return d;
}

// A started calibration-set store (MANAGE_ABSRESOURCE) owned by IDLE.
class StoreTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IDLE");
  CLWDS_AbstractResources store;

  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kDataSetNameAbstractResources);
    ASSERT_EQ(store.Create(&param), 1) << "error " << param.error;
    int error = 0;
    ASSERT_EQ(store.Start(&error), 1) << error;  // as IDLE starts it by registering it
  }
};

}  // namespace LWRunTimeEnvironement::testing
