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
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/export/warp_blend_reader_test_support.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/compound_light_test_support.h"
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

struct DisplayFigures {
  size_t projector = 0;
  GeometricError geometry;  // its content figures in the compound's content pixels
};

struct MultiRigFigures {
  std::vector<DisplayFigures> displays;
  // Both displays' landings of the same content pixel apart, over the camera cells that two
  // displays show.
  size_t overlapCells = 0;
  double overlapRms = 0, overlapMax = 0;
  WhiteFigures white;
  double contentScale = 0;  // content pixels per camera pixel
};

namespace multi_rig_detail {

// Per camera cell of kCell pixels, the mean landing error (true minus meant camera position) of
// the projector pixels the map places there.
constexpr int32_t kCell = 8;
using ErrorField = std::map<std::pair<int32_t, int32_t>, std::pair<cv::Point2d, int32_t>>;

inline ErrorField LandingErrors(const lw::SLWCalibData& record, const lwos::rig::VirtualRig& rig,
                                size_t projector) {
  ErrorField field;
  const cv::Mat map = ProjectorMap(record);
  const auto& camera = rig.model().camera.intrinsics;
  ForEachLanding(map, rig, projector, 2, [&](const cv::Vec3f& p, cv::Point2d seen) {
    const cv::Point2d meant(p[0] * camera.width, p[1] * camera.height);
    auto& cell =
        field[{static_cast<int32_t>(meant.x) / kCell, static_cast<int32_t>(meant.y) / kCell}];
    cell.first += seen - meant;
    ++cell.second;
  });
  return field;
}

}  // namespace multi_rig_detail

// Per projector of the rig the frame its display draws for flat white through the compound
// (black for a projector the compound leaves out).
inline std::vector<cv::Mat> WhiteFrames(const lw::SLWCalibData& compound,
                                        const lwos::rig::VirtualRig& rig) {
  std::vector<cv::Mat> frames(rig.projectorCount());
  for (const lw::SLWCalibDisplayNode* n : Nodes(compound)) {
    const auto p = static_cast<size_t>(n->srcPrjInfo.resID);
    if (p < frames.size()) frames[p] = WhiteFrame(*n, compound.EdgeBlend);
  }
  return frames;
}

// The figures of a stored compound and its displays' records (the display id is the rig's
// projector number).
inline MultiRigFigures MeasureMultiCalibration(const lw::SLWCalibData& compound,
                                               const std::vector<const lw::SLWCalibData*>& records,
                                               const lwos::rig::VirtualRig& rig) {
  MultiRigFigures f;
  const ContentRectangle content(compound, rig.model().camera.intrinsics);
  f.contentScale = content.scale();
  std::vector<multi_rig_detail::ErrorField> fields;
  for (const lw::SLWCalibData* record : records) {
    DisplayFigures d;
    d.projector = static_cast<size_t>(record->PrjInfo.resID);
    if (d.projector >= rig.projectorCount()) continue;
    d.geometry = MeasureProjectorMap(*record, rig, d.projector);
    d.geometry.rmsContent = d.geometry.rmsCamera * f.contentScale;
    d.geometry.maxContent = d.geometry.maxCamera * f.contentScale;
    f.displays.push_back(d);
    fields.push_back(multi_rig_detail::LandingErrors(*record, rig, d.projector));
  }
  double sum = 0;
  for (size_t a = 0; a < fields.size(); ++a) {
    for (size_t b = a + 1; b < fields.size(); ++b) {
      for (const auto& [cell, first] : fields[a]) {
        const auto other = fields[b].find(cell);
        if (other == fields[b].end()) continue;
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
  f.white = MeasureWhite(rig, WhiteFrames(compound, rig), compound.VCDef, kWhiteInset);
  return f;
}

inline void PrintFigures(const char* rigName, const MultiRigFigures& f) {
  for (const DisplayFigures& d : f.displays) {
    std::printf(
        "%s, display %zu: %zu samples, %.3f content px RMS (%.3f max), %.3f camera px RMS "
        "(%.3f max)\n",
        rigName, d.projector, d.geometry.samples, d.geometry.rmsContent, d.geometry.maxContent,
        d.geometry.rmsCamera, d.geometry.maxCamera);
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
// the frames flat white shows through it, and per display (in the store's order) its stored
// warp map (plane 0 of its projector map) and its weight in the compound.
struct StoredCompound {
  bool found = false;
  std::string fault;
  int32_t compoundId = -1;
  MultiRigFigures figures;
  std::vector<cv::Mat> white;
  struct Display {
    int32_t id = -1;
    bool member = false;
    cv::Mat warp, weight;
  };
  std::vector<Display> displays;
  int32_t compounds = 0;
};

inline StoredCompound TakeStoredCompound(const lwos::rig::VirtualRig& rig, uint32_t wait) {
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
  s.figures = MeasureMultiCalibration(*compound, records, rig);
  s.white = WhiteFrames(*compound, rig);
  for (const lw::SLWCalibData* r : records) {
    StoredCompound::Display d;
    d.id = r->PrjInfo.resID;
    d.member = (r->MethDesc.fExtCalib & lw::kExtCalibCompoundMember) != 0;
    if (lw::SLWImage::GetPlane(&r->PrjBmp, 0) != nullptr) {
      d.warp = lw::PlaneMat(&r->PrjBmp, 0).clone();
    }
    for (const lw::SLWCalibDisplayNode* n : Nodes(*compound)) {
      if (n->srcPrjInfo.resID == d.id && lw::SLWImage::GetPlane(&n->calibBMP, 0) != nullptr) {
        d.weight = lw::PlaneMat(&n->calibBMP, 0).clone();
      }
    }
    s.displays.push_back(d);
  }
  return s;
}

// A silent export of the compound (its stored maps as they are) to path in format, asked for by
// the requester: the export's answer (1 written), or -2 when the request was not taken and -3
// when no answer came within wait.
inline int ExportCompound(testing_support::TestAgent* requester, int32_t compoundId,
                          const std::string& path, int32_t format, uint32_t wait) {
  const size_t before = testing_support::ExportAnswers(*requester).size();
  if (testing_support::RequestExport(
          *requester, testing_support::kExportTargetDisplayCompound, compoundId, path,
          testing_support::kExportSilent | testing_support::kExportNoVirtualCanvas, format,
          wait) != 1) {
    return -2;
  }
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

// A warp/blend file read back from its bytes alone against the stored maps: per block (in the
// store's order of displays) how far its warp points lie from the display's stored map, in
// content pixels, and its blend image's first channel from the weight through the blend curve.
struct LbxCheck {
  std::string fault;  // empty when every block was read
  std::vector<double> warpOff, blendOff;
};

inline LbxCheck CheckLbx(const std::string& path, const StoredCompound& stored,
                         double cameraWidth) {
  LbxCheck check;
  const std::optional<lw::testing::LbxFile> file =
      lw::testing::ReadLbx(testing_support::FileContents(path));
  if (!file) return {"not a warp/blend file", {}, {}};
  if (file->blocks.size() != stored.displays.size())
    return {"one block per display expected", {}, {}};
  for (size_t b = 0; b < file->blocks.size(); ++b) {
    const lw::testing::LbxBlock& block = file->blocks[b];
    const StoredCompound::Display& d = stored.displays[b];
    if (d.warp.empty() || d.weight.empty() || block.width != static_cast<uint32_t>(d.warp.cols) ||
        block.height != static_cast<uint32_t>(d.warp.rows)) {
      return {"block " + std::to_string(b) + " is not of its display's size", {}, {}};
    }
    double warpOff = 0;
    for (int32_t r = 0; r < d.warp.rows; ++r) {
      for (int32_t c = 0; c < d.warp.cols; ++c) {
        const float* p = &block.points[(static_cast<size_t>(r) * d.warp.cols + c) * 4];
        const cv::Vec3f& m = d.warp.at<cv::Vec3f>(r, c);
        if (!(m[2] > 0.5f)) continue;
        warpOff =
            std::max({warpOff, std::fabs(double(p[0]) - m[0]), std::fabs(double(p[1]) - m[1])});
      }
    }
    check.warpOff.push_back(warpOff * cameraWidth * stored.figures.contentScale);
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
        const float want = BlendedWeight(d.weight.at<cv::Vec3f>(r, c)[0]);
        const float got = bmp[pixels + line * stride + c * 3] / 255.0f;
        blendOff = std::max(blendOff, double(std::fabs(got - want)));
      }
    }
    check.blendOff.push_back(blendOff);
  }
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

// The package the MPCDI export wrote into folder (its name is the export's), empty when none.
inline std::string FindPackage(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    if (entry.path().extension() == ".mpcdi") return entry.path().string();
  }
  return "";
}

}  // namespace LWRunTimeEnvironement
