/*
 * Serves the three export data sets to agents through numbered channels. A read or write picks a
 * member by channel and passes it to a copy helper for its type, while the address channels give
 * out a pointer to the member itself. Control blocks, calibration sets and content spaces own
 * memory, so OnRelease frees them, whereas command pairs and progress go back to their defaults.
 */
#include "core/imaging/records/export_data_sets.h"

#include <new>

#include "core/agents/data_sets/channel_copies.h"

namespace LWRunTimeEnvironement {

namespace {

// The destination must point to a constructed calibration set list, since it is cast and assigned
// to as one. Exhausted memory is turned into -1 here, so that exception does not reach the calling
// agent.
int ReadCalibSets(const lw::SLWCalibSetList& list, void* destination) {
  if (destination == nullptr) return -1;
  try {
    return lw::SLWCalibSetList::Assign(static_cast<lw::SLWCalibSetList*>(destination), &list) == 1
               ? 1
               : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// A null source is a request to empty the list and counts as success, unlike a null destination
// when reading, which gives -1.
int WriteCalibSets(lw::SLWCalibSetList* list, const void* source) {
  if (source == nullptr) {
    lw::ClearCalibSetList(list, true);
    return 1;
  }
  try {
    return lw::SLWCalibSetList::Assign(list, static_cast<const lw::SLWCalibSetList*>(source)) == 1
               ? 1
               : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

// --- export scheduler ----------------------------------------------------------------------------

int CLWDS_CalibCommerce::OnCreate(CLWParam*) {
  // Progress is the one member reset at creation; the request and the command pair stay as
  // constructed.
  progress.Reset();
  return 1;
}

int CLWDS_CalibCommerce::OnRelease() {
  request.Free();
  command = SLWCommandPair{};
  progress.Reset();
  return 1;
}

int CLWDS_CalibCommerce::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // Tested before the channel, so a null destination gives -1 for known and unknown channels
  // alike.
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(command, destination);
    case kChannelExportRequest:
      return ReadCtrlBlock(request, destination);
    case kChannelExportRequestAddress:
      // The reader gets the address of the data set's own request, not a copy, so the pointer must
      // not be used after the data set is gone.
      return HandOutAddress(&request, destination);
    case kChannelProgress:
      return CopyOut(progress, destination);
    default:
      return -1;
  }
}

// The address channel can be read but has no case here, so writing to it ends in the default
// branch with -1.
int CLWDS_CalibCommerce::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelCommandCode:
      return CopyIn(&command, source, SLWCommandPair{});
    case kChannelExportRequest:
      return WriteCtrlBlock(&request, source);
    case kChannelProgress:
      return CopyIn(&progress, source, lw::SLWSessionProgress{});
    default:
      return -1;
  }
}

// --- export task ---------------------------------------------------------------------------------

int CLWDS_CalibCommerceTask::OnRelease() {
  request.Free();
  lw::ClearCalibSetList(&calibSets, true);
  lw::FreeContentSpaceList(&contentSpaces);
  // Set after the list is freed, so a released data set holds 4 here whatever the call before left
  // in the word.
  contentSpaces.iWord1 = 4;
  return 1;
}

int CLWDS_CalibCommerceTask::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelExportRequest:
      return ReadCtrlBlock(request, destination);
    case kChannelExportRequestAddress:
      return HandOutAddress(&request, destination);
    case kChannelTaskCalibSets:
      // This channel copies the whole list into the reader's own, while the address channel below
      // exposes the live one.
      return ReadCalibSets(calibSets, destination);
    case kChannelTaskCalibSetsAddress:
      return HandOutAddress(&calibSets, destination);
    case kChannelContentSpaceList:
      return ReadContentSpaces(contentSpaces, destination);
    case kChannelContentSpaceListAddress:
      return HandOutAddress(&contentSpaces, destination);
    default:
      return -1;
  }
}

int CLWDS_CalibCommerceTask::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  switch (channel) {
    case kChannelExportRequest:
      return WriteCtrlBlock(&request, source);
    case kChannelTaskCalibSets:
      return WriteCalibSets(&calibSets, source);
    case kChannelContentSpaceList:
      return WriteContentSpaces(&contentSpaces, source);
    default:
      // Writes to the two calibration set and content space address channels, and to the
      // request's, also end here. A caller that tests for negative results will not notice that
      // nothing was written.
      return 0;
  }
}

// --- task helper ---------------------------------------------------------------------------------

int CLWDS_CalibCommerceTaskHlp::OnCreate(CLWParam*) {
  progress.Reset();
  return 1;
}

// This data set holds no request or lists, so resetting the two plain members is all there is to
// release.
int CLWDS_CalibCommerceTaskHlp::OnRelease() {
  command = SLWCommandPair{};
  progress.Reset();
  return 1;
}

int CLWDS_CalibCommerceTaskHlp::ReadChannel(LWDataSetChannel channel, void* destination,
                                            CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelCommandCode:
      return CopyOut(command, destination);
    case kChannelProgress:
      return CopyOut(progress, destination);
    default:
      // The request and calibration set channels are not served here; a reader has to ask the
      // task's own data set for them.
      return -1;
  }
}

int CLWDS_CalibCommerceTaskHlp::WriteChannel(LWDataSetChannel channel, const void* source,
                                             CLWAgent*) {
  switch (channel) {
    case kChannelCommandCode:
      return CopyIn(&command, source, SLWCommandPair{});
    case kChannelProgress:
      return CopyIn(&progress, source, lw::SLWSessionProgress{});
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
