#pragma once
// "%s_UCI": the mouse and keyboard input that the window of a display output receives. The
// display agent (the owner, the only agent that can take the data set for writing) stores each
// input event on channel 124 and marks it new; the agents that follow the input read it and so
// mark it seen. Unlike the output's other data sets, the change bit here tells the readers, not
// the owner, that something arrived: every write sets it and a read by any agent but the owner
// clears it. Reads run under the shared lock while other readers run, so every change of the
// word is one atomic bit operation.
//
// Channel calls run inside a hold of the data set's lock (writes: the exclusive hold); the
// channel code takes no lock of its own.
#include <atomic>
#include <cstdint>
#include <span>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/display/display_window.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelInputEvent = 124;

// Status bit: channel 124 holds an event that no reader other than the owner has seen yet.
inline constexpr uint32_t kUciEventNew = 0x1;

class CLWDS_UCI : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  lw::SLWInputEvent event{};

  CLWDS_UCI() { type = kDataSetTypeUCI; }

  // Both zero the status word and the event.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// The channels the input data set serves.
std::span<const LWDataSetChannel> UciChannels();

}  // namespace LWRunTimeEnvironement
