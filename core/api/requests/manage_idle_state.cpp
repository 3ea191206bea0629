/*
 * Resets the worker's table to eight ids of -1 and eight null links, deleting nothing.
 */
#include "core/api/requests/manage_idle_state.h"

#include <algorithm>

namespace LWRunTimeEnvironement {

void SLWManageIdleDSState::Init() {
  std::fill(std::begin(idSets), std::end(idSets), -1);
  std::fill(std::begin(pLinks), std::end(pLinks), nullptr);
}

}  // namespace LWRunTimeEnvironement
