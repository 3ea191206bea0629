#pragma once
// The multi-projector session's test fixture: the calibration sessions' stand-in runtime with the
// view stand-in, a watcher of the calibration store that gives each stored compound its data set
// number and tells the session, and the session started from a start description. Shared by the
// session's tests and its overhead bench. Include after GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/export_records.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/multi/multi_calib_session.h"

namespace LWRunTimeEnvironement::session_testing {

inline constexpr int32_t kCalibSetsChanged = 84;
inline constexpr int32_t kFirstDataSetNumber = 1000;

// What the device selection leaves: every display its list marks selected, with the first
// camera.
inline void ChooseListedDisplays(CLWDataSet* session, CLWAgent* step) {
  SLWDataSetHold hold(session, true, step, kWait);
  lw::SLWSessionDeviceArray* displays = nullptr;
  lw::SLWSessionOutputArray* cameras = nullptr;
  session->ReadLocked(step, kChannelDeviceEntriesAddress, &displays);
  session->ReadLocked(step, kChannelOutputEntriesAddress, &cameras);
  if (displays == nullptr || cameras == nullptr || cameras->count < 1) return;
  lw::SLWSessionEntryArray selection;
  for (int32_t i = 0; i < displays->count; ++i) {
    if ((*displays)[i].iWord1 == 0) continue;
    selection.PushBack(
        lw::SLWSessionEntry{{(*displays)[i].device.resID, (*cameras)[0].iWords[4], -1, 0}});
  }
  session->WriteLocked(step, kChannelSessionEntries, &selection);
}

class MultiCalibTest : public CalibSessionTest {
 protected:
  void SetUp() override {
    CalibSessionTest::SetUp();
    if (HasFatalFailure()) return;
    int error = 0;
    ASSERT_EQ(RegisterAgentConstructor("CLWIA_ImgDisplay", &ViewStandIn::Make, nullptr, &error), 1);
    script.chooseMulti = &ChooseListedDisplays;
    auto made = MakeAgent(&runtime, "STORE_WATCH", kRoleProcessAgent, 22);
    watcher = made.get();
    watcher->handler = [this](int*, int32_t* result, int32_t code, intptr_t parameter) {
      *result = 1;
      if (code == AM_DATASET_CHANGED) OnStoreChanged(reinterpret_cast<CLWInterOb*>(parameter));
      return 1;
    };
    ASSERT_EQ(runtime.agentRegistry.Add(made.release(), 0, kWait, &error), 1) << error;
    Activate(watcher);
    SLWNotifyParam notify;
    notify.fMask = kChangeMaskExclusiveWrites;
    ASSERT_EQ(watcher->links.Connect(&error, compounds, &notify, kLinkPlain), 1) << error;
    auto* link = static_cast<CLWInterOb*>(watcher->links.links.tail);
    storeLink = link;
    ASSERT_EQ(link->Start(&error), 1) << error;
    ASSERT_EQ(link->Activate(), 1);
  }
  void TearDown() override {
    RemoveSession();
    if (watcher != nullptr) {
      int error = 0;
      runtime.agentRegistry.Remove(watcher, kWait, &error);
      CLWAgent::Destroy(watcher);
      watcher = nullptr;
    }
    UnregisterAgentClass("CLWIA_ImgDisplay");
    CalibSessionTest::TearDown();
  }

  // What the session asked of the root scheduler through "APP", and IDLE's answers: a save
  // succeeds; an export is refused as IDLE refuses it while no export task can start.
  void OnRequest(CLWInterOb* link) {
    SLWUMA_BehaviourRequest request;
    const bool taken = link->Read(kChannelBehaviourRequest, &request) == 1;
    link->Unlock();
    if (!taken || request.category == 0) return;
    {
      std::lock_guard<std::mutex> lock(requestsMutex);
      requests.push_back(request);
    }
    if (request.category == 22) {
      CLWAgent::PostMessage(session, AM_SET_SAVED, 1, nullptr, kWait);
    } else if (request.category == 21) {
      CLWAgent::PostMessage(session, AM_EXPORT_DONE, 0, nullptr, kWait);
    } else if (request.category == 23 && onLoad) {
      onLoad(request);
    }
  }
  // IDLE's part in a set load the session asks for (unset: the load is never answered).
  std::function<void(const SLWUMA_BehaviourRequest&)> onLoad;
  std::vector<SLWUMA_BehaviourRequest> Requests() {
    std::lock_guard<std::mutex> lock(requestsMutex);
    return requests;
  }
  // "APP", whose request slot the watcher empties.
  void AddAppDataSet() {
    app = AddShared<CLWDS_AppFrontend>(kDataSetNameAppFrontend, CLWDSP_AppFrontend{});
    int error = 0;
    SLWNotifyParam notify;
    notify.fMask = kChangeMaskExclusiveWrites;
    ASSERT_EQ(watcher->links.Connect(&error, app, &notify, kLinkPlain), 1) << error;
    auto* link = static_cast<CLWInterOb*>(watcher->links.links.tail);
    ASSERT_EQ(link->Start(&error), 1) << error;
    ASSERT_EQ(link->Activate(), 1);
    appLink = link;
  }

  // IDLE's part when the store changed: a new compound gets its data set's number, and every
  // agent hears that the calibration sets changed.
  void OnStoreChanged(CLWInterOb* link) {
    if (link != nullptr && link == appLink && link->IsLocked()) return OnRequest(link);
    if (link != nullptr && link != storeLink && link->IsLocked()) link->Unlock();
    {
      // Written through the watcher's own link. Once the link has given its access back, the
      // next write to the store hands it a new share at once; a hold of the store taken beside
      // the link would then wait for that share, held by this very thread, until it timed out.
      // The link's conversion takes the share over instead, and a change that comes meanwhile is
      // delivered once the write access is given back.
      if (watcher->LockLinkForWrite(storeLink) != 1) {
        ADD_FAILURE() << "the watcher could not write the calibration store";
        return;
      }
      SLWLinkHold hold;
      hold.Adopt(storeLink);
      for (lw::SLWCalibData* n = compounds->calibs.head; n != nullptr; n = n->next) {
        if ((n->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 && n->uidCompoundDS < 0) {
          n->uidCompoundDS = kFirstDataSetNumber + n->compoundID;
        }
      }
      // IDLE's own bookkeeping wakes nobody.
      storeLink->DiscardNotify();
    }
    if (session != nullptr) {
      CLWAgent::PostMessage(session, kCalibSetsChanged, 0, nullptr, kWait);
    }
  }

  struct Start {
    int32_t flags = 0;
    std::vector<int32_t> displays = {0, 1};  // preselected ids
    int32_t origin = 0;
    int32_t showStream = 0;
    int32_t methodClass = -1;  // from the request's option block (-1: the session's own)
    uint32_t extCalib = 0;     // extended calibration flags the option block gives (0: none)
    uint32_t methodBits = 0;   // method bits laid over the session's before it starts
  };
  void StartSession(const Start& start) {
    CLWSAP_MultiCalib param;
    param.fRunFlags = start.flags;
    param.tOutputMode = 2;
    param.tStartMode = start.origin;
    param.bShowStream = start.showStream;
    if (start.methodClass >= 0) {
      param.startBlock.fFlags |= 0x2;
      param.startBlock.iWords1[1] = start.methodClass;
    }
    if (start.extCalib != 0) {
      param.startBlock.fFlags |= 0x40;
      param.startBlock.iWords7[2] = static_cast<int32_t>(start.extCalib);
    }
    for (int32_t id : start.displays) param.vIds.PushBack(id);
    // The session's threads read `session` (the store watcher, the steps' scripts): it is set
    // before the session starts, never after.
    CLWSA_MultiCalib* started = StartSessionAgent<CLWSA_MultiCalib>(
        &param,
        [this, &start](CLWSA_MultiCalib* made) {
          made->methDesc.fExtCalib |= start.methodBits;
          session = made;
          script.session = made->pOwnDs;
        },
        "SA_MULTICALIB");
    ASSERT_NE(started, nullptr);
    ASSERT_EQ(started, session);
  }
  void RemoveSession() {
    SessionRuntimeTest::RemoveSession();
    session = nullptr;
  }
  void SetOutcomes(std::map<std::string, std::vector<int32_t>> outcomes) {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.outcomes = std::move(outcomes);
    script.runs.clear();
  }
  std::string Visits() {
    std::string text;
    for (int32_t count : session->stepCounters) text += std::to_string(count) + " ";
    return text + "at " + std::to_string(session->LoadStep());
  }
  // The stored single-display records by display id, and the compounds.
  std::vector<int32_t> StoredDisplays() {
    std::vector<int32_t> ids;
    for (const lw::SLWCalibCompound& c : Stored()) {
      if ((c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0)
        ids.push_back(c.PrjInfo.resID);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<lw::SLWCalibCompound> Compounds() {
    std::vector<lw::SLWCalibCompound> found;
    for (const lw::SLWCalibCompound& c : Stored()) {
      if ((c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) found.push_back(c);
    }
    return found;
  }
  // The WM_LW_PROGRESS notices of kind 7 the front end got.
  size_t SaveOffers() {
    return frontendLog.CountWhere([](const registry_testing::MessageLog::Entry& m) {
      return m.message == lw::WM_LW_PROGRESS && (m.wParam & 0xFFFF) == 7 && m.lParam == 1;
    });
  }

  using ViewStandIn = DeviceStandIn<CLWDS_DxDisplay, 2>;
  static constexpr int32_t AM_SET_SAVED = 91;
  static constexpr int32_t AM_EXPORT_DONE = lw::AM_EXPORT_DONE;
  CLWDS_AppFrontend* app = nullptr;
  CLWInterOb* appLink = nullptr;
  CLWInterOb* storeLink = nullptr;  // the watcher's link to the calibration store
  std::mutex requestsMutex;
  std::vector<SLWUMA_BehaviourRequest> requests;
  testing_support::TestAgent* watcher = nullptr;
  CLWSA_MultiCalib* session = nullptr;
};

// What a geometry step leaves as the scaled map: width x height, seeing the display where the
// stand-in camera map does. Only the session lays slots out, so writer is the session.
inline void WriteScaledMap(CLWDataSet* session, CLWAgent* writer, int32_t width, int32_t height) {
  SLWDataSetHold hold(session, true, writer, kWait);
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, width, height, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
  session->WriteLocked(writer, ImageSlotChannelNumber(7, 2), &desc);
  const int32_t plane = 0;
  session->WriteLocked(writer, ImageSlotChannelNumber(7, 3), &plane);
  lw::SLWImageBuffer* buffer = nullptr;
  session->ReadLocked(writer, ImageSlotChannelNumber(7, 1), &buffer);
  ASSERT_NE(buffer, nullptr);
  for (int32_t y = 0; y < height; ++y) {
    auto* p = reinterpret_cast<float*>(buffer->data + static_cast<size_t>(y) * desc.BytPerLn);
    for (int32_t x = 0; x < width; ++x, p += 3) {
      const float u = static_cast<float>(x) / static_cast<float>(width);
      const float v = static_cast<float>(y) / static_cast<float>(height);
      const bool seen = u >= 0.1f && u < 0.9f && v >= 0.1f && v < 0.9f;
      p[0] = seen ? (u - 0.1f) / 0.8f : 0.0f;
      p[1] = seen ? (v - 0.1f) / 0.8f : 0.0f;
      p[2] = seen ? 1.0f : 0.0f;
    }
  }
  buffer->state = 1;
}

}  // namespace LWRunTimeEnvironement::session_testing
