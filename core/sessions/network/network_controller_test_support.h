#pragma once
// A stand-in network controller for the session tests: a thread that owns the real request queue
// "NETWORK_CONFIG" and answers each request as the network controller does (the command and
// core name back, the error word set, the reply in place of the payload). Include after
// GoogleTest.
#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/runtime/records/session_records.h"
#include "core/sessions/frame/session_test_support.h"

namespace LWRunTimeEnvironement::session_testing {

constexpr uint32_t kCompoundRecord = 103632;

// What the stand-in controller answers for one core: an error per command (0 answers).
struct CoreScript {
  std::map<int32_t, int32_t> errors;
  int32_t compounds = 0;
  std::vector<lw::SLWCalibCompound> records;  // the compound list it sends (else zeroed ones)
  // The list it sends once it was asked to load a file (command 10); empty: records.
  std::vector<lw::SLWCalibCompound> recordsAfterLoad;
  std::string loaded;  // the file it was asked to load
  // The list it sends once it was asked for a calibration run (a behaviour request of code 6),
  // as a core holds the compound its run made; empty: as before.
  std::vector<lw::SLWCalibCompound> recordsAfterRun;
  bool ran = false;
  std::string refusedFile;  // a file whose load it refuses (error 48)
  // The files of its exchange folder as it lists them (command 15): a count, then one 320-byte
  // entry per file with its name 44 bytes in.
  std::vector<std::string> files;
  // The answer of a calibration item (command 13) for a display id, behind the request's head.
  std::function<std::vector<uint8_t>(int32_t displayId)> item;
  // The answer to a data block (command 14) for the block it was sent, and the error it sets
  // (0 answers); unset: the block back.
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& block, int32_t* error)> change;
  // The display list its network presenter offers: request 18 answers it behind the query.
  std::vector<lw::SLWRemoteDisplayEntry> displays;
  // Its presenter takes the displays chosen (request 20) only once the test lets it
  // (TakeHeldSelections), as a presenter still linking its outputs.
  bool holdsSelections = false;
  std::vector<std::vector<uint8_t>> heldSelections;
  bool late = false;  // its answers wait until the test lets them go (Release)
  // A save of its set (command 9 with the set target) is reported served through the core's
  // mirror, when there is one, with this result, as a core reports it once written; unset: the
  // core never reports it (it ended in the middle of its save).
  std::optional<int32_t> savedResult = 1;
  std::vector<int32_t> lateCommands;  // only the answers of these commands wait so
  // An error for a behaviour request (command 2) by the request's code.
  std::map<int32_t, int32_t> requestErrors;
  // An error for every request of the command after its first (the core went away meanwhile).
  std::map<int32_t, int32_t> laterErrors;
  std::map<int32_t, int32_t> served;  // requests served, by command
};

class StandInController {
 public:
  StandInController(CLWDataSet* queue, CLWAgent* owner) : queue_(queue), owner_(owner) {
    thread_ = std::thread([this] { Run(); });
  }
  ~StandInController() {
    stop_ = true;
    thread_.join();
    for (auto& entry : held_) {
      for (auto* request : entry.second) {
        request->Release();
        delete request;
      }
    }
  }
  // Called on the controller's thread after a request was served (no lock held), as a remote
  // core reacts to it: the core, the command and the payload the request carried.
  using Reaction = std::function<void(const std::string&, int32_t, const std::vector<uint8_t>&)>;
  void React(Reaction reaction) {
    std::lock_guard<std::mutex> lock(mutex_);
    reaction_ = std::move(reaction);
  }
  // Called on the controller's thread as each request is taken, before it is answered (the
  // requester still waits at the step that sent it): the core and the command.
  using Observer = std::function<void(const std::string&, int32_t)>;
  void Observe(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
  }
  void Script(const std::string& core, CoreScript script) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[core] = script;
  }
  // An entry the core's presenter lists from now on (a calibration it took, say).
  void AddDisplay(const std::string& core, const lw::SLWRemoteDisplayEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_[core].displays.push_back(entry);
  }
  // The core's presenter no longer lists the entry of that index and kind.
  void RemoveDisplay(const std::string& core, int32_t index, int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& displays = scripts_[core].displays;
    displays.erase(std::remove_if(displays.begin(), displays.end(),
                                  [&](const lw::SLWRemoteDisplayEntry& e) {
                                    return e.resID == index && e.tKind == kind;
                                  }),
                   displays.end());
  }
  // With holdSelections set, the cores' presenters take no selection of a calibration entry
  // (kind 4): they never show the super compound.
  std::atomic<bool> holdSelections{false};
  // The core's link is gone: every later request to it is answered as one to a core without a
  // link (21), and answers held back for it never come.
  void Lose(const std::string& core) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.erase(core);
    for (auto* request : held_[core]) {
      request->Release();
      delete request;
    }
    held_[core].clear();
  }
  // The selections the core's presenter held back are taken now, and later ones at once.
  void TakeHeldSelections(const std::string& core) {
    std::lock_guard<std::mutex> lock(mutex_);
    CoreScript& script = scripts_[core];
    script.holdsSelections = false;
    for (const std::vector<uint8_t>& asked : script.heldSelections) TakeSelection(core, asked, &script);
    script.heldSelections.clear();
  }
  // The answers held back for a late core go out now, and later ones go out at once.
  void Release(const std::string& core) {
    std::vector<lw::SLWNetCtrlRequest*> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      scripts_[core].late = false;
      scripts_[core].lateCommands.clear();
      held.swap(held_[core]);
    }
    SLWDataSetHold hold(queue_, true, owner_, kWait);
    ASSERT_TRUE(hold.IsHeld());
    for (auto* request : held) {
      if (queue_->WriteLocked(owner_, kChannelNetReply, &request) != 1) delete request;
    }
  }
  // The file a core was asked to load.
  std::string Loaded(const std::string& core) {
    std::lock_guard<std::mutex> lock(mutex_);
    return scripts_[core].loaded;
  }
  // The payload of the last request of that command a core was sent.
  std::vector<uint8_t> Payload(const std::string& core, int32_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_[core][command];
  }
  // The payloads of every request of that command a core was sent, in order.
  std::vector<std::vector<uint8_t>> Payloads(const std::string& core, int32_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    return history_[core][command];
  }
  // The commands each core was sent, in order, once at least count have come (bounded).
  std::vector<int32_t> Sent(const std::string& core, size_t count = 0, uint32_t waitMs = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    served_.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [&] { return sent_[core].size() >= count; });
    return sent_[core];
  }
  // The commands a core was sent, once the last of them is that command (bounded): a run's
  // release reaches the controller after its end report.
  std::vector<int32_t> SentUntilLast(const std::string& core, int32_t command,
                                     uint32_t waitMs = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    served_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
      return !sent_[core].empty() && sent_[core].back() == command;
    });
    return sent_[core];
  }

 private:
  void Run() {
    while (!stop_) {
      const bool served = ServeOne();
      std::vector<std::function<void()>> reactions;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        reactions.swap(reactions_);
      }
      for (auto& reaction : reactions) reaction();
      if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 public:
  // A set save (the 272-byte record: name, target 143 or 144) reported served through the
  // core's mirror with the script's result (a test reports a save itself once it let it wait).
  void ReportSave(const std::string& core, const std::vector<uint8_t>& asked,
                const CoreScript& script) {
    if (!script.savedResult.has_value() || asked.size() != 272) return;
    int32_t target = 0;
    std::memcpy(&target, asked.data() + 260, sizeof target);
    if (target != 143 && target != 144) return;
    SLWUMA_BehaviourRequest served;
    served.category = kCategorySaveCalibSet;
    served.code = 15;
    std::snprintf(served.path, sizeof served.path, "/exchange/%s",
                  reinterpret_cast<const char*>(asked.data()));
    served.origin = 2;
    served.params[1] = 1;
    served.result = *script.savedResult;
    // Before the answer (a core may report before its answer arrives): the session finds the
    // report when the answer comes.
    CLWDataSet* feature = nullptr;
    const std::string name = core + kRemoteCoreFeatureSuffix;
    if (owner_->core->dataSetRegistry.FindByName(name.c_str(), &feature, kWait, nullptr) == 1) {
      std::vector<uint8_t> block(sizeof(SLWRemoteCoreEventPayload) + kWireRequestSize);
      SLWRemoteCoreEventPayload head;
      head.event.code = kFeatureRequestWithPayload;
      head.event.values[0] = served.result;
      head.payloadSize = kWireRequestSize;
      std::memcpy(block.data(), &head, sizeof head);
      BehaviourRequestToWire(served, block.data() + sizeof head);
      SLWDataSetHold hold(feature, true, owner_, kWait);
      if (hold.IsHeld()) feature->WriteLocked(owner_, kChannelFeatureEventWithPayload, block.data());
    }
  }
  // A display-selection list (16-byte head {agent type, presenter, count, 0}, then 100-byte
  // changes {display, monitor, kind, ..., +96 select}) taken by the core's presenter as a
  // network presenter takes it: its list shows the displays (de)selected, and a change of the
  // list is told through the core's mirror as a change of the list's member.
  void TakeSelection(const std::string& core, const std::vector<uint8_t>& asked,
                     CoreScript* script) {
    constexpr size_t kHead = 16, kChange = 100;
    int32_t head[4] = {};
    if (asked.size() < kHead) return;
    std::memcpy(head, asked.data(), sizeof head);
    if (head[2] <= 0 || head[3] != 0 || asked.size() != kHead + size_t(head[2]) * kChange) return;
    bool changed = false;
    for (int32_t i = 0; i < head[2]; ++i) {
      int32_t change[25];
      std::memcpy(change, asked.data() + kHead + size_t(i) * kChange, sizeof change);
      for (lw::SLWRemoteDisplayEntry& entry : script->displays) {
        if (entry.resID != change[0] || entry.tKind != change[2]) continue;
        if (holdSelections && entry.tKind == lw::kRemoteEntryCalibration) continue;
        changed = changed || (entry.bSelected != 0) != (change[24] != 0);
        entry.bSelected = change[24] != 0 ? 1 : 0;
      }
    }
    const auto interaction = listInteraction_.find(core);
    CLWDataSet* feature = nullptr;
    const std::string name = core + kRemoteCoreFeatureSuffix;
    if (!changed || interaction == listInteraction_.end() ||
        owner_->core->dataSetRegistry.FindByName(name.c_str(), &feature, kWait, nullptr) != 1) {
      return;
    }
    SLWRemoteCoreEvent event;
    event.code = kFeatureMemberChanged;
    event.agentNumber = head[1];
    event.number = interaction->second;
    event.member = 1;
    SLWDataSetHold hold(feature, true, owner_, kWait);
    if (hold.IsHeld()) feature->WriteLocked(owner_, kChannelFeatureEvent, &event);
  }
 private:
  bool ServeOne() {
    SLWDataSetHold hold(queue_, true, owner_, kWait);
    if (!hold.IsHeld()) return false;
    lw::SLWNetCtrlRequest* request = nullptr;
    if (queue_->ReadLocked(owner_, kChannelNetRequest, &request) != 1 || request == nullptr) {
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string core = request->remoteCore;
    sent_[core].push_back(request->command);
    if (observer_) observer_(core, request->command);
    const auto found = scripts_.find(core);
    request->error = found == scripts_.end() ? 21 : 0;  // no link to an unknown core
    std::vector<uint8_t> asked(request->payload.data,
                               request->payload.data + std::max(0, request->payload.count));
    payloads_[core][request->command] = asked;
    history_[core][request->command].push_back(asked);
    if (reaction_) {
      reactions_.push_back([reaction = reaction_, core, command = request->command, asked] {
        reaction(core, command, asked);
      });
    }
    asked.resize(std::max<size_t>(asked.size(), 8));
    request->payload.Reserve(0, false);
    if (found != scripts_.end()) {
      const auto error = found->second.errors.find(request->command);
      if (error != found->second.errors.end()) request->error = error->second;
      const auto later = found->second.laterErrors.find(request->command);
      if (later != found->second.laterErrors.end() && found->second.served[request->command] > 0) {
        request->error = later->second;
      }
      ++found->second.served[request->command];
      if (request->command == 2 && asked.size() >= 404) {
        int32_t code = 0;
        std::memcpy(&code, asked.data() + 4, sizeof code);
        const auto refused = found->second.requestErrors.find(code);
        if (refused != found->second.requestErrors.end()) request->error = refused->second;
        if (code == 6 && request->error == 0) found->second.ran = true;
      }
      if (request->error == 0 && request->command == 12) {
        const std::vector<lw::SLWCalibCompound>& records =
            found->second.ran && !found->second.recordsAfterRun.empty()
                ? found->second.recordsAfterRun
            : found->second.loaded.empty() || found->second.recordsAfterLoad.empty()
                ? found->second.records
                : found->second.recordsAfterLoad;
        const size_t count =
            records.empty() ? static_cast<size_t>(found->second.compounds) : records.size();
        const uint32_t size = kCompoundRecord * static_cast<uint32_t>(count);
        request->payload.Reserve(static_cast<int32_t>(size), false);
        request->payload.count = static_cast<int32_t>(size);
        if (!records.empty()) std::memcpy(request->payload.data, records.data(), size);
      }
      if (request->error == 0 && request->command == 18 && asked.size() >= 108) {
        // The query, then the presenter's display list as a type-34 block.
        const std::vector<lw::SLWRemoteDisplayEntry>& list = found->second.displays;
        const auto bytes = static_cast<uint32_t>(list.size() * sizeof(lw::SLWRemoteDisplayEntry));
        const uint32_t head[5] = {34, 8, 0, bytes, 0};
        const int32_t init[2] = {0, static_cast<int32_t>(list.size())};
        const uint32_t size = 108 + sizeof head + sizeof init + bytes;
        request->payload.Reserve(static_cast<int32_t>(size), false);
        std::memcpy(request->payload.data, asked.data(), 108);
        std::memcpy(request->payload.data + 108, head, sizeof head);
        std::memcpy(request->payload.data + 128, init, sizeof init);
        if (bytes != 0) std::memcpy(request->payload.data + 136, list.data(), bytes);
        request->payload.count = static_cast<int32_t>(size);
      }
      if (request->error == 0 && request->command == 18 && asked.size() >= 108) {
        std::memcpy(&listInteraction_[core], asked.data() + 4, sizeof(int32_t));
      }
      if (request->error == 0 && request->command == 20) {
        if (found->second.holdsSelections) {
          found->second.heldSelections.push_back(asked);
        } else {
          TakeSelection(core, asked, &found->second);
        }
      }
      if (request->error == 0 && request->command == 9) ReportSave(core, asked, found->second);
      if (request->error == 0 && request->command == 15) {
        const std::vector<std::string>& files = found->second.files;
        std::vector<uint8_t> listed(4 + files.size() * 320, 0);
        const auto count = static_cast<uint32_t>(files.size());
        std::memcpy(listed.data(), &count, sizeof count);
        for (size_t i = 0; i < files.size(); ++i) {
          std::memcpy(listed.data() + 4 + i * 320 + 44, files[i].data(),
                      std::min<size_t>(files[i].size(), 259));
        }
        request->payload.Reserve(static_cast<int32_t>(listed.size()), false);
        std::memcpy(request->payload.data, listed.data(), listed.size());
        request->payload.count = static_cast<int32_t>(listed.size());
      }
      if (request->error == 0 && request->command == 10) {
        const std::string file(reinterpret_cast<const char*>(asked.data()),
                               strnlen(reinterpret_cast<const char*>(asked.data()),
                                       std::min<size_t>(asked.size(), 260)));
        if (file == found->second.refusedFile) {
          request->error = 48;
        } else {
          found->second.loaded = file;
        }
      }
      if (request->error == 0 && request->command == 14 && found->second.change) {
        const std::vector<uint8_t> answer = found->second.change(asked, &request->error);
        request->payload.Reserve(static_cast<int32_t>(answer.size()), false);
        if (!answer.empty()) std::memcpy(request->payload.data, answer.data(), answer.size());
        request->payload.count = static_cast<int32_t>(answer.size());
      }
      if (request->error == 0 && request->command == 13 && found->second.item) {
        int32_t display = -1;
        std::memcpy(&display, asked.data() + 4, sizeof display);
        const std::vector<uint8_t> answer = found->second.item(display);
        request->payload.Reserve(static_cast<int32_t>(answer.size()), false);
        std::memcpy(request->payload.data, answer.data(), answer.size());
        request->payload.count = static_cast<int32_t>(answer.size());
      }
    }
    served_.notify_all();
    if (request->bWantsResult == 0) {
      request->Release();
      delete request;
      return true;
    }
    if (found != scripts_.end() &&
        (found->second.late ||
         std::count(found->second.lateCommands.begin(), found->second.lateCommands.end(),
                    request->command) > 0)) {
      held_[core].push_back(request);
      return true;
    }
    if (queue_->WriteLocked(owner_, kChannelNetReply, &request) != 1) delete request;
    return true;
  }

  CLWDataSet* queue_;
  CLWAgent* owner_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable served_;
  std::map<std::string, CoreScript> scripts_;
  std::map<std::string, std::vector<int32_t>> sent_;
  std::map<std::string, std::map<int32_t, std::vector<uint8_t>>> payloads_;
  std::map<std::string, std::map<int32_t, std::vector<std::vector<uint8_t>>>> history_;
  std::map<std::string, std::vector<lw::SLWNetCtrlRequest*>> held_;
  std::map<std::string, int32_t> listInteraction_;  // the presenter's list interaction (request 18)
  Reaction reaction_;
  Observer observer_;
  std::vector<std::function<void()>> reactions_;
  std::thread thread_;
};

// A stored super compound made at created whose display table names cores, one row each (the
// caller owns it until it is put into a list).
inline lw::SLWCalibData* MakeStoredSuperCompound(const std::vector<std::string>& cores,
                                                 const lwos::SYSTEMTIME& created,
                                                 int32_t compoundId = 3) {
  auto* super = new lw::SLWCalibData();
  super->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super->compoundID = compoundId;
  super->superCompoundID = compoundId;
  super->tmCreated = created;
  lw::SLWImage& table = super->Map3DBmp;
  table.desc.tImage = lw::LW_PF_RECORD596;
  table.desc.Width = static_cast<int32_t>(cores.size());
  table.desc.Height = 1;
  auto* plane = new lw::SLWImageBuffer();
  EXPECT_EQ(lw::SLWImageBuffer::Alloc(plane, 4 + cores.size() * 596, 1, 1), 1);
  for (size_t i = 0; i < cores.size(); ++i) {
    lw::SLWDisplayTableEntry entry{};
    std::snprintf(entry.szCore, sizeof entry.szCore, "%s", cores[i].c_str());
    entry.bUsed = 1;
    std::memcpy(plane->data + 4 + i * 596, &entry, sizeof entry);
  }
  table.planes.PushBack(plane);
  return super;
}

}  // namespace LWRunTimeEnvironement::session_testing
