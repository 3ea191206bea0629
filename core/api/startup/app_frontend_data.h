#pragma once
// What a front end needs to start the core: the start record of LWInit, the numbers of the
// window messages the core posts to the front-end window and the start and stop exports.
// Separately built programs exchange the record, so its fields, their order and widths are
// fixed; the two handles are pointer-sized. A front end zeroes it, sets the four "keep" fields
// (bUseWebCtrl, bUseUdpCtrl, bUseNci, qNciRecvBuffer) to -1 and fills what it needs; ports of 0
// mean "keep". This header depends on nothing but the platform's handle types.
#include <cstddef>
#include <cstdint>

#include "core/api/frontend_messages.h"
#include "core/api/lw_api.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Window messages the core posts to the front-end window.
using lw::WM_LW_CLOSE_FRONTEND;   // a close broadcast arrived: its wParam and lParam
using lw::WM_LW_DEVICES_CHANGED;  // wParam: the device list's id (20 outputs, 21 inputs)
inline constexpr uintptr_t kDevicesChangedOutputs = 20;  // DEVINFO_OUT's id
inline constexpr uintptr_t kDevicesChangedInputs = 21;   // DEVINFO_IN's id

inline constexpr int kAppFrontendRecordSlots = 4;
inline constexpr int kAppFrontendDisplayRecordSize = 84;
inline constexpr int kAppFrontendOutputRecordSize = 96;
inline constexpr int kAppFrontendNameSize = 72;
inline constexpr int kAppFrontendPathSize = 260;

struct SLWAppFrontendData {
  int32_t qDisplayRecordsA;  // valid entries of displayRecordsA (0..4)
  uint8_t displayRecordsA[kAppFrontendRecordSlots][kAppFrontendDisplayRecordSize];
  int32_t qDisplayRecordsB;  // valid entries of displayRecordsB (0..4)
  uint8_t displayRecordsB[kAppFrontendRecordSlots][kAppFrontendOutputRecordSize];
  lwos::HWND hFrontendWnd;    // receives the core's messages; may be null
  lwos::HINSTANCE hInstance;  // must not be null
  int32_t bFrontendFlag;      // handed to every session the root scheduler creates
  char strNetworkInterfaceName[kAppFrontendNameSize];  // servers bind here; empty: configured
  char strDataPath[kAppFrontendPathSize];              // data folder; empty: keep the current one
  int32_t reserved;                                    // LWInit writes 0
  int32_t bUseWebCtrl;                                 // -1 keep the option, 0 off, other on
  char strWebCtrlIp[kAppFrontendNameSize];             // non-empty: replaces the option
  int32_t portWebCtrl;                                 // above 0: replaces the option
  int32_t bUseUdpCtrl;
  char strUdpCtrlIp[kAppFrontendNameSize];
  int32_t portUdpCtrl;
  int32_t bUseNci;
  char strNciIp[kAppFrontendNameSize];
  int32_t portNci;
  int32_t portNii;
  int32_t qNciRecvBuffer;  // 0 or more: replaces the option; -1 keep
};
static_assert(offsetof(SLWAppFrontendData, qDisplayRecordsB) == 340);
static_assert(offsetof(SLWAppFrontendData, hFrontendWnd) == 728);
static_assert(offsetof(SLWAppFrontendData, bFrontendFlag) == 728 + 2 * sizeof(void*));
static_assert(offsetof(SLWAppFrontendData, qNciRecvBuffer) ==
              offsetof(SLWAppFrontendData, bFrontendFlag) + 584);

}  // namespace LWRunTimeEnvironement

// The start and stop of the core, as the library exports them.
// 0 started, else the error number.
LW_API int LWInit(LWRunTimeEnvironement::SLWAppFrontendData* data);
// 0 stopped, else the error number of the last step that reported one (22: never started).
LW_API int LWTerminate(uint32_t timeout);
