/*
 * Serves display and resource records to agents by channel number, copying whole records in and
 * out of the data set's members. Reads and writes give 1 on success and -1 for a failed copy or an
 * unknown channel; the status word goes through its own helpers, with the owner passed along for
 * writes. One read channel hands out the address of the live resource list instead of a copy. Halt
 * and release share one routine that empties everything.
 */
#include "core/agents/data_sets/gui_service_data_set.h"

#include <cstring>

#include "core/agents/create_params.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

int Done(bool copied) {
  return copied ? 1 : -1;
}

}  // namespace

CLWDS_GUIService::CLWDS_GUIService() {
  type = kDataSetTypeGUIService;
  vSplits.Init();
}

void CLWDS_GUIService::Clear() {
  displays.Release();
  displays.ResetHeader();
  vSplits.Reserve(0, false);
  resources.Reset();
  state.Reset();
  fStatus = 0;
}

int CLWDS_GUIService::OnHalt(uint32_t) {
  Clear();
  return 1;
}

int CLWDS_GUIService::OnRelease() {
  Clear();
  return 1;
}

int CLWDS_GUIService::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // Tested ahead of the switch, so a null destination gives -1 on every channel.
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelDisplayModeList:
      return Done(static_cast<lw::SLWDisplayModeList*>(destination)->Assign(displays) == 1);
    case kChannelDisplaySplits: {
      auto* splits = static_cast<lw::DisplaySplitArray*>(destination);
      // Assign can fail on another element size or on exhausted memory; both come back as -1.
      return Done(CopyOrFail([&] { return splits->Assign(vSplits) == 1; }));
    }
    case kChannelCustomResources:
      return Done(static_cast<SLWCustomResourceList*>(destination)->CopyFrom(resources) == 1);
    case kChannelCustomResourcesAddress:
      *static_cast<SLWCustomResourceList**>(destination) = &resources;
      return 1;
    case kChannelDisplayServiceState:
      // Copies sizeof(state) bytes unchecked, so the caller's buffer must hold a whole record.
      std::memcpy(destination, &state, sizeof(state));
      return 1;
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    default:
      return -1;
  }
}

int CLWDS_GUIService::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  switch (channel) {
    case kChannelDisplayModeList:
      if (source == nullptr) {
        displays.ResetHeader();
        return 1;
      }
      return Done(displays.Assign(*static_cast<const lw::SLWDisplayModeList*>(source)) == 1);
    case kChannelDisplaySplits: {
      if (source == nullptr) {
        // Only the count drops here; Clear, by contrast, gives up the storage through Reserve(0).
        vSplits.count = 0;
        return 1;
      }
      const auto* splits = static_cast<const lw::DisplaySplitArray*>(source);
      return Done(CopyOrFail([&] { return vSplits.Assign(*splits) == 1; }));
    }
    case kChannelCustomResources:
      if (source == nullptr) {
        resources.Reset();
        return 1;
      }
      return Done(resources.CopyFrom(*static_cast<const SLWCustomResourceList*>(source)) == 1);
    case kChannelDisplayServiceState:
      if (source == nullptr) {
        state.Reset();
      } else {
        std::memcpy(&state, source, sizeof(state));
      }
      return 1;
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
