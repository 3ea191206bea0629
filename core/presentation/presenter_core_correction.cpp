// The network correction of a super compound spread over several cores: each core's display
// list of the network presentation structure kept with that core's node, the network correction
// agent created and started with the run's inputs, and the controller's word that one of the
// agent's frame messages was handled, which frees its send slot.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/presentation/presenter.h"
#include "core/presentation/presenter_lists.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNotWritable = 19;
constexpr int kErrNoStructure = 75;
constexpr int kErrNoSuchCore = 21;
constexpr int kErrNoRoom = 43;
constexpr int kErrNotCreated = 29;
constexpr int kErrNotQueued = 62;
constexpr int kErrNotStarted = 52;
constexpr int kErrDeliveryRefused = 48;
constexpr int kErrNoPreview = 37;
constexpr int kErrMissing = 5;
constexpr int kErrUnreadableItem = 13;
constexpr int32_t kPreviewSide = 256;
// What the correction's messages aim at on each core (the last header word of its entry): the
// super compound.
constexpr int32_t kRemoteCoreWord = kNetDisplaySuperCompound;
// The level the remote displays are opened at, and the grid interpolation of the correction.
constexpr int32_t kRemoteLevel = 4;
constexpr int32_t kGridInterpolate = 1;

int Fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

// The structure's preview when the set brings none: white, 24-bit BGR.
bool MakeBlankPreview(lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kPreviewSide, kPreviewSide, lw::LW_PF_BGR24, 1, 0, 0, 0);
  if (lw::SLWImage::Create(image, &desc, 0) != 1) return false;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(image);
  if (plane == nullptr || plane->data == nullptr) return false;
  std::memset(plane->data, 255, plane->size);
  plane->state = 1;
  return true;
}

}  // namespace

int CLWSA_Presenter::FillNetPresentation(const lw::SLWCalibCompound& compound, int* error) {
  if (pInOut == nullptr) return Fail(error, kErrNotWritable);
  SLWDataSetHold hold(pInOut, true, this, timeout);
  if (!hold.IsHeld()) return Fail(error, kErrNotWritable);
  lw::SLWDisplayCorrection* structure = nullptr;
  if (pInOut->ReadLocked(this, kChannelDisplayCorrectionAddress, &structure) != 1 ||
      structure == nullptr) {
    return Fail(error, kErrNoStructure);
  }
  // What an earlier run left (other cores' lists, its grid) has no place in this one.
  lw::SLWDisplayCorrection::Clear(structure);
  structure->compound = compound;
  DeriveRenderParams(compound, kOutputSuperCompound, &structure->renderParam);
  if (!MakeBlankPreview(&structure->image)) {
    lw::SLWImage::Reset(&structure->image);
    return Fail(error, kErrNoPreview);
  }
  hold.Unlock(false);
  return 1;
}

int CLWSA_Presenter::AddRemoteCoreDisplays(const SLWPresenterCoreNode& node, int* error) {
  static_assert(sizeof(SLWDisplayDesc) == sizeof(lw::SLWDisplayDesc));
  // The last entry is the super compound's own, no display.
  const size_t count = node.displays.empty() ? 0 : node.displays.size() - 1;
  if (count == 0) return 1;
  if (pInOut == nullptr) return Fail(error, kErrNotWritable);
  SLWDataSetHold hold(pInOut, true, this, timeout);
  if (!hold.IsHeld()) return Fail(error, kErrNotWritable);
  lw::SLWDisplayCorrection* structure = nullptr;
  if (pInOut->ReadLocked(this, kChannelDisplayCorrectionAddress, &structure) != 1 ||
      structure == nullptr) {
    return Fail(error, kErrNoStructure);
  }
  for (const lw::SLWRemoteCoreDisplays* r = structure->remoteCores.head; r != nullptr;
       r = r->next) {
    if (std::strncmp(r->coreName, node.name, sizeof r->coreName) == 0) return 1;
  }
  auto* entry = new (std::nothrow) lw::SLWRemoteCoreDisplays;
  if (entry == nullptr || entry->displays.Reserve(static_cast<int32_t>(count), false) != 1) {
    delete entry;
    return Fail(error, kErrNoRoom);
  }
  std::memcpy(entry->coreName, node.name, sizeof entry->coreName);
  // The correction's messages go to the core's network presenter (found there by its id) and
  // aim at the super compound the displays of that core show (its entry closes the list).
  RemoteDisplayIndex(*entry) = node.idNetPresenter;
  RemoteFirstTarget(*entry) = node.displays.back().number;
  RemoteSecondTarget(*entry) = kRemoteCoreWord;
  std::memcpy(static_cast<void*>(entry->displays.data), node.displays.data(),
              count * sizeof(lw::SLWDisplayDesc));
  entry->displays.count = static_cast<int32_t>(count);
  structure->remoteCores.PushBack(entry);
  hold.Unlock(false);
  return 1;
}

int CLWSA_Presenter::StoreCalibItem(const SLWPresenterCoreNode& node, int32_t displayId,
                                    const uint8_t* item, uint32_t size, int* error) {
  if (item == nullptr || size == 0) return Fail(error, kErrMissing);
  // Read whole before anything in the structure changes: a record cut short or followed by other
  // bytes leaves the structure as it was.
  lw::SLWMask mapping;
  const uint8_t* cursor = item;
  if (lw::SLWMask::ReadFromMemory(&mapping, &cursor, item + size) != 1 || cursor != item + size) {
    lw::SLWMask::Clear(&mapping);
    return Fail(error, kErrUnreadableItem);
  }
  // The core is known by the node's name, whatever the core calls itself.
  char coreName[sizeof(lw::SLWCorrectionEntry::coreName)] = {};
  std::memcpy(coreName, node.name, std::min(sizeof coreName - 1, sizeof node.name));
  const auto fail = [&](int code) {
    lw::SLWMask::Clear(&mapping);
    return Fail(error, code);
  };
  if (pInOut == nullptr) return fail(kErrNotWritable);
  SLWDataSetHold hold(pInOut, true, this, timeout);
  if (!hold.IsHeld()) return fail(kErrNotWritable);
  lw::SLWDisplayCorrection* structure = nullptr;
  if (pInOut->ReadLocked(this, kChannelDisplayCorrectionAddress, &structure) != 1 ||
      structure == nullptr) {
    return fail(kErrNoStructure);
  }
  lw::SLWCorrectionEntry* entry = structure->corrections.head;
  while (entry != nullptr && (entry->displayId != displayId ||
                              std::strncmp(entry->coreName, coreName, sizeof coreName) != 0)) {
    entry = entry->next;
  }
  const bool added = entry == nullptr;
  if (added) {
    entry = new (std::nothrow) lw::SLWCorrectionEntry();
    if (entry == nullptr) return fail(kErrNoRoom);
    entry->displayId = displayId;
    std::memcpy(entry->coreName, coreName, sizeof coreName);
  }
  // What the core holds already: nothing to send back to it.
  if (lw::SLWMask::CopyFrom(&entry->mask, &mapping) != 1) {
    if (added) {
      lw::SLWCorrectionEntry::Clear(entry);
      delete entry;
    }
    return fail(kErrNoRoom);
  }
  lw::SLWMask::Clear(&mapping);
  if (added) structure->corrections.PushBack(entry);
  hold.Unlock(false);
  return 1;
}

void CLWSA_Presenter::MarkAssignedDisplays(const SLWPresenterCoreNode& node,
                                           lw::SLWRemoteCoreDisplays* remote) {
  for (int32_t i = 0; i < remote->displays.count; ++i) {
    lw::SLWDisplayDesc& entry = remote->displays.data[i];
    for (size_t j = 0; j < node.displays.size() && j < node.assigned.size(); ++j) {
      if (node.assigned[j] == 0 || node.displays[j].number != entry.resID ||
          node.displays[j].kind != entry.tKind) {
        continue;
      }
      // The network presenter linked the display before it answered the assignment.
      entry.bSelected = 1;
      entry.iFurther = kNetClientActive;
    }
  }
}

int CLWSA_Presenter::TakeRemoteDisplayLists(int* error) {
  if (pInOut == nullptr) return Fail(error, kErrNotWritable);
  SLWDataSetHold hold(pInOut, true, this, timeout);
  if (!hold.IsHeld()) return Fail(error, kErrNotWritable);
  lw::SLWDisplayCorrection* structure = nullptr;
  if (pInOut->ReadLocked(this, kChannelDisplayCorrectionAddress, &structure) != 1 ||
      structure == nullptr) {
    return Fail(error, kErrNoStructure);
  }
  for (lw::SLWRemoteCoreDisplays* r = structure->remoteCores.head; r != nullptr; r = r->next) {
    const size_t length = strnlen(r->coreName, sizeof r->coreName);
    char name[sizeof r->coreName + 1] = {};
    std::memcpy(name, r->coreName, length);
    SLWPresenterCoreNode* node = FindCoreNode(name);
    if (node == nullptr) return Fail(error, kErrNoSuchCore);
    const int32_t count = r->displays.count > 0 ? r->displays.count : 0;
    MarkAssignedDisplays(*node, r);
    try {
      node->correctionDisplays.assign(r->displays.data, r->displays.data + count);
    } catch (const std::bad_alloc&) {
      return Fail(error, kErrNoRoom);
    }
  }
  hold.Unlock(false);
  return 1;
}

int CLWSA_Presenter::StartNetCorrection(int* error) {
  if (TakeRemoteDisplayLists(error) != 1) return -1;
  CLWAgent* agent = nullptr;
  if (idCorrection >= 0 && processAgents.FindById(&agent, idCorrection) == 1) {
    // The correction goes on (only the inputs changed) and follows the new content source by
    // itself; the new inputs start.
    return StartInputs(true) == 1 ? 1 : Fail(error, kErrNotQueued);
  }
  {
    CLWPAP_LWNetCorrection param;
    param.vOptions[kNetOptUseGui] = 1;
    param.vOptions[kNetOptRemoteLevel] = kRemoteLevel;
    param.iGeomOption = kGridInterpolate;
    param.idGuiDS = dsGui != nullptr ? dsGui->entityId : -1;
    // The agent follows the run's content source, the presentation structure and the items
    // through the in/out data set, and reaches the other cores through the network controller.
    param.idRemoteSet = pInOut != nullptr ? pInOut->entityId : -1;
    param.idSessionSet = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
    agent = nullptr;
    if (CreateNetCorrectionAgent(kPresenterNetCorrectionName, &param, &agent, error) != 1 ||
        agent == nullptr) {
      return Fail(error, kErrNotCreated);
    }
    idCorrection = agent->entityId;
  }
  try {
    const SLWAgentLinkEntry start{this, agent, this, 2, AM_TICK, 0, 1};
    if (processAgents.startMessages.PushBack(start) != 1) return Fail(error, kErrNotQueued);
    if (StartInputs(false) != 1) return Fail(error, kErrNotQueued);
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrNoRoom);
  }
  if (processAgents.StartAll(timeout) != 1) return Fail(error, kErrNotStarted);
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWSA_Presenter::OnProcessAgentDelivery(int32_t agentId, int32_t value, int32_t status,
                                            int* error) {
  CLWAgent* agent = nullptr;
  if (agentId >= 0 && processAgents.FindById(&agent, agentId) == 1 && agent != nullptr) {
    // The agent counts its frame messages in flight per send slot; this one is handled, also
    // when it did not arrive (else the slot stayed busy and no frame went out again).
    PostMessage(agent, kNetCorrMsgSlotDone, value, nullptr, timeout);
  }
  // A core that no longer takes the messages (it went away) leaves the others presenting, this
  // core's own displays among them: the refusal is noted, the presentation goes on.
  if (status != 0 && error != nullptr) *error = kErrDeliveryRefused;
  return 1;
}

}  // namespace LWRunTimeEnvironement
