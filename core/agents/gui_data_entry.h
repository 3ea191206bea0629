#pragma once
// One member's source in a GUI relay request: where the relay takes the member's data from and
// whether it follows the source's changes. Schedulers fill entries (control type, source data
// set, linked flag, change mask) and hand them to the relay's create parameters or to the relay's
// request channel; the relay sets the link.
#include <cstdint>
#include <new>

#include "core/runtime/base/array.h"
#include "platform/os/types.h"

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

  // A member taken from channel of source with a plain link (kind 0), following its changes
  // under mask when linked.
  static SLWGuiDataEntry From(int32_t ctrl, CLWDataSet* source, uint32_t channel, bool linked,
                              uint32_t mask) {
    SLWGuiDataEntry entry;
    entry.tCtrl = ctrl;
    entry.pSource = source;
    entry.bLinked = linked ? 1 : 0;
    entry.iChannel = channel;
    entry.fLinkMask = mask;
    return entry;
  }
};

using GuiDataEntryArray = lw::SLWArray<SLWGuiDataEntry>;

// A request to the GUI relay: which interaction it opens, for which front-end window, and where
// each member comes from.
struct SLWGuiDataRequest {
  int32_t iIndex = -1;
  int32_t iSource = 0;  // in an interaction data set: 1 the owner wrote it, 0 another agent
  int32_t iWord = 0;
  lwos::HWND hwndFrontend = nullptr;
  int32_t tInteraction = kNoInteraction;
  GuiDataEntryArray vEntries;  // room for 5

  SLWGuiDataRequest() { vEntries.Init(); }
  // The five words and the entries of source. 1; 0 when the entries cannot be copied (another
  // element size, memory exhausted), and then nothing is copied: a request never holds the
  // header of one request with the entries of another.
  int CopyFrom(const SLWGuiDataRequest& source) {
    bool copied = false;
    try {
      copied = vEntries.Assign(source.vEntries) == 1;
    } catch (const std::bad_alloc&) {
      copied = false;
    }
    if (!copied) return 0;
    iIndex = source.iIndex;
    iSource = source.iSource;
    iWord = source.iWord;
    hwndFrontend = source.hwndFrontend;
    tInteraction = source.tInteraction;
    return 1;
  }
  // 1 when the request names a window and its entries fit its interaction type: at least as
  // many entries as the type has members, their control types equal to the member types in
  // order (further entries are not looked at). Type 0 needs seven, an eighth of type 28 when
  // there is one; type 14 takes one entry of type 5 or at least four of types 5, 11, 12, 5. Types
  // without a member list (7, 27, 38, outside 0..43) are refused. Else 0.
  int IsValid() const;
  // Entries freed, words and window 0, index -1, no interaction.
  void Reset() {
    vEntries.Reserve(0, false);
    iIndex = -1;
    iSource = 0;
    iWord = 0;
    hwndFrontend = nullptr;
    tInteraction = kNoInteraction;
  }
};

}  // namespace LWRunTimeEnvironement
