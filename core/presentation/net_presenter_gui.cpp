// The network presenter's one interaction (type 32): read-only for whoever shows it, it carries
// the display list as member 1, which remote cores read through the network services. Its data
// set is the presenter's own; its messages go to the network services' hidden window, never to
// the front end.
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/network/services/network_services.h"
#include "core/presentation/net_presenter.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr lw::ELWUMA_GUICtrlTyp kCtrlHeader = 33;
constexpr lw::ELWUMA_GUICtrlTyp kCtrlDisplayList = 34;
constexpr uint32_t kHeaderBytes = 16;
constexpr int32_t kListMember = 1;
constexpr int32_t kHostRecordWord = 2;

// Member 1's buffers: the entry count in the init buffer's second word, the entries in the work
// buffer. 1, or -1 when memory runs out.
int FillListMember(lw::SLWUMA_GUICtrlData* member, const std::vector<SLWDisplayDesc>& list) {
  const int32_t init[2] = {0, static_cast<int32_t>(list.size())};
  if (lw::CreateGUICtrlInitBuffer(member, kCtrlDisplayList, init, sizeof(init)) != 1) return -1;
  const auto bytes = static_cast<uint32_t>(list.size() * sizeof(SLWDisplayDesc));
  if (bytes == 0) {
    lw::DestroyGUICtrlWorkBuffer(member);
    return 1;
  }
  // An old buffer that is too small goes first; a larger one is left in place, and the count in
  // the init buffer says how many entries are valid.
  if (member->workSize < bytes) lw::DestroyGUICtrlWorkBuffer(member);
  return lw::CreateGUICtrlWorkBuffer(member, bytes, list.data()) == 1 ? 1 : -1;
}

}  // namespace

lwos::HWND CLWSA_NetPresenter::ServicesWindow() const {
  // Null without a core; callers then skip the announcement and still succeed.
  return core != nullptr ? lw::SLWNetworkServices::GetWindow(&core->networkServices, timeout) : nullptr;
}

int CLWSA_NetPresenter::CreateInteractionDataSet(CLWParam* param) {
  auto* set = new (std::nothrow) CLWDS_GUIData();
  if (set == nullptr) {
    param->error = lw::kErrAllocationFailed;
    return -1;
  }
  CLWDSP_GUIData setParam;
  if (InitDataSetParam(name[0] != 0 ? name : "SA_NETPRESENTER", &setParam, this) != 1) {
    delete set;
    param->error = lw::kErrBadRequest;
    return -1;
  }
  setParam.tInteraction = kNetPresenterInteraction;
  int err = 0;
  // Create runs first, so err stays 0 when it fails, and setParam.error is looked at before err.
  // On either failure the set is deleted here; dsInteraction is assigned only after both passed.
  if (set->Create(&setParam) != 1 || links.Connect(&err, set, nullptr, kLinkPlain) != 1) {
    param->error = setParam.error != 0 ? setParam.error : err;
    delete set;
    return -1;
  }
  dsInteraction = set;
  iInteraction = set->entityId;
  return 1;
}

int CLWSA_NetPresenter::OpenInteraction() {
  if (bInteractionOpen != 0) return 1;
  if (dsInteraction == nullptr) return -1;
  GUICtrlDataArray members;
  members.Init();
  lw::SLWUMA_GUICtrlData header{};
  lw::SLWUMA_GUICtrlData list{};
  // The header is pushed last, so a failure here means the array does not hold it and it is freed
  // on its own. Once pushed it belongs to the array, which is why the next failure path frees only
  // the list and the array.
  if (lw::CreateGUICtrlInitBuffer(&header, kCtrlHeader, nullptr, kHeaderBytes) != 1 ||
      FillListMember(&list, displayList) != 1 || members.PushBack(header) != 1) {
    lw::FreeGUICtrlData(&header);
    lw::FreeGUICtrlData(&list);
    FreeGUICtrlDataArray(&members);
    return -1;
  }
  if (members.PushBack(list) != 1) {
    lw::FreeGUICtrlData(&list);
    FreeGUICtrlDataArray(&members);
    return -1;
  }
  lw::SLWInteractionDesc host;
  host.tInteraction = kNetPresenterInteraction;
  host.iInteraction = iInteraction;
  host.idAgent = entityId;
  host.iNotify = -1;
  host.iLocal = -1;
  host.qMembers = kHostRecordWord;
  SLWDataSetHold hold;
  // The lock and both writes are chained, so the host record is written only after the members
  // went in. The open flag and the announcement follow only when all three passed.
  const bool written = hold.Lock(dsInteraction, true, this, timeout) == 1 &&
                       dsInteraction->WriteLocked(this, kChannelGuiInstallMembers, &members) == 1 &&
                       dsInteraction->WriteLocked(this, kChannelInteractionDesc, &host) == 1;
  FreeGUICtrlDataArray(&members);
  if (!written) return -1;
  hold.Unlock(false);
  bInteractionOpen = 1;
  if (lwos::HWND window = ServicesWindow()) {
    // Agent id in the upper 16 bits, interaction number in the lower: agent 5 with interaction 12
    // gives 0x0005000C. The mask keeps a wide interaction number out of the agent's half.
    const auto lParam = static_cast<lwos::LPARAM>((static_cast<uint32_t>(entityId) << 16) |
                                                  (static_cast<uint32_t>(iInteraction) & 0xFFFF));
    lwos::PostMessage(window, lw::WM_LW_INTERACTION_BEGIN, kNetPresenterInteraction, lParam);
  }
  return 1;
}

// The flag drops first, so a second call does nothing and PublishDisplayList stays quiet. The data
// set is kept, and OpenInteraction can use it again.
void CLWSA_NetPresenter::CloseInteraction() {
  if (bInteractionOpen == 0) return;
  bInteractionOpen = 0;
  if (lwos::HWND window = ServicesWindow()) {
    lwos::PostMessage(window, lw::WM_LW_INTERACTION_END, kNetPresenterInteraction,
                      static_cast<lwos::LPARAM>(iInteraction));
  }
}

int CLWSA_NetPresenter::PublishDisplayList() {
  // Counts as success: OpenInteraction writes the current list when it opens.
  if (bInteractionOpen == 0 || dsInteraction == nullptr) return 1;
  SLWDataSetHold hold;
  if (hold.Lock(dsInteraction, true, this, timeout) != 1) return -1;
  lw::SLWUMA_GUICtrlData* member = nullptr;
  SLWGuiMemberAddress address{kListMember, &member};
  // The member is reached by address, so the list is filled in place and has to be finished while
  // the lock is held.
  if (dsInteraction->ReadLocked(this, kChannelGuiMemberAddress, &address) != 1 ||
      member == nullptr || FillListMember(member, displayList) != 1) {
    return -1;
  }
  // Unlocked before the post, so a reader that answers the message at once does not meet this
  // lock.
  hold.Unlock(true);
  if (lwos::HWND window = ServicesWindow()) {
    constexpr lwos::WPARAM kListData =
        (static_cast<lwos::WPARAM>(kNetPresenterInteraction) << 16) | kListMember;
    lwos::PostMessage(window, lw::WM_LW_INTERACTION_DATA, kListData,
                      static_cast<lwos::LPARAM>(iInteraction));
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
