/*
 * Each call picks a case by channel number and passes it to a small helper that copies a record
 * out or in, hands out an address or refills a container. The results form one scale: 1 for done,
 * 0 for refused (wrong writer, no current plane, unsuitable layout or descriptor), -1 for an
 * unknown channel, a missing destination or a failed copy. Writes take a missing source as a
 * request for the empty or default value, while reads take a missing destination as an error. In
 * the correction data set fStatus links the two directions, since a write by one agent leaves a
 * bit that a later read by the owner takes away.
 */
#include "core/imaging/records/correction_data_sets.h"

#include <cstring>

#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

// Copies raw bytes, so the destination needs sizeof(T) bytes but no particular alignment; a
// command pair takes 8.
template <typename T>
int CopyOut(const T& value, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &value, sizeof(T));
  return 1;
}

// Stores the pointer itself, so the destination is the address of a pointer variable. A null
// address is still a success: an image without a current plane gives 1 and nullptr. What the
// reader gets is the live object, not a snapshot.
int HandOutAddress(const void* address, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &address, sizeof(address));
  return 1;
}

// The reset comes first, so a write without source leaves the empty pair {-1, 7} and still counts
// as done.
int WriteCommand(SLWCommandPair* command, const void* source) {
  *command = SLWCommandPair{};
  if (source != nullptr) std::memcpy(command, source, sizeof(*command));
  return 1;
}

int WriteRenderParam(lw::SLWCorrectionRenderParam* param, const void* source) {
  if (source == nullptr) {
    param->SetDefaults();
  } else {
    // The cast to void* marks the byte copy over a class object as intended; some compilers warn
    // about it otherwise.
    std::memcpy(static_cast<void*>(param), source, sizeof(*param));
  }
  return 1;
}

// A deep list copy: 1, or -1 when it failed (the list is then empty).
int AssignEntries(lw::SLWMaskLayerList* entries, const void* source) {
  return lw::AssignMaskLayerList(static_cast<const lw::SLWMaskLayerList*>(source), entries) == 1
             ? 1
             : -1;
}

// The image is not const here because looking up the plane state can also correct it: a
// current-plane index beyond the planes is set to -1 by this read.
int ReadImageState(lw::SLWImage* image, void* destination) {
  if (destination == nullptr) return -1;
  SLWImageState state{};
  lw::SLWImage::GetPlaneInfo(image, &state);
  std::memcpy(destination, &state, sizeof(state));
  return 1;
}

// Copies a plane buffer into the current plane; without source the current plane is zeroed.
// 0 when there is no current plane or the layouts differ.
int WriteCurrentPlane(lw::SLWImage* image, const void* source) {
  lw::SLWImageBuffer* current = lw::SLWImage::GetCurrentPlane(image);
  if (current == nullptr) return 0;
  const auto* plane = static_cast<const lw::SLWImageBuffer*>(source);
  if (plane == nullptr) {
    lw::SLWImageBuffer::Clear(current);
    return 1;
  }
  // The owner can fetch the plane's address through the read channel, change the pixels in place
  // and write the same pointer back. There is nothing to copy then.
  if (plane == current) return 1;
  // Checked before any byte is copied, so a refused plane leaves the old pixels as they were.
  if (lw::SLWImageBuffer::LayoutDiffers(current, plane)) return 0;
  return lw::SLWImageBuffer::CopyFrom(current, plane) == 1 ? 1 : -1;
}

// A failure gives 0 here, not -1 as for the list, grid and mask copies. A null source empties the
// image and counts as success.
int WriteImageDescriptor(lw::SLWImage* image, const void* source) {
  return lw::SLWImage::Create(image, static_cast<const lw::SLWImageDesc*>(source), 1) == 1 ? 1 : 0;
}

}  // namespace

// --- correction ----------------------------------------------------------------------------------

int CLWDS_LWCorrection::OnRelease() {
  // Pending change bits go together with the contents they announce, so the owner is not sent
  // after a grid or command that is gone.
  fStatus.store(0);
  lw::SLWWarpGrid::Clear(&warpGrid);
  renderParam.SetDefaults();
  edgeBlend.SetDefaults();
  entries.Clear();
  command = SLWCommandPair{};
  lw::SLWImage::Reset(&contentImage);
  lw::SLWMask::Clear(&mask);
  return 1;
}

int CLWDS_LWCorrection::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  // Tested before the switch, so a read that cannot deliver does not clear a change bit either.
  if (destination == nullptr) return -1;
  const bool byOwner = reader == pOwner;
  switch (channel) {
    case kChannelCommandCode:
      // Clearing ahead of the copy loses nothing, since the destination is known to be there and
      // CopyOut cannot fail any more. With both bits set, 0x3 becomes 0x1 and the grid stays
      // announced.
      if (byOwner) fStatus.fetch_and(~kCorrectionCommandChanged);
      return CopyOut(command, destination);
    case kChannelRenderParam:
      return CopyOut(renderParam, destination);
    case kChannelImageState:
      return ReadImageState(&contentImage, destination);
    case kChannelImagePlane:
      return HandOutAddress(lw::SLWImage::GetCurrentPlane(&contentImage), destination);
    case kChannelImageDescriptor:
      return CopyOut(contentImage.desc, destination);
    case kChannelWarpGrid:
      // The bit stays when the copy fails: the owner has not seen the grid yet.
      if (lw::SLWWarpGrid::CopyFrom(static_cast<lw::SLWWarpGrid*>(destination), &warpGrid) != 1) {
        return -1;
      }
      if (byOwner) fStatus.fetch_and(~kCorrectionGridChanged);
      return 1;
    case kChannelStatus:
      return ReadStatusWord(static_cast<int32_t>(fStatus.load()), destination);
    case kChannelEdgeBlend:
      return CopyOut(edgeBlend, destination);
    // The entries can be read by address only; the channel that writes them has no case in this
    // switch and answers -1.
    case kChannelCorrectionEntriesAddress:
      return HandOutAddress(&entries, destination);
    case kChannelMask:
      return lw::SLWMask::CopyFrom(static_cast<lw::SLWMask*>(destination), &mask) == 1 ? 1 : -1;
    case kChannelMaskAddress:
      return HandOutAddress(&mask, destination);
    default:
      return -1;
  }
}

int CLWDS_LWCorrection::WriteChannel(LWDataSetChannel channel, const void* source,
                                     CLWAgent* writer) {
  const bool byOwner = writer == pOwner;
  switch (channel) {
    case kChannelCommandCode:
      WriteCommand(&command, source);
      // Set for a null source too, because falling back to the empty pair is also a change the
      // owner has to see.
      if (!byOwner) fStatus.fetch_or(kCorrectionCommandChanged);
      return 1;
    case kChannelRenderParam:
      // The owner test stands before the null handling, so another agent cannot reset the
      // parameters by writing without source.
      if (!byOwner) return 0;
      return WriteRenderParam(&renderParam, source);
    case kChannelImagePlane:
      if (!byOwner) return 0;
      return WriteCurrentPlane(&contentImage, source);
    case kChannelImageDescriptor:
      if (!byOwner) return 0;
      return WriteImageDescriptor(&contentImage, source);
    case kChannelWarpGrid: {
      // A failed copy leaves the bit as it was: the owner is told of complete grids only.
      if (lw::SLWWarpGrid::Assign(&warpGrid, static_cast<const lw::SLWWarpGrid*>(source)) != 1) {
        return -1;
      }
      if (!byOwner) fStatus.fetch_or(kCorrectionGridChanged);
      return 1;
    }
    case kChannelStatus:
      if (!byOwner) return 0;
      // Replaces the whole word, change bits included: writing 0x41 over 0x3 keeps bit 0x1 and
      // drops 0x2.
      StoreStatusWord(&fStatus, source);
      return 1;
    case kChannelEdgeBlend:
      if (!byOwner) return 0;
      if (source == nullptr) {
        edgeBlend.SetDefaults();
      } else {
        std::memcpy(&edgeBlend, source, sizeof(edgeBlend));
      }
      return 1;
    case kChannelCorrectionEntries:
      if (!byOwner) return 0;
      return AssignEntries(&entries, source);
    // There is neither an owner test nor a change bit on this channel, so a new mask does not show
    // in the status word.
    case kChannelMask:
      return lw::SLWMask::Assign(&mask, static_cast<const lw::SLWMask*>(source)) == 1 ? 1 : -1;
    default:
      return -1;
  }
}

// --- big data ------------------------------------------------------------------------------------

int CLWDS_LWCorrBigData::OnRelease() {
  entries.Clear();
  fStatus = 0;
  return 1;
}

// The reader is not looked at because no read changes the status here, which is why a plain
// integer serves where the correction data set needs an atomic.
int CLWDS_LWCorrBigData::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelBigDataEntries:
      return lw::CopyMaskLayerList(&entries, static_cast<lw::SLWMaskLayerList*>(destination)) == 1
                 ? 1
                 : -1;
    case kChannelBigDataEntriesAddress:
      return HandOutAddress(&entries, destination);
    default:
      return -1;
  }
}

// The writer matters for the status word alone; entries are accepted from any agent and leave the
// status untouched.
int CLWDS_LWCorrBigData::WriteChannel(LWDataSetChannel channel, const void* source,
                                      CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelBigDataEntries:
      return AssignEntries(&entries, source);
    default:
      return -1;
  }
}

// --- direct renderer -----------------------------------------------------------------------------

int CLWDS_DirectRenderer::OnRelease() {
  renderParam.SetDefaults();
  firstCommand = SLWCommandPair{};
  secondCommand = SLWCommandPair{};
  return 1;
}

// A missing destination is caught in CopyOut, which each served channel goes through.
int CLWDS_DirectRenderer::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(firstCommand, destination);
    case kChannelSecondCommand:
      return CopyOut(secondCommand, destination);
    case kChannelRenderParam:
      return CopyOut(renderParam, destination);
    default:
      return -1;
  }
}

// No owner rule applies, so the writer is ignored and the last write of a channel stands.
int CLWDS_DirectRenderer::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelCommandCode:
      return WriteCommand(&firstCommand, source);
    case kChannelSecondCommand:
      return WriteCommand(&secondCommand, source);
    case kChannelRenderParam:
      return WriteRenderParam(&renderParam, source);
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
