#pragma once
// The description of one interaction (a wizard step, a dialog, a remote core's interaction): what
// the front end is told about it and where its host core is. Interaction data sets keep it in a
// channel of their own; the exports hand out its host address.
#include <cstdint>

namespace lw {

inline constexpr int kInteractionHostLength = 72;

// Interaction types 0..43; 44 is no interaction.
enum ELWUMA_GUIInteractionTyp : int32_t {
  kInteractionNewCoreProcess = 0,
  kInteractionDisplayConfig = 2,
  kInteractionExport = 5,
  kInteractionConvert = 6,
  kInteractionFirstSingleCalibStep = 8,
  kInteractionLastSingleCalibStep = 26,
  kInteractionFirstNetCalibStep = 28,
  kInteractionLastNetCalibStep = 37,
  kInteractionFirst3DModelStep = 39,
  kInteractionLast3DModelStep = 42,
  kInteractionLastType = 43,
  kInteractionNone = 44,
};

struct SLWInteractionDesc {
  int32_t tInteraction = kInteractionNone;
  int32_t iInteraction = -1;  // interaction number
  int32_t idAgent = -1;       // entity id of the agent that owns the interaction
  int32_t iNotify = -1;
  int32_t iLocal = -1;
  int32_t qMembers = 0;
  int32_t iWords[2] = {};
  // Not 0: a change by an agent other than the owner is reported to the owner, and the owner's
  // direct member access clears that member's change bit.
  int32_t bNotifyOwner = 0;
  char szHostAddress[kInteractionHostLength] = {};

  // Type 44, the four numbers -1, count, words and flag 0 and the address emptied (only its
  // first character is cleared).
  void Reset() {
    tInteraction = kInteractionNone;
    iInteraction = -1;
    idAgent = -1;
    iNotify = -1;
    iLocal = -1;
    qMembers = 0;
    iWords[0] = 0;
    iWords[1] = 0;
    bNotifyOwner = 0;
    szHostAddress[0] = '\0';
  }
};
static_assert(sizeof(SLWInteractionDesc) == 108);

}  // namespace lw
