#pragma once
// A multi-projector calibration measured against the virtual rig it ran on: each display's
// stored map against where the rig's camera truly sees the projector's pixels, the overlap's
// registration (where two displays show the same content pixel on the screen), and flat white
// through the stored compound as the outputs draw it, followed through the rig's light. All in
// content pixels of the compound's content area (1920 across it).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/compound/compound_light_test_support.h"
#include "platform/rig/virtual_rig.h"
#include "tests/export_rig/export_requester.h"
#include "tests/single_calibration/output_measures.h"
#include "tests/single_calibration/rig_calibration.h"

namespace LWRunTimeEnvironement {

// The content's width / height the rig file gives (0 when it gives none): the ratio a front
// end asks the calibration to keep.
inline float ContentRatio(const lwos::rig::RigModel& model) {
  return model.contentWidth > 0 && model.contentHeight > 0
             ? static_cast<float>(model.contentWidth) / static_cast<float>(model.contentHeight)
             : 0.0f;
}

// Content pixels along the content area's edge that flat white leaves out.
inline constexpr double kWhiteInset = 8;

// How far the content a display shows lands from a straight grid on a flat screen: the content
// points as they land on the wall, against the one projective grid (straight lines stay straight
// under it) that fits every display's points best, in content pixels.
struct Straightness {
  size_t samples = 0;
  double rms = 0, max = 0;
};

struct DisplayFigures {
  size_t projector = 0;
  GeometricError geometry;    // its content figures in the compound's content pixels
  Straightness straightness;  // on a flat screen only (no samples otherwise)
};

namespace multi_rig_detail {

// Per camera cell of kCell pixels, the mean landing error (true minus meant camera position) of
// the projector pixels the map places there, and their count.
constexpr int32_t kCell = 8;
using ErrorField = std::map<std::pair<int32_t, int32_t>, std::pair<cv::Point2d, int32_t>>;

}  // namespace multi_rig_detail

struct MultiRigFigures {
  std::vector<DisplayFigures> displays;
  // Per display (its projector) its landing errors over the camera cells: what the overlap's
  // registration is measured from, also against another process's displays of the same rig.
  std::vector<std::pair<size_t, multi_rig_detail::ErrorField>> landings;
  // Both displays' landings of the same content pixel apart, over the camera cells that two
  // displays show.
  size_t overlapCells = 0;
  double overlapRms = 0, overlapMax = 0;
  WhiteFigures white;
  double contentScale = 0;  // content pixels per camera pixel
  bool flat = false;        // the screen is a plane: the straightness was measured
};

namespace multi_rig_detail {

inline ErrorField LandingErrors(const lw::SLWCalibData& record, const lwos::rig::VirtualRig& rig,
                                size_t projector, const CalibrationCameraSpace* space) {
  ErrorField field;
  const cv::Mat map = ProjectorMap(record);
  const auto& camera = rig.model().camera.intrinsics;
  ForEachLanding(
      map, rig, projector, 2,
      [&](const cv::Vec3f& p, cv::Point2d seen) {
        const cv::Point2d meant(p[0] * camera.width, p[1] * camera.height);
        auto& cell =
            field[{static_cast<int32_t>(meant.x) / kCell, static_cast<int32_t>(meant.y) / kCell}];
        cell.first += seen - meant;
        ++cell.second;
      },
      space);
  return field;
}

// Content points every kStraightStep content pixels over the content area.
constexpr double kStraightStep = 16;

// Per display (in the order of figures.landings) where the content points it shows land on the
// flat screen, followed through its landing errors: each content point goes through the content
// grid to the camera pixel meant for it, the display's pixels there land off by the cell's mean
// error, and the camera's true ray through that pixel meets the wall. Then the one plane
// homography from the wall to the content that fits every display's points, and each display's
// points against it.
inline void MeasureStraightness(const ContentRectangle& content, const lwos::rig::VirtualRig& rig,
                                const CalibrationCameraSpace* space, MultiRigFigures* figures) {
  const lwos::rig::ScreenModel& screen = rig.model().screen;
  const double wide = cv::norm(content.CameraPixel(1, 0.5) - content.CameraPixel(0, 0.5));
  const double high = cv::norm(content.CameraPixel(0.5, 1) - content.CameraPixel(0.5, 0));
  if (!content.valid() || wide <= 0) return;
  const double width = kContentPixels, height = kContentPixels * high / wide;
  std::vector<std::vector<cv::Point2f>> walls(figures->landings.size()),
      points(figures->landings.size());
  std::vector<cv::Point2f> allWalls, allPoints;
  for (double y = kStraightStep / 2; y < height; y += kStraightStep) {
    for (double x = kStraightStep / 2; x < width; x += kStraightStep) {
      const cv::Point2d meant = content.CameraPixel(x / width, y / height);
      const std::pair<int32_t, int32_t> cell{static_cast<int32_t>(meant.x) / kCell,
                                             static_cast<int32_t>(meant.y) / kCell};
      for (size_t d = 0; d < figures->landings.size(); ++d) {
        const ErrorField& field = figures->landings[d].second;
        const auto found = field.find(cell);
        if (found == field.end() || found->second.second == 0) continue;
        cv::Vec3d surface;
        const cv::Point2d landed = meant + found->second.first / found->second.second;
        const cv::Point2d seen = space != nullptr ? space->ToRigCamera(landed) : landed;
        if (!rig.geometry().CameraPixelToSurface(seen, &surface)) continue;
        const cv::Vec3d along = surface - screen.centre;
        const cv::Point2f wall(static_cast<float>(along.dot(screen.right)),
                               static_cast<float>(along.dot(screen.up)));
        walls[d].push_back(wall);
        points[d].emplace_back(static_cast<float>(x), static_cast<float>(y));
        allWalls.push_back(wall);
        allPoints.push_back(points[d].back());
      }
    }
  }
  if (allPoints.size() < 8) return;
  const cv::Mat toContent = cv::findHomography(allWalls, allPoints, 0);
  if (toContent.empty()) return;
  for (size_t d = 0; d < figures->landings.size(); ++d) {
    if (walls[d].empty()) continue;
    std::vector<cv::Point2f> straight;
    cv::perspectiveTransform(walls[d], straight, toContent);
    Straightness& s = figures->displays[d].straightness;
    double sum = 0;
    for (size_t i = 0; i < straight.size(); ++i) {
      const double off = cv::norm(straight[i] - points[d][i]);
      sum += off * off;
      s.max = std::max(s.max, off);
    }
    s.samples = straight.size();
    s.rms = std::sqrt(sum / static_cast<double>(s.samples));
  }
}

}  // namespace multi_rig_detail

// The rig's projector a display of this process is: the one the display's id numbers among the
// projectors the process serves (every one of an unshared rig); the rig's count for none.
inline size_t ServedProjector(const lwos::rig::VirtualRig& rig, int32_t displayId) {
  const std::vector<size_t> served = rig.ServedProjectors();
  return displayId >= 0 && static_cast<size_t>(displayId) < served.size()
             ? served[static_cast<size_t>(displayId)]
             : rig.projectorCount();
}

// Per projector of the rig the frame its display draws for flat white through the compound
// (black for a projector the compound leaves out).
inline std::vector<cv::Mat> WhiteFrames(const lw::SLWCalibData& compound,
                                        const lwos::rig::VirtualRig& rig) {
  std::vector<cv::Mat> frames(rig.projectorCount());
  for (const lw::SLWCalibDisplayNode* n : Nodes(compound)) {
    const size_t p = ServedProjector(rig, n->srcPrjInfo.resID);
    if (p < frames.size()) frames[p] = WhiteFrame(*n, compound.EdgeBlend);
  }
  return frames;
}

// Squares of the checkerboard across the content area's width.
inline constexpr int32_t kCheckerColumns = 16;

// Per projector of the rig the frame its display draws for a checkerboard of the content area
// through the compound: each projector pixel takes the square of the content point its map
// puts it on (the content grid followed into the camera image), times its flat white. Black
// for a projector the compound leaves out.
inline std::vector<cv::Mat> CheckerFrames(const lw::SLWCalibData& compound,
                                          const std::vector<const lw::SLWCalibData*>& records,
                                          const lwos::rig::VirtualRig& rig) {
  const auto& camera = rig.model().camera.intrinsics;
  const ContentRectangle content(compound, camera);
  std::vector<cv::Mat> frames = WhiteFrames(compound, rig);
  if (!content.valid()) return frames;
  // The squares as the camera sees them: every content point (at twice the camera's pixels)
  // marks its camera pixel 1 (dark square) or 2 (light square); 0 lies outside the content.
  const double wide = cv::norm(content.CameraPixel(1, 0.5) - content.CameraPixel(0, 0.5));
  const double high = cv::norm(content.CameraPixel(0.5, 1) - content.CameraPixel(0.5, 0));
  const int32_t rows =
      std::max(1, static_cast<int32_t>(std::lround(kCheckerColumns * high / std::max(wide, 1.0))));
  cv::Mat squares(camera.height, camera.width, CV_8U, cv::Scalar(0));
  const int32_t stepsU = 2 * camera.width, stepsV = 2 * camera.height;
  for (int32_t j = 0; j <= stepsV; ++j) {
    const double v = double(j) / stepsV;
    for (int32_t i = 0; i <= stepsU; ++i) {
      const double u = double(i) / stepsU;
      const cv::Point2d at = content.CameraPixel(u, v);
      const int32_t x = static_cast<int32_t>(std::lround(at.x)),
                    y = static_cast<int32_t>(std::lround(at.y));
      if (x < 0 || y < 0 || x >= squares.cols || y >= squares.rows) continue;
      const int32_t column =
          std::min(static_cast<int32_t>(u * kCheckerColumns), kCheckerColumns - 1);
      const int32_t row = std::min(static_cast<int32_t>(v * rows), rows - 1);
      squares.at<uint8_t>(y, x) = static_cast<uint8_t>((column + row) % 2 == 0 ? 2 : 1);
    }
  }
  for (const lw::SLWCalibData* record : records) {
    const size_t p = ServedProjector(rig, record->PrjInfo.resID);
    if (p >= frames.size() || frames[p].empty()) continue;
    const cv::Mat map = ProjectorMap(*record);
    if (map.size() != frames[p].size()) {
      frames[p].setTo(cv::Scalar::all(0));
      continue;
    }
    for (int32_t y = 0; y < map.rows; ++y) {
      for (int32_t x = 0; x < map.cols; ++x) {
        const cv::Vec3f& m = map.at<cv::Vec3f>(y, x);
        cv::Vec4b& out = frames[p].at<cv::Vec4b>(y, x);
        const int32_t cx = static_cast<int32_t>(std::lround(m[0] * camera.width - 0.5)),
                      cy = static_cast<int32_t>(std::lround(m[1] * camera.height - 0.5));
        const bool light = m[2] > 0.5f && cx >= 0 && cy >= 0 && cx < squares.cols &&
                           cy < squares.rows && squares.at<uint8_t>(cy, cx) == 2;
        if (!light) out = cv::Vec4b(0, 0, 0, 255);
      }
    }
  }
  return frames;
}

// The figures of a stored compound and its displays' records (the display id numbers the
// projector among those this process serves).
inline MultiRigFigures MeasureMultiCalibration(const lw::SLWCalibData& compound,
                                               const std::vector<const lw::SLWCalibData*>& records,
                                               const lwos::rig::VirtualRig& rig,
                                               const CalibrationCameraSpace* space = nullptr) {
  MultiRigFigures f;
  const ContentRectangle content(compound, rig.model().camera.intrinsics);
  f.contentScale = content.scale();
  for (const lw::SLWCalibData* record : records) {
    DisplayFigures d;
    d.projector = ServedProjector(rig, record->PrjInfo.resID);
    if (d.projector >= rig.projectorCount()) continue;
    d.geometry = MeasureProjectorMap(*record, rig, d.projector, space);
    d.geometry.rmsContent = d.geometry.rmsCamera * f.contentScale;
    d.geometry.maxContent = d.geometry.maxCamera * f.contentScale;
    f.displays.push_back(d);
    f.landings.emplace_back(d.projector,
                            multi_rig_detail::LandingErrors(*record, rig, d.projector, space));
  }
  double sum = 0;
  for (size_t a = 0; a < f.landings.size(); ++a) {
    for (size_t b = a + 1; b < f.landings.size(); ++b) {
      for (const auto& [cell, first] : f.landings[a].second) {
        const auto other = f.landings[b].second.find(cell);
        if (other == f.landings[b].second.end()) continue;
        const cv::Point2d apart =
            first.first / first.second - other->second.first / other->second.second;
        const double d = std::hypot(apart.x, apart.y) * f.contentScale;
        sum += d * d;
        f.overlapMax = std::max(f.overlapMax, d);
        ++f.overlapCells;
      }
    }
  }
  if (f.overlapCells > 0) f.overlapRms = std::sqrt(sum / f.overlapCells);
  // As the single calibration's flat white, the content's edge is left out, where the output's
  // edge is soft.
  const auto toRigCamera = [space](cv::Point2d at) { return space->ToRigCamera(at); };
  f.white =
      MeasureWhite(rig, WhiteFrames(compound, rig), compound.VCDef, kWhiteInset,
                   space != nullptr ? toRigCamera : std::function<cv::Point2d(cv::Point2d)>{});
  f.flat = rig.model().screen.kind == lwos::rig::ScreenKind::kPlane;
  if (f.flat) multi_rig_detail::MeasureStraightness(content, rig, space, &f);
  return f;
}

inline void PrintFigures(const char* rigName, const MultiRigFigures& f) {
  for (const DisplayFigures& d : f.displays) {
    std::printf(
        "%s, display %zu: %zu samples, %.3f content px RMS (%.3f max), %.3f camera px RMS "
        "(%.3f max)\n",
        rigName, d.projector, d.geometry.samples, d.geometry.rmsContent, d.geometry.maxContent,
        d.geometry.rmsCamera, d.geometry.maxCamera);
    if (f.flat) {
      std::printf(
          "%s, display %zu: straight content lands within %.3f content px RMS (%.3f max) of a "
          "straight grid on the wall, %zu points\n",
          rigName, d.projector, d.straightness.rms, d.straightness.max, d.straightness.samples);
    }
  }
  std::printf("%s, overlap registration: %zu camera cells, %.3f content px RMS (%.3f max)\n",
              rigName, f.overlapCells, f.overlapRms, f.overlapMax);
  std::printf(
      "%s, flat white through the compound: mean %.4f, min/max %.3f, worst step %.2f%% at "
      "content pixel (%.0f, %.0f), %zu points\n",
      rigName, f.white.mean, f.white.minMaxRatio, 100 * f.white.worstStep, f.white.worstAt.x,
      f.white.worstAt.y, f.white.samples);
}

// What the rig's camera sees while the displays show the frames (the camera's latency waited
// out), written as a PNG. True when written.
inline bool WriteCameraView(lwos::rig::VirtualRig* rig, const std::vector<cv::Mat>& frames,
                            const std::string& path) {
  for (size_t p = 0; p < frames.size(); ++p) rig->Present(p, frames[p].clone());
  cv::Mat seen;
  for (uint32_t i = 0; i <= rig->model().camera.latencyFrames + 1; ++i) rig->TakeFrame(&seen);
  return !seen.empty() && cv::imwrite(path, seen);
}

// What a calibration left in the store, taken under its lock: the compound's id, the figures,
// the frames flat white and a checkerboard show through it, and per display (in the store's order)
// its stored warp map (plane 0 of its projector map) and its weight in the compound.
struct StoredCompound {
  bool found = false;
  std::string fault;
  int32_t compoundId = -1;
  MultiRigFigures figures;
  std::vector<cv::Mat> white;
  std::vector<cv::Mat> checker;  // the frames of a checkerboard of the content through it
  struct Display {
    int32_t id = -1;
    bool member = false;
    cv::Mat warp, weight;
  };
  std::vector<Display> displays;
  int32_t compounds = 0;
  std::shared_ptr<const ContentRectangle> content;  // the compound's content area
};

inline StoredCompound TakeStoredCompound(const lwos::rig::VirtualRig& rig, uint32_t wait,
                                         const CalibrationCameraSpace* space = nullptr) {
  StoredCompound s;
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  CLWDataSet* store = nullptr;
  CLWAgent* idle = nullptr;
  if (runtime != nullptr) {
    runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, wait, nullptr);
    idle = runtime->agentRegistry.FindByName("IDLE", wait, nullptr);
  }
  SLWDataSetHold hold;
  if (store == nullptr || idle == nullptr || hold.Lock(store, false, idle, wait) != 1) {
    s.fault = "the calibration store cannot be read";
    return s;
  }
  const lw::SLWCalibData* compound = nullptr;
  std::vector<const lw::SLWCalibData*> records;
  for (const lw::SLWCalibData* r = static_cast<CLWDS_AbstractResources*>(store)->calibs.head;
       r != nullptr; r = r->next) {
    if ((r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) {
      ++s.compounds;
      compound = r;
    } else {
      records.push_back(r);
    }
  }
  if (compound == nullptr) {
    s.fault = "no compound was stored";
    return s;
  }
  s.found = true;
  s.compoundId = compound->compoundID;
  s.figures = MeasureMultiCalibration(*compound, records, rig, space);
  s.white = WhiteFrames(*compound, rig);
  s.checker = CheckerFrames(*compound, records, rig);
  s.content = std::make_shared<ContentRectangle>(*compound, rig.model().camera.intrinsics);
  for (const lw::SLWCalibData* r : records) {
    StoredCompound::Display d;
    d.id = r->PrjInfo.resID;
    d.member = (r->MethDesc.fExtCalib & lw::kExtCalibCompoundMember) != 0;
    // The map as the output draws it (a record with a homography keeps only the displacement
    // from it in its plane 0).
    d.warp = ProjectorMap(*r);
    for (const lw::SLWCalibDisplayNode* n : Nodes(*compound)) {
      if (n->srcPrjInfo.resID == d.id && lw::SLWImage::GetPlane(&n->calibBMP, 0) != nullptr) {
        d.weight = lw::PlaneMat(&n->calibBMP, 0).clone();
      }
    }
    s.displays.push_back(d);
  }
  return s;
}

// A display's weight in the compound over its pixels whose camera position lies inside the
// content area (4 camera pixels in from its edge), for displays that do not overlap.
struct SoleWeight {
  int32_t id = -1;
  size_t pixels = 0;
  double min = 0, max = 0;
};

inline std::vector<SoleWeight> SoleWeights(const StoredCompound& stored,
                                           const lwos::rig::Intrinsics& camera) {
  std::vector<SoleWeight> weights;
  if (stored.content == nullptr) return weights;
  const ContentRectangle& content = *stored.content;
  for (const StoredCompound::Display& d : stored.displays) {
    SoleWeight w;
    w.id = d.id;
    w.min = 1e9;
    w.max = -1e9;
    if (d.warp.empty() || d.weight.size() != d.warp.size()) {
      weights.push_back(w);
      continue;
    }
    for (int32_t r = 0; r < d.warp.rows; r += 2) {
      for (int32_t c = 0; c < d.warp.cols; c += 2) {
        const cv::Vec3f& p = d.warp.at<cv::Vec3f>(r, c);
        if (!(p[2] > 0.5f) ||
            content.Inside({p[0] * camera.width - 0.5, p[1] * camera.height - 0.5}) < 4) {
          continue;
        }
        const double v = d.weight.at<cv::Vec3f>(r, c)[0];
        w.min = std::min(w.min, v);
        w.max = std::max(w.max, v);
        ++w.pixels;
      }
    }
    weights.push_back(w);
  }
  return weights;
}

// The options of an export as a user asks for it: the export dialog's check boxes all clear (so
// the maps are turned into the content area through the virtual canvas, with geometry, blend and
// mask), without the dialog.
inline constexpr uint32_t kUserExportFlags = testing_support::kExportSilent;

// A user's export of the compound to path in format, asked for by the requester: the export's
// answer (1 written), or -2 when the request was not taken and -3 when no answer came within
// wait.
inline int ExportAnswerAfter(testing_support::TestAgent* requester, size_t before, uint32_t wait);

inline int ExportCompound(testing_support::TestAgent* requester, int32_t compoundId,
                          const std::string& path, int32_t format, uint32_t wait) {
  const size_t before = testing_support::ExportAnswers(*requester).size();
  if (testing_support::RequestExport(*requester, testing_support::kExportTargetDisplayCompound,
                                     compoundId, path, kUserExportFlags, format, wait) != 1) {
    return -2;
  }
  return ExportAnswerAfter(requester, before, wait);
}

// The answer the requester hears after the before answers it had: as ExportCompound's.
inline int ExportAnswerAfter(testing_support::TestAgent* requester, size_t before, uint32_t wait) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
  std::vector<intptr_t> answers = testing_support::ExportAnswers(*requester);
  while (answers.size() <= before && std::chrono::steady_clock::now() < deadline) {
    requester->WaitForSeen(requester->Seen().size() + 1, 100);
    answers = testing_support::ExportAnswers(*requester);
  }
  return answers.size() > before ? static_cast<int>(answers.back()) : -3;
}

// The blend value the warp/blend file holds for a weight (the default edge blend: plateau 0.5,
// gradient 0.2, gamma 0.5), from the format's description.
inline float BlendedWeight(float v) {
  const float a = 0.5f, p = 0.2f, g = 0.5f;
  const float e = std::exp(p);
  const float s = v < 0.5f ? a * std::pow(2 * v, e) : 1 - (1 - a) * std::pow(2 * (1 - v), e);
  return std::pow(std::clamp(s, 0.0f, 1.0f), g);
}

// The exported content positions against the stored maps, through the compound's content area:
// an exported point (x, y: 0..1 across the content, from its top left) is followed through the
// content grid to the camera pixel it stands for, and compared with the camera position the
// display's stored map holds for that display pixel. Over the content area's cells (kCoverCells
// across), which ones some display's exported points fall in: the content the export covers (a
// map left in the camera's space would cover the lit part of the camera's frame only). A
// warp/blend file holds a point per display pixel; an MPCDI warp file a coarse grid of samples,
// counted in coarser cells.
inline constexpr int32_t kCoverCells = 64;
inline constexpr int32_t kCoverCellsOfSamples = 16;

class ContentCoverage {
 public:
  ContentCoverage(const ContentRectangle& content, int32_t columns) : columns_(columns) {
    const double wide = cv::norm(content.CameraPixel(1, 0.5) - content.CameraPixel(0, 0.5));
    const double high = cv::norm(content.CameraPixel(0.5, 1) - content.CameraPixel(0.5, 0));
    rows_ = std::max(1, static_cast<int32_t>(std::lround(columns * high / std::max(wide, 1.0))));
    cells_.assign(static_cast<size_t>(columns_ * rows_), 0);
  }
  void Add(double x, double y) {
    if (!(x >= 0 && x < 1 && y >= 0 && y < 1)) return;
    cells_[static_cast<size_t>(static_cast<int32_t>(y * rows_) * columns_ +
                               static_cast<int32_t>(x * columns_))] = 1;
  }
  // The share of the content's cells covered.
  double Covered() const {
    return cells_.empty() ? 0.0
                          : static_cast<double>(std::count(cells_.begin(), cells_.end(), 1)) /
                                static_cast<double>(cells_.size());
  }

 private:
  int32_t columns_ = 1, rows_ = 1;
  std::vector<uint8_t> cells_;
};

// Camera pixels inside the content area's edge from which on an exported map must hold every
// point the stored map holds.
inline constexpr double kContentEdgeCameraPixels = 2;

// Where, in content pixels, the exported content position (x, y) of a display pixel lies from
// the stored map's normalised camera position there. The outputs and the exports compose the
// maps with the content grid in one normalised frame (a map's 0..1 is the grid's -0.5..0.5),
// without the half camera pixel between the image's corner and its first pixel's centre that
// ContentRectangle puts between the two.
inline cv::Point2d ContentOffset(const ContentRectangle& content,
                                 const lwos::rig::Intrinsics& camera, double x, double y,
                                 double mapX, double mapY) {
  const cv::Point2d at = content.CameraPixel(x, y) + cv::Point2d(0.5, 0.5);
  return (at - cv::Point2d(mapX * camera.width, mapY * camera.height)) * content.scale();
}

// A warp/blend file read back from its bytes alone against the stored maps: per block (in the
// store's order of displays) how far its valid warp points (a point's third value 1) lie from the
// display's stored map through the content area, in content pixels, and their mean offset; the
// points valid in one of file and map only (beyond the content area's edge the file leaves out
// what the map holds); its blend image's first channel from the weight through the blend curve
// where the points are valid; and the share of the content area the blocks cover.
struct LbxCheck {
  std::string fault;  // empty when every block was read
  std::vector<double> warpOff, blendOff;
  std::vector<cv::Point2d> meanOffset;
  std::vector<size_t> validityDiffers;
  double covered = 0;
};

inline LbxCheck CheckLbx(const std::string& path, const StoredCompound& stored,
                         const lwos::rig::Intrinsics& camera) {
  LbxCheck check;
  const std::optional<lw::testing::LbxFile> file =
      lw::testing::ReadLbx(testing_support::FileContents(path));
  if (!file) return {"not a warp/blend file", {}, {}};
  if (file->blocks.size() != stored.displays.size())
    return {"one block per display expected", {}, {}};
  if (stored.content == nullptr || !stored.content->valid())
    return {"the compound has no content area", {}, {}};
  ContentCoverage coverage(*stored.content, kCoverCells);
  for (size_t b = 0; b < file->blocks.size(); ++b) {
    const lw::testing::LbxBlock& block = file->blocks[b];
    const StoredCompound::Display& d = stored.displays[b];
    if (d.warp.empty() || d.weight.empty() || block.width != static_cast<uint32_t>(d.warp.cols) ||
        block.height != static_cast<uint32_t>(d.warp.rows)) {
      return {"block " + std::to_string(b) + " is not of its display's size", {}, {}};
    }
    double warpOff = 0;
    cv::Point2d offsets;
    size_t compared = 0, differs = 0;
    cv::Mat valid(d.warp.size(), CV_8U, cv::Scalar(0));
    for (int32_t r = 0; r < d.warp.rows; ++r) {
      for (int32_t c = 0; c < d.warp.cols; ++c) {
        const float* p = &block.points[(static_cast<size_t>(r) * d.warp.cols + c) * 4];
        const cv::Vec3f& m = d.warp.at<cv::Vec3f>(r, c);
        const bool fileValid = p[2] > 0.5f, mapValid = m[2] > 0.5f;
        if (fileValid
                ? !mapValid
                : mapValid && stored.content->Inside({m[0] * camera.width, m[1] * camera.height}) >
                                  kContentEdgeCameraPixels) {
          ++differs;
        }
        if (!fileValid || !mapValid) continue;
        valid.at<uint8_t>(r, c) = 1;
        coverage.Add(p[0], p[1]);
        const cv::Point2d off = ContentOffset(*stored.content, camera, p[0], p[1], m[0], m[1]);
        warpOff = std::max(warpOff, cv::norm(off));
        offsets += off;
        ++compared;
      }
    }
    // A display without a point of its map compared would pass unseen.
    if (compared < static_cast<size_t>(d.warp.total()) / 10) {
      return {"block " + std::to_string(b) + ": few of its points lie in the content", {}, {}};
    }
    check.warpOff.push_back(warpOff);
    check.meanOffset.push_back(offsets / static_cast<double>(compared));
    check.validityDiffers.push_back(differs);
    // A 24-bit bitmap: pixel offset at 10, width at 18, height at 22 (negative: top down), bits
    // at 28, rows padded to 4 bytes.
    const std::vector<uint8_t>& bmp = block.blend;
    const uint32_t pixels = lw::testing::ValueAt<uint32_t>(bmp, 10);
    const int32_t width = lw::testing::ValueAt<int32_t>(bmp, 18);
    const int32_t height = lw::testing::ValueAt<int32_t>(bmp, 22);
    const size_t stride = (static_cast<size_t>(std::max(width, 0)) * 3 + 3) & ~size_t{3};
    if (bmp.size() < 54 || lw::testing::ValueAt<uint16_t>(bmp, 28) != 24 ||
        width != d.weight.cols || std::abs(height) != d.weight.rows ||
        bmp.size() < pixels + stride * std::abs(height)) {
      return {"block " + std::to_string(b) + " has no blend image of its size", {}, {}};
    }
    double blendOff = 0;
    for (int32_t r = 0; r < d.weight.rows; ++r) {
      const int32_t line = height > 0 ? d.weight.rows - 1 - r : r;
      for (int32_t c = 0; c < d.weight.cols; ++c) {
        if (valid.at<uint8_t>(r, c) == 0) continue;
        const float want = BlendedWeight(d.weight.at<cv::Vec3f>(r, c)[0]);
        const float got = bmp[pixels + line * stride + c * 3] / 255.0f;
        blendOff = std::max(blendOff, double(std::fabs(got - want)));
      }
    }
    check.blendOff.push_back(blendOff);
  }
  check.covered = coverage.Covered();
  return check;
}

// An MPCDI package read back: a zip archive whose mpcdi.xml names the regions, with a warp file
// (PFM: "PF", columns and rows, a negative scale for little-endian floats, three floats a
// sample) and an alpha map (PNG) per region.
struct MpcdiCheck {
  std::string fault;
  size_t regions = 0, warps = 0, alphas = 0;
};

inline std::vector<uint8_t> ZipEntry(zip_t* archive, const char* name) {
  std::vector<uint8_t> bytes;
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) != 0) return bytes;
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) return bytes;
  bytes.resize(stat.size);
  const zip_int64_t read = zip_fread(file, bytes.data(), bytes.size());
  zip_fclose(file);
  if (read != static_cast<zip_int64_t>(bytes.size())) bytes.clear();
  return bytes;
}

inline MpcdiCheck CheckMpcdi(const std::string& path) {
  MpcdiCheck check;
  int zipError = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &zipError);
  if (archive == nullptr) return {"not a zip archive", 0, 0, 0};
  const std::vector<uint8_t> xmlBytes = ZipEntry(archive, "mpcdi.xml");
  const std::string xml(xmlBytes.begin(), xmlBytes.end());
  for (size_t at = xml.find("<region"); at != std::string::npos; at = xml.find("<region", at + 1))
    ++check.regions;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    const std::string name = entry != nullptr ? entry : "";
    const std::string extension = std::filesystem::path(name).extension().string();
    const std::vector<uint8_t> bytes = ZipEntry(archive, name.c_str());
    if (extension == ".pfm") {
      const std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
      int columns = 0, rows = 0;
      double scale = 0;
      if (std::sscanf(head.c_str(), "PF\n%d %d\n%lf", &columns, &rows, &scale) == 3 &&
          columns > 0 && rows > 0 && scale < 0 &&
          bytes.size() >= static_cast<size_t>(columns) * rows * 12) {
        ++check.warps;
      } else {
        check.fault = name + " is not a warp file";
      }
    } else if (extension == ".png") {
      if (!cv::imdecode(bytes, cv::IMREAD_UNCHANGED).empty()) {
        ++check.alphas;
      } else {
        check.fault = name + " is not an image";
      }
    }
  }
  zip_close(archive);
  if (xml.empty()) check.fault = "no mpcdi.xml";
  return check;
}

// An MPCDI package's values against the stored record, read from the format alone: mpcdi.xml
// names one fileset per region (in the export's order of displays, the store's), each with its
// warp (a PFM of columns x rows samples, row by row from the bottom row up, three little-endian
// floats a sample: x and 1 - y of the content position (0..1 across the content area), NaN where
// the display shows nothing; sample (c, r) counted from the display's top left
// of the display's map at ((c + 0.5) / columns, (r + 0.5) / rows), x interpolated towards the
// right neighbour and y towards the lower one) and its alpha map (an 8-bit PNG, R, G and B the
// blend of the display's weight, black where the display shows nothing).
struct MpcdiValues {
  std::string fault;  // empty when every region was read
  struct Region {
    std::string id;
    size_t valid = 0, invalid = 0;  // warp samples
    // Samples valid in one of file and record only (beyond the content area's edge the file may
    // leave out what the record holds).
    size_t validityDiffers = 0;
    double warpOff = 0;      // content px, through the content area
    cv::Point2d meanOffset;  // content px
    double alphaOff = 0;     // 0..1
    size_t alphaLeaks = 0;   // pixels the display does not show that are not black
  };
  std::vector<Region> regions;
  double covered = 0;  // the share of the content area's cells the regions' samples fall in
};

namespace multi_rig_detail {

// The value of attribute name in the first element tag of xml at or after from.
inline std::string AttributeAfter(const std::string& xml, size_t from, const std::string& name) {
  const size_t end = xml.find('>', from);
  const std::string key = " " + name + "=\"";
  const size_t at = xml.find(key, from);
  if (at == std::string::npos || at > end) return "";
  const size_t start = at + key.size();
  return xml.substr(start, xml.find('"', start) - start);
}

// The text of the first <tag> element at or after from and before until.
inline std::string ElementText(const std::string& xml, size_t from, size_t until,
                               const std::string& tag) {
  const size_t at = xml.find("<" + tag + ">", from);
  if (at == std::string::npos || at > until) return "";
  const size_t start = at + tag.size() + 2;
  const size_t end = xml.find("</" + tag + ">", start);
  return end == std::string::npos ? "" : xml.substr(start, end - start);
}

inline bool ValidPoint(const cv::Vec3f& p) {
  return p[2] == 1.0f;
}

// The warp file against the display's stored map through the content area: fills the region's
// warp figures, or says what is wrong with the file.
inline std::string CompareWarp(const std::vector<uint8_t>& bytes, const cv::Mat& map,
                               const ContentRectangle& content, const lwos::rig::Intrinsics& camera,
                               ContentCoverage* coverage, MpcdiValues::Region* region) {
  // The header is three lines of text; the samples follow its third line feed (a scanf
  // pattern would also eat sample bytes that happen to look like blanks).
  size_t used = 0;
  for (int line = 0; line < 3 && used < bytes.size() && used < 64; ++used) {
    if (bytes[used] == '\n') ++line;
  }
  const std::string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
  int columns = 0, rows = 0;
  double scale = 0;
  if (std::sscanf(head.c_str(), "PF\n%d %d\n%lf", &columns, &rows, &scale) != 3 ||
      std::count(head.begin(), head.end(), '\n') != 3 || columns < 1 || rows < 1 || scale >= 0 ||
      bytes.size() != used + static_cast<size_t>(columns) * rows * 12) {
    return region->id + ".pfm is not a little-endian PFM of three channels";
  }
  size_t compared = 0;
  for (int r = 0; r < rows; ++r) {
    const double sy = (r + 0.5) / rows * map.rows;
    const int l = std::min(static_cast<int>(sy), map.rows - 1), l1 = std::min(l + 1, map.rows - 1);
    for (int c = 0; c < columns; ++c) {
      const double sx = (c + 0.5) / columns * map.cols;
      const int k = std::min(static_cast<int>(sx), map.cols - 1);
      const int k1 = std::min(k + 1, map.cols - 1);
      float v[3];
      const size_t line = static_cast<size_t>(rows - 1 - r);  // the raster's bottom row first
      std::memcpy(v, &bytes[used + (line * columns + c) * 12], sizeof v);
      const bool fileValid = !std::isnan(v[0]) && !std::isnan(v[1]) && v[2] == 0.0f;
      const cv::Vec3f &p = map.at<cv::Vec3f>(l, k), &right = map.at<cv::Vec3f>(l, k1),
                      &below = map.at<cv::Vec3f>(l1, k);
      const bool recordValid = ValidPoint(p) && ValidPoint(right) && ValidPoint(below);
      ++(fileValid ? region->valid : region->invalid);
      const double tx = sx - k, ty = sy - l;
      const double x = p[0] * (1 - tx) + right[0] * tx, y = p[1] * (1 - ty) + below[1] * ty;
      const bool inContent = recordValid && content.Inside({x * camera.width, y * camera.height}) >
                                                kContentEdgeCameraPixels;
      if (fileValid ? !recordValid : inContent) ++region->validityDiffers;
      const double cx = v[0], cy = 1.0 - v[1];
      if (!fileValid || !recordValid || !(cx >= 0 && cx <= 1 && cy >= 0 && cy <= 1)) continue;
      coverage->Add(cx, cy);
      const cv::Point2d off = ContentOffset(content, camera, cx, cy, x, y);
      region->warpOff = std::max(region->warpOff, cv::norm(off));
      region->meanOffset += off;
      ++compared;
    }
  }
  if (compared > 0) region->meanOffset /= static_cast<double>(compared);
  return "";
}

// The alpha map against the display's weight through the blend curve inside the content area,
// black where the map has no point.
inline std::string CompareAlpha(const std::vector<uint8_t>& bytes, const cv::Mat& map,
                                const cv::Mat& weight, const ContentRectangle& content,
                                const lwos::rig::Intrinsics& camera, MpcdiValues::Region* region) {
  const cv::Mat alpha = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  if (alpha.empty() || alpha.depth() != CV_8U || alpha.channels() != 3 ||
      alpha.size() != weight.size() || alpha.size() != map.size()) {
    return region->id + ".png is not an 8-bit RGB image of the display's size";
  }
  for (int r = 0; r < alpha.rows; ++r) {
    for (int c = 0; c < alpha.cols; ++c) {
      const cv::Vec3b& bgr = alpha.at<cv::Vec3b>(r, c);
      const cv::Vec3f& m = map.at<cv::Vec3f>(r, c);
      if (!(m[2] > 0.5f)) {
        if (bgr != cv::Vec3b(0, 0, 0)) ++region->alphaLeaks;
        continue;
      }
      if (content.Inside({m[0] * camera.width, m[1] * camera.height}) <= kContentEdgeCameraPixels) {
        continue;
      }
      const cv::Vec3f& w = weight.at<cv::Vec3f>(r, c);
      for (int k = 0; k < 3; ++k) {
        const double got = bgr[2 - k] / 255.0;  // the decoded image is B, G, R
        region->alphaOff = std::max(region->alphaOff, std::fabs(got - BlendedWeight(w[k])));
      }
    }
  }
  return "";
}

}  // namespace multi_rig_detail

inline MpcdiValues CompareMpcdi(const std::string& path, const StoredCompound& stored,
                                const lwos::rig::Intrinsics& camera) {
  using namespace multi_rig_detail;
  MpcdiValues values;
  int zipError = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &zipError);
  if (archive == nullptr) return {"not a zip archive", {}};
  const std::vector<uint8_t> xmlBytes = ZipEntry(archive, "mpcdi.xml");
  const std::string xml(xmlBytes.begin(), xmlBytes.end());
  if (stored.content == nullptr || !stored.content->valid()) {
    zip_close(archive);
    return {"the compound has no content area", {}};
  }
  ContentCoverage coverage(*stored.content, kCoverCellsOfSamples);
  size_t b = 0;
  for (size_t at = xml.find("<fileset"); at != std::string::npos && values.fault.empty();
       at = xml.find("<fileset", at + 1), ++b) {
    MpcdiValues::Region region;
    region.id = AttributeAfter(xml, at, "region");
    const size_t end = xml.find("</fileset>", at);
    const std::string warpPath = ElementText(xml, at, end, "path");
    const size_t alphaAt = xml.find("<alphaMap>", at);
    const std::string alphaPath =
        alphaAt < end ? ElementText(xml, alphaAt, end, "path") : std::string();
    if (b >= stored.displays.size()) {
      values.fault = "more filesets than displays";
      break;
    }
    const StoredCompound::Display& d = stored.displays[b];
    if (d.warp.empty() || d.weight.empty() || warpPath.empty() || alphaPath.empty()) {
      values.fault = "fileset " + region.id + " lacks its warp or alpha map";
      break;
    }
    values.fault = CompareWarp(ZipEntry(archive, warpPath.c_str()), d.warp, *stored.content, camera,
                               &coverage, &region);
    if (values.fault.empty()) {
      values.fault = CompareAlpha(ZipEntry(archive, alphaPath.c_str()), d.warp, d.weight,
                                  *stored.content, camera, &region);
    }
    values.regions.push_back(region);
  }
  zip_close(archive);
  values.covered = coverage.Covered();
  if (values.fault.empty() && values.regions.size() != stored.displays.size()) {
    values.fault = "one fileset per display expected";
  }
  return values;
}

// The package the MPCDI export wrote into folder (its name is the export's), empty when none.
inline std::string FindPackage(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".mpcdi") return entry.path().string();
  }
  return "";
}

}  // namespace LWRunTimeEnvironement
