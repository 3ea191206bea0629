#include "core/agents/data_sets/gui_data_set.h"

#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/status_word.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

uint32_t MemberBit(int32_t index) {
  return 1u << (static_cast<uint32_t>(index) & 31u);
}

int32_t WordOf(const void* source) {
  int32_t value = 0;
  if (source != nullptr) std::memcpy(&value, source, sizeof(value));
  return value;
}

int CopyWord(int32_t value, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &value, sizeof(value));
  return 1;
}

}  // namespace

void FreeGUICtrlDataArray(GUICtrlDataArray* members) {
  for (lw::SLWUMA_GUICtrlData& member : *members) lw::FreeGUICtrlData(&member);
  members->Reserve(0, false);
}

CLWDS_GUIData::CLWDS_GUIData() {
  type = kDataSetTypeGUIData;
  vMembers.Init();
}

CLWDS_GUIData::~CLWDS_GUIData() {
  Clear();
}

void CLWDS_GUIData::Clear() {
  FreeGUICtrlDataArray(&vMembers);
  request.Reset();
  fStatus.store(0);
  fPending.store(0);
  iNotify = 0;
  iReply = kGuiReplyInitial;
  description.Reset();
}

int CLWDS_GUIData::OnCreate(CLWParam* param) {
  auto* gui = ParamOfType<CLWDSP_GUIData>(param);
  if (gui == nullptr) return -1;
  request.iIndex = -1;
  request.iSource = 0;
  request.hwndFrontend = gui->hwndFrontend;
  request.tInteraction = gui->tInteraction;
  if (!CopyOrFail([&] { return request.vEntries.Assign(gui->vEntries) == 1; })) {
    gui->error = lw::kErrArrayGrowFailed;
    return -1;
  }
  return 1;
}

int CLWDS_GUIData::OnRelease() {
  Clear();
  return 1;
}

void CLWDS_GUIData::MarkForeignChange(uint32_t bits) {
  fStatus.fetch_or(bits);
  fPending.fetch_or(bits);
  if (description.bNotifyOwner == 0 || pOwner == nullptr) return;
  int error = 0;
  CLWAgent::PostMessage(pOwner, AM_GUIDATA_CHANGED, entityId, &error, timeout);
}

int CLWDS_GUIData::ReadMember(SLWGuiMemberAccess* access, CLWAgent* reader) {
  if (access == nullptr || access->pData == nullptr) return -1;
  lw::SLWUMA_GUICtrlData* member = vMembers.At(access->index);
  if (member == nullptr) return -1;
  if (access->pData->type != 0 && access->pData->type != member->type) return 0;
  if (lw::AssignGUICtrlData(access->pData, member) != 1) return -1;
  if (reader != pOwner && access->word == 0) fStatus.fetch_and(~MemberBit(access->index));
  return 1;
}

int CLWDS_GUIData::WriteMember(const SLWGuiMemberAccess* access, CLWAgent* writer) {
  if (access == nullptr || iNotify != kGuiNotifyOpen) return 0;
  if (access->pData == nullptr) return -1;
  lw::SLWUMA_GUICtrlData* member = vMembers.At(access->index);
  if (member == nullptr) return -1;
  if (access->pData->type != member->type) return 0;
  if (lw::CopyGUICtrlData(member, access->pData) != 1) return -1;
  iReply = access->word;
  if (writer != pOwner) MarkForeignChange(MemberBit(access->index));
  return 1;
}

int CLWDS_GUIData::ReadMemberAddress(const SLWGuiMemberAddress* access, CLWAgent* reader) {
  if (access == nullptr || access->ppMember == nullptr) return -1;
  if (pWriter.load() != nullptr && iNotify != kGuiNotifyOpen) return 0;
  lw::SLWUMA_GUICtrlData* member = vMembers.At(access->index);
  if (member == nullptr) return -1;
  *access->ppMember = member;
  if (reader == pOwner && description.bNotifyOwner != 0) {
    fStatus.fetch_and(~MemberBit(access->index));
  }
  return 1;
}

int CLWDS_GUIData::InstallMembers(const void* source, CLWAgent* writer) {
  if (writer != pOwner) return 0;
  // The members always come as an array; without one there is nothing to open.
  if (source == nullptr) return -1;
  auto* members = static_cast<GUICtrlDataArray*>(const_cast<void*>(source));
  if (members->elementSize != static_cast<int32_t>(sizeof(lw::SLWUMA_GUICtrlData)) ||
      members->count < 0 || (members->count > 0 && members->data == nullptr) ||
      static_cast<uint32_t>(members->count) > members->capacity) {
    return -1;
  }
  FreeGUICtrlDataArray(&vMembers);
  if (members->count > 0) vMembers.Swap(*members);
  fStatus.store(0);
  fPending.store(0);
  iReply = 0;
  iNotify = kGuiNotifyOpen;
  return 1;
}

int CLWDS_GUIData::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  switch (channel) {
    case kChannelGuiInstallMembers:
      return destination == nullptr ? -1 : 0;
    case kChannelGuiMember:
      return ReadMember(static_cast<SLWGuiMemberAccess*>(destination), reader);
    case kChannelGuiMemberCount:
      return CopyWord(vMembers.count, destination);
    case kChannelGuiMemberAddress:
      return ReadMemberAddress(static_cast<const SLWGuiMemberAddress*>(destination), reader);
    case kChannelGuiRequest: {
      if (destination == nullptr) return -1;
      if (static_cast<SLWGuiDataRequest*>(destination)->CopyFrom(request) != 1) return 0;
      if (reader == pOwner) fStatus.fetch_and(~kGuiRequestChanged);
      return 1;
    }
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelGuiPending: {
      if (destination == nullptr) return -1;
      if (reader != pOwner) return 0;
      const uint32_t pending = fPending.exchange(0);
      std::memcpy(destination, &pending, sizeof(pending));
      return 1;
    }
    case kChannelGuiNotify: {
      const int copied = CopyWord(iNotify, destination);
      if (copied == 1 && reader == pOwner) fStatus.fetch_and(~kGuiNotifyChanged);
      return copied;
    }
    case kChannelInteractionDesc:
      if (destination == nullptr) return -1;
      std::memcpy(destination, &description, sizeof(description));
      return 1;
    case kChannelGuiReply:
      return CopyWord(iReply, destination);
    default:
      return -1;
  }
}

int CLWDS_GUIData::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  switch (channel) {
    case kChannelGuiInstallMembers:
      return InstallMembers(source, writer);
    case kChannelGuiMember:
      return WriteMember(static_cast<const SLWGuiMemberAccess*>(source), writer);
    case kChannelGuiRequest: {
      if (source == nullptr) {
        request.Reset();
      } else if (request.CopyFrom(*static_cast<const SLWGuiDataRequest*>(source)) != 1) {
        return 0;
      }
      if (writer == pOwner) {
        request.iSource = 1;
      } else {
        request.iSource = 0;
        fStatus.fetch_or(kGuiRequestChanged);
        fPending.fetch_or(kGuiRequestChanged);
      }
      return 1;
    }
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelGuiSetBits: {
      if (source == nullptr) return 1;
      uint32_t bits = 0;
      std::memcpy(&bits, source, sizeof(bits));
      if (writer == pOwner) {
        fStatus.fetch_or(bits);
      } else if (bits != 0) {
        MarkForeignChange(bits);
      }
      return 1;
    }
    case kChannelGuiNotify:
      if (writer != pOwner && iNotify != kGuiNotifyOpen) return 0;
      iReply = 0;
      iNotify = WordOf(source);
      if (writer != pOwner) MarkForeignChange(kGuiNotifyChanged);
      return 1;
    case kChannelInteractionDesc:
      if (writer != pOwner) return 0;
      if (source == nullptr) {
        description.Reset();
      } else {
        std::memcpy(&description, source, sizeof(description));
      }
      return 1;
    case kChannelGuiReply:
      iReply = WordOf(source);
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
