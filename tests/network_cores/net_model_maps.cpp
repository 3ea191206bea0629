#include "tests/network_cores/net_model_maps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>

#include "bench/bench_agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/network/link/nci_calib_items.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/steps/frame/rig_pose_test_support.h"

namespace net_model_maps {
namespace {

using namespace LWRunTimeEnvironement;

constexpr uint32_t kWaitMs = 5000;
// The model settings changed (the model selection's message to the treating session).
constexpr int32_t kModelChanged = 94;
constexpr auto kComputeBound = std::chrono::seconds(180);

// The rig's wall as the content space names it: the plane screen of the rig's model.
struct Wall {
  cv::Vec3d centre, right, up;
  double width = 0, height = 0;
  explicit Wall(const lwos::rig::VirtualRig& rig) {
    const lwos::rig::ScreenModel& s = rig.model().screen;
    centre = s.centre;
    right = s.right / cv::norm(s.right);
    up = s.up / cv::norm(s.up);
    width = s.width;
    height = s.height;
  }
  // A point of the wall in the content space's pixels, rows from the top edge.
  cv::Point2d ContentPixel(const cv::Vec3d& p) const {
    const cv::Vec3d d = p - centre;
    return {(d.dot(right) + width / 2) * kWallPxPerMm, (height / 2 - d.dot(up)) * kWallPxPerMm};
  }
  // How far a point of the wall's plane lies inside the wall's edges, in mm (negative outside).
  double Inside(const cv::Vec3d& p) const {
    const cv::Vec3d d = p - centre;
    return std::min(width / 2 - std::fabs(d.dot(right)), height / 2 - std::fabs(d.dot(up)));
  }
  int32_t ContentWidth() const { return static_cast<int32_t>(std::lround(width * kWallPxPerMm)); }
  int32_t ContentHeight() const { return static_cast<int32_t>(std::lround(height * kWallPxPerMm)); }
};

// The wall as a Wavefront model whose texture coordinates are its content space's: (0, 0) at the
// top left, (1, 1) at the bottom right.
bool WriteWallModel(const Wall& w, const std::string& path) {
  std::ofstream out(path);
  const auto corner = [&](double sx, double sy) {
    const cv::Vec3d p = w.centre + w.right * (sx * w.width / 2) + w.up * (sy * w.height / 2);
    out << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  };
  corner(-1, -1);
  corner(1, -1);
  corner(1, 1);
  corner(-1, 1);
  out << "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  return static_cast<bool>(out);
}

bool AddWallSpace(lw::SLWCoreRuntime* runtime, const Wall& w, const std::string& model) {
  lw::SLWContentSpace space;
  space.header.kind = lw::kContentSpaceTexture;
  space.header.width = w.ContentWidth();
  space.header.height = w.ContentHeight();
  std::snprintf(space.header.name, sizeof space.header.name, "%s", kWallSpaceName);
  std::snprintf(space.model.name, sizeof space.model.name, "%s", model.c_str());
  return runtime->frontend.SetContentSpace(space, kWaitMs) == 1;
}

CLWSA_3DModelTreating* TreatingSession(lw::SLWCoreRuntime* runtime) {
  return dynamic_cast<CLWSA_3DModelTreating*>(
      runtime->agentRegistry.FindByType(CLWSA_3DModelTreating::kAgentType, kWaitMs, nullptr));
}

// The session's treatment parameters as the model selection leaves them: the model of the
// content space of that name.
bool NameContentSpace(CLWSA_3DModelTreating* session, CLWAgent* writer, const char* name) {
  SLWDataSetHold hold(session->pOwnDs, true, writer, kWaitMs);
  lw::SLW3DModelTreatParam param;
  if (!hold.IsHeld() || session->pOwnDs->ReadLocked(writer, kChannelModelTreatParam, &param) != 1)
    return false;
  std::snprintf(param.secondPath, sizeof param.secondPath, "%s", name);
  const bool written = session->pOwnDs->WriteLocked(writer, kChannelModelTreatParam, &param) == 1;
  hold.Unlock(written);
  return written;
}

// The display mesh's corners in the content space's pixels against the rig's lit points (-1 for
// a mesh that does not read or compares no corner).
void ContentAgainstRig(const lwos::rig::VirtualRig& rig, const Wall& wall, size_t k,
                       const std::string& meshFile, double* rms, double* worst) {
  const step_testing::MeshErrors e = step_testing::MeshContentErrorsAgainstRig(
      rig, k, meshFile, [&](const cv::Vec3d& p) { return wall.ContentPixel(p); });
  const bool compared = e.read && e.compared > 0;
  *rms = compared ? e.rms : -1;
  *worst = compared ? e.worst : -1;
}

// The pose files beside the set: DisplayPose1.dpp, DisplayPose2.dpp, .. as far as they go.
std::vector<std::string> PoseFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (size_t i = 1;; ++i) {
    const std::string path = folder + "DisplayPose" + std::to_string(i) + ".dpp";
    if (!std::filesystem::exists(path)) return files;
    files.push_back(path);
  }
}

}  // namespace

std::string TreatOntoWallModel(lw::SLWCoreRuntime* runtime, CLWAgent* writer,
                               const lwos::rig::VirtualRig& rig, const std::string& ownSet,
                               const std::function<bool(uint32_t)>& failed) {
  if (ownSet.size() < 5) return "set=none";
  const std::string folder = ownSet.substr(0, ownSet.size() - 4) + "/";
  const std::vector<std::string> poses = PoseFiles(folder);
  if (poses.empty()) return "poses=0";
  const Wall wall(rig);
  const std::string model = folder + "wall.obj";
  if (!WriteWallModel(wall, model) || !AddWallSpace(runtime, wall, model)) return "space=0";
  const auto begin = std::chrono::steady_clock::now();
  // The treatment back in its model selection, its computation done.
  CLWSA_3DModelTreating* session = nullptr;
  while ((session = TreatingSession(runtime)) == nullptr || session->LoadStep() != 13) {
    if (failed(100)) return "exit=-1";
    if (std::chrono::steady_clock::now() - begin > kComputeBound)
      return "step=" + std::to_string(session != nullptr ? session->LoadStep() : -1);
  }
  std::error_code removed;
  for (const std::string& pose : poses) {
    std::filesystem::remove(pose + ".mesh", removed);
    std::filesystem::remove(pose + ".mask", removed);
  }
  if (!NameContentSpace(session, writer, kWallSpaceName)) return "param=0";
  // The computation keeps a picture of each blend it sends beside the display's pose file: what
  // reaches the display's core is held against it there.
  lw::GlobalDebugOptions.PermitSaving = 1;
  int err = 0;
  if (CLWAgent::PostMessage(session, kModelChanged, 0, &err, kWaitMs) != 1) return "posted=0";
  // Computed when every display's mesh and mask are there again and the session waits in its
  // model selection (the blends go to the display's core at the computation's end); or, when a
  // display's core did not take its maps, when the session ended the computation and is back in
  // its model selection before every file was written.
  bool left = false;
  const auto computed = [&] {
    const int32_t step = session->LoadStep();
    left = left || step != 13;
    if (step != 13) return false;
    for (const std::string& pose : poses) {
      if (!std::filesystem::exists(pose + ".mesh") || !std::filesystem::exists(pose + ".mask"))
        return left;
    }
    return true;
  };
  int32_t exit = 0;
  while (!computed()) {
    if (failed(100) || std::chrono::steady_clock::now() - begin > kComputeBound) {
      exit = -1;
      break;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::ostringstream answer;
  answer << "exit=" << exit << " step=" << session->LoadStep() << " error=" << session->exitCode;
  char figures[160];
  for (size_t i = 0; i < poses.size() && i < rig.projectorCount(); ++i) {
    const step_testing::MeshErrors e =
        step_testing::MeshErrorsAgainstRig(rig, i, poses[i] + ".mesh");
    double rms = 0, worst = 0;
    ContentAgainstRig(rig, wall, i, poses[i] + ".mesh", &rms, &worst);
    std::snprintf(figures, sizeof figures, " mesh%zu=%.3f/%.3f/%d content%zu=%.3f/%.3f", i + 1,
                  e.rms, e.worst, e.read ? e.compared : -1, i + 1, rms, worst);
    answer << figures;
  }
  std::snprintf(figures, sizeof figures, " s=%.1f", seconds);
  answer << figures;
  return answer.str();
}

namespace {

// What this core keeps of a treated display: its projector, its record's map and its node's
// blend weights (first plane of the node's blend).
struct TreatedDisplay {
  size_t projector = 0;
  const lw::SLWImage* map = nullptr;
  const lw::SLWImageBuffer* weights = nullptr;
  int32_t weightsWidth = 0;
  int32_t resId = -1;
};

const float* FloatAt(const lw::SLWImageBuffer& plane, int32_t bytesPerLine, int32_t channels,
                     int32_t x, int32_t y) {
  return reinterpret_cast<const float*>(plane.data + static_cast<size_t>(y) * bytesPerLine) +
         static_cast<size_t>(channels) * x;
}

// Display K's texture coordinates against where the rig's projector lights each pixel.
std::string TextureFigures(const lwos::rig::VirtualRig& rig, const Wall& wall,
                           const TreatedDisplay& d) {
  const lwos::rig::Intrinsics& in = rig.model().projectors[d.projector].intrinsics;
  const lw::SLWImageBuffer* plane = d.map != nullptr ? lw::SLWImage::GetPlane(d.map, 0) : nullptr;
  char figures[96];
  if (plane == nullptr || plane->data == nullptr || d.map->desc.Width != in.width ||
      d.map->desc.Height != in.height || d.map->desc.ChnPerPx < 3 || d.map->desc.tChannel != 3) {
    std::snprintf(figures, sizeof figures, " texture%zu=-1/-1/-1", d.projector + 1);
    return figures;
  }
  double sum = 0, worst = 0;
  int32_t compared = 0;
  for (int32_t y = 0; y < in.height; ++y) {
    for (int32_t x = 0; x < in.width; ++x) {
      cv::Vec3d lit;
      if (!rig.geometry().ProjectorPixelToSurface(d.projector, {double(x), double(y)}, &lit))
        continue;
      const float* t = FloatAt(*plane, d.map->desc.BytPerLn, d.map->desc.ChnPerPx, x, y);
      if (!(t[2] > 0.5f)) continue;
      const cv::Point2d truth = wall.ContentPixel(lit);
      const cv::Point2d e(t[0] * wall.ContentWidth() - truth.x,
                          t[1] * wall.ContentHeight() - truth.y);
      sum += e.dot(e);
      worst = std::max(worst, std::sqrt(e.dot(e)));
      ++compared;
    }
  }
  std::snprintf(figures, sizeof figures, " texture%zu=%.3f/%.3f/%d", d.projector + 1,
                std::sqrt(sum / std::max(compared, 1)), worst, compared);
  return figures;
}

// Where both projectors light a point of the wall, the two nodes' weights against one; where one
// does, its own weight against one. The rig's plane reaches past the wall's model, which is all
// the treatment knows of the screen: what a projector lights beyond the model's edges is no one's
// to blend. Pixels within 3 of either frame or of the model's edges may fall either way and are
// left out.
std::string BlendFigures(const lwos::rig::VirtualRig& rig, const Wall& wall,
                         const std::vector<TreatedDisplay>& ds) {
  double sum = 0, worst = 0, worstAlone = 0;
  int32_t overlap = 0, alone = 0, ramp = 0;
  const auto weight = [](const TreatedDisplay& d, int32_t x, int32_t y) {
    return FloatAt(*d.weights, d.weightsWidth * 3 * 4, 3, x, y)[0];
  };
  for (const TreatedDisplay& d : ds) {
    if (d.weights == nullptr) return " blend=-1/-1/-1/-1 alone=-1/-1";
  }
  for (size_t k = 0; k < ds.size() && ds.size() == 2; ++k) {
    const TreatedDisplay& own = ds[k];
    const TreatedDisplay& other = ds[1 - k];
    const lwos::rig::Intrinsics& in = rig.model().projectors[own.projector].intrinsics;
    const lwos::rig::Intrinsics& oi = rig.model().projectors[other.projector].intrinsics;
    for (int32_t y = 0; y < in.height; ++y) {
      for (int32_t x = 0; x < in.width; ++x) {
        cv::Vec3d lit, next;
        if (!rig.geometry().ProjectorPixelToSurface(own.projector, {double(x), double(y)}, &lit) ||
            !rig.geometry().ProjectorPixelToSurface(own.projector, {x + 1.0, double(y)}, &next))
          continue;
        // The model's edges in this projector's pixels there.
        const double onWall = wall.Inside(lit) / std::max(cv::norm(next - lit), 1e-9);
        cv::Point2d q;
        const bool reaches = rig.geometry().SurfaceToProjector(other.projector, lit, &q);
        const double inside =
            std::min({q.x + 0.5, q.y + 0.5, oi.width - 0.5 - q.x, oi.height - 0.5 - q.y});
        const int32_t edge = std::min({x, y, in.width - 1 - x, in.height - 1 - y});
        if (edge < 3 || onWall < 3 || (reaches && std::fabs(inside) < 3)) continue;
        const double w = weight(own, x, y);
        if (!reaches || inside < 0) {
          worstAlone = std::max(worstAlone, std::fabs(w - 1.0));
          ++alone;
          continue;
        }
        const double e = std::fabs(w +
                                   weight(other, static_cast<int32_t>(std::lround(q.x)),
                                          static_cast<int32_t>(std::lround(q.y))) -
                                   1.0);
        sum += e;
        worst = std::max(worst, e);
        ++overlap;
        ramp += w > 0.05 && w < 0.95 ? 1 : 0;
      }
    }
  }
  char figures[96];
  std::snprintf(figures, sizeof figures, " blend=%.4f/%.4f/%d/%d alone=%.4f/%d",
                sum / std::max(overlap, 1), worst, overlap, ramp, worstAlone, alone);
  return figures;
}

// Display K's weights against the picture the computation kept of the blend it sent
// (poseK.blend.bmp, 8 bits a channel): the largest difference of the first channel over the
// display's pixels.
std::string SentFigures(const std::string& pose, const TreatedDisplay& d, int32_t height) {
  lw::SLWImage sent;
  char figures[64];
  const lw::SLWImageBuffer* plane = nullptr;
  if (d.weights != nullptr && lw::ReadBmpFile((pose + ".blend.bmp").c_str(), &sent) == 1) {
    plane = lw::SLWImage::GetPlane(&sent, 0);
  }
  if (plane == nullptr || plane->data == nullptr || sent.desc.Width != d.weightsWidth ||
      sent.desc.Height != height || sent.desc.ChnPerPx != 3) {
    std::snprintf(figures, sizeof figures, " sent%zu=-1/-1", d.projector + 1);
    return figures;
  }
  double worst = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < d.weightsWidth; ++x) {
      const uint8_t kept = plane->data[static_cast<size_t>(y) * sent.desc.BytPerLn + 3 * x];
      const double w = FloatAt(*d.weights, d.weightsWidth * 3 * 4, 3, x, y)[0];
      worst = std::max(worst, std::fabs(w - kept / 255.0));
    }
  }
  std::snprintf(figures, sizeof figures, " sent%zu=%.4f/%d", d.projector + 1, worst,
                d.weightsWidth * height);
  return figures;
}

}  // namespace

std::string TreatedMaps(lw::SLWCoreRuntime* runtime, const lwos::rig::VirtualRig& rig,
                        const std::string& poseFolder) {
  lwbench::BenchAgent reader;
  CLWAgentCreateParam param;
  param.SetName("NET-CORE-MAPS");
  param.entityId = 9902;
  param.core = runtime;
  param.timeout = kWaitMs;
  reader.role = kRoleInterfaceAgent;
  reader.Create(&param);
  reader.Start(nullptr);
  CLWDataSet* store = nullptr;
  if (runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs,
                                          nullptr) != 1) {
    return "store=none";
  }
  SLWDataSetHold hold(store, false, &reader, kWaitMs);
  if (!hold.IsHeld()) return "store=busy";
  std::vector<TreatedDisplay> displays;
  std::vector<const lw::SLWCalibData*> compounds;
  for (int32_t i = 0;; ++i) {
    SLWCalibEntryAccess access;
    access.index = i;
    if (store->ReadLocked(&reader, kChannelCalibEntryAddress, &access) != 1 ||
        access.pRecord == nullptr) {
      break;
    }
    const lw::SLWCalibData& r = *access.pRecord;
    if ((r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) compounds.push_back(&r);
    if ((r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) != 0)
      continue;
    // The treated displays are the members of the set's display compound.
    if ((r.MethDesc.fExtCalib & lw::kExtCalibCompoundMember) == 0) continue;
    displays.push_back({0, &r.PrjBmp, nullptr, 0, r.PrjInfo.resID});
  }
  // In the order of this core's outputs, as the treatment's pose files follow them: display K
  // on projector K.
  std::sort(displays.begin(), displays.end(),
            [](const TreatedDisplay& a, const TreatedDisplay& b) { return a.resId < b.resId; });
  if (displays.size() > rig.projectorCount()) displays.resize(rig.projectorCount());
  for (size_t k = 0; k < displays.size(); ++k) displays[k].projector = k;
  for (TreatedDisplay& d : displays) {
    for (const lw::SLWCalibData* c : compounds) {
      for (const lw::SLWCalibDisplayNode* n = c->ScatterCalib.head; n != nullptr; n = n->next) {
        if (n->srcPrjInfo.resID != d.resId) continue;
        const lw::SLWImageBuffer* plane =
            lw::SLWImage::GetPlane(&n->calibBMP, lw::NodeBlendPlane(*c, n->calibBMP));
        const lwos::rig::Intrinsics& in = rig.model().projectors[d.projector].intrinsics;
        if (plane != nullptr && plane->data != nullptr && plane->state == 1 &&
            n->calibBMP.desc.Width == in.width && n->calibBMP.desc.Height == in.height &&
            n->calibBMP.desc.ChnPerPx == 3 && n->calibBMP.desc.BytPerLn == in.width * 12) {
          d.weights = plane;
          d.weightsWidth = in.width;
        }
      }
    }
  }
  std::string answer = "displays=" + std::to_string(displays.size());
  const Wall wall(rig);
  for (const TreatedDisplay& d : displays) answer += TextureFigures(rig, wall, d);
  answer += BlendFigures(rig, wall, displays);
  for (const TreatedDisplay& d : displays) {
    const std::string pose = poseFolder + "DisplayPose" + std::to_string(d.projector + 1) + ".dpp";
    answer += SentFigures(pose, d, rig.model().projectors[d.projector].intrinsics.height);
  }
  return answer;
}

}  // namespace net_model_maps
