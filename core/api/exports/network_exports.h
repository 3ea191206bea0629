#pragma once
// The network-settings exports: the ports, addresses and receive buffer of the core's servers
// and the host's known IPv4 addresses, read from the network services. Every one answers 12
// when the core's runtime object does not exist.
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

LW_API int LWGetReceiveBufferSize_NCI(uint32_t& size, int* err, uint32_t timeout);
LW_API int LWGetPortNumber_NCI(int32_t& port, int* err, uint32_t timeout);
LW_API int LWGetPortNumber_UDP(int32_t& port, int* err, uint32_t timeout);
LW_API int LWGetPortNumber_HTTP(int32_t& port, int* err, uint32_t timeout);
LW_API int LWGetPortNumber_NII(int32_t& port, int* err, uint32_t timeout);
LW_API int LWGetHostAddress_NCI(char* buffer, uint32_t size, int* err, uint32_t timeout);
LW_API int LWGetHostAddress_UDP(char* buffer, uint32_t size, int* err, uint32_t timeout);
LW_API int LWGetHostAddress_HTTP(char* buffer, uint32_t size, int* err, uint32_t timeout);
LW_API int LWIsNCIAvailable(int* err, uint32_t timeout);
LW_API int LWGetKnownNetworkIPList(lw::SLWUMA_GUICtrlData& block, int* err);
