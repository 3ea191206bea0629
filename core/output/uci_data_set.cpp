/*
 * Serves a data set of two channels, a status word and an input event. Writing an event raises a
 * bit in the status, and reading it by anyone but the owner clears that bit, so the bit tells
 * whether the event is still unread. Halt and release both empty the two.
 */
#include "core/output/uci_data_set.h"

#include <array>
#include <cstring>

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
  return OnHalt(0);
}

int CLWDS_UCI::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus: {
      const uint32_t status = fStatus.load();
      std::memcpy(destination, &status, sizeof(status));
      return 1;
    }
    case kChannelInputEvent:
      std::memcpy(destination, &event, sizeof(event));
      // The owner may look at the event without marking it as read. The other status bits stay as
      // they are.
      if (reader != pOwner) fStatus.fetch_and(~kUciEventNew);
      return 1;
    default:
      return -1;
  }
}

// Only the owner can take the data set for writing, so the channels check no writer.
int CLWDS_UCI::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelStatus: {
      uint32_t value = 0;
      if (source != nullptr) std::memcpy(&value, source, sizeof(value));
      fStatus.store(value);
      return 1;
    }
    case kChannelInputEvent:
      if (source != nullptr) {
        std::memcpy(&event, source, sizeof(event));
      } else {
        event = lw::SLWInputEvent{};
      }
      // Raised after the event is stored, so the bit does not announce an event not yet there. The
      // empty event of a null source counts as new too.
      fStatus.fetch_or(kUciEventNew);
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
