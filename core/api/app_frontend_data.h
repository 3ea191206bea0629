#pragma once
// The start record a front end fills and passes to LWInit. Separately built programs exchange
// it, so its fields, their order and widths are fixed; the two handles are pointer-sized. A
// front end zeroes it, sets the four "keep" fields (bUseWebCtrl, bUseUdpCtrl, bUseNci,
// qNciRecvBuffer) to -1 and fills what it needs; ports of 0 mean "keep".
#include <cstddef>
#include <cstdint>

#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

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
  lwos::HWND hFrontendWnd;  // receives the core's messages; may be null
  lwos::HINSTANCE hInstance;
  int32_t bFrontendFlag;  // handed to every session the root scheduler creates
  char strNetworkInterfaceName[kAppFrontendNameSize];
  char strDataPath[kAppFrontendPathSize];
  int32_t reserved;
  int32_t bUseWebCtrl;
  char strWebCtrlIp[kAppFrontendNameSize];
  int32_t portWebCtrl;
  int32_t bUseUdpCtrl;
  char strUdpCtrlIp[kAppFrontendNameSize];
  int32_t portUdpCtrl;
  int32_t bUseNci;
  char strNciIp[kAppFrontendNameSize];
  int32_t portNci;
  int32_t portNii;
  int32_t qNciRecvBuffer;
};
static_assert(offsetof(SLWAppFrontendData, qDisplayRecordsB) == 340);
static_assert(offsetof(SLWAppFrontendData, hFrontendWnd) == 728);
static_assert(offsetof(SLWAppFrontendData, bFrontendFlag) == 728 + 2 * sizeof(void*));
static_assert(offsetof(SLWAppFrontendData, qNciRecvBuffer) ==
              offsetof(SLWAppFrontendData, bFrontendFlag) + 584);

}  // namespace LWRunTimeEnvironement
