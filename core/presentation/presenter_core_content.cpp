// What the displays of a presentation show, for the front end: this core's display agents asked
// in turn, or, across cores, each other core's network presenter asked through the network
// controller (its display content there) and the answers gathered under this presenter.
#include <cstring>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/network/link/device_answer.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCoreCmdContentInfo = kNetCtrlDeviceFiles;
// The device-parameter request for what a network presenter's displays show.
constexpr uint32_t kContentRequestBytes = 296;
constexpr int32_t kContentRequestKind = 8;
constexpr size_t kContentAgentWord = 66;
constexpr uint32_t kEntryBytes = sizeof(lw::SLWDisplayContentEntry);
// The entry's field a core fills with its own name; this core's entries leave it empty.
constexpr size_t kEntryCoreNameAt = 260;
constexpr int kErrNoSuchCore = 21;
constexpr int kErrShortAnswer = 5;

int Fail(int* error, int code) {
  if (error != nullptr) *error = code;
  return -1;
}

}  // namespace

int CLWSA_Presenter::PublishContentInfo() {
  if (core == nullptr) return 0;
  // The front end's list of this presenter starts afresh; what is found adds to it.
  lw::SLWContentNotifyTarget notify;
  notify.enabled = 1;
  notify.mode = 1;
  core->frontend.SetDisplayContentSource(entityId, nullptr, &notify, timeout);
  lw::SLWDisplayContentEntryArray entries;
  int result = 0;
  if (LoadStep() == kStepPresenting && coreNodes.empty()) {
    result = CollectContentInfo(&entries);
    if (result < 0) entries.count = 0;
  } else if (LoadStep() == kStepPresenting) {
    bool asked = false;
    for (SLWPresenterCoreNode& node : coreNodes) {
      if (node.bConnected == 0 || node.bConfirmed == 0 || node.idNetPresenter < 0) continue;
      int32_t request[kContentRequestBytes / 4] = {kContentRequestKind};
      request[kContentAgentWord] = node.idNetPresenter;
      node.bContentAsked =
          SendCoreRequest(kCoreCmdContentInfo, node.name, 1, request, sizeof request) == 1 ? 1 : 0;
      asked = asked || node.bContentAsked != 0;
    }
    // The answers bring the entries.
    if (asked) return 1;
  }
  const uint32_t count = entries.count > 0 ? static_cast<uint32_t>(entries.count) : 0;
  core->frontend.AddDisplayContentInfo(entityId, 1, reinterpret_cast<const uint8_t*>(entries.data),
                                       count * kEntryBytes, timeout);
  return result;
}

int CLWSA_Presenter::OnContentInfo(SLWPresenterCoreNode* node, int32_t status,
                                   const uint8_t* payload, uint32_t size, int* error) {
  if (node == nullptr) return Fail(error, kErrNoSuchCore);
  SLWDeviceAnswer read;
  if (ReadDeviceAnswer(payload, size, status, &read) != 1) {
    node->bContentAsked = 0;
    return Fail(error, kErrShortAnswer);
  }
  if (read.kind != kContentRequestKind || node->bContentAsked == 0) return 1;
  node->bContentAsked = 0;
  if (read.agent != node->idNetPresenter || core == nullptr) return 1;
  std::vector<uint8_t> entries;
  if (read.count > 0) {
    entries.assign(read.entries, read.entries + size_t{read.count} * kEntryBytes);
    // A core names itself in its entries; this core's own are shown without a name.
    if (node->bLocal != 0) {
      for (uint32_t i = 0; i < read.count; ++i) {
        std::memset(entries.data() + size_t{i} * kEntryBytes + kEntryCoreNameAt, 0, 2);
      }
    }
  }
  bool lastAsked = true;
  for (const SLWPresenterCoreNode& other : coreNodes) {
    if (other.bContentAsked != 0) lastAsked = false;
  }
  core->frontend.AddDisplayContentInfo(entityId, lastAsked ? 1 : 0, entries.data(),
                                       static_cast<uint32_t>(entries.size()), timeout);
  return 1;
}

}  // namespace LWRunTimeEnvironement
