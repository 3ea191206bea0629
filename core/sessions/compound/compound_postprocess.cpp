// The post-process of a measured multi-projector calibration and its survey files.
#include "core/sessions/compound/compound_postprocess.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <opencv2/core.hpp>

#include "core/agents/data_set_hold.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"

namespace LWRunTimeEnvironement {
namespace {

// Keeps the divisor in WriteDisplacementDiffBitmap above zero when the weighted values are all
// equal: with only 0.3 in the image, low and high meet, the range becomes 0.01 and the bytes come
// out as 0.
constexpr double kMinimumRange = 0.01;

// An empty matrix stands for a null image or any format other than three floats, so callers need a
// single empty() test before they read cv::Vec3f.
cv::Mat DisplacementMat(const lw::SLWImage* image) {
  if (image == nullptr || image->desc.tImage != lw::LW_PF_FLOAT_RGB) return cv::Mat();
  return lw::PlaneMat(image, 0);
}

int Fail(int* error, int number) {
  if (error != nullptr) *error = number;
  return -1;
}

constexpr int kNoMemory = 43;
constexpr int kStoreRefused = 75;
// The result's images: camera-side map, display-side map, scaled map.
constexpr int kCameraSide = 0, kDisplaySide = 1, kScaled = 2;
// Value 3 of the brightness blocks is the level (the kept copy's: the brightness factor).
constexpr int kLevel = 3;
// Bits of MethDesc.fDefRenderFeature. BuildMeasuredCompound touches them only for a compound
// without a previous one.
constexpr uint32_t kRenderBlendWeights = 0x40;
constexpr uint32_t kRenderContentBorder = 0x10;

// The compound's camera view: the measurement's picture, else grey of the camera size (or the
// default frame).
int MakeView(const SLWPostProcessRequest& request, lw::SLWImage* view) {
  // A null or invalid picture falls through to the grey frame, but a valid one that cannot be
  // copied is a failure and not replaced by grey.
  if (request.cameraImage != nullptr && lw::SLWImage::IsValid(request.cameraImage) == 1) {
    return lw::CopyImage(request.cameraImage, view) == 1 ? 1 : -1;
  }
  // Width and height count only as a pair: if one of them is 0 or less, both defaults are taken.
  const bool sized = request.cameraWidth > 0 && request.cameraHeight > 0;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, sized ? request.cameraWidth : kDefaultCameraWidth,
                            sized ? request.cameraHeight : kDefaultCameraHeight, lw::LW_PF_BGR24, 1,
                            0, 0, 0) != 1 ||
      lw::SLWImage::Create(view, &desc, 0) != 1) {
    return -1;
  }
  lw::PlaneMat(view, 0).setTo(cv::Scalar::all(128));
  lw::MarkAnalysisPlaneFilled(view, 0);
  return 1;
}

// The colours of a measured display: measured (w, w, w, 1) and top level (w, w, w, 1) from its
// brightness factor, primaries (b, b, b, 1) from its measured level, or both of the previous
// compound's node of the display when its power values are reused.
void SetMeasuredColours(const lw::SLWDisplayCalibTemp& r, const SLWPostProcessRequest& request,
                        lw::SLWCalibDisplayNode* node) {
  // A result without the part bit has no measured value, and the neutral factor 1 takes its place.
  const float w = (r.partBits & lw::kCalibTempColor2) != 0 ? r.colors[1][kLevel] : 1.0f;
  const float b = (r.partBits & lw::kCalibTempColor1) != 0 ? r.colors[0][kLevel] : 1.0f;
  SetColourGroup(node->measuredPrimColor, w);
  SetColourGroup(node->primColor, b);
  SetColourGroup(node->topLevelPrimColor, w);
  if (!request.reusePowerValues || request.previous == nullptr) return;
  // The first node with the same resource ID and tScatterCorr 1 wins. Without a match the measured
  // colours set above stay; measuredPrimColor keeps the new measurement in either case.
  for (const auto* n = request.previous->ScatterCalib.head; n != nullptr; n = n->next) {
    if (n->srcPrjInfo.resID == node->srcPrjInfo.resID && n->tScatterCorr == 1) {
      std::copy(std::begin(n->primColor), std::end(n->primColor), node->primColor);
      std::copy(std::begin(n->topLevelPrimColor), std::end(n->topLevelPrimColor),
                node->topLevelPrimColor);
      return;
    }
  }
}

// Every display in full: the weights come from elsewhere (poses, a stored conversion).
int SetUniformWeights(const lw::SLWImageList& pointMaps, lw::SLWCalibData* compound) {
  // Node i belongs to map i. That holds because BuildMeasuredCompound appends a node and its map
  // in the same pass; the list must hold at least as many maps as there are nodes.
  int32_t i = 0;
  for (lw::SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr; n = n->next, ++i) {
    const lw::SLWImage* map = pointMaps.data[i];
    if (lw::CreateAnalysisImage(&n->calibBMP, map->desc.Width, map->desc.Height,
                                lw::LW_PF_FLOAT_RGB, 2, 1) != 1) {
      return -1;
    }
    lw::PlaneMat(&n->calibBMP, 0).setTo(cv::Scalar::all(1.0));
    lw::MarkAnalysisPlaneFilled(&n->calibBMP, 0);
    lw::MarkAnalysisPlaneFilled(&n->calibBMP, 1);
  }
  return 1;
}

}  // namespace

int BuildMeasuredCompound(const std::vector<SLWMeasuredDisplay>& displays,
                          const SLWPostProcessRequest& request, lw::SLWCalibData* compound,
                          int* error) {
  // Checked before the compound is cleared, so a refused request leaves the caller's compound as
  // it was. Later failures leave it partly built.
  if (compound == nullptr || displays.empty() || request.compoundID < 0) {
    return Fail(error, lw::kErrBadRequest);
  }
  lw::SLWCalibData::Clear(compound);
  lw::SLWImageList pointMaps, coverages;
  pointMaps.Init();
  coverages.Init();
  std::vector<const lw::SLWCalibData*> records;
  for (const SLWMeasuredDisplay& d : displays) {
    const lw::SLWDisplayCalibTemp* r = d.result;
    // A display without a result or with a negative resource ID is passed over, not an error; if
    // that leaves no node at all, the count test after the loop reports it.
    if (r == nullptr || r->devices[0].resID < 0) continue;
    // The scaled map is used only when it was asked for and this result has one; otherwise the
    // display falls back to its camera-side map.
    const bool scaled = request.scaledMeasurement && (r->partBits & lw::kCalibTempImage3) != 0;
    const lw::SLWImage* camera = scaled ? &r->images[kScaled] : &r->images[kCameraSide];
    if ((r->partBits & lw::kCalibTempImage2) == 0 ||
        (r->partBits & (scaled ? lw::kCalibTempImage3 : lw::kCalibTempImage1)) == 0 ||
        lw::SLWImage::GetPlane(&r->images[kDisplaySide], 0) == nullptr ||
        lw::SLWImage::GetPlane(camera, 0) == nullptr) {
      return Fail(error, lw::kErrNotFound);
    }
    // Appended only after the map checks, since nodes, pointMaps, coverages and records are
    // matched by position from here on.
    lw::SLWCalibDisplayNode* node =
        AppendCompoundNode(compound, r->devices[0], r->devices[0].resID, 1.0f);
    if (node == nullptr) return Fail(error, kNoMemory);
    SetMeasuredColours(*r, request, node);
    // The analysis reads these maps only.
    pointMaps.PushBack(const_cast<lw::SLWImage*>(&r->images[kDisplaySide]));
    coverages.PushBack(const_cast<lw::SLWImage*>(camera));
    // A null record is pushed too, otherwise the records of the following displays would move to
    // the wrong node.
    records.push_back(d.record);
  }
  if (compound->ScatterCalib.count == 0) return Fail(error, lw::kErrBadRequest);
  if (MakeView(request, &compound->CamBmp) != 1) return Fail(error, kNoMemory);
  if (request.uniformWeights) {
    if (SetUniformWeights(pointMaps, compound) != 1) return Fail(error, kNoMemory);
  } else {
    // An arrangement outside 0..3 is moved to the nearest end: -1 becomes 0 and 7 becomes 3.
    const int kind = std::clamp(request.method.tDisplayArrangement, 0, 3);
    const int weighed = lw::ComputeBlendWeightMaps(
        &pointMaps, compound->ScatterCalib.count > 1 ? request.progress : nullptr, compound,
        &coverages, kind, request.settings.bFullfilledBlending,
        request.settings.edgeBlendLinearisationFactor);
    if (weighed != 1) return Fail(error, weighed == 0 ? lw::kErrBadRequest : kNoMemory);
  }
  std::vector<lw::SLWImage*> geometries(pointMaps.data, pointMaps.data + pointMaps.count);
  // Works on the weights made above, so it has to follow them; for example, highlight compensation
  // lowers weights where the display's own record is brightest.
  CorrectCompoundOutputs(records, geometries, request.settings, compound);
  // Brings the brightest display's level to 1 and lifts the others by the same amount: levels 0.6
  // and 0.8 become 0.8 and 1.0. Reused power values are left out so that they stay as the previous
  // compound had them.
  if (!request.reusePowerValues) NormaliseCompoundBrightness(compound);
  lw::SLWMethDesc method = request.method;
  method.tCamSpaceConvert = 0;
  const int values = SetCompoundValues(method, request.camera, request.previous, request.edgeBlend,
                                       request.compoundID, compound);
  if (values != 1) return Fail(error, values == 0 ? lw::kErrBadRequest : kNoMemory);
  // Must come after SetCompoundValues, which gives a continued compound the previous grid; a 3 x 3
  // grid carried over is replaced here by the regular 2 x 2 one.
  if (request.previous != nullptr && request.storedConversion) {
    const int32_t w = compound->CamBmp.desc.Width, h = compound->CamBmp.desc.Height;
    const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    if (lw::SLWWarpGrid::InitRegular(&compound->VCDef, aspect, lw::kGridTopoRegular, 1, 2, 2) !=
        1) {
      return Fail(error, kNoMemory);
    }
  }
  // Only a new compound gets a content grid and these feature bits. With uniform weights no
  // content grid is computed and the border bit is cleared, while the blend weight bit is set in
  // both cases.
  if (request.previous == nullptr) {
    if (request.uniformWeights) {
      compound->MethDesc.fDefRenderFeature &= ~kRenderContentBorder;
    } else if (ComputeContentGrid(request.content, request.contentSources, &compound->VCDef,
                                  compound->CamBmp.desc.Width, compound->CamBmp.desc.Height) < 0) {
      return Fail(error, kNoMemory);
    }
    compound->MethDesc.fDefRenderFeature |= kRenderBlendWeights;
  }
  return 1;
}

int StoreMeasuredCompound(CLWAgent* agent, CLWDataSet* store, uint32_t timeout,
                          const std::vector<SLWMeasuredDisplay>& displays,
                          const SLWPostProcessRequest& request, int32_t* index, int* error) {
  // Set first, so that each failing return below leaves -1 and not the caller's old value.
  if (index != nullptr) *index = -1;
  auto compound = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (compound == nullptr) return Fail(error, kNoMemory);
  // The output corrections work on each display's own stored record (its measured brightness):
  // those not handed over are copied out of the store under a shared hold, released again
  // before the weights are computed. A display without a stored record stays uncorrected.
  std::vector<SLWMeasuredDisplay> measured = displays;
  // Owns the copied records that measured points to, so it must live until the build is done.
  // Growing the vector moves the pointers, not the records, and d.record stays valid.
  std::vector<std::unique_ptr<lw::SLWCalibData>> copies;
  if (request.settings.bOutputHighlightCompensation != 0 ||
      request.settings.bFixOutputChroma != 0) {
    SLWDataSetHold shared;
    if (store == nullptr || shared.Lock(store, false, agent, timeout) != 1) {
      return Fail(error, lw::kErrDataSetBusy);
    }
    for (SLWMeasuredDisplay& d : measured) {
      // A record the caller handed over takes precedence over the stored one.
      if (d.record != nullptr || d.result == nullptr || d.result->devices[0].resID < 0) continue;
      const lw::SLWCalibData* found = FindDisplayRecord(agent, store, d.result->devices[0].resID);
      if (found == nullptr) continue;
      auto copy = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
      if (copy == nullptr || lw::SLWCalibData::Assign(copy.get(), found) != 1) {
        return Fail(error, kNoMemory);
      }
      d.record = copy.get();
      copies.push_back(std::move(copy));
    }
  }
  // Runs without a hold on the store, so other users are not kept waiting while the weights are
  // computed. The build has already set the error.
  if (BuildMeasuredCompound(measured, request, compound.get(), error) != 1) return -1;
  SLWDataSetHold hold;
  if (store == nullptr || hold.Lock(store, true, agent, timeout) != 1) {
    return Fail(error, lw::kErrDataSetBusy);
  }
  const int32_t stored = store->WriteLocked(agent, kChannelCalibEntry, compound.get());
  if (stored < 0) return Fail(error, kStoreRefused);
  hold.Unlock(true);
  if (index != nullptr) *index = stored;
  if (error != nullptr) *error = lw::kErrNone;
  return 1;
}

// The pattern is a printf format that must take exactly two strings, folder then display. No
// separator is added, so the folder has to end with its own.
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

// An entry is the pixel's index plus its difference, divided by the image size: in a 2 x 2 image,
// column 1 with x difference -0.5 gives 0.5 / 2 = 0.25. A pixel of weight 0.5 is written as -1.
int WriteDisplacementTables(const lw::SLWImage* displacement, const std::string& pathX,
                            const std::string& pathY) {
  if (DisplacementMat(displacement).empty()) return 0;
  // The two tables belong together: both are written, or neither is left.
  if (lw::WriteMapCoordinateText(pathX.c_str(), displacement, 1) != 1) return 0;
  if (lw::WriteMapCoordinateText(pathY.c_str(), displacement, 0) != 1) {
    std::remove(pathX.c_str());
    return 0;
  }
  return 1;
}

int WriteDisplacementDiffBitmap(const lw::SLWImage* difference, const std::string& path) {
  const cv::Mat d = DisplacementMat(difference);
  if (d.empty()) return 0;
  double low = 0, high = 0;
  // The first weighted value seeds both ends. Starting from 0 would stretch the range: values 3 to
  // 5 would be scaled over 0 to 5.
  bool any = false;
  for (int32_t r = 0; r < d.rows; ++r) {
    for (int32_t c = 0; c < d.cols; ++c) {
      const cv::Vec3f v = d.at<cv::Vec3f>(r, c);
      // Written as a negated test so that a NaN weight is skipped as well.
      if (!(v[2] > 0)) continue;
      // x and y share one range, so equal bytes in the two channels mean equal displacements.
      for (int k = 0; k < 2; ++k) {
        const double s = static_cast<double>(v[k]) * v[2];
        low = any ? std::min(low, s) : s;
        high = any ? std::max(high, s) : s;
        any = true;
      }
    }
  }
  const double range = std::max(high - low, kMinimumRange);
  lw::SLWImage picture;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, nullptr, d.cols, d.rows, lw::LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&picture, &desc, 1) != 1) {
    return 0;
  }
  // The loop below writes neither the third byte nor unweighted pixels; their black comes from the
  // picture as it was created.
  cv::Mat out = lw::PlaneMat(&picture, 0);
  for (int32_t r = 0; r < d.rows; ++r) {
    for (int32_t c = 0; c < d.cols; ++c) {
      const cv::Vec3f v = d.at<cv::Vec3f>(r, c);
      if (!(v[2] > 0)) continue;
      cv::Vec3b& p = out.at<cv::Vec3b>(r, c);
      for (int k = 0; k < 2; ++k) {
        // With values from -1 to 1 the range is 2: 0.5 gives 1.5 / 2 * 255 = 191.25, stored as
        // 191, and 0 gives 127.5, rounded to 128.
        p[k] = cv::saturate_cast<uint8_t>((v[k] * v[2] - low) / range * 255.0);
      }
    }
  }
  lw::SLWImage::GetPlane(&picture, 0)->state = 1;
  return lw::SaveImagePlaneBmp(&picture, 0, path.c_str(), 1) == 1 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
