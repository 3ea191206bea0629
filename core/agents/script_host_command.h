#pragma once
// The start command a script host takes from other agents (the HTTP script page, the
// core-to-core link's script start): agent message 42, synchronous, with the script's path.
#include <cstdint>

namespace LWRunTimeEnvironement {

class SLWAgentRegistry;

inline constexpr int32_t kScriptHostAgentType = 20;
inline constexpr int32_t kScriptHostCommandMessage = 42;

// Asks the script host hostId to start the script at path (shorter than the command's 260
// bytes). The host's answer: 1 started, 0 it runs a script or is in the wrong state, -1 it could
// not take the path; -2 when the command did not reach it (error says why) or path does not fit.
int SendScriptStart(SLWAgentRegistry& registry, int32_t hostId, const char* path,
                    uint32_t timeout, int* error);

}  // namespace LWRunTimeEnvironement
