// One core of the networked tests, as a process of its own: a remote core that serves its NCI
// port, or a controlling core whose network controller a line of standard input drives. Every
// command is answered with one line on standard output; "quit" (or the end of the input) stops the
// core and reports the threads and descriptors it left.
//
//   lumacore_net_core remote|rig-remote|controller ADDRESS NCI-PORT NII-PORT FOLDER
//
// A rig-remote core is a remote core whose displays are those of a virtual rig (the one LW_RIG
// names, split over the processes by LW_RIG_SERVES and LW_RIG_SHARE, else the default rig); its
// command "shows P" answers whether projector P shows white (waited for, bounded). A
// rig-controller is a controller on such a rig. On either, "sees P [N]" answers whether the
// rig's camera sees projector P lit, whichever process presents it (waited for, bounded; with
// N, within N camera frames). A rig-remote core registers what a core needs to calibrate on the
// rig and has a front end of its own that answers the dialogs of the calibrations other cores ask
// it for; its command "measure FILE" answers how its stored calibration holds against the rig,
// with the interactions of its last run and their times, and writes its displays' landing errors
// to FILE (unless it is "-"). A controller's "rigcalib SECONDS [DISPLAYS]" is
// "netcalib" with a bound of SECONDS for the run's end, whose displays are chosen once it offers
// DISPLAYS of them.
//
// Controller commands: connect NAME, disconnect NAME, devices NAME, list NAME (its exchange
// files), compounds NAME (its calibration compounds), start NAME,
// present NAME (a network presenter asked for on the remote core, then presentation messages
// sent to it as a master sends them), white NAME D (display D of the remote core linked and
// shown white), netcalib (a network calibration in which the front end chooses every core the
// controller was linked to and, when the run fails, finishes at its end report; its exit code and
// the report's error), and netcalibsel NAME (an interactive network calibration in which the front
// end chooses the core NAME alone in the remote-core selection; the same), and saveset NAME FILE
// (the core NAME asked to save its calibration set as FILE, as the network calibration asks it
// at its end; the controller's error), and superpresent NAME FILE [SAVE-AS] (a presenter's
// set-up of a super compound spanning this core and NAME, whose set is FILE; the steps it
// passed), and supercompound NAME FILE (NAME's part of such a super compound stored there: a
// display compound over its outputs and the super compound that takes it in), superagent
// NAME FILE (a presenter made by behaviour request presents such a super compound that also
// holds a display compound of this core's: the steps it passed), superplay (that presenter
// plays a white picture), afterloss NAME (once NAME went away: whether that presenter still
// presents, and on how many of this core's own displays), and modeltreat NAME OWN-SET
// REMOTE-SET (on a rig-controller: a 3D-model treatment of a network set whose displays are
// NAME's, its meshes held against the rig), and modelspace NAME OWN-SET (that treatment computed
// again onto a model of the rig's wall named by a content space). A rig-remote's "treated
// POSE-FOLDER" answers how the maps a treatment sent it lie against its rig and against what the
// treatment kept of them beside its pose files (net_model_maps.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <opencv2/imgcodecs.hpp>

#include "bench/bench_agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/requests/display_compounds.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/imaging/records/display_table.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/input/file_loader_agent.h"
#include "core/network/controller/network_controller.h"
#include "core/network/services/net_test_support.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/presentation/net_presenter.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_context.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/server_params.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/model/model_treat_session.h"
#include "core/sessions/network/network_calib_saving.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/frame/rig_pose_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/multi_calibration/multi_rig_measures.h"
#include "tests/network_cores/net_model_maps.h"
#include "tests/single_calibration/rig_calibration.h"

namespace {

using namespace LWRunTimeEnvironement;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 10000;
// The network time-out of every exchange: a lost core answers within it. A test over a slow
// link gives a longer one in LW_NET_WAIT_MS (a whole answer, such as a core's compounds of some
// 100 KB each, must arrive within it).
constexpr uint32_t kNetworkWaitMs = 3000;
uint32_t NetworkWaitMs() {
  const char* given = std::getenv("LW_NET_WAIT_MS");
  const long ms = given != nullptr ? std::strtol(given, nullptr, 10) : 0;
  return ms > 0 && ms <= 600000 ? static_cast<uint32_t>(ms) : kNetworkWaitMs;
}

class Controller {
 public:
  explicit Controller(lw::SLWCoreRuntime* runtime) : runtime_(runtime) {
    CLWAgentCreateParam param;
    param.SetName("NET-CORE-DRIVER");
    param.entityId = 9901;
    param.core = runtime;
    param.timeout = 5000;
    agent_.role = kRoleInterfaceAgent;
    agent_.Create(&param);
    agent_.Start(nullptr);
  }

  // The request's answer, or null when none came in time.
  std::unique_ptr<lw::SLWNetCtrlRequest> Ask(int32_t command, const std::string& core,
                                             const void* payload = nullptr, uint32_t size = 0) {
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = command;
    node->bWantsResult = 1;
    node->pRequester = &agent_;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "%s", core.c_str());
    if (size != 0) {
      node->payload.Reserve(size, false);
      std::memcpy(node->payload.data, payload, size);
      node->payload.count = static_cast<int32_t>(size);
    }
    CLWDataSet* config = nullptr;
    int err = 0;
    if (runtime_->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &agent_, true, &config,
                                             kWaitMs, &err) != 1) {
      delete node;
      return nullptr;
    }
    config->WriteLocked(&agent_, kChannelNetRequest, &node);
    CLWDataSet::UnlockAndNotify(&agent_, config, nullptr, false);
    delete node;
    if (!lw::nettest::AwaitNetQueue(&agent_, 60)) return nullptr;
    lw::SLWNetCtrlRequest* answer = nullptr;
    if (runtime_->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &agent_, true, &config,
                                             kWaitMs, &err) == 1) {
      config->ReadLocked(&agent_, kChannelNetReply, &answer);
      CLWDataSet::UnlockAndNotify(&agent_, config, nullptr, false);
    }
    return std::unique_ptr<lw::SLWNetCtrlRequest>(answer);
  }
  CLWAgent* Agent() { return &agent_; }
  int SaveSet(const std::string& core, const std::string& file) {
    uint8_t record[kSaveSetRecordSize];
    if (BuildSaveSetRecord(file, record) != 1) return -1;
    auto answer = Ask(kSaveSetCommand, core, record, sizeof record);
    return answer != nullptr ? answer->error : -1;
  }
  int Error(int32_t command, const std::string& core) {
    auto answer = Ask(command, core);
    return answer != nullptr ? answer->error : -1;
  }

  // The controller's record of the core: "outputs=N inputs=M connected=C", or "absent".
  std::string Devices(const std::string& core) {
    CLWDataSet* own = nullptr;
    int err = 0;
    if (runtime_->dataSetRegistry.FindByName(kNetworkControllerName, &own, kWaitMs, &err) != 1) {
      return "absent";
    }
    SLWDataSetHold hold(own, false, &agent_, kWaitMs);
    lw::SLWRemoteCoreList list;
    if (!hold.IsHeld() || own->ReadLocked(&agent_, kChannelRemoteCoreList, &list) != 1) {
      return "absent";
    }
    std::string text = "absent";
    for (auto* c = list.cores.head; c != nullptr; c = c->next) {
      if (core == c->name) {
        text = "outputs=" + std::to_string(c->outputs.count) +
               " inputs=" + std::to_string(c->inputs.count) +
               " connected=" + std::to_string(c->bConnected);
      }
    }
    list.Clear();
    return text;
  }

  // Starts the start-mode process (category 1, code 1) on the remote core and waits (bounded)
  // until its feature data set reports the started network controller: "E agents=N".
  std::string Start(const std::string& core) {
    SLWUMA_BehaviourRequest request;
    request.category = 1;
    request.code = 1;
    request.params[1] = 1;  // the started processes are announced
    uint8_t wire[kWireRequestSize];
    BehaviourRequestToWire(request, wire);
    auto answer = Ask(kNetCtrlForwardRequest, core, wire, sizeof wire);
    const int error = answer != nullptr ? answer->error : -1;
    int32_t agents = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (error == 0 && agents == 0 && std::chrono::steady_clock::now() < deadline) {
      CLWDataSet* feature = nullptr;
      int err = 0;
      const std::string name = core + kRemoteCoreFeatureSuffix;
      if (runtime_->dataSetRegistry.LockByName(name.c_str(), &agent_, false, &feature, kWaitMs,
                                               &err) == 1) {
        int32_t numbers[8] = {};
        SLWFeatureQuery query;
        query.operation = 1;
        query.agentType = 21;  // the network controller's process kind
        query.bufferSize = sizeof numbers;
        query.pBuffer = numbers;
        if (feature->ReadLocked(&agent_, kChannelFeatureQuery, &query) == 1) {
          agents = query.qResults;
        }
        CLWDataSet::UnlockAndNotify(&agent_, feature, nullptr, false);
      }
      if (agents == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::to_string(error) + " agents=" + std::to_string(agents);
  }

  // The remote core's network presenter asked for (category 2, code 22), then presentation
  // messages as a master sends them: an empty one, one whose count reaches past its end, an
  // empty one again, and a link request for a display the core does not have. "E1 E2 E3 E4 E5"
  // with the request's error and each message's.
  std::string Present(const std::string& core) {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = kNetPresenterRequestCode;
    uint8_t wire[kWireRequestSize];
    BehaviourRequestToWire(request, wire);
    auto created = Ask(kNetCtrlForwardRequest, core, wire, sizeof wire);
    const int error = created != nullptr ? created->error : -1;
    const auto message = [&](uint32_t links, uint32_t records, bool withLink) {
      std::vector<uint8_t> bytes(16, 0);
      const int32_t words[4] = {kNetPresenterRequestCode, -1, static_cast<int32_t>(links),
                                static_cast<int32_t>(records)};
      std::memcpy(bytes.data(), words, sizeof words);
      if (withLink) {
        SLWNetLinkRequest link{};
        link.number = 4711;
        link.operation = 1;
        link.bLink = 1;
        const auto* p = reinterpret_cast<const uint8_t*>(&link);
        bytes.insert(bytes.end(), p, p + sizeof link);
      }
      auto answer = Ask(kNetCtrlAgentMessage, core, bytes.data(), static_cast<uint32_t>(bytes.size()));
      return answer != nullptr ? answer->error : -1;
    };
    // The presenter is registered a little after the request is answered: the first message is
    // sent again while the remote core does not find it yet (bounded).
    int first = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      first = message(0, 0, false);
      if (first != lw::kErrAgentNotFound) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (error == 0 && std::chrono::steady_clock::now() < deadline);
    const int past = message(0, 1000, false);
    const int again = message(0, 0, false);
    const int link = message(1, 0, true);
    return std::to_string(error) + " " + std::to_string(first) + " " + std::to_string(past) + " " +
           std::to_string(again) + " " + std::to_string(link);
  }

  // Display `display` of the remote core's network presenter linked (the link is served before
  // the next message is answered), then white for every display of that core: "E1 E2 E3".
  std::string White(const std::string& core, int32_t display) {
    const auto send = [&](const std::vector<uint8_t>& bytes) {
      auto answer = Ask(kNetCtrlAgentMessage, core, bytes.data(), static_cast<uint32_t>(bytes.size()));
      return answer != nullptr ? answer->error : -1;
    };
    const auto header = [](int32_t links, int32_t records) {
      std::vector<uint8_t> bytes(16, 0);
      const int32_t words[4] = {kNetPresenterRequestCode, -1, links, records};
      std::memcpy(bytes.data(), words, sizeof words);
      return bytes;
    };
    std::vector<uint8_t> linkMessage = header(1, 0);
    SLWNetLinkRequest link{};
    link.number = display;
    link.kind = kNetDisplayOwn;
    link.operation = 1;
    link.bLink = 1;
    const auto* l = reinterpret_cast<const uint8_t*>(&link);
    linkMessage.insert(linkMessage.end(), l, l + sizeof link);
    const int linked = send(linkMessage);
    const int served = send(header(0, 0));
    lw::SLWNetCorrectionState white;
    white.tCommand = kNetRecordSlot;
    white.iCommandParam = kNetContentWhite;
    white.iValue1 = kNetDisplayOwn;
    white.iValue2 = -1;
    white.iWord424 = 0;
    std::vector<uint8_t> whiteMessage = header(0, 1);
    const auto* w = reinterpret_cast<const uint8_t*>(&white);
    whiteMessage.insert(whiteMessage.end(), w, w + sizeof white);
    const int shown = send(whiteMessage);
    return std::to_string(linked) + " " + std::to_string(served) + " " + std::to_string(shown);
  }

 private:
  lw::SLWCoreRuntime* runtime_;
  lwbench::BenchAgent agent_;
};

// The word a network session's end report carries (its state pair of kind 3, an end the user
// may go on from, or 5, an error; member 1 of its standard interaction `interaction`): the code
// of the run's end (e.g. 19 nothing to collect), or 10 for an interactive run that went well; -1
// when the pair is another (a GUI mode).
int32_t EndReportOf(int32_t interaction) {
  constexpr int32_t kUserEnd = 3;
  constexpr int32_t kErrorEnd = 5;
  lw::SLWUMA_GUICtrlData pair{};
  int err = 0;
  int32_t words[2] = {-1, 0};
  if (LWGetInteractData(pair, interaction, 1, &err, kWaitMs) == 1 && pair.initBuffer != nullptr &&
      pair.initSize >= sizeof words) {
    std::memcpy(words, pair.initBuffer, sizeof words);
  }
  lw::FreeGUICtrlData(&pair);
  return words[1] == kUserEnd || words[1] == kErrorEnd ? words[0] : -1;
}

// The driver's front-end window: it keeps the end notices of the sessions (WM_LW_PROGRESS with
// kind 5, the exit code in lParam) and the end reports a network session shows while it waits
// for the user's answer (its state pair read as its change is told).
class FrontendWindow {
 public:
  FrontendWindow() {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this] { Run(); });
    changed_.wait(lock, [this] { return started_; });
  }
  ~FrontendWindow() {
    if (window_ != nullptr) lwos::PostMessage(window_, kClose, 0, 0);
    thread_.join();
  }
  lwos::HWND Handle() const { return window_; }
  // The number of the interaction that began last (-1 before any).
  int32_t LastNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastNumber_;
  }
  // Whether an interaction of that type began (each is taken once), waiting up to wait ms.
  bool TakeInteraction(int64_t type, uint32_t wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto has = [&] {
      for (size_t i = 0; i < begun_.size(); ++i) {
        if (begun_[i] == type) {
          begun_.erase(begun_.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
      }
      return false;
    };
    return changed_.wait_for(lock, std::chrono::milliseconds(wait), has);
  }
  // Whether an interaction of that type began (taken) before a session's end came (left for
  // NextEnd), waiting up to wait ms.
  bool TakeInteractionBeforeEnd(int64_t type, uint32_t wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool began = false;
    changed_.wait_for(lock, std::chrono::milliseconds(wait), [&] {
      for (size_t i = 0; i < begun_.size() && !began; ++i) {
        if (begun_[i] != type) continue;
        begun_.erase(begun_.begin() + static_cast<std::ptrdiff_t>(i));
        began = true;
      }
      return began || !ends_.empty() || !endReports_.empty();
    });
    return began;
  }
  // The first of types whose interaction began (taken) before a session's end came, waiting up
  // to wait ms; -1 when none did. With report, a network session's end report also ends the
  // wait: kEndReport, the report {interaction, error} in *report (taken).
  static constexpr int64_t kEndReport = -2;
  int64_t TakeAnyInteractionBeforeEnd(const std::vector<int64_t>& types, uint32_t wait,
                                      std::pair<int32_t, int32_t>* report = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    int64_t began = -1;
    changed_.wait_for(lock, std::chrono::milliseconds(wait), [&] {
      for (size_t i = 0; i < begun_.size() && began < 0; ++i) {
        if (std::find(types.begin(), types.end(), begun_[i]) == types.end()) continue;
        began = begun_[i];
        begun_.erase(begun_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (began < 0 && report != nullptr && !endReports_.empty()) {
        *report = endReports_.front();
        endReports_.erase(endReports_.begin());
        began = kEndReport;
      }
      return began != -1 || !ends_.empty();
    });
    return began;
  }
  // The result of the next playlist block a presenter applied (WM_LW_PROGRESS 0xFFFF0000), or
  // -1000 when none came within wait ms.
  int32_t NextPlaylistAnswer(uint32_t wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(wait),
                           [this] { return !playlistAnswers_.empty(); })) {
      return -1000;
    }
    const int32_t code = playlistAnswers_.front();
    playlistAnswers_.erase(playlistAnswers_.begin());
    return code;
  }
  // The exit code of the next session end, or -1000 when none came within wait ms.
  int32_t NextEnd(uint32_t wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(wait), [this] { return !ends_.empty(); })) {
      return -1000;
    }
    const int32_t code = ends_.front();
    ends_.erase(ends_.begin());
    return code;
  }

 private:
  static constexpr uint32_t kClose = lwos::WM_USER + 1;
  static constexpr lwos::WPARAM kPlaylistApplied = 0xFFFF0000u;
  // The network session's standard interaction and its state pair's member.
  static constexpr lwos::WPARAM kNetStandardInteraction = 28;
  static constexpr lwos::WPARAM kStateMember = 1;
  static lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
    auto* self = reinterpret_cast<FrontendWindow*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    if (self != nullptr && message == kClose) {
      lwos::DestroyWindow(window);
      lwos::PostQuitMessage(0);
      return 0;
    }
    if (self != nullptr && message == lw::WM_LW_INTERACTION_BEGIN) {
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->begun_.push_back(static_cast<int64_t>(wParam));
        self->lastNumber_ = static_cast<int32_t>(lParam & 0xFFFF);
      }
      self->changed_.notify_all();
      return lwos::DefWindowProc(window, message, wParam, lParam);
    }
    if (self != nullptr && message == lw::WM_LW_INTERACTION_DATA &&
        (wParam >> 16) == kNetStandardInteraction && (wParam & 0xFFFF) == kStateMember) {
      const auto interaction = static_cast<int32_t>(lParam);
      const int32_t code = EndReportOf(interaction);
      if (code >= 0) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->endReports_.emplace_back(interaction, code);
      }
      self->changed_.notify_all();
      return 0;
    }
    if (self != nullptr && message == lw::WM_LW_PROGRESS && wParam == kPlaylistApplied) {
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->playlistAnswers_.push_back(static_cast<int32_t>(lParam));
      }
      self->changed_.notify_all();
      return 0;
    }
    if (self != nullptr && message == lw::WM_LW_PROGRESS && (wParam & 0xFFFF) == 5) {
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->ends_.push_back(static_cast<int16_t>(lParam & 0xFFFF));
      }
      self->changed_.notify_all();
      return 0;
    }
    return lwos::DefWindowProc(window, message, wParam, lParam);
  }
  void Run() {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = "LWNETCOREFRONTEND";
    lwos::RegisterClass(&windowClass);
    lwos::HWND window = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                             nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr) {
      lwos::SetWindowLongPtr(window, lwos::GWLP_USERDATA, reinterpret_cast<lwos::LONG_PTR>(this));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      started_ = true;
    }
    changed_.notify_all();
    if (window == nullptr) return;
    lwos::MSG msg{};
    while (lwos::GetMessage(&msg, nullptr, 0, 0) > 0) lwos::DispatchMessage(&msg);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  lwos::HWND window_ = nullptr;
  std::vector<int32_t> ends_;
  std::vector<std::pair<int32_t, int32_t>> endReports_;  // {interaction, end code} each
  std::vector<int32_t> playlistAnswers_;
  std::vector<int64_t> begun_;
  int32_t lastNumber_ = -1;
  std::thread thread_;
};

// The open dialog's member written (the block freed) and the dialog confirmed with next.
bool AnswerWithMember(CLWDataSet* gui, CLWAgent* writer, int32_t member,
                      lw::SLWUMA_GUICtrlData* block);

// The running network calibration's GUI relay data set, and its session into *found when given;
// null without one.
CLWDataSet* NetCalibGui(lw::SLWCoreRuntime* runtime, CLWSessionAgent** found = nullptr) {
  auto* session = dynamic_cast<CLWSessionAgent*>(
      runtime->agentRegistry.FindByType(CLWSA_NetCalib::kAgentType, kWaitMs, nullptr));
  CLWDataSet* gui = nullptr;
  if (session == nullptr || session->agentGui == nullptr || session->pOwnDs == nullptr ||
      runtime->dataSetRegistry.FindByName(session->agentGui->name, &gui, kWaitMs, nullptr) != 1) {
    return nullptr;
  }
  if (found != nullptr) *found = session;
  return gui;
}

// The front end's choice in the remote-core selection of the running network calibration:
// those cores, confirmed with next; the run's other parameters as the session offered them (the
// dialog shows them and the user leaves them be). False when the dialog did not open or cannot
// be answered.
bool ChooseCores(lw::SLWCoreRuntime* runtime, FrontendWindow* window, CLWAgent* writer,
                 const std::vector<std::string>& cores) {
  constexpr int64_t kRemoteCoreSelection = 29;
  if (!window->TakeInteraction(kRemoteCoreSelection, 30000)) return false;
  CLWSessionAgent* session = nullptr;
  CLWDataSet* gui = NetCalibGui(runtime, &session);
  if (gui == nullptr) return false;
  lw::SLWNetCalibParam chosen;
  {
    SLWDataSetHold offered(session->pOwnDs, false, writer, kWaitMs);
    if (!offered.IsHeld() ||
        session->pOwnDs->ReadLocked(writer, kChannelNetCalibParam, &chosen) != 1) {
      return false;
    }
  }
  chosen.cores.Reserve(static_cast<uint32_t>(cores.size()), false);
  for (const std::string& core : cores) {
    lw::SLWNetCalibCore entry{};
    std::snprintf(entry.szName, sizeof entry.szName, "%s", core.c_str());
    chosen.cores.data[chosen.cores.count++] = entry;
  }
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypeNetCalibParam, nullptr, 0) != 1 ||
      chosen.ToControlData(&block) != 1) {
    block.Free();
    return false;
  }
  return AnswerWithMember(gui, writer, 0, &block);
}

// The open dialog's member written (the block freed) and the dialog confirmed with next.
bool AnswerWithMember(CLWDataSet* gui, CLWAgent* writer, int32_t member,
                      lw::SLWUMA_GUICtrlData* block) {
  SLWDataSetHold hold(gui, true, writer, kWaitMs);
  SLWGuiMemberAccess access{member, block, kOriginFrontend};
  const int32_t next = LW_NOTIFY_NEXT;
  const int32_t origin = kOriginFrontend;
  const bool written = hold.IsHeld() && gui->WriteLocked(writer, kChannelGuiMember, &access) == 1 &&
                       gui->WriteLocked(writer, kChannelGuiNotify, &next) == 1 &&
                       gui->WriteLocked(writer, kChannelGuiReply, &origin) == 1;
  hold.Unlock(written);
  block->Free();
  return written;
}

constexpr int32_t kSuperId = 41;
const lwos::SYSTEMTIME kSuperCreated{2026, 12, 3, 30, 17, 1, 2, 3};

// The stored record of a super compound over this core and NAME, whose set there is FILE: its
// display table's one row names NAME, with a reference to NAME's display compound `member` when
// that is not negative.
std::unique_ptr<lw::SLWCalibData> MakeSuperRecord(const std::string& core, const std::string& file,
                                                  int32_t member) {
  auto record = std::make_unique<lw::SLWCalibData>();
  record->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  record->superCompoundID = kSuperId;
  record->tmCreated = kSuperCreated;
  // A stored compound has a warp grid: the regular one over its content, which its displays
  // draw their content through.
  lw::SLWWarpGrid::InitRegular(&record->VCDef, 16.0f / 9.0f, lw::kGridTopoRegular, 1, 2, 2);
  // One 596-byte row: a reserved head word, then the entry.
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "display table", 1, 1, lw::LW_PF_RECORD596, 1, 0, 0, 0);
  lw::SLWImage::Create(&record->Map3DBmp, &desc, 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&record->Map3DBmp);
  if (plane == nullptr || plane->data == nullptr || plane->size < 4 + 592) return record;
  lw::SLWDisplayTableEntry row{};
  std::snprintf(row.szCalibSet, sizeof row.szCalibSet, "%s", file.c_str());
  std::snprintf(row.szCore, sizeof row.szCore, "%s", core.c_str());
  row.bUsed = 1;
  if (member >= 0) {
    row.references[0][0] = member;
    row.references[0][1] = -1;
  }
  std::memcpy(plane->data + 4, &row, sizeof row);
  plane->state = 1;
  return record;
}

// The controller's records of NAME's outputs (empty when it has none listed).
std::vector<lw::SLWDeviceInfo> RemoteOutputs(lw::SLWCoreRuntime* runtime, CLWAgent* reader,
                                             const std::string& core) {
  std::vector<lw::SLWDeviceInfo> outputs;
  CLWDataSet* own = nullptr;
  int err = 0;
  if (runtime->dataSetRegistry.FindByName(kNetworkControllerName, &own, kWaitMs, &err) != 1) {
    return outputs;
  }
  SLWDataSetHold hold(own, false, reader, kWaitMs);
  lw::SLWRemoteCoreList list;
  if (!hold.IsHeld() || own->ReadLocked(reader, kChannelRemoteCoreList, &list) != 1) {
    return outputs;
  }
  for (auto* c = list.cores.head; c != nullptr; c = c->next) {
    if (core != c->name) continue;
    outputs.assign(c->outputs.data, c->outputs.data + c->outputs.count);
  }
  list.Clear();
  return outputs;
}

// NAME's part of the super compound made there from this core, as a network calibration leaves
// it: a display compound over NAME's outputs (code 17 sub-kind 14) and the super compound that
// takes it in (sub-kind 12), of this core's creation time, so that NAME holds the set already.
// "E14 E12 displays=N": the two requests' errors and the number of NAME's outputs.
std::string SuperCompound(lw::SLWCoreRuntime* runtime, Controller* controller,
                          const std::string& core, const std::string& file) {
  const std::vector<lw::SLWDeviceInfo> outputs =
      RemoteOutputs(runtime, controller->Agent(), core);
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound->MethDesc.tCorrGeom = 5;
  compound->CamBmp.Width = 1920;
  compound->CamBmp.Height = 540;
  const size_t count = std::min<size_t>(outputs.size(), 2);
  for (size_t i = 0; i < count; ++i) {
    lw::SLWScatterCalibInfo& e = compound->ScatterCalibInfo[i];
    e.Reset();
    e.bSuitable = 1;
    e.tScatterCorr = 1;
    e.srcPrjInfo.resID = outputs[i].resID;
  }
  const auto change = [&](int32_t subKind, const void* data, size_t size, int32_t* number) {
    std::vector<uint8_t> payload(48, 0);
    const int32_t words[5] = {3, -1, -1, -1, subKind};
    std::memcpy(payload.data(), words, sizeof words);
    const auto* bytes = static_cast<const uint8_t*>(data);
    payload.insert(payload.end(), bytes, bytes + size);
    auto answer = controller->Ask(kNetCtrlChangeCompounds, core, payload.data(),
                                  static_cast<uint32_t>(payload.size()));
    if (answer == nullptr) return -1;
    if (number != nullptr && answer->error == 0 && answer->payload.count >= 48) {
      std::memcpy(number, answer->payload.data + 8, sizeof *number);
    }
    return answer->error;
  };
  int32_t member = -1;
  const int made = change(14, compound.get(), sizeof *compound, &member);
  int taken = -1;
  if (made == 0 && member >= 0) {
    std::unique_ptr<lw::SLWCalibData> super = MakeSuperRecord(core, file, member);
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "coverage", 8, 4, 6, 1, 0, 0, 0);
    lw::SLWImage::Create(&super->CamBmp, &desc, 1);
    auto head = std::make_unique<lw::SLWCalibCompound>();
    lw::MakeCalibCompound(super.get(), head.get());
    const uint64_t size = lw::CalibDataMemorySize(super.get());
    std::vector<uint8_t> data(sizeof *head + 4 + size);
    std::memcpy(data.data(), static_cast<const void*>(head.get()), sizeof *head);
    const auto word = static_cast<uint32_t>(size);
    std::memcpy(data.data() + sizeof *head, &word, 4);
    uint8_t* cursor = data.data() + sizeof *head + 4;
    if (lw::CalibDataToMemory(&cursor, data.data() + data.size(), super.get()) == 1) {
      taken = change(12, data.data(), data.size(), nullptr);
    }
  }
  return std::to_string(made) + " " + std::to_string(taken) + " displays=" +
         std::to_string(count);
}

// This core's calibration store saved as the set PATH (category 22, code 15, waited for): empty,
// or "saved=R/E" with the request's result and error.
std::string SaveThisCoresSet(lw::SLWCoreRuntime* runtime, const std::string& path) {
  SLWUMA_BehaviourRequest save;
  save.category = 22;
  save.code = 15;
  save.fFlags = 143;
  std::snprintf(save.path, sizeof save.path, "%s", path.c_str());
  int saveErr = 0;
  const int saved = runtime->frontend.PostBehaviourRequest(&save, &saveErr, true, kWaitMs);
  if (saved == 1) return "";
  return "saved=" + std::to_string(saved) + "/" + std::to_string(saveErr);
}

// Every step a scheduler of the given id takes, as schedulers report their steps to the agent
// registry; the reports go on to the registry access it stands in front of. It lives as long as
// the program: a report that loaded it just before it was taken out still finds it.
class StepRecorder : public lw::AgentRegistryAccess {
 public:
  // Records id's steps from now on (a single recording at a time).
  void Begin(int32_t id) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id_ = id;
      steps_.clear();
    }
    previous_ = lw::SetAgentRegistryAccess(this);
  }
  // Stops recording; the steps taken, a step repeated at once counted once.
  std::vector<int32_t> End() {
    lw::SetAgentRegistryAccess(previous_);
    std::lock_guard<std::mutex> lock(mutex_);
    id_ = -1;
    return steps_;
  }
  CLWAgent* FindByName(const char* name) override {
    lw::AgentRegistryAccess* next = previous_.load();
    return next != nullptr ? next->FindByName(name) : nullptr;
  }
  int ReportLifeState(int32_t value, int32_t id) override {
    lw::AgentRegistryAccess* next = previous_.load();
    return next != nullptr ? next->ReportLifeState(value, id) : 1;
  }
  int ReportActivity(int32_t value, int32_t id) override {
    lw::AgentRegistryAccess* next = previous_.load();
    return next != nullptr ? next->ReportActivity(value, id) : 1;
  }
  int ReportStep(int32_t step, int32_t id) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (id == id_ && (steps_.empty() || steps_.back() != step)) steps_.push_back(step);
    }
    lw::AgentRegistryAccess* next = previous_.load();
    return next != nullptr ? next->ReportStep(step, id) : 1;
  }

 private:
  std::mutex mutex_;
  int32_t id_ = -1;
  std::vector<int32_t> steps_;
  std::atomic<lw::AgentRegistryAccess*> previous_{nullptr};
};

StepRecorder gStepRecorder;

// A presentation on a super compound that spans this core and the core NAME, set up by a
// presenter whose steps run on this thread against the real network controller and NAME's
// process: the compound is stored here with a display table naming NAME's set FILE (and, with
// SAVE-AS, this core's set with the compound is saved there for NAME to load); the set-up links
// NAME, reads its compounds, puts the presenter's record into NAME's mirror and has NAME load
// the set (waited for there); with the set loaded it starts a network presenter there, reads its
// display list, takes the compound's displays from NAME's compounds and assigns them, and goes
// on to this core's own displays. "S1,S2,.. error=E presenter=P teardown=T nodes=N displays=D
// loading=L": every step the set-up took, the set-up's error, whether NAME's network presenter
// became known, what letting NAME go left, NAME's displays of the compound and whether NAME was
// seen loading the set (an answer that comes at once may pass unseen).
std::string SuperPresent(lw::SLWCoreRuntime* runtime, CLWAgent* writer, const std::string& core,
                         const std::string& file, const std::string& saveAs) {
  CLWDataSet* store = nullptr;
  int err = 0;
  if (runtime->dataSetRegistry.LockByName(kDataSetNameAbstractResources, writer, true, &store,
                                          kWaitMs, &err) != 1) {
    return "store=busy";
  }
  std::unique_ptr<lw::SLWCalibData> record = MakeSuperRecord(core, file, -1);
  const int stored = store->WriteLocked(writer, kChannelCalibEntry, record.get());
  CLWDataSet::UnlockAndNotify(writer, store, nullptr, false);
  if (stored < 0) return "stored=" + std::to_string(stored);
  if (!saveAs.empty()) {
    // This core's set, the compound in it, saved where NAME finds it.
    if (std::string failed = SaveThisCoresSet(runtime, saveAs); !failed.empty()) return failed;
  }

  CLWSA_Presenter presenter;
  presenter.core = runtime;
  presenter.timeout = kWaitMs;
  presenter.entityId = 9905;
  runtime->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &presenter.dsNetworkConfig,
                                      kWaitMs, &err);
  runtime->frontend.GetNetworkInterfaceName(presenter.coreName, sizeof presenter.coreName,
                                            nullptr, kWaitMs);
  presenter.bCoreName = presenter.coreName[0] != 0 ? 1 : 0;
  // The presenter's in/out data set holds the network presentation structure of the run.
  CLWDS_PresenterInOut inOut;
  CLWDataSetCreateParam inOutParam;
  int inOutError = 0;
  if (CLWAgent::InitDataSetParam("PRESENTER_NETCORE_INOUT", &inOutParam, writer) != 1 ||
      inOut.Create(&inOutParam) != 1 || inOut.Start(&inOutError) != 1) {
    return "inout=" + std::to_string(inOutParam.error);
  }
  presenter.pInOut = &inOut;
  if (runtime->dataSetRegistry.LockByName(kDataSetNameAbstractResources, writer, false, &store,
                                          kWaitMs, &err) == 1) {
    store->ReadLocked(writer, kChannelCalibCompounds, &presenter.vCompounds);
    CLWDataSet::UnlockAndNotify(writer, store, nullptr, false);
  }
  if (presenter.vCompounds.count == 0) return "compounds=0";
  SLWPresenterOutput output;
  output.tKind = kOutputSuperCompound;
  output.device.resID = kSuperId;
  output.bSelected = 1;
  presenter.vOutputs = {output};
  presenter.tOutputMode = kOutputSuperCompound;
  presenter.iLoopIndex = 0;
  gStepRecorder.Begin(presenter.entityId);
  presenter.SetStep(kStepCoreNodes);
  int error = 0;
  // NAME's network presenter as last seen between the answers (the set-up's end lets NAME go).
  int32_t netPresenter = -1;
  // NAME's displays of the compound, as read from its compounds.
  int32_t displays = 0;
  // Whether NAME was seen asked to load the set.
  int32_t loading = 0;
  const auto note = [&] {
    if (const SLWPresenterCoreNode* node = presenter.FindCoreNode(core.c_str())) {
      netPresenter = std::max(netPresenter, node->idNetPresenter);
      loading = std::max(loading, node->bLoading);
      const auto own = std::count_if(node->displays.begin(), node->displays.end(),
                                     [](const SLWDisplayDesc& d) { return d.kind == kNetDisplayOwn; });
      displays = std::max(displays, static_cast<int32_t>(own));
    }
  };
  presenter.RunSteps(AM_TICK, &error);
  note();
  // The controller's answers and the mirror's notices are taken as the presenter's thread would
  // take them (bounded; the presenter has no queue of its own here).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (presenter.LoadStep() > kStepEvaluate && std::chrono::steady_clock::now() < deadline) {
    int32_t result = 0;
    presenter.HandleMessage(&error, &result, 0, AM_NETQUEUE, 0);
    note();
    for (size_t i = 0; i < presenter.coreNodes.size(); ++i) {
      const int32_t mirror = presenter.coreNodes[i].idFeatureDataSet;
      if (mirror >= 0 && presenter.LoadStep() > kStepEvaluate) {
        presenter.HandleMessage(&error, &result, 0, AM_FEATURE_EVENT, mirror);
        note();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  note();
  std::string steps;
  for (const int32_t step : gStepRecorder.End()) {
    steps += (steps.empty() ? "" : ",") + std::to_string(step);
  }
  const int teardown = presenter.EndRemoteParts();
  const size_t nodes = presenter.coreNodes.size();
  presenter.dsNetworkConfig = nullptr;
  presenter.pInOut = nullptr;
  presenter.core = nullptr;
  return steps + " error=" + std::to_string(error) +
         " presenter=" + std::to_string(netPresenter >= 0 ? 1 : 0) +
         " teardown=" + std::to_string(teardown) + " nodes=" + std::to_string(nodes) +
         " displays=" + std::to_string(displays) + " loading=" + std::to_string(loading);
}

// A display compound over this core's first display, stored as the manual compound stores it,
// under the number `id`. True once stored.
bool StoreOwnCompound(lw::SLWCoreRuntime* runtime, CLWDataSet* store, int32_t id) {
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWaitMs, nullptr);
  CLWDataSet* resources = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, kWaitMs, nullptr);
  if (idle == nullptr || resources == nullptr) return false;
  SLWDeviceInfoArray listed;
  {
    SLWDataSetHold hold(resources, false, idle, kWaitMs);
    if (!hold.IsHeld() || resources->ReadLocked(idle, kChannelDisplayResources, &listed) != 1 ||
        listed.count < 1) {
      return false;
    }
  }
  std::vector<SLWContentSource> nodes(1);
  nodes[0].displayId = listed.data[0].resID;
  nodes[0].cameraId = kNoCameraId;
  const std::vector<lw::SLWDeviceInfo> displays{listed.data[0]};
  lw::SLWManualMPPreset preset;
  preset.iWords[0] = 1;  // filled
  lw::SLWManualMPEntryArray entries;
  if (ArrangeDisplays(&entries, &preset, nodes, displays) != 1) return false;
  SLWManualCompoundRequest request;
  request.entries = &entries;
  request.preset = &preset;
  request.method.tCorrGeom = 5;
  request.method.fExtCalib = lw::kExtCalibCompoundMember;
  request.compoundID = id;
  int error = 0;
  return StoreManualCompound(idle, store, kWaitMs, request, &error) == 1;
}

// The interaction of the presenter the last superagent made (-1 before any).
int32_t gSuperAgentInteraction = -1;

// A playlist block (type 60) of kind `kind` as the front end sends it to the presenter's member
// 3, answered by the presenter to the window: the answer (0 applied, 1 nothing changed), or the
// failure.
int32_t SendPlaylistBlock(FrontendWindow* window, int32_t kind, const std::string& xml) {
  const std::u16string text(xml.begin(), xml.end());
  lw::SLWUMA_GUICtrlData block{};
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePlaylist, nullptr, 0) != 1) return -1;
  auto* init = reinterpret_cast<lw::SLWPlaylistCtrlInit*>(block.initBuffer);
  init->state.tKind = kind;
  if (text.empty()) {
    init->state.fChanged = 0x2;  // the attributes: play
    init->state.fExtAttrib = 0x2;
  } else {
    init->qTextLength = static_cast<int32_t>(text.size() + 1);
    if (lw::CreateGUICtrlWorkBuffer(&block, (text.size() + 1) * 2, text.c_str()) != 1) {
      lw::FreeGUICtrlData(&block);
      return -1;
    }
  }
  init->hWndNotify = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window->Handle()));
  int err = 0;
  const int set = LWSetInteractData(gSuperAgentInteraction, 3, block, &err, kWaitMs);
  lw::FreeGUICtrlData(&block);
  if (set != 1) return -100 - err;
  return window->NextPlaylistAnswer(kWaitMs);
}

// The presenter of the last superagent plays a white picture (a file in FOLDER): first the
// state that plays the playlist, then a playlist of that one image. "S D" with both answers.
std::string SuperPlay(FrontendWindow* window, const std::string& folder) {
  if (window == nullptr || gSuperAgentInteraction < 0) return "presenter=none";
  const std::string image = folder + "/white.png";
  if (!cv::imwrite(image, cv::Mat(48, 64, CV_8UC3, cv::Scalar(255, 255, 255)))) {
    return "image=unwritten";
  }
  const int32_t state = SendPlaylistBlock(window, 3, "");
  const int32_t document = SendPlaylistBlock(
      window, 0,
      "<orvane><playlist><items><item id=\"1\" tClass=\"0\" tCategory=\"1\" filename=\"" +
          image + "\" customDuration=\"600000\"/></items></playlist></orvane>");
  return std::to_string(state) + " " + std::to_string(document);
}

// Once the controller finds NAME gone (a request of its own refused), whether the presenter
// of the last superagent still presents and on how many outputs of this core's own displays:
// "lost=L step=S own=N".
std::string AfterLoss(lw::SLWCoreRuntime* runtime, Controller* controller,
                      const std::string& core) {
  // A request of its own to NAME: refused once the controller finds NAME gone.
  const bool lost = controller->Error(kNetCtrlListCompounds, core) != 0;
  AgentIdArray ids;
  int32_t step = -1;
  int32_t own = 0;
  if (runtime->agentRegistry.ListByType(12, &ids, kWaitMs, nullptr) == 1 && ids.count > 0) {
    auto* p = static_cast<CLWSA_Presenter*>(
        runtime->agentRegistry.FindById(ids.data[ids.count - 1], kWaitMs, nullptr));
    if (p != nullptr) {
      step = p->LoadStep();
      // This core's displays of the super compound, which its own outputs show.
      for (const SLWPresenterSlot& slot : p->outputSlots) own += slot.agent != nullptr ? 1 : 0;
    }
  }
  return std::string("lost=") + (lost ? "1" : "0") + " step=" + std::to_string(step) +
         " own=" + std::to_string(own);
}

// A presenter made as a front end asks for it (category 2, code 14, with its interaction), on
// a super compound over this core's own display compound and NAME's set FILE: the super
// compound chosen through the interaction's output member (the compounds stand first, display
// compounds before super compounds: the second entry), which starts the run; waited for until
// it presents (bounded). "steps=S,.. presenting=P mode=M": the steps seen, whether it reached
// the presenting step, and its output mode.
std::string SuperAgent(lw::SLWCoreRuntime* runtime, std::unique_ptr<FrontendWindow>* window,
                       CLWAgent* writer, const std::string& core, const std::string& file) {
  constexpr int32_t kOwnCompound = 5;
  CLWDataSet* store = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs, nullptr);
  if (store == nullptr || !StoreOwnCompound(runtime, store, kOwnCompound)) return "own=none";
  std::unique_ptr<lw::SLWCalibData> record = MakeSuperRecord(core, file, -1);
  auto* member = new lw::SLWCalibDisplayNode;
  member->timeStamp = record->timeStamp;
  member->tScatterCorr = 2;
  member->dstPrjInfo.Reset();
  member->srcPrjInfo.Reset();
  member->tileID = kOwnCompound;
  record->ScatterCalib.PushBack(member);
  {
    SLWDataSetHold hold(store, true, writer, kWaitMs);
    if (!hold.IsHeld() || store->WriteLocked(writer, kChannelCalibEntry, record.get()) < 0) {
      return "super=unstored";
    }
    hold.Unlock(false);
  }
  int err = 0;
  if (RegisterPresenterClass() != 1 || RegisterFileLoaderAgent(&err) != 1 ||
      RegisterNetCorrectionAgent(&err) != 1) {
    return "classes=" + std::to_string(err);
  }
  if (*window == nullptr) {
    *window = std::make_unique<FrontendWindow>();
    runtime->frontend.SetFrontendWindow((*window)->Handle(), &err, kWaitMs);
  }
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 14;
  request.params[3] = 1;  // with the presenter interaction
  if (LWBehaviourRequest(request, &err, 1, kWaitMs) < 0) return "refused=" + std::to_string(err);
  if (!(*window)->TakeInteraction(0, kWaitMs)) return "interaction=none";
  const int32_t number = (*window)->LastNumber();
  gSuperAgentInteraction = number;
  // The presenter rests at step 1 once it has begun.
  CLWAgent* presenter = nullptr;
  const auto rested = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (presenter == nullptr && std::chrono::steady_clock::now() < rested) {
    AgentIdArray ids;
    if (runtime->agentRegistry.ListByType(12, &ids, kWaitMs, nullptr) == 1 && ids.count > 0) {
      CLWAgent* p = runtime->agentRegistry.FindById(ids.data[ids.count - 1], kWaitMs, nullptr);
      if (p != nullptr && p->LoadStep() == kStepEvaluate) presenter = p;
    }
    if (presenter == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (presenter == nullptr) return "presenter=none";
  lw::SLWUMA_GUICtrlData outputs{};
  if (LWGetInteractData(outputs, number, 1, &err, kWaitMs) != 1 ||
      outputs.workSize < 2 * kGuiListEntrySize) {
    lw::FreeGUICtrlData(&outputs);
    return "outputs=" + std::to_string(outputs.workSize / kGuiListEntrySize);
  }
  for (uint32_t i = 0; i < outputs.workSize / kGuiListEntrySize; ++i) {
    const int32_t chosen = i == 1 ? 1 : 0;
    std::memcpy(outputs.workBuffer + i * kGuiListEntrySize, &chosen, sizeof chosen);
  }
  const int set = LWSetInteractData(number, 1, outputs, &err, kWaitMs);
  lw::FreeGUICtrlData(&outputs);
  if (set != 1) return "chosen=" + std::to_string(err);
  std::string steps = "1";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (presenter->LoadStep() != kStepPresenting && std::chrono::steady_clock::now() < deadline) {
    const std::string step = std::to_string(presenter->LoadStep());
    if (steps.size() < step.size() ||
        steps.compare(steps.size() - step.size(), step.size(), step) != 0) {
      steps += "," + step;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool presenting = presenter->LoadStep() == kStepPresenting;
  return "steps=" + steps + " presenting=" + (presenting ? "1" : "0") +
         " mode=" + std::to_string(static_cast<CLWSA_Presenter*>(presenter)->tOutputMode);
}

// The running network calibration's open dialog answered as the front end's user does: next, or
// a close that gives the run up. False when the dialog cannot be answered.
bool AnswerNetCalibDialog(lw::SLWCoreRuntime* runtime, CLWAgent* writer, int32_t notify) {
  CLWDataSet* gui = NetCalibGui(runtime);
  if (gui == nullptr) return false;
  SLWDataSetHold hold(gui, true, writer, kWaitMs);
  const int32_t origin = kOriginFrontend;
  const bool written = hold.IsHeld() &&
                       gui->WriteLocked(writer, kChannelGuiNotify, &notify) == 1 &&
                       gui->WriteLocked(writer, kChannelGuiReply, &origin) == 1;
  hold.Unlock(written);
  return written;
}

// The choice of a core's calibration confirmed with none of its compounds chosen (a type-6 block
// without entries).
bool ChooseNoCompound(lw::SLWCoreRuntime* runtime, CLWAgent* writer) {
  CLWDataSet* gui = NetCalibGui(runtime);
  if (gui == nullptr) return false;
  constexpr lw::ELWUMA_GUICtrlTyp kChosenList = static_cast<lw::ELWUMA_GUICtrlTyp>(6);
  const int32_t none[2] = {1, 0};
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, kChosenList, none, sizeof none) != 1) {
    block.Free();
    return false;
  }
  return AnswerWithMember(gui, writer, 1, &block);
}

// The displays the running network calibration offers: "N/S", N offered of which the cores'
// presenters hold S selected ("" when the session cannot be read); total takes N.
std::string OfferedDisplays(lw::SLWCoreRuntime* runtime, CLWAgent* writer, size_t* total) {
  *total = 0;
  auto* session = dynamic_cast<CLWSessionAgent*>(
      runtime->agentRegistry.FindByType(CLWSA_NetCalib::kAgentType, kWaitMs, nullptr));
  if (session == nullptr || session->pOwnDs == nullptr) return "";
  lw::SLWUMA_GUICtrlData block;
  {
    SLWDataSetHold hold(session->pOwnDs, false, writer, kWaitMs);
    if (!hold.IsHeld() ||
        session->pOwnDs->ReadLocked(writer, kChannelNetMemberCtrlData, &block) != 1) {
      return "";
    }
  }
  const size_t count = block.type == lw::kGUICtrlTypeRemoteDisplays
                           ? block.workSize / sizeof(lw::SLWRemoteDisplayEntry)
                           : 0;
  size_t selected = 0;
  for (size_t i = 0; i < count; ++i) {
    lw::SLWRemoteDisplayEntry entry;
    std::memcpy(static_cast<void*>(&entry), block.workBuffer + i * sizeof entry, sizeof entry);
    selected += entry.bSelected != 0 ? 1 : 0;
  }
  block.Free();
  *total = count;
  return std::to_string(count) + "/" + std::to_string(selected);
}

// The front end's display choice of the running network calibration confirmed with next as it
// stands, once it offers at least `displays` displays (bounded: the cores' presenters list their
// displays as they link them, and the choice shows each list as it comes, as a user sees it
// before choosing); offered takes the displays it offered (OfferedDisplays). False when the
// session ended before the dialog opened, or it cannot be answered.
bool ConfirmDisplays(lw::SLWCoreRuntime* runtime, FrontendWindow* window, CLWAgent* writer,
                     size_t displays, std::string* offered) {
  constexpr int64_t kDisplayChoice = 32;
  if (!window->TakeInteractionBeforeEnd(kDisplayChoice, 30000)) return false;
  size_t total = 0;
  *offered = OfferedDisplays(runtime, writer, &total);
  const auto listed = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (total < displays && std::chrono::steady_clock::now() < listed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    *offered = OfferedDisplays(runtime, writer, &total);
  }
  return AnswerNetCalibDialog(runtime, writer, LW_NOTIFY_NEXT);
}

// The user's decision on a network session's end report: finish (member 4 of its standard
// interaction). False when it cannot be given.
bool FinishNetCalib(int32_t interaction) {
  constexpr lw::ELWUMA_GUICtrlTyp kDecision = static_cast<lw::ELWUMA_GUICtrlTyp>(22);
  const int32_t finish = LW_NOTIFY_NEXT;
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, kDecision, &finish, sizeof finish) != 1) {
    block.Free();
    return false;
  }
  int err = 0;
  const int set = LWSetInteractData(interaction, 4, block, &err, kWaitMs);
  block.Free();
  return set == 1;
}

// The sessions' and steps' classes registered and the driver's front-end window made, once.
bool EnsureFrontend(lw::SLWCoreRuntime* runtime, std::unique_ptr<FrontendWindow>* window) {
  if (*window != nullptr) return true;
  if (RegisterSessionClasses() != 1 || RegisterStepClasses() != 1) return false;
  *window = std::make_unique<FrontendWindow>();
  int err = 0;
  runtime->frontend.SetFrontendWindow((*window)->Handle(), &err, kWaitMs);
  return true;
}

// A network calibration as the front end starts it (category 2, code 9). Nothing names its
// cores, so the front end is asked for them: the linked cores, or, with a chosen core, that core
// alone in a run started interactive; either run's display choice is then confirmed as it stands.
// A run that fails, or an interactive one that went well, shows its end report and waits: the
// user finishes there. "exit=N" with the session's exit code, "report=E" with the word of the end
// report answered (the code of the run's end, 10 after a run that went well; "none").
std::string NetCalib(lw::SLWCoreRuntime* runtime, std::unique_ptr<FrontendWindow>* window,
                     CLWAgent* writer, const std::string& chosen,
                     const std::vector<std::string>& linked, uint32_t endWaitMs = 60000,
                     size_t displays = 0) {
  if (!EnsureFrontend(runtime, window)) return "exit=unregistered";
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 9;
  if (!chosen.empty()) request.params[3] = kRunFrontend | kRunInteractive;
  int err = 0;
  if (LWBehaviourRequest(request, &err, 1, kWaitMs) != 1) return "exit=refused";
  const std::vector<std::string> cores = chosen.empty() ? linked : std::vector{chosen};
  if (!ChooseCores(runtime, window->get(), writer, cores)) return "exit=unchosen";
  // The run is interactive (the front end chose its cores): the user chooses the displays once
  // the cores are connected; a run that ends before has none.
  std::string offered;
  ConfirmDisplays(runtime, window->get(), writer, displays, &offered);
  // A core whose link drops sends the session back to the choice of cores, the run given up and
  // its cores let go: the user, who chose the run's cores, closes that choice, and the session
  // ends with its report of the closed choice.
  constexpr int64_t kRemoteCoreSelection = 29;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(endWaitMs);
  const auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
    return static_cast<uint32_t>(std::max<int64_t>(ms, 0));
  };
  // Before each core's runs the user is offered the compounds it holds: none is chosen, so the
  // core calibrates its displays anew.
  constexpr int64_t kCoreCalibration = 31;
  int chosenAgain = 0;
  // A run that fails shows its end report and waits for the user, who reads it and finishes.
  std::string report = "none";
  std::pair<int32_t, int32_t> shown{-1, 0};
  for (int64_t began = 0;
       (began = (*window)->TakeAnyInteractionBeforeEnd({kRemoteCoreSelection, kCoreCalibration},
                                                       left(), &shown)) != -1;) {
    if (began == FrontendWindow::kEndReport) {
      report = std::to_string(shown.second);
      if (!FinishNetCalib(shown.first)) break;
      continue;
    }
    if (began == kCoreCalibration) {
      if (!ChooseNoCompound(runtime, writer)) break;
      continue;
    }
    ++chosenAgain;
    if (!AnswerNetCalibDialog(runtime, writer, LW_NOTIFY_ABORT)) break;
  }
  return "exit=" + std::to_string((*window)->NextEnd(left())) + " offered=" + offered +
         " chosenagain=" + std::to_string(chosenAgain) + " report=" + report;
}

// --- a 3D-model treatment of a set whose displays are another core's -----------------------------

constexpr int32_t kTreatMemberId = 7;
// The network set's mark on its super compound: the set of a network calibration.
constexpr uint32_t kNetworkSetFlag = 0x10000;

// A display's calibration as the store and the set file keep it: the display's device record,
// of the set's creation time, with the projector and camera images a record needs to be whole
// (a core keeps a compound only while every member's record is there).
std::unique_ptr<lw::SLWCalibData> MakeDisplayRecord(const lw::SLWDeviceInfo& device, size_t i) {
  auto record = std::make_unique<lw::SLWCalibData>();
  record->PrjInfo = device;
  record->tmCreated = kSuperCreated;
  const std::u16string name = u"TREATED" + std::u16string(1, static_cast<char16_t>(u'1' + i));
  name.copy(record->name, std::size(record->name) - 1);
  // A member of NAME's display compound.
  record->MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
  record->compoundID = kTreatMemberId;
  // A colour kind whose record keeps the projector map the treatment sends (its texture
  // coordinates).
  record->MethDesc.tCorrColor = 1;
  record->MethDesc.tCorrGeom = 3;
  record->VCDef.points.Extend(4);
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "projector", 8, 4, 6, 1, 0, 0, 0);
  lw::SLWImage::Create(&record->PrjBmp, &desc, 1);
  lw::SLWImageDesc::Set(&desc, "camera", 8, 4, 6, 1, 0, 0, 0);
  lw::SLWImage::Create(&record->CamBmp, &desc, 1);
  return record;
}

// NAME's display compound over its displays, a member of the super compound.
std::unique_ptr<lw::SLWCalibData> MakeMemberCompound(const std::vector<lw::SLWDeviceInfo>& outputs) {
  auto compound = std::make_unique<lw::SLWCalibData>();
  compound->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound |
                                 kExtCalibSuperCompoundMember;
  compound->compoundID = kTreatMemberId;
  compound->superCompoundID = kSuperId;
  compound->tmCreated = kSuperCreated;
  compound->VCDef.points.Extend(4);
  for (const lw::SLWDeviceInfo& device : outputs) {
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo = device;
    compound->ScatterCalib.PushBack(node);
  }
  return compound;
}

// This core's store emptied, then holding the records (0 when one was refused).
int StoreOnly(lw::SLWCoreRuntime* runtime, CLWAgent* writer,
              const std::vector<lw::SLWCalibData*>& records) {
  CLWDataSet* store = nullptr;
  int err = 0;
  if (runtime->dataSetRegistry.LockByName(kDataSetNameAbstractResources, writer, true, &store,
                                          kWaitMs, &err) != 1) {
    return 0;
  }
  const int32_t every = -1;
  store->WriteLocked(writer, kChannelRemoveCalibsOfResource, &every);
  int stored = 1;
  for (lw::SLWCalibData* r : records) {
    if (store->WriteLocked(writer, kChannelCalibEntry, r) < 0) stored = 0;
  }
  CLWDataSet::UnlockAndNotify(writer, store, nullptr, false);
  return stored;
}

// The display pose file a calibration writes beside the set for NAME's display: the display's
// name and the set's creation time, with the pose the rig gives projector i.
bool WriteDisplayPose(const std::string& folder, const std::string& core,
                      const lw::SLWDeviceInfo& device, const lwos::rig::VirtualRig& rig, size_t i,
                      std::string* path) {
  lw::SLWDisplayPoseRecord record;
  record.device = device;
  record.pose = step_testing::ProjectorPose(rig.geometry(), i);
  std::vector<char> bytes(lw::kDisplayPoseSize);
  std::memcpy(bytes.data(), &record, bytes.size());
  std::memcpy(bytes.data() + lw::kPoseFileCreatedAt, &kSuperCreated, sizeof kSuperCreated);
  std::memset(bytes.data() + lw::kPoseFileCoreNameAt, 0, 72);
  std::memcpy(bytes.data() + lw::kPoseFileCoreNameAt, core.data(), std::min<size_t>(core.size(), 71));
  *path = folder + "DisplayPose" + std::to_string(i + 1) + ".dpp";
  std::ofstream out(*path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The running treating session's step and the error it last ended a step with; step -1 when
// none runs.
std::pair<int32_t, int32_t> TreatingStep(lw::SLWCoreRuntime* runtime) {
  auto* session = dynamic_cast<CLWSA_3DModelTreating*>(
      runtime->agentRegistry.FindByType(CLWSA_3DModelTreating::kAgentType, kWaitMs, nullptr));
  if (session == nullptr) return {-1, 0};
  return {session->LoadStep(), session->exitCode};
}

// A 3D-model treatment (category 2, code 12, without the user) of a network set whose displays
// are all NAME's: this core's set OWN-SET holds the super compound whose display table names
// NAME and its set; NAME's set, saved as REMOTE-SET in NAME's folder for NAME to load when the
// session asks, holds the same super compound with its display compound over NAME's outputs and
// their records; each display's pose file beside this core's set holds the pose the rig gives
// its projector. The session loads both sets, assembles them, renders on this core's model view
// output and computes each display's mesh on the model (a plane over the rig's screen), which is
// held against the rig: "displays=N exit=E meshK=RMS/WORST/COMPARED .. s=SECONDS" in mm.
std::string ModelTreat(lw::SLWCoreRuntime* runtime, std::unique_ptr<FrontendWindow>* window,
                       CLWAgent* writer, const lwos::rig::VirtualRig* rig, const std::string& core,
                       const std::string& ownSet, const std::string& remoteSet) {
  if (rig == nullptr) return "rig=none";
  std::vector<lw::SLWDeviceInfo> outputs = RemoteOutputs(runtime, writer, core);
  outputs.resize(std::min(outputs.size(), rig->projectorCount()));
  if (outputs.empty() || ownSet.size() < 5) return "displays=0";
  const std::string file = std::filesystem::path(ownSet).filename().string();
  // The super compound of the network set: NAME's names its display compound as its member,
  // this core's (which has no displays in it) none.
  const auto makeSuper = [&](bool withMember) {
    std::unique_ptr<lw::SLWCalibData> made = MakeSuperRecord(core, file, kTreatMemberId);
    made->MethDesc.fExtCalib |= kNetworkSetFlag;
    made->PrjInfo.resID = 0;
    if (withMember) {
      auto* member = new lw::SLWCalibDisplayNode();
      member->tScatterCorr = lw::kScatterCorrMemberCompound;
      member->tileID = kTreatMemberId;
      made->ScatterCalib.PushBack(member);
    }
    return made;
  };
  std::unique_ptr<lw::SLWCalibData> super = makeSuper(true);
  std::unique_ptr<lw::SLWCalibData> ownSuper = makeSuper(false);
  std::unique_ptr<lw::SLWCalibData> compound = MakeMemberCompound(outputs);
  std::vector<std::unique_ptr<lw::SLWCalibData>> displays;
  std::vector<lw::SLWCalibData*> remotePart{super.get(), compound.get()};
  for (size_t i = 0; i < outputs.size(); ++i) {
    displays.push_back(MakeDisplayRecord(outputs[i], i));
    remotePart.push_back(displays.back().get());
  }
  // NAME's part first, then this core's own set, which becomes the set the treatment takes.
  if (StoreOnly(runtime, writer, remotePart) != 1) return "stored=0";
  if (std::string failed = SaveThisCoresSet(runtime, remoteSet); !failed.empty()) return failed;
  if (StoreOnly(runtime, writer, {ownSuper.get()}) != 1) return "stored=0";
  if (std::string failed = SaveThisCoresSet(runtime, ownSet); !failed.empty()) return failed;
  // Loaded again, as a calibration's set is: the set the treatment takes is the one loaded last.
  SLWUMA_BehaviourRequest load;
  load.category = 10;
  load.code = 15;
  load.fFlags = 143;
  std::snprintf(load.path, sizeof load.path, "%s", ownSet.c_str());
  int loadErr = 0;
  if (runtime->frontend.PostBehaviourRequest(&load, &loadErr, true, kWaitMs) != 1)
    return "loaded=0/" + std::to_string(loadErr);
  const std::string folder = ownSet.substr(0, ownSet.size() - 4) + "/";
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  std::vector<std::string> poses(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (!WriteDisplayPose(folder, core, outputs[i], *rig, i, &poses[i])) return "pose=unwritten";
  }

  if (!EnsureFrontend(runtime, window)) return "exit=unregistered";
  const auto begin = std::chrono::steady_clock::now();
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 12;
  int err = 0;
  if (LWBehaviourRequest(request, &err, 1, kWaitMs) != 1) return "exit=refused";
  // The computation is done when every display's mesh (written whole under its name) and mask
  // (written after it) are there; an end before that is the session's failure.
  const auto computed = [&] {
    for (const std::string& pose : poses) {
      if (!std::filesystem::exists(pose + ".mesh") || !std::filesystem::exists(pose + ".mask"))
        return false;
    }
    return true;
  };
  // A message dialog is the session's failure too (a run without the user shows its errors).
  constexpr int64_t kMessageDialog = 9;
  int32_t exit = 0;
  const auto deadline = begin + std::chrono::seconds(180);
  std::pair<int32_t, int32_t> step{-1, 0};
  while (!computed() && std::chrono::steady_clock::now() < deadline) {
    step = TreatingStep(runtime);
    if ((*window)->TakeInteraction(kMessageDialog, 0)) {
      exit = -1;
      break;
    }
    exit = (*window)->NextEnd(100);
    if (exit != -1000) break;
    exit = 0;
  }
  if (exit == 0) step = TreatingStep(runtime);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::ostringstream answer;
  answer << "displays=" << outputs.size() << " exit=" << exit << " step=" << step.first
         << " error=" << step.second;
  for (size_t i = 0; i < poses.size(); ++i) {
    const step_testing::MeshErrors e =
        step_testing::MeshErrorsAgainstRig(*rig, i, poses[i] + ".mesh");
    char figures[96];
    std::snprintf(figures, sizeof figures, " mesh%zu=%.3f/%.3f/%d", i + 1, e.rms, e.worst,
                  e.read ? e.compared : -1);
    answer << figures;
  }
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, " s=%.1f", seconds);
  answer << elapsed;
  return answer.str();
}

// The treatment that modeltreat started, computed again onto a model of the rig's wall named by
// a content space, as its model selection asks it (net_model_maps.h).
std::string ModelSpace(lw::SLWCoreRuntime* runtime, std::unique_ptr<FrontendWindow>* window,
                       CLWAgent* writer, const lwos::rig::VirtualRig* rig,
                       const std::string& ownSet) {
  if (rig == nullptr || *window == nullptr) return "rig=none";
  constexpr int64_t kMessageDialog = 9;
  return net_model_maps::TreatOntoWallModel(runtime, writer, *rig, ownSet, [&](uint32_t ms) {
    return (*window)->TakeInteraction(kMessageDialog, 0) || (*window)->NextEnd(ms) != -1000;
  });
}

// A frame whose centre and a point near its corner are white.
bool ShowsWhite(const cv::Mat& frame) {
  const auto green = [&](double fx, double fy) {
    return frame.at<cv::Vec4b>(static_cast<int>(frame.rows * fy),
                               static_cast<int>(frame.cols * fx))[1];
  };
  return green(0.5, 0.5) > 240 && green(0.1, 0.1) > 240;
}

// The rig LW_RIG names (with the projectors this process serves and the directory their frames
// are handed over through, LW_RIG_SERVES and LW_RIG_SHARE), else the default rig; made active.
std::shared_ptr<lwos::rig::VirtualRig> MakeCoreRig(std::string* why) {
  const char* named = std::getenv("LW_RIG");
  if (named != nullptr && *named != '\0') {
    return lwos::rig::ActivateRigFromEnvironment(why) ? lwos::rig::ActiveRig() : nullptr;
  }
  std::shared_ptr<lwos::rig::VirtualRig> rig =
      lwos::rig::VirtualRig::Create(lwos::rig::DefaultRig(), why);
  if (rig != nullptr) lwos::rig::ActivateRig(rig);
  return rig;
}

// Whether this core's camera sees the centre of projector P lit (whichever process presents
// it), taking frames at the camera's rate until it does, for a bounded time or, with frames
// above 0, for that many frames: "yes LEVEL", "no LEVEL" or "unseen" when the camera does not
// see that point.
std::string CameraSeesLit(lwos::rig::VirtualRig& rig, size_t projector, int frames) {
  if (projector >= rig.projectorCount()) return "unseen";
  const lwos::rig::Intrinsics& in = rig.model().projectors[projector].intrinsics;
  cv::Vec3d point;
  cv::Point2d pixel;
  if (!rig.geometry().ProjectorPixelToSurface(projector, {in.width * 0.5, in.height * 0.5},
                                              &point) ||
      !rig.geometry().SurfaceToCamera(point, &pixel)) {
    return "unseen";
  }
  const auto interval = std::chrono::microseconds(1'000'000 / rig.model().camera.fps);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int level = 0;
  cv::Mat frame;
  do {
    rig.TakeFrame(&frame);
    level = frame.at<cv::Vec3b>(cvRound(pixel.y), cvRound(pixel.x))[1];
    if (level > 128) return "yes " + std::to_string(level);
    if (frames > 0 && --frames == 0) break;
    std::this_thread::sleep_for(interval);
  } while (std::chrono::steady_clock::now() < deadline);
  return "no " + std::to_string(level);
}

// --- a rig core's own calibration and its accuracy ------------------------------------------------

// The front end of a core on the rig, as the desk program on each PC is one: on a thread of its
// own it answers the dialogs of the calibrations other cores ask this core for, as the rig tests'
// front end answers them, and keeps each run's interactions with their times. Made before the
// core starts, which is given its window in the start record as the desk program gives it.
class RigFrontEnd {
 public:
  explicit RigFrontEnd(lw::SLWCoreRuntime* runtime) {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this, runtime] { Run(runtime); });
    changed_.wait(lock, [this] { return started_; });
  }
  // The window the core tells of its interactions (null when it could not be made).
  lwos::HWND Handle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
  }
  ~RigFrontEnd() {
    stop_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (player_ != nullptr) player_->Wake();
    }
    thread_.join();
  }
  // The runs played so far: "runs=N well=W" and, of the last, each interaction's type and the
  // seconds from the first to it ("steps=T@S,..").
  std::string Runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t well = 0;
    for (const lw::testing_support::CalibrationRun& r : runs_) well += r.endedWell ? 1 : 0;
    std::ostringstream text;
    text << "runs=" << runs_.size() << " well=" << well;
    if (!runs_.empty() && !runs_.back().begins.empty()) {
      const lw::testing_support::CalibrationRun& last = runs_.back();
      char step[48];
      text << " steps=";
      for (size_t i = 0; i < last.interactions.size(); ++i) {
        std::snprintf(step, sizeof step, "%s%zu@%.1f", i == 0 ? "" : ",",
                      static_cast<size_t>(last.interactions[i]), last.begins[i] - last.begins[0]);
        text << step;
      }
      std::snprintf(step, sizeof step, " s=%.1f", last.seconds - last.begins[0]);
      text << step;
    }
    return text.str();
  }

 private:
  void Run(lw::SLWCoreRuntime* runtime) {
    lw::testing_support::HostWindow window("LWNetRigFrontend");
    lw::testing_support::FrontEndPlayer player(window.hwnd,
                                               {&LWBehaviourRequest, &LWSetInteractNotify});
    int err = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window.hwnd;
      player_ = window.hwnd != nullptr ? &player : nullptr;
      started_ = true;
    }
    changed_.notify_all();
    constexpr uint32_t kRunLimitMs = 60 * 60 * 1000;
    while (window.hwnd != nullptr && !stop_) {
      lw::testing_support::CalibrationRun run = player.Play(kRunLimitMs, &stop_);
      std::lock_guard<std::mutex> lock(mutex_);
      if (run.ended) runs_.push_back(std::move(run));
    }
    runtime->frontend.SetFrontendWindow(nullptr, &err, kWaitMs);
    std::lock_guard<std::mutex> lock(mutex_);
    player_ = nullptr;
    window_ = nullptr;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  lwos::HWND window_ = nullptr;
  std::atomic<bool> stop_{false};
  lw::testing_support::FrontEndPlayer* player_ = nullptr;
  std::vector<lw::testing_support::CalibrationRun> runs_;
  std::thread thread_;
};

// What this core's last calibration left in its store, held against the rig: per display
// "dP=RMS/MAX" (the rig's projector P, content pixels of this core's compound) and the overlap's
// registration "seam=RMS/MAX/CELLS"; "compound=none" (with the fault) when nothing was stored.
// With a file (not "-"), the displays' landing errors go there as the seam across cores is
// measured from them: a line "scale S" (content pixels per camera pixel), then per camera cell of
// each display "P CX CY DX DY" (the rig's projector, the cell, its mean error in camera pixels).
std::string MeasureOwnCalibration(const lwos::rig::VirtualRig& rig, const std::string& file) {
  const StoredCompound stored = TakeStoredCompound(rig, kWaitMs);
  if (!stored.found) return "compound=none " + stored.fault;
  if (file != "-") {
    std::ofstream out(file);
    out << "scale " << stored.figures.contentScale << "\n";
    for (const auto& [projector, field] : stored.figures.landings) {
      for (const auto& [cell, sum] : field) {
        const cv::Point2d mean = sum.first / sum.second;
        out << projector << ' ' << cell.first << ' ' << cell.second << ' ' << mean.x << ' '
            << mean.y << "\n";
      }
    }
    if (!out) return "landings=unwritten";
  }
  std::ostringstream answer;
  answer << "compounds=" << stored.compounds;
  char figures[96];
  for (const DisplayFigures& d : stored.figures.displays) {
    std::snprintf(figures, sizeof figures, " d%zu=%.3f/%.3f", d.projector, d.geometry.rmsContent,
                  d.geometry.maxContent);
    answer << figures;
  }
  std::snprintf(figures, sizeof figures, " seam=%.3f/%.3f/%zu", stored.figures.overlapRms,
                stored.figures.overlapMax, stored.figures.overlapCells);
  answer << figures;
  return answer.str();
}

bool StartController(lw::SLWCoreRuntime* runtime) {
  SLWUMA_BehaviourRequest start;
  start.category = 1;
  start.code = 1;
  int err = 0;
  if (LWBehaviourRequest(start, &err, 1, kWaitMs) != 1) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    CLWAgent* agent =
        runtime->agentRegistry.FindByType(kNetworkControllerAgentType, kWaitMs, nullptr);
    if (agent != nullptr && agent->LoadStep() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s [rig-]remote|[rig-]controller ADDRESS NCI-PORT NII-PORT FOLDER\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  // "rig-remote" and "rig-controller": the role on a virtual rig.
  const bool onRig = mode.rfind("rig-", 0) == 0;
  const std::string role = onRig ? mode.substr(4) : mode;
  if (onRig) {
    std::string why;
    rig = MakeCoreRig(&why);
    if (rig == nullptr) {
      std::printf("failed to make the rig: %s\n", why.c_str());
      return 1;
    }
    // Mesa's worker threads live as long as the process once a context was made: made before
    // the threads are counted.
    { auto warm = lwos::gfx::HeadlessContext::Create(nullptr, &why); }
    lwos::gfx::InstallX11Windows();
  }
  lw::InitLibraryState();
  if (lw::RegisterOutputDataSetClasses() != 1 || lw::RegisterContentCacheStore() != 1 ||
      RegisterDxDisplayAgent(nullptr) != 1 || RegisterNetPresenterClass() != 1 ||
      lw::GlobalCoreRuntime == nullptr) {
    std::printf("failed to prepare the core\n");
    return 1;
  }
  // A core on the rig calibrates its own displays through its view of the rig's camera.
  if (std::string why; onRig && !RegisterRigCalibrationClasses(&why)) {
    std::printf("failed to prepare the core for calibrations: %s\n", why.c_str());
    return 1;
  }
  SLWAppFrontendData data;
  std::memset(&data, 0, sizeof data);
  data.bUseWebCtrl = data.bUseUdpCtrl = data.qNciRecvBuffer = -1;
  data.hInstance = lwos::GetModuleHandle(nullptr);
  std::snprintf(data.strDataPath, sizeof data.strDataPath, "%s/", argv[5]);
  // The first start of the process leaves its process-wide helpers: counted from after it.
  data.bUseNci = -1;
  if (LWInit(&data) != 0) {
    std::printf("failed to start the core\n");
    return 1;
  }
  LWTerminate(kInfinite);
  const int threadsBefore = lw::nettest::Threads();
  const int descriptorsBefore = lw::nettest::OpenDescriptors();
  lw::GlobalNciParam.uidCore = role == "controller" ? 0 : 1;
  lw::GlobalNciParam.tmWaitNetwork = NetworkWaitMs();
  lw::GlobalNciParam.tmCyclicWait = 500;
  data.bUseNci = 1;
  data.portNci = static_cast<uint16_t>(std::atoi(argv[3]));
  data.portNii = static_cast<uint16_t>(std::atoi(argv[4]));
  std::snprintf(data.strNciIp, sizeof data.strNciIp, "%s", argv[2]);
  // As a front end names its core: the name the other cores know it by, which is also the host
  // its NCI server listens on (and the sender every request of its controller carries).
  std::snprintf(data.strNetworkInterfaceName, sizeof data.strNetworkInterfaceName, "%s", argv[2]);
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  // The core opens its display configuration once, as it starts, with the front-end window it
  // knows then: a window given only after the start would be told of it on some runs only.
  std::unique_ptr<RigFrontEnd> rigFrontEnd;
  if (onRig && role == "remote") {
    rigFrontEnd = std::make_unique<RigFrontEnd>(runtime);
    data.hFrontendWnd = rigFrontEnd->Handle();
  }
  int err = 0;
  if (LWInit(&data) != 0 || runtime->networkServices.IsNciAvailable(&err, kInfinite) != 1) {
    std::printf("failed to start the core's NCI server (%d)\n", err);
    return 1;
  }
  if (onRig && SetRigCameraLatency() != 1) {
    std::printf("failed to set the rig camera's latency\n");
    LWTerminate(kInfinite);
    return 1;
  }
  std::unique_ptr<Controller> controller;
  std::unique_ptr<FrontendWindow> frontend;
  std::vector<std::string> linked;  // the cores the controller was linked to by "connect"
  if (role == "controller") {
    if (!StartController(runtime)) {
      std::printf("failed to start the network controller\n");
      LWTerminate(kInfinite);
      return 1;
    }
    controller = std::make_unique<Controller>(runtime);
  }
  std::printf("ready %s\n", argv[2]);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    std::string core;
    words >> command >> core;
    if (command == "quit") break;
    std::string answer = "unknown";
    if (controller != nullptr) {
      const auto begin = std::chrono::steady_clock::now();
      if (command == "connect") {
        answer = std::to_string(controller->Error(kNetCtrlConnect, core));
        if (answer == "0") linked.push_back(core);
      } else if (command == "disconnect") {
        answer = std::to_string(controller->Error(kNetCtrlDisconnect, core));
        std::erase(linked, core);
      } else if (command == "devices") {
        answer = controller->Devices(core);
      } else if (command == "list") {
        answer = std::to_string(controller->Error(kNetCtrlListExchangeFiles, core));
      } else if (command == "compounds") {
        answer = std::to_string(controller->Error(kNetCtrlListCompounds, core));
      } else if (command == "start") {
        answer = controller->Start(core);
      } else if (command == "present") {
        answer = controller->Present(core);
      } else if (command == "white") {
        int32_t display = -1;
        words >> display;
        answer = controller->White(core, display);
      } else if (command == "saveset") {
        std::string file;
        words >> file;
        answer = std::to_string(controller->SaveSet(core, file));
      } else if (command == "superpresent") {
        std::string file;
        std::string saveAs;
        words >> file >> saveAs;
        answer = SuperPresent(runtime, controller->Agent(), core, file, saveAs);
      } else if (command == "superagent") {
        std::string file;
        words >> file;
        answer = SuperAgent(runtime, &frontend, controller->Agent(), core, file);
      } else if (command == "superplay") {
        answer = SuperPlay(frontend.get(), argv[5]);
      } else if (command == "afterloss") {
        answer = AfterLoss(runtime, controller.get(), core);
      } else if (command == "supercompound") {
        std::string file;
        words >> file;
        answer = SuperCompound(runtime, controller.get(), core, file);
      } else if (command == "modeltreat") {
        std::string ownSet;
        std::string remoteSet;
        words >> ownSet >> remoteSet;
        answer = ModelTreat(runtime, &frontend, controller->Agent(), rig.get(), core, ownSet,
                            remoteSet);
      } else if (command == "modelspace") {
        std::string ownSet;
        words >> ownSet;
        answer = ModelSpace(runtime, &frontend, controller->Agent(), rig.get(), ownSet);
      } else if (command == "netcalib") {
        answer = NetCalib(runtime, &frontend, controller->Agent(), "", linked);
      } else if (command == "rigcalib") {
        // The calibrations on a rig take minutes: the bound of the run's end, in seconds, and
        // the number of displays the run is to offer before they are chosen.
        uint32_t seconds = 0;
        size_t displays = 0;
        std::istringstream(core) >> seconds;
        words >> displays;
        answer = NetCalib(runtime, &frontend, controller->Agent(), "", linked, seconds * 1000,
                          displays);
      } else if (command == "netcalibsel") {
        answer = NetCalib(runtime, &frontend, controller->Agent(), core, linked);
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - begin)
                          .count();
      answer += " ms=" + std::to_string(ms);
    }
    if (rig != nullptr && command == "sees") {
      int frames = 0;
      words >> frames;
      answer = CameraSeesLit(*rig, static_cast<size_t>(std::atoi(core.c_str())), frames);
    }
    if (rig != nullptr && controller == nullptr && command == "treated") {
      // "treated POSE-FOLDER": the folder of the controller's pose files.
      answer = net_model_maps::TreatedMaps(runtime, *rig, core);
    }
    if (rig != nullptr && command == "measure") {
      answer = MeasureOwnCalibration(*rig, core);
      if (rigFrontEnd != nullptr) answer += " " + rigFrontEnd->Runs();
    }
    if (rig != nullptr && command == "shows") {
      const size_t projector = static_cast<size_t>(std::atoi(core.c_str()));
      const bool white =
          projector < rig->projectorCount() &&
          !rig->WaitForPresented(projector, ShowsWhite, std::chrono::milliseconds(kWaitMs * 2))
               .empty();
      answer = white ? "yes" : "no";
    }
    std::printf("%s %s %s\n", command.c_str(), core.c_str(), answer.c_str());
    std::fflush(stdout);
  }
  controller.reset();
  rigFrontEnd.reset();
  LWTerminate(kInfinite);
  frontend.reset();
  const int threads = lw::nettest::SettledThreads(threadsBefore);
  const int descriptors = lw::nettest::SettledDescriptors(descriptorsBefore);
  std::printf("stopped threads=%d/%d descriptors=%d/%d\n", threads, threadsBefore, descriptors,
              descriptorsBefore);
  std::fflush(stdout);
  if (rig != nullptr) lwos::rig::DeactivateRig();
  return threads <= threadsBefore && descriptors <= descriptorsBefore ? 0 : 1;
}
