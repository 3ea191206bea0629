// A core of the run that goes away. A core that ends, or whose connection breaks, tells nothing
// by itself: the network controller learns of it from the next request it sends there (the
// request's answer then carries the failure), and when it closes a core's link itself it tells
// every agent that follows the core's mirror (the mirror's broadcast) and destroys the mirror.
// While the session waits for a request's answer the answers tell the loss. At the steps that
// wait for the cores themselves (a core's calibration session running, the cores' lists to show
// the super compound or to let the previous one go, their selections confirmed) nothing is
// asked of them: there a watch asks the waited cores after a pause whether they still answer,
// and the mirror's broadcast or its going ends the run at once.
#include "core/sessions/network/network_calib_session.h"

#include <algorithm>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/network/network_calib_end_states.h"
#include "core/sessions/network/network_calib_sequence.h"

namespace LWRunTimeEnvironement {
namespace {

// A lost core is reported as a refused answer: the run may start again at the choice of the
// cores.
constexpr SLWNetStepEnd kCoreLost{kNetEndRestart, kNetStateUserEnd, 11};
// How long the watch's message may wait for room in the session's queue (ms).
constexpr uint32_t kWatchPostMs = 1000;

}  // namespace

// --- the watch's timer ---------------------------------------------------------------------------

void CLWCoreWatch::Arm(CLWAgent* agent, int32_t message, uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (armed_) return;
  agent_ = agent;
  message_ = message;
  due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  armed_ = true;
  if (!thread_.joinable()) {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void CLWCoreWatch::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!armed_) return;
  armed_ = false;
  wake_.notify_all();
}

bool CLWCoreWatch::IsArmed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return armed_;
}

void CLWCoreWatch::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    armed_ = false;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void CLWCoreWatch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (!armed_) {
      wake_.wait(lock, [this] { return stop_ || armed_; });
      continue;
    }
    const auto due = due_;
    // Woken early by a disarming, a new arming or the stop: look again.
    if (wake_.wait_until(lock, due, [this, due] { return stop_ || !armed_ || due_ != due; })) {
      continue;
    }
    armed_ = false;
    CLWAgent* agent = agent_;
    const int32_t message = message_;
    // Stop waits for the thread: the agent is still there while the message is posted.
    lock.unlock();
    int error = 0;
    CLWAgent::PostMessage(agent, message, 0, &error, kWatchPostMs);
    lock.lock();
  }
}

// --- the session -------------------------------------------------------------------------------

int CLWSA_NetCalib::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                  intptr_t parameter) {
  int handled = 1;
  const bool onStandardLink =
      linkGuiStd != nullptr && reinterpret_cast<CLWInterOb*>(parameter) == linkGuiStd;
  if (newCycle == 0 && endState >= 0 && NetEndStateTakes(code, onStandardLink)) {
    handled = OnEndStateMessage(code, parameter, error);
  } else if (newCycle == 0 && code == AM_FEATURE_BROADCAST) {
    if (error != nullptr) *error = 0;
    handled = OnCoreMirrorLost(static_cast<int32_t>(parameter), error);
  } else if (newCycle == 0 && code == AM_DATASET_CHANGED && onStandardLink) {
    if (error != nullptr) *error = 0;
    handled = OnGuiAnswer(linkGuiStd, error);
  } else if (newCycle == 0 && code == kNetMsgWatchCores) {
    if (error != nullptr) *error = 0;
    handled = AskWaitedCores();
  } else {
    handled = HandleNetMessage(error, result, newCycle, code, parameter);
  }
  if (handled == 1) {
    WatchWaitedCores();
  } else {
    coreWatch.Disarm();
  }
  return handled;
}

bool CLWSA_NetCalib::MirrorGone(int32_t featureId) {
  if (core == nullptr || featureId < 0) return false;
  CLWDataSet* found = nullptr;
  int err = 0;
  // Only a mirror the registry no longer holds is gone; a busy one is merely busy.
  core->dataSetRegistry.FindById(featureId, &found, timeout, &err);
  return found == nullptr && err == lw::kErrDataSetNotFound;
}

int CLWSA_NetCalib::OnCoreMirrorLost(int32_t featureId, int* error) {
  auto node = std::find_if(remoteCores.begin(), remoteCores.end(),
                           [featureId](const SLWNetCalibCoreNode& each) {
                             return each.idFeature >= 0 && each.idFeature == featureId;
                           });
  if (node == remoteCores.end()) return 1;
  return EndForLostCore(&*node, kNetCtrlErrNoLink, error);
}

int CLWSA_NetCalib::EndForLostCore(SLWNetCalibCoreNode* node, int code, int* error) {
  const int32_t step = LoadStep();
  // Before the run reached the cores, after it ended or let them go, a core's loss changes
  // nothing: the next run connects its cores anew.
  if (node == nullptr || node->bConnected == 0 || step <= 1 || step >= kFinishStep) return 1;
  // Nothing more reaches the core, nor is asked of it.
  node->bConnected = 0;
  node->bFollowing = 0;
  node->bPending = 0;
  node->bRunActive = 0;
  node->bSaving = 0;
  node->startedAgents.clear();
  iCoreError = code;
  strFailedCore = node->name;
  if (error != nullptr) *error = code;
  return EndRun(kCoreLost, step, error);
}

bool CLWSA_NetCalib::WaitsForCores(int32_t step) const {
  if (qPending > 0) return false;
  switch (step) {
    case kRunWaitStep:
      return qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bRunActive != 0;
    case 67:
    case 69:
    case 74:
    case 77:
      return std::any_of(remoteCores.begin(), remoteCores.end(),
                         [](const SLWNetCalibCoreNode& node) { return node.bConnected != 0; });
    default:
      return false;
  }
}

void CLWSA_NetCalib::WatchWaitedCores() {
  if (WaitsForCores(LoadStep())) {
    coreWatch.Arm(this, kNetMsgWatchCores, tmWatchCores.load());
  } else {
    coreWatch.Disarm();
  }
}

int CLWSA_NetCalib::AskWaitedCores() {
  const int32_t step = LoadStep();
  if (!WaitsForCores(step)) return 1;
  iCoreError = 0;
  strFailedCore.clear();
  for (SLWNetCalibCoreNode& node : remoteCores) {
    if (node.bConnected == 0 || node.bPending != 0) continue;
    // Where the step waits for the cores' lists, reading a list again is the question: a change
    // that did not come as an event is seen too.
    if (step != kRunWaitStep && !node.displayQuery.empty()) {
      if (SendDisplayQuery(&node) == 1) {
        NotePending(&node, kNetCtrlReadInteraction);
      }
      continue;
    }
    ProbeCore(&node);
  }
  bCoresAsked = qPending > 0 ? 1 : 0;
  return 1;
}

int CLWSA_NetCalib::OnWaitedCoresAnswer(int* error) {
  bCoresAsked = 0;
  if (iCoreError != 0) {
    const std::string failed = strFailedCore;
    auto node = std::find_if(remoteCores.begin(), remoteCores.end(),
                             [&failed](const SLWNetCalibCoreNode& each) { return each.name == failed; });
    if (node != remoteCores.end()) return EndForLostCore(&*node, iCoreError, error);
    // A question that did not reach the controller: the step's own failure.
    if (error != nullptr) *error = iCoreError;
    return OnActionFailed(LoadStep(), error);
  }
  // Every core still answers: the step looks again (a run that ended meanwhile goes on).
  return RunStepMachine(error);
}

}  // namespace LWRunTimeEnvironement
