#pragma once
// The records that travel through the front-end data set and the root scheduler's mailbox: the
// behaviour request a front end (or a peer, or an agent) sends to the root scheduler, and the
// hand-over request by which a scheduler asks for a shared agent.
//
// The behaviour request is also sent between cores; its layout is the one of the 32-bit build
// (404 bytes), and the 64-bit build keeps the same fields with wider pointers (416 bytes).
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/events.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// The category of a behaviour request, 1..28, by what the root scheduler does with it.
enum ELWBehaviourCategory : int32_t {
  kCategoryStartMode = 1,
  kCategoryStart = 2,
  kCategoryStop = 3,
  kCategoryStep = 4,
  kCategoryStepBack = 5,
  kCategoryStepOther = 6,
  kCategoryStopFlag = 7,
  kCategoryLoadContentFile = 8,
  kCategorySaveContentFile = 9,
  kCategoryLoadCalibSet = 10,
  kCategorySaveCalibSet = 11,
  kCategoryImportDisplayFiles = 12,
  kCategoryLoadContentMemory = 13,
  kCategorySaveContentMemory = 14,
  kCategoryLoadCalibSetText = 15,
  kCategoryCalibSetText = 16,
  kCategoryContentSize = 17,
  kCategoryClearContent = 18,
  kCategoryWarpGrid = 19,
  kCategoryExport = 20,
  kCategoryConversion = 21,
  kCategorySaveCalibSetForAgent = 22,
  kCategoryLoadCalibSetForAgent = 23,
  kCategoryDevices = 24,
  kCategoryWarpGridText = 25,
  kCategoryReadDesktopWarp = 26,
  kCategoryWriteDesktopWarp = 27,
  kCategoryMessageRelay = 28,
};
inline constexpr int32_t kFirstBehaviourCategory = kCategoryStartMode;
inline constexpr int32_t kLastBehaviourCategory = kCategoryMessageRelay;

inline constexpr int kBehaviourRequestPathSize = 260;
inline constexpr int kBehaviourRequestOriginNameSize = 72;

// Default (the empty form): all zero except the target and the requesting agent, both -1.
struct SLWUMA_BehaviourRequest {
  int32_t category = 0;  // 1..28
  int32_t code = 0;      // 15 marks a file request
  int32_t target = -1;   // agent, display or item the request is about; -1 none
  int32_t params[4] = {};
  uint32_t fFlags = 0;
  void* pWidePath = nullptr;  // a file request's wide path, else a category-specific pointer
  void* pData = nullptr;      // category-dependent record for the serving agent
  int32_t result = 0;         // written by the serving side
  int32_t extra[4] = {};
  char path[kBehaviourRequestPathSize] = {};
  int32_t origin = 0;  // 0 core, 1 front end, 2 network peer, 3 process interface
  char originName[kBehaviourRequestOriginNameSize] = {};
  int32_t idRequester = -1;  // agent that wants the answer as an agent message; -1 none
  // Set while the sender waits: the serving side stores its result there and signals it.
  lw::SLWCompletion* pCompletion = nullptr;

  // Back to the empty form.
  void SetEmpty() { *this = SLWUMA_BehaviourRequest{}; }
};
static_assert(std::is_trivially_copyable_v<SLWUMA_BehaviourRequest>);
static_assert(sizeof(SLWUMA_BehaviourRequest) == (sizeof(void*) == 4 ? 404 : 416));
static_assert(offsetof(SLWUMA_BehaviourRequest, path) == (sizeof(void*) == 4 ? 60 : 68));
static_assert(offsetof(SLWUMA_BehaviourRequest, origin) == (sizeof(void*) == 4 ? 320 : 328));

// Default (the empty form): {-1, null, 0, 0, 0, 0}.
struct SLWHandOverRequest {
  int32_t idAgent = -1;            // entity id of the shared agent asked for
  CLWAgent* pRequester = nullptr;  // the agent that asks; the key of channel 121
  int32_t words[4] = {};           // carried unchanged for the root scheduler

  void SetEmpty() { *this = SLWHandOverRequest{}; }
};
static_assert(std::is_trivially_copyable_v<SLWHandOverRequest>);
static_assert(sizeof(void*) != 4 || sizeof(SLWHandOverRequest) == 24);

}  // namespace LWRunTimeEnvironement
