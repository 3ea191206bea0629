#pragma once
// The exports through which a front end sends behaviour requests to the root scheduler and takes
// part in the interactions of the running sessions. The library-internal forms are methods of
// the front-end object (frontend_object.h); the exports pass answer origin 1 (a front end).
//
// Every export returns an int and writes an error number into the optional err (0 on success);
// the time-out (milliseconds, 0xFFFFFFFF infinite) is used for every lock taken. None throws.
#include <cstdint>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

// Sends the request; a request with code 15 and a wide path (char16_t text) of a file category
// gets the file opened for the time of the call (8, 10, 12 read; 9, 11 write; 13 to 17 pass the
// pointer on; any other category err 13, -1; an open failure err 72, -1): its path field is the
// wide path in the locale's multibyte text (empty when it cannot be expressed) and its wide-path
// field the open FILE* while the request is served. Results as
// SLWFrontendObject::PostBehaviourRequest; the record comes back unchanged except its path
// field (file requests).
LW_API int LWBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest& request, int* err,
                              int wait, uint32_t timeout);

LW_API int LWSetInteractNotify(int32_t id, int32_t value, int* err, uint32_t timeout);
LW_API int LWGetInteractNotify(int32_t& value, int32_t id, int* err, uint32_t timeout);
LW_API int LWSetInteractData(int32_t id, int32_t member, const lw::SLWUMA_GUICtrlData& block,
                             int* err, uint32_t timeout);
LW_API int LWGetInteractData(lw::SLWUMA_GUICtrlData& block, int32_t id, int32_t member, int* err,
                             uint32_t timeout);
LW_API int LWGetInteractionHostAddr(char* buffer, uint32_t size, int32_t id, int* err,
                                    uint32_t timeout);
