#pragma once
// The 3D-model treatment's maps over the network, for the network core tests. On the controller:
// the treatment that runs (waiting in its model selection) is asked to compute again onto a
// model of the rig's wall with texture coordinates, named by a content space of its own, as the
// model selection's dialog asks it; each display's new mesh is held against the rig. On the remote
// core whose displays were treated: the maps that reached its records (each display's texture
// coordinates in its record, the blends in its display compound's nodes) held against its rig.
#include <cstdint>
#include <functional>
#include <string>

#include "core/api/core_runtime.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace net_model_maps {

// The content space of the rig's wall: its name, and its pixels per millimetre of the wall.
inline constexpr const char* kWallSpaceName = "RIG WALL";
inline constexpr double kWallPxPerMm = 0.5;

// The treatment of the set ownSet, waiting in its model selection, computed again onto the wall's
// model: "exit=E step=S error=N meshK=RMS/WORST/COMPARED contentK=RMS/WORST s=SECONDS" (mm and
// content pixels), or what stopped it ("step=S" when no treatment waits, "space=0" when the
// content space is not taken). failed(ms) waits up to ms for a sign of the session's failure (a
// message dialog or its end) and says whether one came.
std::string TreatOntoWallModel(lw::SLWCoreRuntime* runtime, LWRunTimeEnvironement::CLWAgent* writer,
                               const lwos::rig::VirtualRig& rig, const std::string& ownSet,
                               const std::function<bool(uint32_t)>& failed);

// This core's treated records against its rig: "textureK=RMS/WORST/COUNT" (the display's texture
// coordinates in content pixels, over the pixels the rig lights; COUNT -1 without a map) for the
// members of its display compounds in the order of their display numbers (display K on
// projector K, as this core lists its outputs), and "blend=MEAN/WORST/OVERLAP/RAMPED
// alone=WORST/COUNT" (where two projectors light a point of the wall's model their nodes'
// weights add up to one, RAMPED of them between 0.05 and 0.95; where one does, its weight is
// one), and "sentK=WORST/COUNT" (display K's weights against the
// picture of the blend the computation sent, DisplayPoseK.dpp.blend.bmp in poseFolder; -1/-1
// without one).
std::string TreatedMaps(lw::SLWCoreRuntime* runtime, const lwos::rig::VirtualRig& rig,
                        const std::string& poseFolder);

}  // namespace net_model_maps
