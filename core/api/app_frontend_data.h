#pragma once
// What a front end needs to start the core: the start record of LWInit and the numbers of the
// window messages the core posts to the front-end window. Front ends are built apart from the
// core, so this header depends on nothing but the platform's handle types, and the record keeps
// exactly these fields, in this order and with these widths.
#include <cstdint>

#include "core/api/lw_api.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Window messages the core posts to the front-end window.
inline constexpr uint32_t WM_LW_DEVICES_CHANGED = 0x0400 + 6;  // wParam 20 outputs, 21 inputs
inline constexpr uint32_t WM_LW_CLOSE_FRONTEND = 0x0400 + 35;  // a close broadcast arrived
inline constexpr uintptr_t kDevicesChangedOutputs = 20;        // lParam: DEVINFO_OUT's id
inline constexpr uintptr_t kDevicesChangedInputs = 21;         // lParam: DEVINFO_IN's id

inline constexpr int32_t kMaxFrontendDisplayRecords = 4;

// A front end zeroes the record, sets bUseWebCtrl, bUseUdpCtrl, bUseNci and qNciRecvBuffer to -1
// ("keep"), and fills its window, instance and, when it has one, its own data path.
struct SLWAppFrontendData {
  int32_t qDisplayRecordsA;  // valid entries of displayRecordsA, 0..4
  uint8_t displayRecordsA[kMaxFrontendDisplayRecords][84];
  int32_t qDisplayRecordsB;  // valid entries of displayRecordsB, 0..4
  uint8_t displayRecordsB[kMaxFrontendDisplayRecords][96];
  lwos::HWND hFrontendWnd;           // receives the core's messages; may be null
  lwos::HINSTANCE hInstance;         // must not be null
  int32_t bFrontendFlag;             // handed to every session
  char strNetworkInterfaceName[72];  // servers bind here; empty: the configured ones
  char strDataPath[260];             // data folder; empty: keep the current one
  int32_t reserved;                  // LWInit writes 0
  int32_t bUseWebCtrl;               // -1 keep the option, 0 off, other on
  char strWebCtrlIp[72];             // non-empty: replaces the option
  int32_t portWebCtrl;               // above 0: replaces the option
  int32_t bUseUdpCtrl;
  char strUdpCtrlIp[72];
  int32_t portUdpCtrl;
  int32_t bUseNci;
  char strNciIp[72];
  int32_t portNci;
  int32_t portNii;
  int32_t qNciRecvBuffer;  // 0 or more: replaces the option; -1 keep
};

}  // namespace LWRunTimeEnvironement

// The start and stop of the core, as the library exports them.
// 0 started, else the error number.
LW_API int LWInit(LWRunTimeEnvironement::SLWAppFrontendData* data);
// 0 stopped, else the error number of the last step that reported one (22: never started).
LW_API int LWTerminate(uint32_t timeout);
