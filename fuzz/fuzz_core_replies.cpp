// Another core's answers to a presenter's set-up of a super compound, as the network controller
// hands them on: a run of replies (command, status, payload), each applied to the presenter's
// node of that core while the set-up waits at the step that asked for it. The payloads are that
// core's bytes: its compound list, its network presenter's display list, a calibration item,
// what its displays show.
//
// Input: records of {command index (1 byte), status (1 byte), payload size (2 bytes, little
// endian), payload}; the last record may be cut.
#include <cstring>
#include <vector>

#include "core/presentation/presenter.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  // The answers the set-up waits for, with the step at which each is awaited.
  static constexpr struct {
    int32_t command;
    int32_t step;
  } kReplies[] = {{0, kStepCoreNodes},   {12, kStepCoreCompounds}, {10, kStepSetsLoading},
                  {2, kStepNetPresenters}, {18, kStepNetPresenters}, {13, kStepCalibItem},
                  {20, kStepAssigning},   {9, kStepSetSaving},      {6, kStepFinalActing},
                  {23, kStepPresenting}};
  auto presenter = std::make_unique<CLWSA_Presenter>();
  std::snprintf(presenter->coreName, sizeof presenter->coreName, "%s", "CORE_A");
  presenter->bCoreName = 1;
  presenter->coreNodes.resize(2);
  SLWPresenterCoreNode& other = presenter->coreNodes[0];
  std::snprintf(other.name, sizeof other.name, "%s", "CORE_B");
  other.bConnected = 1;
  other.bConfirmed = 1;
  other.idNetPresenter = 31;
  other.bLoading = 1;
  other.bSaving = 1;
  std::snprintf(presenter->coreNodes[1].name, sizeof presenter->coreNodes[1].name, "CORE_A");
  presenter->coreNodes[1].bLocal = 1;
  presenter->tOutputMode = kOutputSuperCompound;
  size_t at = 0;
  while (at + 4 <= size && !presenter->coreNodes.empty()) {
    const auto& reply = kReplies[data[at] % std::size(kReplies)];
    const int32_t status = data[at + 1] < 200 ? 0 : data[at + 1];
    size_t length = data[at + 2] | (size_t{data[at + 3]} << 8);
    at += 4;
    length = std::min(length, size - at);
    std::vector<uint8_t> payload(data + at, data + at + length);
    at += length;
    presenter->SetStep(reply.step);
    presenter->iLoopIndex = 0;
    if (reply.command == 13) {
      presenter->remoteDisplayIds = {{0, 1}};
      presenter->iDisplayLoop = 0;
      presenter->coreNodes[0].pendingCommand = 13;
    }
    if (reply.command == 20) presenter->coreNodes[0].bAssigning = 1;
    if (reply.command == 23) presenter->coreNodes[0].bContentAsked = 1;
    int error = 0;
    presenter->ApplyCoreReply(reply.command, status, "CORE_B", payload.data(),
                              static_cast<uint32_t>(payload.size()), &error);
  }
  return 0;
}
