#pragma once
// The map messages of the 3D-model computation: a display's 3D position map, its texture-
// coordinate map and its blend map, each packed behind the 48-byte command header and the map's
// image description, and handed to the network controller for the core that drives the display
// (a data block, request 14, with an answer).
#include <cstdint>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_set_content.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWInterOb;

// Data kinds of the map messages.
inline constexpr int32_t kModelMapPositions = 6;
inline constexpr int32_t kModelMapTextureCoordinates = 2;
inline constexpr int32_t kModelMapBlend = 3;
// The data-block request to another core.
inline constexpr int32_t kNetRequestDataBlock = 14;
// Error of a map that is not sent.
inline constexpr int kErrMapNotSent = 74;

// The message of a map of kind (kModelMap...) for display displayId: header, the map's
// description with its plane count set to the planes sent, then the planes' bytes. Positions and
// texture coordinates send plane 0 (the texture coordinates' size word counts the description
// too unless interactive); the blend sends at most two planes addressed by compound (setId) and
// display, its size word one plane's bytes. False for a map without the planes it needs, or when
// memory runs out.
bool BuildModelMapMessage(int32_t kind, int32_t displayId, int32_t setId, bool interactive,
                          const lw::SLWImage& map, std::vector<uint8_t>* message);

// The display compound a display's blend map is addressed to: the receiving core finds the
// display's node only in the display compound that holds it, so a display of a super compound
// names its member display compound (its own record's compound number), not the super compound
// of the set. A record without one names its owner when that is a display compound; else -1.
int32_t BlendCompoundNumber(const lw::SLWCalibSetDisplay& display);

// Hands message to the network controller through network (NETWORK_CONFIG, channel 166) for the
// core named core: request 14 with an answer, sent for the step's parent with the step's id and
// role. 1; -1 with kErrMapNotSent without link, parent or core name, or when the write fails.
int SendModelMapMessage(CLWAgent* step, CLWInterOb* network, const char* core,
                        const std::vector<uint8_t>& message, int* error);

}  // namespace LWRunTimeEnvironement
