#pragma once
// The operation record of the display-resource and capture-resource channels of the limited
// resources data set "MANAGE_RESOURCE": who asks, which resource, and what comes back.
#include <cstdint>

#include "core/agents/data_set.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

inline constexpr const char* kLimitedResourcesName = "MANAGE_RESOURCE";
inline constexpr LWDataSetChannel kChannelDisplayResource = 18;
inline constexpr LWDataSetChannel kChannelCaptureResource = 19;

// Operations of the two channels.
inline constexpr int32_t kResourceCopy = 0;
inline constexpr int32_t kResourceAcquire = 1;
inline constexpr int32_t kResourceRelease = 2;
// Holder query: 1 free (holder id -1, agent null); 0 held, with the answer flag, holder id and
// agent returned; -1 held without the flag, or no such resource present.
inline constexpr int32_t kResourceQueryHolder = 3;
// Display resources only: write and read the five-word record.
inline constexpr int32_t kResourceWriteFiveWords = 4;
inline constexpr int32_t kResourceReadFiveWords = 5;
// Applies a custom resource's name (and, for cameras, its capture-device information).
inline constexpr int32_t kResourceApplyCustom = 6;
// Capture resources only: the holder updates the capture device.
inline constexpr int32_t kResourceUpdateDevice = 7;

struct SLWResourceAccess {
  int32_t bAnswer = 0;  // operation 3: nonzero asks for the holder
  int32_t tOperation = kResourceCopy;
  int32_t iResource = -1;
  int32_t idHolder = -1;      // out
  CLWAgent* agent = nullptr;  // in: the requesting agent; out: the holder
  void* data = nullptr;       // what the operation copies from or to
};

}  // namespace LWRunTimeEnvironement
