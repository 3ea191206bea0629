// The 3D-model treating's custom content spaces per display: one space of the model-pose kind for
// each display an installation's view assignment names, placed by the assignment's pose file and
// named after the display and its core ("<display> @ <core>").
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/formats/projector_pose_file.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNotWritten = 74;
constexpr int kErrMemory = 43;
// Target kinds of an assignment: the display itself, its display compound, its super compound;
// 1 and 2 stand for parts this session has no space for.
constexpr int32_t kTargetDisplay = 0;
constexpr int32_t kTargetCompound = 3;
constexpr int32_t kTargetSuperCompound = 4;
constexpr float kDefaultModelExtent = 1000.0f;

template <size_t N>
std::string TextOf(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <size_t N>
std::u16string WideTextOf(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != u'\0') ++n;
  return std::u16string(field, n);
}

std::u16string DisplayWideName(const lw::SLWCalibSetDisplay& d) {
  return WideTextOf(d.compound.PrjInfo.uidStr);
}

}  // namespace

std::string CLWSA_3DModelTreating::DisplaySpaceName(const lw::SLWCalibSetDisplay& d) {
  return lwos::Utf16ToUtf8(DisplayWideName(d)) + " @ " + TextOf(d.name);
}

bool CLWSA_3DModelTreating::UsableAssignment(const lw::SLWViewAssignment& a) {
  return a.viewName[0] != '\0' && a.posePath[0] != '\0' && a.targetName[0] != u'\0' &&
         a.targetKind >= 0 && a.targetKind <= 4 && a.unitName[0] != '\0' && a.viewSize > 0;
}

std::vector<lw::SLWCalibSetDisplay*> CLWSA_3DModelTreating::AssignedDisplays(
    const lw::SLWViewAssignment& a) {
  std::vector<lw::SLWCalibSetDisplay*> found;
  const std::string unit = TextOf(a.unitName);
  const std::u16string target = WideTextOf(a.targetName);
  // The display the assignment names on its unit, then what its kind takes of the set.
  const lw::SLWCalibSetDisplay* named = nullptr;
  for (const lw::SLWCalibSetDisplay* d : assembled.displays) {
    if (TextOf(d->name) == unit && DisplayWideName(*d) == target) named = d;
  }
  if (named == nullptr) return found;
  for (lw::SLWCalibSetDisplay* d : assembled.displays) {
    if (TextOf(d->name) != unit) continue;
    const bool taken = (a.targetKind == kTargetDisplay && d == named) ||
                       (a.targetKind == kTargetCompound && d->owner == named->owner) ||
                       a.targetKind == kTargetSuperCompound;
    if (taken) found.push_back(d);
  }
  return found;
}

int CLWSA_3DModelTreating::MakeDisplaySpaces(int* error) {
  ViewAssignmentArray views;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) != 1 ||
        pOwnDs->ReadLocked(this, kChannelViewAssignments, &views) != 1) {
      return StepFailure(error, kErrNotWritten);
    }
  }
  // The spaces of an earlier treatment go first: an assignment no longer there leaves none.
  for (const lw::SLWCalibSetDisplay* d : assembled.displays) {
    int err = 0;
    core->frontend.DeleteCustomContentSpace(DisplaySpaceName(*d).c_str(), &err, timeout);
  }
  for (const lw::SLWViewAssignment& a : views) {
    if (!UsableAssignment(a)) continue;
    lw::SLWPoseRecord pose{};
    if (lw::ReadProjectorPoseFilePose(&pose, TextOf(a.posePath).c_str(), 0, 0, nullptr) != 1 ||
        pose.width < 1 || pose.height < 1) {
      continue;
    }
    for (const lw::SLWCalibSetDisplay* d : AssignedDisplays(a)) {
      auto space = std::unique_ptr<lw::SLWContentSpace>(new (std::nothrow) lw::SLWContentSpace);
      if (space == nullptr) return StepFailure(error, kErrMemory);
      lw::SLWContentSpaceHeader& h = space->header;
      h.kind = lw::kContentSpacePose;
      h.width = static_cast<int32_t>(pose.width);
      h.height = static_cast<int32_t>(pose.height);
      std::snprintf(h.name, sizeof h.name, "%s", DisplaySpaceName(*d).c_str());
      h.defaultModelLeft = -kDefaultModelExtent;
      h.defaultModelTop = kDefaultModelExtent;
      h.defaultModelRight = kDefaultModelExtent;
      h.defaultModelBottom = -kDefaultModelExtent;
      h.modelPose = pose;
      if (space->poses.PushBack(pose) != 1) return StepFailure(error, kErrMemory);
      if (core->frontend.SetContentSpace(*space, timeout) != 1)
        return StepFailure(error, kErrNotWritten);
    }
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
