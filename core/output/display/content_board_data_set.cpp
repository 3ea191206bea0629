/*
 * Keeps contents with their subscribers and owner on a board, and beside it one picture for each
 * agent that claimed a content. WriteChannel passes requests to Execute; one that succeeds is kept
 * in request and raises a status bit, which a read by the data set's owner takes back. A claim
 * ties together the board slot's owner, an entry in vSlots and an image in images, and a release
 * or a dropped agent undoes all three. NotifySlot tells a content's subscribers of these changes.
 */
#include "core/output/display/content_board_data_set.h"

#include <array>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/data_sets/status_word.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// Some channels work in one direction: the content image and the drop of an agent are only
// written, the slot array is only read.
constexpr std::array<LWDataSetChannel, 5> kImgCntBoardChannels = {
    kChannelContentImage, kChannelStatus, kChannelDropAgent, kChannelContentSelection,
    kChannelContentImageSlots};

// The picture of a fresh claim: 256 x 256 pixels of 24-bit RGB in one zeroed plane.
lw::SLWImageDesc ContentImageDesc() {
  lw::SLWImageDesc desc;
  desc.Width = kContentImageSide;
  desc.Height = kContentImageSide;
  desc.ChnPerPx = 3;
  desc.BitPerPx = 24;
  // Lines are packed: 256 * 3 = 768 bytes each, and 768 * 256 = 196608 bytes for the picture.
  desc.BytPerLn = kContentImageSide * 3;
  desc.BytPerBm = desc.BytPerLn * kContentImageSide;
  desc.PadPerLn = 0;
  desc.tImage = 0;
  desc.tDesired = 1;
  return desc;
}

}  // namespace

std::span<const LWDataSetChannel> ImgCntBoardChannels() {
  return kImgCntBoardChannels;
}

CLWDS_ImgCntBoard::CLWDS_ImgCntBoard() {
  type = kDataSetTypeImgCntBoard;
  vSlots.Reserve(5, false);
}

void CLWDS_ImgCntBoard::Empty() {
  ClearContentSelection(&request);
  board.Clear();
  // The entries of vSlots still point at these pictures, so nothing may read them before the array
  // is emptied too.
  images.Clear();
  vSlots.Reserve(0, false);
  fStatus.store(0);
}

int CLWDS_ImgCntBoard::OnHalt(uint32_t) {
  Empty();
  return 1;
}

int CLWDS_ImgCntBoard::OnRelease() {
  Empty();
  return 1;
}

int32_t CLWDS_ImgCntBoard::FindImageSlot(int32_t idAgent) const {
  for (int32_t i = 0; i < vSlots.Count(); ++i) {
    if (vSlots[i].idAgent == idAgent) return i;
  }
  return -1;
}

// i must be a valid index. The entries behind it move down by one, so indices and references into
// vSlots taken earlier may name another slot afterwards.
void CLWDS_ImgCntBoard::RemoveImageSlot(int32_t i) {
  lw::SLWImage* image = vSlots[i].pImage;
  // The delete is only for a picture the list did not hold; one that Remove found is left to the
  // list.
  if (image != nullptr && !images.Remove(image)) delete image;
  // Shifted in place: a removal needs no memory.
  for (int32_t j = i; j + 1 < vSlots.count; ++j) vSlots.data[j] = vSlots.data[j + 1];
  --vSlots.count;
}

void CLWDS_ImgCntBoard::NotifySlot(const SLWContentBoardSlot* slot) {
  NotifyContentBoardSlot(slot, entityId, timeout);
}

int CLWDS_ImgCntBoard::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelContentSelection:
      // Other agents can read the request without hiding it from the owner.
      if (reader == pOwner) fStatus.fetch_and(~kBoardRequestDone);
      return CopyContentSelection(&request, static_cast<SLWContentSelection*>(destination)) == 1
                 ? 1
                 : -1;
    case kChannelContentImageSlots:
      // Copying the array can run out of memory, which must end as -1 and not as an exception
      // leaving the channel call. The entries carry pointers to the board's pictures, not pictures
      // of their own.
      try {
        return static_cast<ContentImageSlotArray*>(destination)->Assign(vSlots) == 1 ? 1 : -1;
      } catch (const std::bad_alloc&) {
        return -1;
      }
    default:
      return -1;
  }
}

int CLWDS_ImgCntBoard::Claim(const SLWContentSelection& selection) {
  SLWContentBoardSlot* slot = nullptr;
  // Refused with 0 unless the content has a board slot, that slot is free and the agent has no
  // picture yet. An agent can therefore hold one claim at a time.
  if (FindContentBoardSlotById(&board, selection.idContent, &slot) != 1 ||
      slot->pOwner != nullptr || FindImageSlot(selection.pAgent->entityId) >= 0) {
    return 0;
  }
  // The length to cut vSlots back to if a later step fails, so that no entry stays behind for a
  // claim that did not happen.
  const int32_t before = vSlots.Count();
  try {
    auto* image = new lw::SLWImage;
    const lw::SLWImageDesc desc = ContentImageDesc();
    const SLWContentImageSlot entry{selection.pAgent->entityId, selection.idContent,
                                    lwos::GetTickCount(), image};
    if (lw::SLWImage::Create(image, &desc, 1) != 1 || lw::SLWImage::SelectPlane(image, 0) != 1 ||
        vSlots.PushBack(entry) != 1) {
      delete image;
      vSlots.count = before;
      return -1;
    }
    images.PushBack(image);
  } catch (const std::bad_alloc&) {
    vSlots.count = before;
    return -1;
  }
  // Set only once the picture exists, so a failed claim leaves the content free for others.
  slot->pOwner = selection.pAgent;
  // Subscribers that waited for this content learn that it is provided now.
  NotifySlot(slot);
  return 1;
}

// Goes by the agent alone; the content id of the request is not used. The result follows the
// picture slot: 1 when one was removed, 0 when the agent had none.
int CLWDS_ImgCntBoard::ReleaseClaim(CLWAgent* agent) {
  SLWContentBoardSlot* slot = nullptr;
  if (FindContentBoardSlot(&board, agent, &slot) == 1) {
    NotifySlot(slot);
    slot->pOwner = nullptr;
  }
  const int32_t i = FindImageSlot(agent->entityId);
  if (i < 0) return 0;
  RemoveImageSlot(i);
  return 1;
}

int CLWDS_ImgCntBoard::Execute(const SLWContentSelection& selection) {
  switch (selection.operation) {
    case kContentSubscribe: {
      ContentBoardSlotPointers owned;
      const int result = AddContentBoardSubscriber(&board, selection.pAgent, selection.idContent,
                                                   selection.vIds, &owned);
      if (result == 1) {
        // The message goes to all subscribers of the slot, not just the new one. If A follows 7,
        // which has an owner, and B now subscribes to 7 and 9, both A and B hear of 7.
        for (SLWContentBoardSlot* slot : owned) NotifySlot(slot);
      }
      return result;
    }
    case kContentClaim:
      return Claim(selection);
    case kContentUnsubscribe:
      // With true, slots left without subscribers are deleted and their owners are not told. Such
      // an owner keeps its entry in vSlots until it releases it or is dropped.
      return RemoveContentBoardSubscriber(&board, selection.pAgent, true);
    case kContentRelease:
      return ReleaseClaim(selection.pAgent);
    default:
      return 0;
  }
}

int CLWDS_ImgCntBoard::DropAgent(CLWAgent* agent) {
  if (agent == nullptr) return 0;
  // The kept request points at the agent, so it must not outlast the drop and be handed to a later
  // reader.
  if (request.pAgent == agent) {
    ResetContentSelection(&request);
    fStatus.fetch_and(~kBoardRequestDone);
  }
  for (int32_t i = FindImageSlot(agent->entityId); i >= 0; i = FindImageSlot(agent->entityId)) {
    RemoveImageSlot(i);
  }
  RemoveContentBoardSubscriber(&board, agent, true);
  // Looked up only after the subscriber removal, which may delete board slots; a pointer taken
  // earlier could be left dangling.
  SLWContentBoardSlot* slot = nullptr;
  if (FindContentBoardSlot(&board, agent, &slot) == 1) {
    NotifySlot(slot);
    slot->pOwner = nullptr;
  }
  return 1;
}

int CLWDS_ImgCntBoard::UpdateImage(const lw::SLWImage* image, CLWAgent* writer) {
  if (image == nullptr || writer == nullptr) return -1;
  const int32_t i = FindImageSlot(writer->entityId);
  if (i < 0) return 0;
  SLWContentImageSlot& slot = vSlots[i];
  // A writer may pass the board's own picture back after changing it in place. Then there is
  // nothing to copy, and only the tick and the message remain to be done.
  if (image != slot.pImage) {
    try {
      if (lw::CopyImage(image, slot.pImage) != 1) return -1;
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  // Reached only after a complete copy, so a failed update does not look like a new picture to
  // readers that compare ticks.
  slot.tick = lwos::GetTickCount();
  SLWContentBoardSlot* boardSlot = nullptr;
  // The board slot can be missing although the picture is there, when the last subscriber has
  // left. The update still succeeds, with nobody to tell.
  if (FindContentBoardSlot(&board, writer, &boardSlot) == 1) NotifySlot(boardSlot);
  return 1;
}

int CLWDS_ImgCntBoard::WriteChannel(LWDataSetChannel channel, const void* source,
                                    CLWAgent* writer) {
  switch (channel) {
    case kChannelContentImage:
      return UpdateImage(static_cast<const lw::SLWImage*>(source), writer);
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent:
      if (writer != pOwner) return 0;
      // source is the agent to drop itself, not the address of a pointer to it.
      return DropAgent(static_cast<CLWAgent*>(const_cast<void*>(source)));
    case kChannelContentSelection: {
      const auto* selection = static_cast<const SLWContentSelection*>(source);
      // The operations use pAgent without checking it, so a request without one ends here, before
      // the kept request is touched.
      if (selection == nullptr || selection->pAgent == nullptr) return -1;
      const int result = Execute(*selection);
      if (result == 1 && CopyContentSelection(selection, &request) == 1) {
        fStatus.fetch_or(kBoardRequestDone);
      } else {
        // A refused request also wipes out the successful one kept before it.
        ResetContentSelection(&request);
      }
      return result;
    }
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
