#pragma once
// A remote core's resource entries (its presentation pipes) as the network calibration keeps
// them: the processes of the pipes in use that start their outputs are told their ids when the
// run prepares the core, and when the session lets the core go the pipes whose compounds the
// run replaced or removed go back to the core with their references mended.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/runtime/records/resource_list_io.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {

// The core's resource entries read from their memory form; an empty list when it holds none.
// 1; 0 when the form does not read (the list then empty).
int ReadCoreResources(const SLWNetCalibCoreNode& core, lw::SLWPresentStartList* list);

// The process ids of the core's pipes in use whose outputs start (the active ones), in list
// order.
std::vector<int32_t> ActiveResourceIds(const SLWNetCalibCoreNode& core);

// Where a reference to a super compound the core no longer holds goes: the entry index of the
// previous super compound's display node of that compound number on this core (-1: nowhere).
using SLWResourceRedirect = std::function<int32_t(int32_t compoundNumber)>;

// The core's pipes that go back to it when it is let go: every pipe in use whose resource
// references a display (3) or super (4) compound the core's calibration compounds do not hold
// has that reference redirected (a super compound, when redirect gives an index of 0 or more:
// the reference names that entry and loses its name) or removed; those pipes and every active
// one in use are taken out of the core's list into *out: a header {1, 1, size} and their memory
// form. 1, also with nothing to send (out empty); 0 when memory runs out or the form cannot be
// written (out empty, the core's list as it was).
int PackResourceList(SLWNetCalibCoreNode* core, const SLWResourceRedirect& redirect,
                     std::vector<uint8_t>* out);

}  // namespace LWRunTimeEnvironement
