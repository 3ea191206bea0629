/*
 * Sets up a display output in two exclusive holds on its data set. The first merges the requested
 * view bits into the stored view record, optionally clears the render claim, and writes the
 * Direct3D parameters, which decide between 1 and 0. The second hold changes nothing and serves
 * only as a wait.
 */
#include "core/presentation/display_output_setup.h"

#include <cstring>

#include "core/agents/agent.h"
#include "core/agents/data_set_hold.h"
#include "core/output/display/display_data_sets.h"

namespace LWRunTimeEnvironement {

int ConfigureDisplayOutput(CLWAgent* agent, CLWDataSet* set, const SLWDisplayOutputSetup& setup) {
  if (agent == nullptr || set == nullptr) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(set, true, agent, agent->timeout) != 1) return 0;
  SLWDisplayViewRecord record;
  // When the view record cannot be read, this step is skipped and the setup goes on with the
  // remaining channels.
  if (set->ReadLocked(agent, kChannelDisplayView, &record) == 1) {
    const SLWDisplayViewRecord before = record;
    record.initial.iWords[4] = setup.viewWordsFromSetup ? setup.view.iWords[4] : 0;
    record.initial.iWords[5] = setup.viewWordsFromSetup ? setup.view.iWords[5] : 0;
    // Only the masked bits change hands: a stored mode of 0xB and a requested 0xC give 0x1 | 0x8 =
    // 0x9.
    record.initial.tMode = (record.initial.tMode & ~0xA) | (setup.view.tMode & 0xA);
    record.initial.fFlags = (record.initial.fFlags & ~0x2u) | (setup.view.fFlags & 0x2u);
    if (std::memcmp(&before, &record, sizeof(record)) != 0) {
      set->WriteLocked(agent, kChannelDisplayView, &record);
    }
  }
  if (setup.clearRenderClaim) set->WriteLocked(agent, kChannelRenderClaim, nullptr);
  if (setup.dxParam == nullptr ||
      set->WriteLocked(agent, kChannelDxDisplayParam, setup.dxParam) != 1) {
    hold.Unlock(false);
    return 0;
  }
  hold.Unlock(true);
  // The second exclusive hold returns only once the output has taken the change.
  SLWDataSetHold again;
  if (again.Lock(set, true, agent, agent->timeout) == 1) again.Unlock(false);
  return 1;
}

}  // namespace LWRunTimeEnvironement
