#pragma once
// The one place where the process chooses the rig over the real devices: while a rig is active
// its projectors are the displays every RandrDisplays opened afterwards lists (generated EDIDs,
// \\.\DISPLAYn, monitor ids; side by side from the desktop's origin, the first one primary),
// outputs on them hand their presented frames to it, and its camera is a capture device.
// Tests activate a rig they build; programs call ActivateRigFromEnvironment, which reads LW_RIG.
#include <memory>
#include <string>

#include "platform/display/display_backend.h"
#include "platform/rig/rig_model.h"
#include "platform/rig/virtual_rig.h"

namespace lwos::rig {

// Makes rig the displays and the camera (a rig active before goes first).
void ActivateRig(std::shared_ptr<VirtualRig> rig);
// Back to the real devices: open camera devices answer kCaptureDeviceLost.
void DeactivateRig();
std::shared_ptr<VirtualRig> ActiveRig();

// The rig a setting of LW_RIG names: "default" the built-in rig, anything else the path of a
// rig file. False, with the reason, when the rig file is refused (the model is then untouched).
bool RigModelOfSetting(const std::string& setting, RigModel* model, std::string* error);

// LW_RIG: "default" for the built-in rig, or the path of a rig file. Unset or empty: nothing is
// done (true). False, with the reason, when the rig file is refused (no rig is active then).
// With LW_RIG_SHARE, the directory (made beforehand) through which the processes that serve
// one rig hand over their projectors' frames (rig_frame_share.h), and LW_RIG_SERVES the numbers
// of the projectors this process serves ("2,3"; empty: none, as a controller whose camera alone
// is on the rig; unset: all).
bool ActivateRigFromEnvironment(std::string* error);
// The frame share of a rig that LW_RIG_SHARE and LW_RIG_SERVES name for a rig of count
// projectors: null without LW_RIG_SHARE (true), false with the reason for a list it refuses or
// a directory that is not one.
bool RigShareOfSettings(const char* share, const char* serves, size_t count,
                        std::shared_ptr<RigFrameShare>* result, std::string* error);

// The display back-end of a rig (ActivateRig installs one; tests may read its snapshot).
std::shared_ptr<display::DisplayBackend> MakeRigDisplays(std::shared_ptr<VirtualRig> rig);

}  // namespace lwos::rig
