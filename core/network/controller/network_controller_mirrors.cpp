// The remote interactions the controller shows here: each one a local interaction data set of
// the controller's, filled from the remote core's members and kept up to date from its notices,
// and the answers given to it sent back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/api/frontend_messages.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/interaction_member_types.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;
using lw::NciWordAt;

constexpr uint32_t kMemberAnswerHead = 112;
constexpr uint32_t kControlBlockAt = 108;
constexpr uint32_t kControlBytesAt = 128;
constexpr int32_t kPacedMemberType = 5;
constexpr uint32_t kNotifyBit = 0x800;
constexpr int32_t kMostMirroredMembers = 32;

SLWNetMirror* FindMirror(SLWNetControllerLink* link, int32_t interaction) {
  for (SLWNetMirror& mirror : link->mirrors) {
    if (mirror.header.remoteInteraction == interaction) return &mirror;
  }
  return nullptr;
}

// Tells the feature data set the local id of a mirrored interaction (-1: the mirror ended).
void TellLocalId(CLWDS_RemoteCoreFeature* feature, CLWAgent* agent, int32_t interaction,
                 int32_t local) {
  SLWDataSetHold hold(feature, true, agent, agent->timeout);
  if (!hold.IsHeld()) return;
  SLWFeatureQuery query;
  query.operation = kFeatureQueryNotify;
  query.interactionNumber = interaction;
  query.bufferSize = sizeof local;
  query.pBuffer = &local;
  feature->WriteLocked(agent, kChannelFeatureQuery, &query);
}

int64_t PacingNow() {
  return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, kPacingSecond>>>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool MayFetchPaced(SLWNetPacing* pacing, uint32_t rate, int64_t now) {
  if (rate == 0 || now < pacing->notBefore) return false;
  const int64_t seconds = (now - pacing->notBefore) / kPacingSecond;
  if (seconds >= 1) {
    pacing->bytes = 0;
    pacing->notBefore += seconds * kPacingSecond;
  }
  return true;
}

void CountPaced(SLWNetPacing* pacing, uint32_t rate, uint64_t bytes) {
  if (rate == 0) return;
  pacing->bytes += bytes;
  const uint64_t seconds = pacing->bytes / rate;
  pacing->bytes %= rate;
  pacing->notBefore += static_cast<int64_t>(seconds) * kPacingSecond;
}

// A member's answer of code 8: {control type, init size, -, work size, -} and the bytes. 1 with
// the block filled; 0 when the answer does not hold what it announces; -1 without memory.
int ReadMemberAnswer(const uint8_t* answer, uint32_t size, lw::SLWUMA_GUICtrlData* block) {
  if (answer == nullptr || size < kMemberAnswerHead) return 0;
  const int32_t type = NciWordAt(answer + lw::kNciHeaderSize);
  const auto initSize = static_cast<uint32_t>(NciWordAt(answer + lw::kNciHeaderSize + 4));
  const auto workSize = static_cast<uint32_t>(NciWordAt(answer + lw::kNciHeaderSize + 12));
  if (uint64_t{kMemberAnswerHead} + initSize + workSize > size) return 0;
  lw::FreeGUICtrlData(block);
  if (lw::CreateGUICtrlInitBuffer(block, type, answer + kMemberAnswerHead, initSize) != 1) {
    return initSize == 0 && type > 0 ? 1 : 0;
  }
  if (workSize > 0 &&
      lw::CreateGUICtrlWorkBuffer(block, workSize, answer + kMemberAnswerHead + initSize) != 1) {
    lw::FreeGUICtrlData(block);
    return -1;
  }
  return 1;
}

int CLWSA_NetworkController::ProcessNotices(int32_t featureId, int* error) {
  SLWNetControllerLink* link = nullptr;
  for (const auto& l : vLinks) {
    if (l->feature != nullptr && l->feature->entityId == featureId) link = l.get();
  }
  if (link == nullptr) return Fail(error, kNetCtrlErrNoLink, -1);
  struct Notice {
    int32_t interaction;
    int32_t last;
    uint32_t memberBits;
  };
  std::vector<Notice> notices;
  {
    SLWDataSetHold hold(link->feature, true, this, timeout);
    if (!hold.IsHeld()) return Fail(error, kNetCtrlErrNotLockable, -1);
    SLWFeatureQuery query;
    SLWFeatureWatcher* own = FindOwnWatcher(link, &query);
    if (own == nullptr) return Fail(error, 0, 1);
    try {
      for (SLWFeatureAgentEvent* agent = own->agentEvents.head; agent != nullptr;
           agent = agent->next) {
        for (const SLWInteractionEvent& e : agent->interactions) {
          if (e.bChanged != 0) notices.push_back({e.interactionNumber, e.lastEvent, e.memberBits});
        }
      }
    } catch (const std::bad_alloc&) {
      // What was not taken stays collected for the next message.
      return Fail(error, kNetCtrlErrMemory, -1);
    }
    own->Clear();
  }
  int result = 1;
  for (const Notice& n : notices) {
    int err = 0;
    if (n.last == kFeatureInteractionEnd) {
      EndMirror(link, n.interaction);
    } else if (FindMirror(link, n.interaction) == nullptr) {
      if (n.last == kFeatureInteractionBegin && Mirror(link, n.interaction, &err) != 1) {
        result = Fail(error, err, -1);
      }
    } else if (n.memberBits != 0 && FetchMembers(link, n.interaction, n.memberBits, &err) != 1) {
      result = Fail(error, err, -1);
    }
  }
  // Large members that had to wait are taken up with the link's next notices.
  std::vector<int32_t> deferred;
  for (const SLWNetMirror& mirror : link->mirrors) {
    if (mirror.pacing.deferredBits != 0) deferred.push_back(mirror.header.remoteInteraction);
  }
  for (int32_t interaction : deferred) {
    const bool noticed = std::any_of(notices.begin(), notices.end(), [&](const Notice& n) {
      return n.interaction == interaction && n.memberBits != 0;
    });
    int err = 0;
    if (!noticed && FetchMembers(link, interaction, 0, &err) != 1) result = Fail(error, err, -1);
  }
  return result;
}

int CLWSA_NetworkController::Mirror(SLWNetControllerLink* link, int32_t interaction, int* error) {
  if (interaction < 0) return Fail(error, kNetCtrlErrMissing, -1);
  if (FindMirror(link, interaction) != nullptr) return Fail(error, 0, 1);
  lw::SLWInteractionDesc desc;
  {
    SLWDataSetHold hold(link->feature, false, this, timeout);
    if (!hold.IsHeld()) return Fail(error, kNetCtrlErrNotLockable, -1);
    SLWFeatureQuery query;
    query.operation = kFeatureQueryInteraction;
    query.interactionNumber = interaction;
    query.bufferSize = sizeof desc;
    query.pBuffer = &desc;
    if (link->feature->ReadLocked(this, kChannelFeatureQuery, &query) != 1) {
      return Fail(error, kNetCtrlErrMissing, -1);
    }
  }
  SLWNetMirror mirror;
  SLWNetMirrorHeader& header = mirror.header;
  header.interactionType = desc.tInteraction;
  header.remoteInteraction = interaction;
  header.remoteOwner = desc.idAgent;
  header.memberCount = std::min(std::max(desc.qMembers, 0), kMostMirroredMembers);
  header.linkNumber = link->number;
  std::memcpy(header.remoteCore, link->name, sizeof header.remoteCore);
  int err = 0;
  if (Exchange(link, lw::kNciReadInteractionNotify, &header, sizeof header, &err) != 1) {
    return Fail(error, err, -1);
  }
  if (reply.count < static_cast<int32_t>(lw::kNciHeaderSize + 4)) {
    return Fail(error, kNetCtrlErrShortAnswer, -1);
  }
  const int32_t notify = NciWordAt(reply.data + lw::kNciHeaderSize);
  GUICtrlDataArray members;
  members.Init();
  auto freeMembers = [&] { FreeGUICtrlDataArray(&members); };
  try {
    for (int32_t i = 0; i < header.memberCount; ++i) {
      header.memberIndex = i;
      header.memberType = 0;
      if (Exchange(link, lw::kNciReadInteractionData, &header, sizeof header, &err) != 1) {
        freeMembers();
        return Fail(error, err, -1);
      }
      lw::SLWUMA_GUICtrlData block{};
      const int read = ReadMemberAnswer(reply.data, static_cast<uint32_t>(reply.count), &block);
      if (read != 1 || members.PushBack(block) != 1) {
        lw::FreeGUICtrlData(&block);
        freeMembers();
        return Fail(error, read == 0 ? kNetCtrlErrTooShort : kNetCtrlErrNameNotSet, -1);
      }
      mirror.memberTypes.push_back(block.type);
    }
  } catch (const std::bad_alloc&) {
    freeMembers();
    return Fail(error, kNetCtrlErrMemory, -1);
  }
  header.memberIndex = 0;
  char setName[kEntityNameSize];
  if (std::snprintf(setName, sizeof setName, "%s_GUIDATA_%i", link->name, interaction) >=
      static_cast<int>(sizeof setName)) {
    freeMembers();
    return Fail(error, kNetCtrlErrNotCreated, -1);
  }
  auto* dataSet = new (std::nothrow) CLWDS_GUIData();
  CLWDSP_GUIData param;
  if (dataSet == nullptr || InitDataSetParam(setName, &param, this) != 1) {
    delete dataSet;
    freeMembers();
    return Fail(error, kNetCtrlErrNotCreated, -1);
  }
  param.hwndFrontend = frontendWindow;
  param.tInteraction = header.interactionType;
  if (dataSet->Create(&param) != 1) {
    delete dataSet;
    freeMembers();
    return Fail(error, kNetCtrlErrNotCreated, -1);
  }
  if (links.Connect(&err, dataSet, nullptr, kLinkPlain) != 1) {
    delete dataSet;
    freeMembers();
    return Fail(error, kNetCtrlErrNotCreated, -1);
  }
  header.localDataSet = dataSet->entityId;
  mirror.dataSet = dataSet;
  lw::SLWInteractionDesc local;
  local.tInteraction = header.interactionType;
  local.iInteraction = interaction;
  local.idAgent = header.remoteOwner;
  local.iNotify = notify;
  local.iLocal = dataSet->entityId;
  local.qMembers = header.memberCount;
  local.bNotifyOwner = 1;
  std::snprintf(local.szHostAddress, sizeof local.szHostAddress, "%s", link->name);
  // Created, not yet registered: the data set is written freely.
  const bool filled = dataSet->WriteLocked(this, kChannelGuiInstallMembers, &members) == 1 &&
                      dataSet->WriteLocked(this, kChannelInteractionDesc, &local) == 1 &&
                      dataSet->WriteLocked(this, kChannelGuiNotify, &notify) == 1;
  freeMembers();
  if (!filled || links.RegisterOwnDataSets(&err) != 1) {
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    return Fail(error, filled ? kNetCtrlErrNotAdded : kNetCtrlErrNotWritten, -1);
  }
  try {
    link->mirrors.push_back(std::move(mirror));
  } catch (const std::bad_alloc&) {
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    return Fail(error, kNetCtrlErrMemory, -1);
  }
  TellLocalId(link->feature, this, interaction, dataSet->entityId);
  if (frontendWindow != nullptr) {
    lwos::PostMessage(frontendWindow, lw::WM_LW_INTERACTION_BEGIN,
                      static_cast<lwos::WPARAM>(header.interactionType),
                      static_cast<lwos::LPARAM>(static_cast<uint32_t>(header.remoteOwner) << 16 |
                                                static_cast<uint32_t>(dataSet->entityId)));
  }
  return Fail(error, 0, 1);
}

void CLWSA_NetworkController::EndMirror(SLWNetControllerLink* link, int32_t interaction) {
  SLWNetMirror* mirror = FindMirror(link, interaction);
  if (mirror == nullptr) return;
  CLWDS_GUIData* dataSet = mirror->dataSet;
  const int32_t type = mirror->header.interactionType;
  {
    SLWDataSetHold hold(dataSet, true, this, timeout);
    int32_t notify = 0;
    if (hold.IsHeld() && dataSet->ReadLocked(this, kChannelGuiNotify, &notify) == 1 &&
        notify == kGuiNotifyOpen) {
      const int32_t next = LW_NOTIFY_NEXT;
      dataSet->WriteLocked(this, kChannelGuiNotify, &next);
      if (frontendWindow != nullptr) {
        lwos::PostMessage(frontendWindow, lw::WM_LW_INTERACTION_END,
                          static_cast<lwos::WPARAM>(type),
                          static_cast<lwos::LPARAM>(dataSet->entityId));
      }
    }
  }
  if (link->feature != nullptr) TellLocalId(link->feature, this, interaction, -1);
  const int32_t id = dataSet->entityId;
  link->mirrors.erase(link->mirrors.begin() + (mirror - link->mirrors.data()));
  links.DestroyDataSet(id, timeout, nullptr);
}

int CLWSA_NetworkController::FetchMembers(SLWNetControllerLink* link, int32_t interaction,
                                          uint32_t memberBits, int* error) {
  SLWNetMirror* mirror = FindMirror(link, interaction);
  if (mirror == nullptr) return Fail(error, kNetCtrlErrNoDataSet, -1);
  SLWNetMirrorHeader header = mirror->header;
  const uint32_t rate = lw::GlobalNciParam.bigDataRate;
  memberBits |= mirror->pacing.deferredBits;
  mirror->pacing.deferredBits = 0;
  int result = Fail(error, 0, 1);
  for (int32_t i = 0; i < header.memberCount && i < 32; ++i) {
    if ((memberBits & (1u << i)) == 0) continue;
    const int32_t type = lw::GetInteractMemberType(header.interactionType, i);
    const bool paced = type == kPacedMemberType;
    // Large members travel only at the rate the options allow; without a rate never.
    if (paced && rate == 0) continue;
    if (paced && !MayFetchPaced(&mirror->pacing, rate, PacingNow())) {
      mirror->pacing.deferredBits |= 1u << i;
      continue;
    }
    header.memberIndex = i;
    header.memberType = 0;
    int err = 0;
    if (Exchange(link, lw::kNciReadInteractionData, &header, sizeof header, &err) != 1) {
      result = Fail(error, err, -1);
      continue;
    }
    lw::SLWUMA_GUICtrlData block{};
    if (ReadMemberAnswer(reply.data, static_cast<uint32_t>(reply.count), &block) != 1) {
      result = Fail(error, kNetCtrlErrTooShort, -1);
      continue;
    }
    // The mirror may have ended while the member travelled.
    mirror = FindMirror(link, interaction);
    if (mirror == nullptr) {
      lw::FreeGUICtrlData(&block);
      return Fail(error, kNetCtrlErrNoDataSet, -1);
    }
    if (paced) {
      // The sizes the answer announced (checked against its length by the read above).
      CountPaced(&mirror->pacing, rate,
                 uint64_t{static_cast<uint32_t>(NciWordAt(reply.data + lw::kNciHeaderSize + 4))} +
                     static_cast<uint32_t>(NciWordAt(reply.data + lw::kNciHeaderSize + 12)));
    }
    int written = 0;
    {
      SLWDataSetHold hold(mirror->dataSet, true, this, timeout);
      SLWGuiMemberAccess access;
      access.index = i;
      access.pData = &block;
      written = hold.IsHeld() ? mirror->dataSet->WriteLocked(this, kChannelGuiMember, &access) : 0;
      if (written == 1) hold.SetNotifyOnRelease(true);
    }
    lw::FreeGUICtrlData(&block);
    if (written == 1 && frontendWindow != nullptr) {
      lwos::PostMessage(
          frontendWindow, lw::WM_LW_INTERACTION_DATA,
          static_cast<lwos::WPARAM>(static_cast<uint32_t>(header.interactionType) << 16 |
                                    static_cast<uint32_t>(i)),
          static_cast<lwos::LPARAM>(mirror->dataSet->entityId));
    }
  }
  return result;
}

int CLWSA_NetworkController::RelayAnswers(int32_t localId, int* error) {
  SLWNetControllerLink* link = nullptr;
  SLWNetMirror* mirror = nullptr;
  for (const auto& l : vLinks) {
    for (SLWNetMirror& m : l->mirrors) {
      if (m.dataSet->entityId == localId) {
        link = l.get();
        mirror = &m;
      }
    }
  }
  if (mirror == nullptr) return Fail(error, kNetCtrlErrNoDataSet, -1);
  const SLWNetMirrorHeader header = mirror->header;
  uint32_t changed = 0;
  int32_t notify = 0;
  std::vector<lw::SLWUMA_GUICtrlData> blocks;
  std::vector<int32_t> indices;
  {
    SLWDataSetHold hold(mirror->dataSet, true, this, timeout);
    if (!hold.IsHeld()) return Fail(error, kNetCtrlErrNotLockable, -1);
    mirror->dataSet->ReadLocked(this, kChannelGuiPending, &changed);
    mirror->dataSet->ReadLocked(this, kChannelGuiNotify, &notify);
    for (int32_t i = 0; i < header.memberCount && i < 32; ++i) {
      if ((changed & (1u << i)) == 0 || (i == 10 || i == 11)) continue;
      lw::SLWUMA_GUICtrlData block{};
      SLWGuiMemberAccess access;
      access.index = i;
      access.pData = &block;
      access.word = 1;
      if (mirror->dataSet->ReadLocked(this, kChannelGuiMember, &access) != 1) continue;
      try {
        blocks.push_back(block);
        indices.push_back(i);
      } catch (const std::bad_alloc&) {
        lw::FreeGUICtrlData(&block);
      }
    }
  }
  int result = Fail(error, 0, 1);
  for (size_t k = 0; k < blocks.size(); ++k) {
    lw::SLWUMA_GUICtrlData& block = blocks[k];
    std::vector<uint8_t> payload;
    try {
      payload.assign(kControlBytesAt + block.initSize + block.workSize, 0);
    } catch (const std::bad_alloc&) {
      lw::FreeGUICtrlData(&block);
      result = Fail(error, kNetCtrlErrMemory, -1);
      continue;
    }
    SLWNetMirrorHeader memberHeader = header;
    memberHeader.memberIndex = indices[k];
    memberHeader.memberType = block.type;
    std::memcpy(payload.data(), &memberHeader, sizeof memberHeader);
    const uint32_t head[5] = {static_cast<uint32_t>(block.type), block.initSize, 0, block.workSize,
                              0};
    std::memcpy(payload.data() + kControlBlockAt, head, sizeof head);
    if (block.initSize > 0) {
      std::memcpy(payload.data() + kControlBytesAt, block.initBuffer, block.initSize);
    }
    if (block.workSize > 0) {
      std::memcpy(payload.data() + kControlBytesAt + block.initSize, block.workBuffer,
                  block.workSize);
    }
    lw::FreeGUICtrlData(&block);
    int err = 0;
    if (Exchange(link, lw::kNciWriteInteractionData, payload.data(),
                 static_cast<uint32_t>(payload.size()), &err) != 1) {
      result = Fail(error, err, -1);
      continue;
    }
    if (frontendWindow != nullptr) {
      lwos::PostMessage(
          frontendWindow, lw::WM_LW_INTERACTION_UPDATE,
          static_cast<lwos::WPARAM>(static_cast<uint32_t>(header.interactionType) << 16 |
                                    static_cast<uint32_t>(indices[k])),
          static_cast<lwos::LPARAM>(localId));
    }
  }
  if ((changed & kNotifyBit) != 0) {
    uint8_t payload[sizeof(SLWNetMirrorHeader) + 4];
    std::memcpy(payload, &header, sizeof header);
    std::memcpy(payload + sizeof header, &notify, sizeof notify);
    int err = 0;
    if (Exchange(link, lw::kNciWriteInteractionNotify, payload, sizeof payload, &err) != 1) {
      return Fail(error, err, -1);
    }
    if (notify != kGuiNotifyOpen && link->feature != nullptr) {
      // The interaction is over here: its end comes back through the feature data set.
      SLWDataSetHold hold(link->feature, true, this, timeout);
      SLWRemoteCoreEvent end;
      end.code = kFeatureInteractionEnd;
      end.type = header.interactionType;
      end.number = header.remoteInteraction;
      if (!hold.IsHeld() || link->feature->WriteLocked(this, kChannelFeatureEvent, &end) != 1) {
        return Fail(error, kNetCtrlErrNotWritten, -1);
      }
    }
  }
  return result;
}

}  // namespace LWRunTimeEnvironement
