/*
 * Serves two channels over one status word and one stored input event. A write to the event
 * channel replaces the event and raises kUciEventNew; a read by an agent other than pOwner copies
 * the event and lowers that bit, leaving the rest of the word alone. Halting and releasing both
 * return the object to its empty state.
 */
#include "core/output/display/uci_data_set.h"

#include <array>
#include <cstring>

#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr std::array<LWDataSetChannel, 2> kUciChannels = {kChannelStatus, kChannelInputEvent};

}  // namespace

std::span<const LWDataSetChannel> UciChannels() {
  return kUciChannels;
}

int CLWDS_UCI::OnHalt(uint32_t) {
  fStatus.store(0);
  event = lw::SLWInputEvent{};
  return 1;
}

int CLWDS_UCI::OnRelease() {
  // OnHalt ignores its timeout, so 0 does here.
  return OnHalt(0);
}

int CLWDS_UCI::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  // Tested before the channel is chosen, so a refused read cannot mark an event as seen.
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelInputEvent:
      std::memcpy(destination, &event, sizeof(event));
      if (reader != pOwner) fStatus.fetch_and(~kUciEventNew);
      return 1;
    default:
      return -1;
  }
}

// Only the owner can take the data set for writing, so the channels check no writer.
int CLWDS_UCI::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelStatus:
      StoreStatusWord(&fStatus, source);
      return 1;
    case kChannelInputEvent:
      if (source != nullptr) {
        std::memcpy(&event, source, sizeof(event));
      } else {
        event = lw::SLWInputEvent{};
      }
      fStatus.fetch_or(kUciEventNew);
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
