#pragma once
// The correction agent's test fixture: a real display output on the X server (the GL device), a
// presenter's control data set, a file loader's image data set as the source, the front end's
// window and the scheduler that makes the agent. Include after GoogleTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sched.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_grid_picture.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement::correction_testing {

using output_testing::kWait;
using output_testing::ScreenPixel;
using output_testing::ScreenPixelOnce;

// A solid frame of one colour (BGRA) into image.
inline void SolidFrame(lw::SLWImage* image, uint8_t r, uint8_t g, uint8_t b) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 32, 24, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
  if (lw::SLWImage::GetFirstPlane(image) == nullptr ||
      !lw::SLWImageDesc::Equals(&image->desc, &desc)) {
    ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  }
  uint8_t* pixels = lw::SLWImage::GetFirstPlane(image)->data;
  for (int32_t i = 0; i < 32 * 24; ++i) {
    pixels[i * 4] = b;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = r;
    pixels[i * 4 + 3] = 0xFF;
  }
  lw::SLWImage::GetFirstPlane(image)->state = 1;
}

// Returns once everything posted to agent so far was handled: a synchronous write-back request
// (message 33) queued behind it is answered. The write-back's outcome as the agent reports it.
inline int32_t SettleCorrection(CLWAgent* agent, uint32_t wait = kWait) {
  lw::SLWCompletion completion;
  if (completion.Create(nullptr) != 1) return -9;
  completion.timeout = wait;
  int32_t outcome = -8;
  completion.payload = &outcome;
  if (CLWAgent::PostMessage(agent, kCorrMsgWriteBack, reinterpret_cast<intptr_t>(&completion),
                            nullptr, wait) != 1) {
    return -9;
  }
  return outcome;
}

// The source's frame, written as the file loader writes it; the plane it was written into
// (taken while the source is still held, before an agent may exchange it).
inline const lw::SLWImageBuffer* PublishSolidFrame(CLWDS_FileLoader* source, CLWAgent* owner,
                                                   uint8_t r, uint8_t g, uint8_t b) {
  SLWDataSetHold hold(source, true, owner, kWait);
  EXPECT_TRUE(hold.IsHeld());
  SolidFrame(&source->image, r, g, b);
  const lw::SLWImageBuffer* written = lw::SLWImage::GetFirstPlane(&source->image);
  hold.Unlock(true);
  return written;
}

// The source still holds the frame PublishSolidFrame wrote (sent: the plane it returned) once the
// correction took it: the same buffer, every pixel of the frame's colour.
inline void ExpectSourceKeepsItsFrame(CLWDS_FileLoader* source, CLWAgent* owner,
                                      const lw::SLWImageBuffer* sent, uint8_t r, uint8_t g,
                                      uint8_t b, const char* when) {
  SLWDataSetHold hold(source, false, owner, kWait);
  ASSERT_TRUE(hold.IsHeld()) << when;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&source->image);
  ASSERT_EQ(plane, sent) << when << ": the source's buffer stays the source's";
  int wrong = 0;
  for (uint32_t i = 0; i + 3 < plane->size; i += 4) {
    if (plane->data[i] != b || plane->data[i + 1] != g || plane->data[i + 2] != r) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << when << ": pixels of the source that are not its frame's";
}

// A content-cache entry of source id (a ring of three), and the control data set's content
// entries naming it.
inline void PlantCacheEntry(CLWDS_ContentCache* cache, CLWDataSet* control, CLWAgent* owner,
                            int32_t id) {
  lw::SLWCaptureFormatParam entry;
  entry.tOp = lw::kCacheCreateEntry;
  entry.idSource = id;
  entry.qRing = 3;
  entry.timeout = kWait;
  SLWDataSetHold hold(cache, true, owner, kWait);
  ASSERT_EQ(cache->WriteLocked(owner, kChannelContentCacheEntry, &entry), 1) << entry.err;
  PresenterItemArray items;
  SLWPresenterItem item;
  item.id = id;
  ASSERT_EQ(items.PushBack(item), 1);
  SLWDataSetHold controlHold(control, true, owner, kWait);
  ASSERT_EQ(control->WriteLocked(owner, kChannelPresenterItems, &items), 1);
}

// A producer's frame into the cache entry of source id, stamped.
inline void WriteCacheFrame(CLWDS_ContentCache* cache, CLWAgent* owner, int32_t id,
                            lw::SLWImage* frame, uint64_t stamp) {
  lw::SLWCaptureFormatParam write;
  write.tOp = lw::kCacheWriteImage;
  write.idSource = id;
  write.timeout = kWait;
  write.tTransfer = lw::kTransferCopy;
  write.pDesc = &frame->desc;
  write.pImage = lw::SLWImage::GetFirstPlane(frame)->data;
  write.tmStamp = stamp;
  SLWDataSetHold hold(cache, true, owner, kWait);
  ASSERT_EQ(cache->WriteLocked(owner, kChannelContentCacheEntry, &write), 1) << write.err;
}

// A GUI relay made by the scheduler, as the sessions make theirs; null when it failed.
template <typename Scheduler, typename Runtime>
CLWIA_GUITransceiver* MakeGuiRelay(Scheduler* scheduler, Runtime* runtime) {
  int error = 0;
  int32_t relayId = -1;
  if (RegisterGuiRelayClass() != 1 ||
      scheduler->CreateGuiTransceiver("GUICTRL_MC", &relayId, &error) != 1) {
    return nullptr;
  }
  return dynamic_cast<CLWIA_GUITransceiver*>(
      runtime->deviceAgentRegistry.FindById(relayId, kWait, &error));
}

class CorrectionAgentFixture : public output_testing::DxDisplayAgentTest {
 protected:
  void SetUp() override {
    DxDisplayAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    savedTransport = lw::GlobalRuntimeOptions.presenterTransport;
    lw::SetDxOutputDeviceMaker(nullptr);  // the render context on the output window
    int error = -1;
    ASSERT_EQ(RegisterCorrectionAgent(&error), 1) << error;
    runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait);
    AddDataSet(&control, "PRESENTER_TEST");
    AddDataSet(&source, "FILELOADER_TEST");
  }
  void TearDown() override {
    if (scheduler) scheduler->processAgents.StopAll(kWait);
    int error = -1;
    for (CLWDataSet* set : {static_cast<CLWDataSet*>(&control), static_cast<CLWDataSet*>(&source),
                            static_cast<CLWDataSet*>(cache.get())}) {
      CLWDataSet* removed = nullptr;
      if (set != nullptr && set->entityId >= 0) {
        runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
      }
    }
    UnregisterAgentClass("CLWPA_LWCorrection");
    if (screen != nullptr) XCloseDisplay(screen);
    lw::GlobalRuntimeOptions.presenterTransport = savedTransport;
    DxDisplayAgentTest::TearDown();
  }

  // The control data set as the presenter writes it.
  void WriteControl(const lw::SLWCorrectionRenderParam& param, int32_t sourceId) {
    SLWDataSetHold hold(&control, true, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(control.WriteLocked(owner.get(), kChannelRenderParam, &param), 1);
    ASSERT_EQ(control.WriteLocked(owner.get(), kChannelContentSource, &sourceId), 1);
    hold.Unlock(true);
  }

  // A correction agent for output made and started as its scheduler does: activated, then its
  // first step. Null when it could not be made (error into *error).
  CLWPA_LWCorrection* StartAgent(CLWIA_DxDisplay* output, CLWPAP_LWCorrection* p, int* error,
                                 const char* name = "PA_LWCORR_PRESENT") {
    CLWAgent* agent = nullptr;
    if (scheduler->CreateCorrectionAgent(name, p, &agent, error) != 1) {
      return nullptr;
    }
    const SLWAgentLinkEntry start{scheduler.get(), agent, scheduler.get(), 2, AM_TICK, 0, 1};
    EXPECT_EQ(scheduler->processAgents.startMessages.PushBack(start), 1);
    EXPECT_EQ(scheduler->processAgents.StartAll(kWait), 1);
    (void)output;
    auto* correction = static_cast<CLWPA_LWCorrection*>(agent);
    Settle(correction);
    return correction;
  }

  void ParamsFor(CLWIA_DxDisplay* output, CLWPAP_LWCorrection* p) {
    p->idDisplayDS = output->pOwnLink->pDataSet->entityId;
    p->idDisplayAuxSet = output->idUci;
    p->idSessionSet = control.entityId;
  }

  // Returns once everything posted to the agent so far was handled: the write-back's outcome (0
  // written, else the error).
  int32_t Settle(CLWPA_LWCorrection* agent, uint32_t wait = kWait) {
    return SettleCorrection(agent, wait);
  }

  const lw::SLWImageBuffer* PublishFrame(uint8_t r, uint8_t g, uint8_t b) {
    return PublishSolidFrame(&source, owner.get(), r, g, b);
  }

  // A copy of one of the output's layers as another agent sees it.
  void ReadLayer(CLWIA_DxDisplay* output, LWDataSetChannel channel, SLWDxContent* copy) {
    CLWDataSet* own = output->pOwnLink->pDataSet;
    SLWDataSetHold hold(own, false, owner.get(), kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(own->ReadLocked(owner.get(), channel, copy), 1);
  }

  // An output on display 1 and a correction agent that shows the file loader's frames on it,
  // with the screen to read them from; null agent when something failed.
  CLWPA_LWCorrection* StartOnSource(bool byReference, CLWIA_DxDisplay** output, int32_t show = 0) {
    *output = MakeOutput(true);
    if (*output == nullptr) return nullptr;
    screen = XOpenDisplay(nullptr);
    if (screen == nullptr) return nullptr;
    lw::GlobalRuntimeOptions.presenterTransport.bUseDirectCntOnSingleDisp = 0;
    lw::GlobalRuntimeOptions.presenterTransport.bWithoutDuplicates = byReference ? 1 : 0;
    lw::SLWCorrectionRenderParam param;
    param.tMode = show;
    WriteControl(param, source.entityId);
    return StartOn(*output);
  }

  // A correction agent on output with ParamsFor's parameters, started; null when it failed.
  CLWPA_LWCorrection* StartOn(CLWIA_DxDisplay* output) {
    CLWPAP_LWCorrection p;
    ParamsFor(output, &p);
    int error = 0;
    CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
    EXPECT_NE(agent, nullptr) << error;
    return agent;
  }

  // A correction agent on output with a real GUI relay ("GUICTRL_MC") whose adjustment the
  // relay has opened with the front end; null when something failed.
  CLWPA_LWCorrection* StartWithRelay(CLWIA_DxDisplay* output, CLWIA_GUITransceiver** relay,
                                     bool testImage = false) {
    int error = 0;
    *relay = MakeGuiRelay(scheduler.get(), &runtime);
    if (*relay == nullptr) return nullptr;
    CLWPAP_LWCorrection p;
    ParamsFor(output, &p);
    p.idGuiDS = (*relay)->pGuiData->entityId;
    p.vOptions[kOptUseGui] = 1;
    p.vOptions[kOptTestImage] = testImage ? 1 : 0;
    if (calibSetKind >= 0) p.tCalibSetKind = calibSetKind;
    CLWPA_LWCorrection* agent = StartAgent(output, &p, &error);
    // The adjustment is interaction type 1, 20 in test-image mode.
    if (agent == nullptr ||
        !frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, testImage ? 20 : 1)) {
      return nullptr;
    }
    return agent;
  }

  int32_t calibSetKind = -1;  // the creation parameter's calibration level, where set
  Display* screen = nullptr;
  lw::SLWPresenterTransportOptions savedTransport;
  registry_testing::MessageLog frontendLog;
  CLWDS_PresenterInOut control;
  CLWDS_FileLoader source;
  std::unique_ptr<CLWDS_ContentCache> cache;  // made by the tests that use it
};

}  // namespace LWRunTimeEnvironement::correction_testing
