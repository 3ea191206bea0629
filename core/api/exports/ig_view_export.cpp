// The image-generator view export: per listed content space with a model pose one channel of
// a text file, oriented relative to a base pose.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/api/calibset/content_spaces.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/ig_view_template.h"
#include "core/api/exports/view_pose_exports.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_hold.h"
#include "core/imaging/model3d/content_space.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

// Templates are small; a longer file is not one.
constexpr uint64_t kMaxTemplateBytes = 16 << 20;

// The orthonormal-ish frame of a pose: right, up, direction (the columns of its matrix).
struct Frame {
  double r[3], u[3], d[3];
};

double Dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Frame FrameOf(const SLWUMA_PerspViewProjectPoseParam& p) {
  Frame f{};
  for (int i = 0; i < 3; ++i) {
    f.d[i] = p.bFixLookAt != 0 ? p.vViewDir[i] - p.vEyePoint[i] : p.vViewDir[i];
  }
  const double length = std::sqrt(Dot(f.d, f.d));
  if (length > 0.0) {
    for (double& c : f.d) c /= length;
  }
  const double along = Dot(p.vDevY, f.d);
  for (int i = 0; i < 3; ++i) f.u[i] = p.vDevY[i] - along * f.d[i];
  f.r[0] = f.u[1] * f.d[2] - f.u[2] * f.d[1];
  f.r[1] = f.u[2] * f.d[0] - f.u[0] * f.d[2];
  f.r[2] = f.u[0] * f.d[1] - f.u[1] * f.d[0];
  return f;
}

// R = B^T C, row by row.
void Relative(const Frame& base, const Frame& channel, double* R) {
  const double* b[3] = {base.r, base.u, base.d};
  const double* c[3] = {channel.r, channel.u, channel.d};
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < 3; ++k) R[3 * a + k] = Dot(b[a], c[k]);
  }
}

struct EulerRow {
  int i[7];
  int s[7];
  int x, y, z;
};
constexpr EulerRow kEuler[6] = {
    {{5, 8, 2, 6, 3, 7, 4}, {1, 1, -1, 1, -1, -1, 1}, 0, 1, 2},  // XYZ
    {{7, 4, 1, 3, 6, 5, 8}, {-1, 1, 1, 1, 1, 1, 1}, 0, 2, 1},    // XZY
    {{2, 8, 5, 7, 1, 6, 0}, {-1, 1, 1, 1, 1, 1, 1}, 1, 0, 2},    // YXZ
    {{6, 0, 3, 1, 7, 2, 8}, {1, 1, -1, 1, -1, -1, 1}, 2, 0, 1},  // YZX
    {{1, 4, 7, 5, 2, 3, 0}, {1, 1, -1, 1, -1, -1, 1}, 1, 2, 0},  // ZXY
    {{3, 0, 6, 2, 5, 1, 4}, {-1, 1, 1, 1, 1, 1, 1}, 2, 1, 0},    // ZYX
};

void Angles(const double* R, ELWRotationOrder order, double factor, SLWIGChannelValues* v) {
  const EulerRow& e = kEuler[static_cast<int>(order)];
  const auto at = [&](int k) { return e.s[k] * R[e.i[k]]; };
  const double t1 = std::atan2(at(0), at(1));
  const double t2 = std::atan2(at(2), std::sqrt(R[e.i[0]] * R[e.i[0]] + R[e.i[1]] * R[e.i[1]]));
  const double t3 = std::atan2(std::cos(t1) * at(4) + std::sin(t1) * at(3),
                               std::cos(t1) * at(6) + std::sin(t1) * at(5));
  const double a[3] = {t1 * factor, t2 * factor, t3 * factor};
  v->aX = a[e.x];
  v->aY = a[e.y];
  v->aZ = -a[e.z];
}

SLWIGChannelValues ChannelValues(const Frame& base, const SLWUMA_PerspViewProjectPoseParam& pose,
                                 const char* name, const IGViewTemplate& t) {
  SLWIGChannelValues v;
  v.name = name;
  double R[9];
  Relative(base, FrameOf(pose), R);
  Angles(R, t.RotationOrder(), t.AngleFactor(), &v);
  const double f = t.AngleFactor();
  const double sx = pose.vViewSize[0], sy = pose.vViewSize[1];
  const double cx = pose.vCenter[0], cy = pose.vCenter[1];
  v.fovL = std::atan(cx * sx) * f;
  v.fovR = std::atan((1.0 - cx) * sx) * f;
  v.fovT = std::atan(cy * sy) * f;
  v.fovB = std::atan((1.0 - cy) * sy) * f;
  for (int i = 0; i < 3; ++i) {
    v.dir[i] = R[3 * i + 2];
    v.up[i] = R[3 * i + 1];
  }
  v.sizeH = sx;
  v.sizeV = sy;
  v.centerH = cx;
  v.centerV = cy;
  return v;
}

// The exported channel pose of the named space: its first model pose, in look-at form; false
// when the space is missing or has no valid pose.
bool ChannelPose(const SLWContentSpaceList& spaces, const char* name,
                 SLWUMA_PerspViewProjectPoseParam* out) {
  const SLWContentSpaceNode* node = spaces.FindByName(name);
  if (node == nullptr) return false;
  const SLWPoseRecord* first = node->space.poses.At(0);
  if (first == nullptr || SLWPoseRecord::IsValid(first) != 1) return false;
  SLWPoseRecord pose = *first;
  if (pose.bFixLookAt == 0) {
    for (int i = 0; i < 3; ++i) pose.vViewDir[i] += pose.vEyePoint[i];
    pose.vViewDir[3] = 1.0;
    pose.bFixLookAt = 1;
  }
  ExportPerspViewPose(out, &pose);
  return true;
}

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool ReadTemplate(const char16_t* path, std::string* text) {
  return ReadWholeFile(lwos::Utf16ToUtf8(path).c_str(), kMaxTemplateBytes, text);
}

bool MalformedList(const SLWUMA_GUICtrlData& list) {
  return list.type < kMinGUICtrlType || list.type > kMaxGUICtrlType ||
         (list.initSize != 0 && list.initBuffer == nullptr) || list.workBuffer == nullptr;
}

int Refuse(int* err, int number) {
  SetError(err, number);
  return kStatusFailed;
}

int CalculateIGViews(const SLWUMA_PerspViewProjectPoseParam& basePose,
                     const SLWUMA_GUICtrlData& list, const char16_t* outFile,
                     const char16_t* templateFile, int* err, uint32_t timeout) {
  if (GlobalCoreRuntime == nullptr || GlobalCoreRuntime->frontend.initialised != 1) {
    return Refuse(err, kErrNotInitialised);
  }
  if (MalformedList(list)) return Refuse(err, kErrWrongParameterType);
  if (outFile == nullptr) return Refuse(err, kErrFileOpenFailed);
  std::unique_ptr<std::FILE, FileClose> out(std::fopen(lwos::Utf16ToUtf8(outFile).c_str(), "w"));
  if (!out) return Refuse(err, kErrFileOpenFailed);
  std::string text = IGViewTemplate::BuiltIn();
  if (templateFile != nullptr && templateFile[0] != u'\0' && !ReadTemplate(templateFile, &text)) {
    return Refuse(err, kErrFileOpenFailed);
  }
  SLWFrontendObject& f = GlobalCoreRuntime->frontend;
  FrontendHold hold(&f, true, timeout, err);
  if (!hold.Held()) return Refuse(err, kErrLockTimeout);
  IGViewTemplate t(std::move(text));
  std::string output;
  t.Begin(&output);
  const Frame base = FrameOf(basePose);
  int32_t declared = 0;
  if (list.initSize >= sizeof declared) std::memcpy(&declared, list.initBuffer, sizeof declared);
  // A count past the work buffer reaches only the records it holds.
  const int64_t n =
      std::min<int64_t>(declared, list.workSize / sizeof(SLWUMA_CustomContentSpaceCont));
  for (int64_t i = 0; i < n; ++i) {
    SLWUMA_CustomContentSpaceCont record;
    std::memcpy(&record, list.workBuffer + i * sizeof record, sizeof record);
    record.name[sizeof record.name - 1] = '\0';
    SLWUMA_PerspViewProjectPoseParam pose;
    if (!ChannelPose(f.contentSpaces, record.name, &pose)) continue;
    t.Channel(ChannelValues(base, pose, record.name, t), &output);
  }
  t.Footer(&output);
  std::fwrite(output.data(), 1, output.size(), out.get());
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace
}  // namespace lw

LW_API int LWCalculateIGViews(const lw::SLWUMA_PerspViewProjectPoseParam& basePose,
                              const lw::SLWUMA_GUICtrlData& list, const char16_t* outFile,
                              const char16_t* templateFile, int* err, uint32_t timeout) {
  return lw::GuardExport(err, lw::kStatusFailed, [&] {
    return lw::CalculateIGViews(basePose, list, outFile, templateFile, err, timeout);
  });
}
