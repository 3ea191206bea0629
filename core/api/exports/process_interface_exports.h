#pragma once
// The exports of the process interface: the front end connects the core to the host program
// that started it, and reads the host's task and using type.
#include <cstdint>

#include "core/api/exports/process_interface.h"
#include "core/api/lw_api.h"
#include "platform/os/types.h"

// Connects the core to the host's mapping of that name (UTF-16, terminated). 1; -2 with *err as
// SLWProcessInterface::Connect, 12 before the core's runtime object exists.
LW_API int32_t LWCreateProcessInterface(const char16_t* mappingName, lwos::HWND frontendWindow,
                                        int* err, uint32_t timeout);
// The current task (0 when not connected) and the host's using type. 1; -2 with 12; the lock's
// result with 17.
LW_API int32_t LWGetIPCCurrentTaskTyp(lw::ELWIPC_TaskTyp& task, int* err, uint32_t timeout);
LW_API int32_t LWGetIPCUsingTyp(lw::ELWIPC_UsingTyp& type, int* err, uint32_t timeout);
