#pragma once
// One member's source in a GUI relay request: where the relay takes the member's data from and
// whether it follows the source's changes. Schedulers fill entries (control type, source data
// set, linked flag, change mask) and hand them to the relay's create parameters or to the relay's
// request channel; the relay sets the link.
#include <cstdint>

#include "core/runtime/array.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWInterOb;

inline constexpr uint32_t kGuiEntryNoChannel = 207;

// Interaction type that means "no interaction".
inline constexpr int32_t kNoInteraction = 44;

struct SLWGuiDataEntry {
  int32_t tCtrl = 0;              // control type of the member
  CLWDataSet* pSource = nullptr;  // source data set
  int32_t bLinked = 0;            // non-zero: link to the source and refresh on its changes
  uint32_t iChannel = kGuiEntryNoChannel;  // source channel
  int32_t iIndex0 = -1;
  int32_t iIndex1 = -1;
  int32_t iWord = 0;
  // Link parameters: change mask (the sessions use 10), two words, link kind.
  uint32_t fLinkMask = 0;
  uint32_t iLinkWord1 = 0;
  uint32_t iLinkWord2 = 0;
  int32_t tLinkKind = 0;
  CLWInterOb* pLink = nullptr;  // set by the relay
};

using GuiDataEntryArray = lw::SLWArray<SLWGuiDataEntry>;

}  // namespace LWRunTimeEnvironement
