#pragma once
// The behaviour request in the 404-byte layout cores exchange (the 32-bit build's layout, with
// its three pointer words).
#include <cstddef>
#include <cstdint>

#include "core/agents/data_sets/behaviour_request.h"

namespace LWRunTimeEnvironement {

inline constexpr uint32_t kWireRequestSize = 404;
inline constexpr size_t kWireRequestOriginAt = 320;
inline constexpr size_t kWireRequestOriginNameAt = 324;
inline constexpr size_t kWireRequestRequesterAt = 396;

// The request of 404 wire bytes. A peer's pointers mean nothing in this process (and a completion
// must never be signalled at an address a peer chose), so they stay null.
SLWUMA_BehaviourRequest BehaviourRequestFromWire(const uint8_t* bytes);
// The 404 wire bytes of a request; its pointer words are written as 0.
void BehaviourRequestToWire(const SLWUMA_BehaviourRequest& request, uint8_t* bytes);

}  // namespace LWRunTimeEnvironement
