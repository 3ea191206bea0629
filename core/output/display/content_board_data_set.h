#pragma once
// "CURRENT_IMGCNTBOARD": the process-wide board on which agents publish content images for
// outputs. Requests (subscribe, claim, unsubscribe, release) arrive on channel 133 as content
// selections; every agent that claimed a content holds an image slot with a 256 x 256 RGB
// picture of it, which it refreshes through channel 40.
//
// Subscribers of a content hear of it (message 80, this data set's entity id as parameter) when
// it gets an owner, when its owner refreshes the picture and when the owner lets it go; a new
// subscriber hears at once of those of its contents that already have an owner.
//
// The data set holds images, so it sits with the output code rather than with the data sets
// that hold plain records. Channel calls run inside a hold of the data set's lock (writes: the
// exclusive hold).
#include <atomic>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/content_board.h"
#include "core/agents/data_sets/content_selection.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelContentImage = 40;
inline constexpr LWDataSetChannel kChannelContentImageSlots = 135;

// Status bit: channel 133 holds a request that succeeded.
inline constexpr uint32_t kBoardRequestDone = 0x1;

// Size of the picture each owner keeps.
inline constexpr int32_t kContentImageSide = 256;

struct SLWContentImageSlot {
  int32_t idAgent = 0;  // entity id of the claiming agent
  int32_t parameter = 0;
  uint32_t tick = 0;  // tick count of the last update
  lw::SLWImage* pImage = nullptr;
};

using ContentImageSlotArray = lw::SLWArray<SLWContentImageSlot>;

class CLWDS_ImgCntBoard : public CLWDataSet {
 public:
  std::atomic<uint32_t> fStatus{0};
  SLWContentSelection request;  // the last request that succeeded
  SLWContentBoard board;
  lw::SLWList<lw::SLWImage> images;  // the slots' pictures
  ContentImageSlotArray vSlots;

  CLWDS_ImgCntBoard();

  // Both free the request entries, the board, the pictures and the slots; status 0.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  void Empty();
  int32_t FindImageSlot(int32_t idAgent) const;
  void RemoveImageSlot(int32_t i);
  void NotifySlot(const SLWContentBoardSlot* slot);
  int Execute(const SLWContentSelection& selection);
  int Claim(const SLWContentSelection& selection);
  int ReleaseClaim(CLWAgent* agent);
  int DropAgent(CLWAgent* agent);
  int UpdateImage(const lw::SLWImage* image, CLWAgent* writer);
};

// The channels the board serves.
std::span<const LWDataSetChannel> ImgCntBoardChannels();

}  // namespace LWRunTimeEnvironement
