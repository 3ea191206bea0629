/*
 * Serves two data sets by channel number, copying between the caller's memory and the members. A
 * read first refuses a null destination and then copies the value out or, for the display
 * correction and the playlist, hands out the address of the live member. A write compares the
 * writer with pOwner where the channel belongs to the owner; 0 means refused, -1 a failed copy or
 * a channel not served. Writing without data puts a value back to its default or, on channel 199,
 * closes the playlist. Release builds on halt and adds what a halt leaves alone.
 */
#include "core/imaging/records/presenter_data_sets.h"

#include "core/agents/data_sets/channel_copies.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

// The array channels of the presenter answer 1 whether or not the copy succeeded.
template <typename T, typename E>
int ReadArrayLoosely(const lw::SLWArray<T, E>& array, void* destination) {
  // The result is dropped on purpose of the channel's contract: a caller whose array has another
  // element size gets 1 and keeps its old content, so the answer alone does not tell whether
  // anything was copied.
  ReadArray(array, destination);
  return 1;
}

template <typename T, typename E>
int WriteArrayLoosely(lw::SLWArray<T, E>* array, const void* source) {
  // When the element size does not fit, the stored array keeps its previous elements although the
  // writer is answered 1.
  WriteArray(array, source);
  return 1;
}

int ReadStartParams(const lw::SLWResourceParam& node, void* destination) {
  // Assign() of this type takes the source first and the destination second, the opposite of
  // SLWDisplayCorrection::Assign() used further down. Both arguments have the same type, so
  // swapping them would go unnoticed by the compiler.
  return lw::SLWResourceParam::Assign(&node, static_cast<lw::SLWResourceParam*>(destination)) == 1
             ? 1
             : -1;
}

int WriteStartParams(lw::SLWResourceParam* node, const void* source) {
  return lw::SLWResourceParam::Assign(static_cast<const lw::SLWResourceParam*>(source), node) == 1
             ? 1
             : -1;
}

}  // namespace

// --- inputs and outputs --------------------------------------------------------------------------

CLWDS_PresenterInOut::CLWDS_PresenterInOut() {
  type = kDataSetTypePresenterInOut;
  outputs.Init();
  devices.Init();
  items.Init();
}

int CLWDS_PresenterInOut::OnHalt(uint32_t) {
  fStatus = 0;
  // Only the counts go to 0; the storage stays for the next run. The command pair is not touched
  // here and so survives a halt.
  outputs.count = 0;
  devices.count = 0;
  items.count = 0;
  renderParam.SetDefaults();
  lw::FreeResourceRecord(&startParams);
  lw::SLWDisplayCorrection::Clear(&correction);
  contentSource = -1;
  return 1;
}

int CLWDS_PresenterInOut::OnRelease() {
  // Halting first empties the arrays and resets the records, so that afterwards only the storage
  // and the command pair are left to deal with.
  OnHalt(0);
  outputs.Reserve(0, false);
  devices.Reserve(0, false);
  items.Reserve(0, false);
  command = SLWCommandPair{};
  return 1;
}

int CLWDS_PresenterInOut::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(command, destination);
    case kChannelOutputEntries:
      return ReadArrayLoosely(outputs, destination);
    case kChannelDeviceEntries:
      return ReadArrayLoosely(devices, destination);
    case kChannelRenderParam:
      return CopyOut(renderParam, destination);
    case kChannelStartParams:
      return ReadStartParams(startParams, destination);
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelContentSource:
      return CopyOut(contentSource, destination);
    case kChannelPresenterItems:
      return ReadArrayLoosely(items, destination);
    case kChannelDisplayCorrection:
      return lw::SLWDisplayCorrection::Assign(static_cast<lw::SLWDisplayCorrection*>(destination),
                                              &correction) == 1
                 ? 1
                 : -1;
    case kChannelDisplayCorrectionAddress:
      // The caller gets the member itself and no copy, so nothing is allocated and later writes
      // are visible through the pointer.
      return HandOutAddress(&correction, destination);
    default:
      return -1;
  }
}

int CLWDS_PresenterInOut::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  const bool byOwner = writer == pOwner;
  switch (channel) {
    case kChannelCommandCode:
      return CopyIn(&command, source, SLWCommandPair{});
    case kChannelOutputEntries:
      return byOwner ? WriteArrayLoosely(&outputs, source) : 0;
    case kChannelDeviceEntries:
      return byOwner ? WriteArrayLoosely(&devices, source) : 0;
    case kChannelRenderParam:
      if (!byOwner) return 0;
      // The defaults are set here, so the third argument of CopyIn() below, the value used when
      // there is no data, never comes into play.
      if (source == nullptr) {
        renderParam.SetDefaults();
        return 1;
      }
      return CopyIn(&renderParam, source, renderParam);
    case kChannelStartParams:
      return WriteStartParams(&startParams, source);
    case kChannelStatus:
      // The owner check is left to the helper, which is why it is given both the writer and
      // pOwner.
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelContentSource:
      return byOwner ? CopyIn(&contentSource, source, -1) : 0;
    case kChannelPresenterItems:
      return byOwner ? WriteArrayLoosely(&items, source) : 0;
    case kChannelDisplayCorrection:
      return lw::SLWDisplayCorrection::AssignOrClear(
                 &correction, static_cast<const lw::SLWDisplayCorrection*>(source)) == 1
                 ? 1
                 : -1;
    default:
      return -1;
  }
}

// --- files ---------------------------------------------------------------------------------------

int CLWDS_PresenterFiles::OnCreate(CLWParam*) {
  playlist.Open(1);
  return 1;
}

int CLWDS_PresenterFiles::OnHalt(uint32_t) {
  fStatus = 0;
  playlist.Close();
  fileBrowse.Free();
  return 1;
}

int CLWDS_PresenterFiles::OnRelease() {
  // Halt already closes the playlist, frees the control data and clears the status, which is all
  // the state of this class.
  return OnHalt(0);
}

int CLWDS_PresenterFiles::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelFileBrowse:
      return ReadCtrlBlock(fileBrowse, destination);
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelPlaylistAddress:
      return HandOutAddress(&playlist, destination);
    case kChannelPlaylistClose:
      // Answers 1 and leaves the destination as it was; the channel has a meaning only when
      // written.
      return 1;
    default:
      return -1;
  }
}

int CLWDS_PresenterFiles::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  switch (channel) {
    case kChannelFileBrowse:
      if (writer != pOwner) return 0;
      return WriteCtrlBlock(&fileBrowse, source);
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelPlaylistClose:
      if (writer != pOwner) return 0;
      // Only a write without data closes the playlist. With data the owner is answered 1 and
      // nothing changes.
      if (source == nullptr) playlist.Close();
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
