#include "core/agents/data_sets/request_hand_over.h"

#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

// The tag of every hand-over's completion: no creator's context has this address.
const char kHandOverTag = 0;

}  // namespace

SLWRequestHandOver::SLWRequestHandOver() {
  ids.Init();
}

SLWRequestHandOver::~SLWRequestHandOver() {
  lw::FreeGUICtrlData(&block);
  ids.Reserve(0, false);
  if (file != nullptr) std::fclose(file);
}

bool SLWRequestHandOver::Create(uint32_t timeout) {
  if (completion.Create(const_cast<char*>(&kHandOverTag)) != 1) return false;
  completion.payload = this;
  completion.timeout = timeout;
  return true;
}

SLWRequestHandOver* SLWRequestHandOver::Of(const lw::SLWCompletion* completion) {
  if (completion == nullptr || completion->tag != &kHandOverTag) return nullptr;
  return static_cast<SLWRequestHandOver*>(completion->payload);
}

void SLWRequestHandOver::Release() {
  if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int32_t SLWRequestHandOver::Finish(int32_t result) {
  if (save != nullptr) {
    // Only a save that wrote everything replaces the file; any other leaves it as it was.
    if (result >= 1 && !save->Commit()) {
      result = -1;
      cause = lw::RefusalError(save->refusal());
    }
    save.reset();
  }
  if (file != nullptr) {
    if (std::fclose(file) != 0 && result >= 0) result = -1;
    file = nullptr;
  }
  return result;
}

bool SLWRequestHandOver::OwnsSaveStream(const FILE* stream) const {
  return stream != nullptr && save != nullptr && save->stream() == stream;
}

void AnswerBehaviourRequest(SLWUMA_BehaviourRequest* request, int32_t result, int32_t cause) {
  if (request == nullptr || request->pCompletion == nullptr) return;
  lw::SLWCompletion* completion = request->pCompletion;
  request->pCompletion = nullptr;
  SLWRequestHandOver* handOver = SLWRequestHandOver::Of(completion);
  if (handOver == nullptr) {
    completion->Signal(result);
    return;
  }
  if (result < 0) handOver->cause = cause;
  completion->Signal(handOver->Finish(result));
  handOver->Release();
}

void AnswerStoppedRequest(SLWUMA_BehaviourRequest* request) {
  if (request == nullptr) return;
  if (SLWRequestHandOver* handOver = SLWRequestHandOver::Of(request->pCompletion)) {
    handOver->error = lw::kErrDataSetNotFound;
    handOver->save.reset();  // nothing was written: the target stays
  }
  AnswerBehaviourRequest(request, -1);
}

}  // namespace LWRunTimeEnvironement
