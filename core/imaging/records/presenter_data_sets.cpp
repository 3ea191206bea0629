#include "core/imaging/records/presenter_data_sets.h"

#include "core/agents/data_sets/channel_copies.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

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
      if (source == nullptr) playlist.Close();
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
