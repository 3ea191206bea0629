// The remote-core steps of an export through the network controller of a started core, which
// controls that same core over loopback: connect, the compound list, an item, the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/subscription_link.h"
#include "core/export/task/export_calib_prepare.h"
#include "core/export/task/remote_export_displays.h"
#include "core/export/task/remote_export_steps.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/export_calib.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
using lw::kExtCalibCompleteCompound;
using lw::kExtCalibDisplayCompound;
using lw::LW_PF_FLOAT_RGB;
using lw::SLWCalibData;
using lw::SLWCalibDisplayNode;
using lw::SLWImage;
using lw::SLWImageBuffer;
using lw::SLWImageDesc;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;

// The core under test acts as its own remote core over loopback, so what a test stores locally is
// also what the remote requests find. Tests send through state.send and pick the answers up with
// NextResult.
class RemoteExportThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    CLWDataSet* config = nullptr;
    int err = 0;
    // Requests travel over a link to the network configuration data set, so the link is connected
    // and started before the sender is made from it.
    ASSERT_EQ(
        runtime->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, kWaitMs, &err), 1);
    ASSERT_EQ(user.agent.links.Connect(&err, config, nullptr, kLinkPlain), 1) << err;
    // The link just connected stands last in the agent's list.
    link = user.agent.links.links.tail;
    ASSERT_EQ(link->Start(&err), 1) << err;
    state.networked = true;
    state.send = lw::LinkSender(link, &user.agent, kWaitMs);
  }
  // The task's next result from the controller (waited for, bounded), or null.
  std::unique_ptr<lw::SLWNetCtrlRequest> NextResult() {
    // Null when nothing arrived within the wait.
    if (!lw::nettest::AwaitNetQueue(&user.agent, 20)) return nullptr;
    lw::SLWNetCtrlRequest* result = nullptr;
    int32_t error = 0;
    lw::TakeNetCtrlResult(link, &result, &error, kWaitMs);
    // The unique_ptr takes over the result. TakeNetResult reads it and leaves it with the caller,
    // so one result can be looked at several times.
    return std::unique_ptr<lw::SLWNetCtrlRequest>(result);
  }

  CLWInterOb* link = nullptr;
  lw::SLWRemoteExportState state;
};

// Walks the steps in the order connect, list, item, release. A request that returns 0 has been
// sent; its outcome arrives later as a separate result.
TEST_F(RemoteExportThroughController, ARemoteCoreIsConnectedListedAndReleased) {
  auto* node = new lw::SLWRemoteCore();
  node->header.bValid = 1;
  node->header.bWantsCompounds = 1;
  std::strcpy(node->header.szName, "127.0.0.1");
  state.remoteCores.PushBack(node);

  int32_t error = -1;
  ASSERT_EQ(lw::ConnectRemoteCore(&state, &error), 0);
  auto connected = NextResult();
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ(connected->error, 0);
  // The expected action is asked from NetResultFor with both flags true, so a data set that was
  // not found or a list that was not taken would show as a different action.
  EXPECT_EQ(lw::TakeNetResult(&state, *connected, 3, runtime, nullptr, kWaitMs),
            lw::NetResultFor(lw::kNetCmdConnect, 3, true, true));
  EXPECT_GE(node->header.idFeatureDataSet, 0) << "the remote core's feature data set is known";

  ASSERT_EQ(lw::ListRemoteCompounds(&state, &error), 0);
  auto listed = NextResult();
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->error, 0);
  EXPECT_EQ(lw::TakeNetResult(&state, *listed, 4, runtime, nullptr, kWaitMs),
            lw::NetResultFor(lw::kNetCmdListCompounds, 4, true, true));
  EXPECT_EQ(node->header.bWantsCompounds, 0) << "the list was taken";
  EXPECT_EQ(node->compounds.count, 0) << "a core without calibrations lists none";

  // A display item of a calibration the remote core does not hold.
  lw::SLWRemoteDisplayView view;
  // The view is filled by hand, as no display record is needed to ask for an item.
  view.bRemote = 1;
  view.displayId = 5;
  view.core = "127.0.0.1";
  ASSERT_EQ(lw::RequestRemoteItem(&state, &view, 1, lw::kItemWarpMap, 0, &error), 0);
  auto item = NextResult();
  ASSERT_NE(item, nullptr);
  // The error travels in the result, while the request itself was sent without one.
  EXPECT_EQ(item->error, 21) << "no such display on the remote core";

  EXPECT_EQ(lw::ReleaseRemoteCores(&state, runtime, &user.agent, kWaitMs), 1);
  EXPECT_TRUE(ControllersBecome(0)) << "the task was the link's only user";
}

// A display compound's blend item through the controller and the remote core's receiver: the
// display node's weights reach the remote display's blend plane as the export's blend curve
// makes them, and the node's measured colour factors travel behind them.
TEST_F(RemoteExportThroughController, AnotherCoresDisplayCompoundGivesItsDisplaysBlendMap) {
  // 16 x 8 pixels of three floats are 384 values, or 1536 bytes.
  constexpr int32_t kW = 16, kH = 8, kDisplay = 5, kCompound = 3;
  const float measured[4] = {0.9f, 0.8f, 0.7f, 1.0f};
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "weights", kW, kH, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  std::vector<float> weights(static_cast<size_t>(kW) * kH * 3);
  // The values run from 0 to 1 with a period of 97, which matches neither the 3 floats of a pixel
  // nor the 48 of a line, so data shifted by a channel or a line would differ.
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<float>(i % 97) / 96.0f;
  {
    // The record goes out of scope with this block, so the item request further down must be
    // served from the store.
    SLWCalibData record;
    std::copy_n(u"wall", 4, record.name);
    std::copy_n(u"wall", 4, record.PrjInfo.descStr);
    std::copy_n(u"wall", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = 40;
    record.PrjInfo.iSysEnum = 3;
    record.PrjInfo.rDimW = 1920;
    record.PrjInfo.rDimH = 1080;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 2;
    record.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    record.compoundID = kCompound;
    // The compound's own map is 64 x 32, unlike the nodes' 16 x 8 weights. StoreBlend accepts just
    // the size of the export image, so the answer has to carry the node's image.
    SLWImageDesc map;
    ASSERT_EQ(SLWImageDesc::Set(&map, "map", 64, 32, 2, 1, 77, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &map, 1), 1);
    // Display 6 goes in first with its plane left unfilled, so taking the first node instead of
    // the one with resID 5 would show.
    for (int32_t id : {kDisplay + 1, kDisplay}) {
      auto* node = new SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      std::copy_n(measured, 4, node->measuredPrimColor);
      ASSERT_EQ(SLWImage::Create(&node->calibBMP, &desc, 1), 1);
      SLWImageBuffer* plane = SLWImage::GetPlane(&node->calibBMP, 0);
      if (id == kDisplay) {
        std::memcpy(plane->data, weights.data(), weights.size() * sizeof(float));
        plane->state = 1;
      }
      record.ScatterCalib.PushBack(node);
    }
    CLWDataSet* store = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs,
                                                  nullptr),
              1);
    // The write takes place between the lock and the unlock, both made for the same agent.
    ASSERT_EQ(store->Lock(true, &user.agent, kWaitMs), 1);
    EXPECT_GE(store->WriteLocked(&user.agent, kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(&user.agent, store, nullptr, false);
  }
  // This core's compound list is not asked for, as the display record is made by hand below.
  auto* node = new lw::SLWRemoteCore();
  node->header.bValid = 1;
  std::strcpy(node->header.szName, "127.0.0.1");
  state.remoteCores.PushBack(node);
  int32_t error = -1;
  ASSERT_EQ(lw::ConnectRemoteCore(&state, &error), 0);
  auto connected = NextResult();
  ASSERT_NE(connected, nullptr);
  // The result is checked but not passed to TakeNetResult; the item request below does without the
  // feature data set id.
  ASSERT_EQ(connected->error, 0);

  lw::SLWExportCalib calib;
  calib.edgeBlend.values[0] = 0.5f;  // plateau 0.5, exponent 1, gamma 1: the curve keeps v
  calib.edgeBlend.values[1] = 0.0f;
  calib.edgeBlend.values[2] = 1.0f;
  auto* display = new lw::SLWExportDisplay();
  // These are fields that AddRemoteSuperCompoundDisplays would otherwise set. The core name has to
  // equal the one in the node, or StoreRemoteItem ignores the answer.
  display->compound.PrjInfo.resID = kDisplay;
  display->compound.compoundID = kCompound;
  display->compound.superCompoundID = -1;
  std::strcpy(display->coreName, "127.0.0.1");
  display->word = lw::kExportDisplayRemote;
  ASSERT_EQ(lw::AddExportDisplay(display, &calib), 1);
  // Size and format equal those of the weights, as FittingPlane demands, and the second plane
  // takes the blend.
  SLWImageDesc exported;
  ASSERT_EQ(SLWImageDesc::Set(&exported, "export map", kW, kH, LW_PF_FLOAT_RGB, 2, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&display->images[lw::kExportMapImage], &exported, 1), 1);

  struct Case {
    int32_t display;
    int32_t error;  // the controller's answer
  };
  // The second case asks for display 12, which no node of the compound has, and expects error 21
  // in the result.
  for (const Case c : {Case{kDisplay, 0}, Case{kDisplay + 7, 21}}) {
    SCOPED_TRACE(c.display);
    lw::SLWRemoteDisplayView view = lw::RemoteDisplayViewOf(*display);
    view.displayId = c.display;
    // Both cases ask for the one view given, so the index starts at 0 again.
    state.displayIndex = 0;
    ASSERT_EQ(lw::RequestRemoteItem(&state, &view, 1, lw::kItemBlendMap, 1, &error), 0);
    auto item = NextResult();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->error, c.error);
    if (c.error != 0) continue;
    // Without the measured colours the curve alone acts on the weights.
    const int32_t kept = lw::GlobalRuntimeOptions.bUseMeasuredBright;
    // With the option off the measured colours behind the data are ignored and the factors are the
    // defaults, so the plane can be compared with the raw weights.
    lw::GlobalRuntimeOptions.bUseMeasuredBright = 0;
    EXPECT_EQ(lw::TakeNetResult(&state, *item, lw::kStepBlendMap, runtime, display, kWaitMs),
              lw::NetResultAction::kContinue);
    lw::GlobalRuntimeOptions.bUseMeasuredBright = kept;
    const SLWImageBuffer* blend =
        SLWImage::GetPlane(&display->images[lw::kExportMapImage], lw::kExportBlendPlane);
    ASSERT_EQ(blend->state, 1) << "the blend plane is filled";
    const auto* got = reinterpret_cast<const float*>(blend->data);
    float worst = 0;
    // One figure stands for the whole plane: the largest difference over its 384 floats.
    for (size_t i = 0; i < weights.size(); ++i)
      worst = std::max(worst, std::fabs(got[i] - weights[i]));
    EXPECT_LT(worst, 1e-6f);
    // Behind the weights: the node's four measured factors, taken by a reader that wants them.
    lw::SLWCalibItemAnswer answer;
    ASSERT_EQ(lw::ParseCalibItemAnswer(item->payload.data, static_cast<size_t>(item->payload.count),
                                       &answer),
              1);
    // The weights take 1536 bytes and the four factors 16, so dataSize has to be 1552.
    ASSERT_EQ(answer.dataSize, weights.size() * sizeof(float) + sizeof measured);
    EXPECT_EQ(std::memcmp(answer.data + weights.size() * sizeof(float), measured, sizeof measured),
              0);
  }
  EXPECT_EQ(lw::ReleaseRemoteCores(&state, runtime, &user.agent, kWaitMs), 1);
  EXPECT_TRUE(ControllersBecome(0));
}

// A display of another core gets the blend the export makes of a display of this core: the same
// compound read by this core's preparation and, over the controller, by the remote steps gives
// the same blend values and colour factors, with and without the measured colours.
TEST_F(RemoteExportThroughController, AnotherCoresDisplayGetsTheBlendThisCoresExportMakesOfIt) {
  // The same compound takes two ways to a blend: PrepareExportDisplays reads it from a calibration
  // list of this core, and the remote steps fetch it from the store through the controller. The
  // results are compared under both settings of the option, so a change in what one way alone
  // produces makes this test fail.
  constexpr int32_t kW = 12, kH = 6, kDisplay = 5, kCompound = 3;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "weights", kW, kH, LW_PF_FLOAT_RGB, 2, 0, 0, 0), 1);
  SLWCalibData compound;
  std::copy_n(u"wall", 4, compound.name);
  std::copy_n(u"wall", 4, compound.PrjInfo.descStr);
  std::copy_n(u"wall", 4, compound.PrjInfo.uidStr);
  compound.PrjInfo.resID = 40;
  compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
  compound.compoundID = kCompound;
  {
    auto* node = new SLWCalibDisplayNode();
    node->srcPrjInfo.resID = kDisplay;
    const float measured[4] = {0.9f, 0.6f, 0.3f, 1.0f};  // told apart per channel
    std::copy_n(measured, 4, node->measuredPrimColor);
    ASSERT_EQ(SLWImage::Create(&node->calibBMP, &desc, 1), 1);
    auto* w = reinterpret_cast<float*>(SLWImage::GetPlane(&node->calibBMP, 0)->data);
    for (int32_t i = 0; i < kW * kH * 3; ++i) w[i] = static_cast<float>(i % 37) / 36.0f;
    SLWImage::GetPlane(&node->calibBMP, 0)->state = 1;
    compound.ScatterCalib.PushBack(node);
  }
  CLWDataSet* store = nullptr;
  ASSERT_EQ(
      runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs, nullptr),
      1);
  ASSERT_EQ(store->Lock(true, &user.agent, kWaitMs), 1);
  EXPECT_GE(store->WriteLocked(&user.agent, kChannelCalibEntry, &compound), 0);
  CLWDataSet::UnlockAndNotify(&user.agent, store, nullptr, false);

  // This core's reading: the compound and its display in a calibration list.
  lw::SLWCalibDataList list;
  // The list gets its own copy, made with Assign, next to the compound written to the store.
  auto* ownCompound = new SLWCalibData();
  ASSERT_EQ(SLWCalibData::Assign(ownCompound, &compound), 1);
  list.PushBack(ownCompound);
  auto* member = new SLWCalibData();
  // The local way gets the display itself in the list: compoundID 3 ties it to the compound and
  // resID 5 to the node with the weights.
  member->MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
  member->MethDesc.tCorrGeom = 1;
  member->MethDesc.tCorrColor = 0;
  member->compoundID = kCompound;
  member->PrjInfo.resID = kDisplay;
  member->PrjInfo.rDimW = kW;
  member->PrjInfo.rDimH = kH;
  SLWImageDesc mapDesc;
  ASSERT_EQ(SLWImageDesc::Set(&mapDesc, "map", kW, kH, LW_PF_FLOAT_RGB, 4, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&member->PrjBmp, &mapDesc, 1), 1);
  auto* p2c = reinterpret_cast<float*>(SLWImage::GetPlane(&member->PrjBmp, 0)->data);
  // Sets the third float of each pixel, index 2 for pixel 0 and index 5 for pixel 1, before the
  // plane is marked as filled.
  for (int32_t i = 0; i < kW * kH; ++i) p2c[3 * i + 2] = 1.0f;
  SLWImage::GetPlane(&member->PrjBmp, 0)->state = 1;
  list.PushBack(member);

  auto* node = new lw::SLWRemoteCore();
  node->header.bValid = 1;
  std::strcpy(node->header.szName, "127.0.0.1");
  state.remoteCores.PushBack(node);
  int32_t error = -1;
  ASSERT_EQ(lw::ConnectRemoteCore(&state, &error), 0);
  auto connected = NextResult();
  ASSERT_NE(connected, nullptr);
  ASSERT_EQ(connected->error, 0);

  const int32_t kept = lw::GlobalRuntimeOptions.bUseMeasuredBright;
  for (const int32_t useMeasured : {1, 0}) {
    SCOPED_TRACE(useMeasured);
    // Set ahead of both ways, so that the local preparation and the remote storing see the same
    // option.
    lw::GlobalRuntimeOptions.bUseMeasuredBright = useMeasured;
    lw::SLWExportOpDef task{};
    lw::InitExportOpDef(&task);
    task.tFormat = 2;
    // Both calibrations get the same factors, and the three values differ so that a swapped
    // channel would show.
    auto colour = [](lw::SLWExportCalib* calib) {
      calib->colorFactors.primRed = 0.5f;  // each channel its own weight
      calib->colorFactors.primGreen = 0.75f;
      calib->colorFactors.primBlue = 0.25f;
    };
    lw::SLWExportCalib local;
    lw::MakeCalibCompound(ownCompound, &local.compound);
    colour(&local);
    ASSERT_EQ(lw::PrepareExportDisplays(&error, &task, &local, &list), 1) << error;
    ASSERT_EQ(local.displays.count, 1);
    const SLWImageBuffer* localBlend = SLWImage::GetPlane(
        &local.displays.head->images[lw::kExportMapImage], lw::kExportBlendPlane);
    ASSERT_EQ(localBlend->state, 1);

    // The edge blend is left at its default in both calibrations, so both curves start from equal
    // values.
    lw::SLWExportCalib remote;
    colour(&remote);
    auto* display = new lw::SLWExportDisplay();
    display->compound.PrjInfo.resID = kDisplay;
    display->compound.compoundID = kCompound;
    display->compound.superCompoundID = -1;
    std::strcpy(display->coreName, "127.0.0.1");
    display->word = lw::kExportDisplayRemote;
    ASSERT_EQ(lw::AddExportDisplay(display, &remote), 1);
    SLWImageDesc exported;
    ASSERT_EQ(SLWImageDesc::Set(&exported, "export map", kW, kH, LW_PF_FLOAT_RGB, 2, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&display->images[lw::kExportMapImage], &exported, 1), 1);
    lw::SLWRemoteDisplayView view = lw::RemoteDisplayViewOf(*display);
    state.displayIndex = 0;
    ASSERT_EQ(lw::RequestRemoteItem(&state, &view, 1, lw::kItemBlendMap, 1, &error), 0);
    auto item = NextResult();
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->error, 0);
    EXPECT_EQ(lw::TakeNetResult(&state, *item, lw::kStepBlendMap, runtime, display, kWaitMs),
              lw::NetResultAction::kContinue);
    const SLWImageBuffer* remoteBlend =
        SLWImage::GetPlane(&display->images[lw::kExportMapImage], lw::kExportBlendPlane);
    ASSERT_EQ(remoteBlend->state, 1);
    // The factors are compared apart from the planes, so a wrong one is reported with its channel.
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(display->colorFactors[k], local.displays.head->colorFactors[k]) << k;
    }
    const auto* a = reinterpret_cast<const float*>(localBlend->data);
    const auto* b = reinterpret_cast<const float*>(remoteBlend->data);
    float worst = 0;
    // The two planes are compared over all 12 x 6 x 3 = 216 floats.
    for (int32_t i = 0; i < kW * kH * 3; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    EXPECT_LT(worst, 1e-6f);
  }
  lw::GlobalRuntimeOptions.bUseMeasuredBright = kept;
  EXPECT_EQ(lw::ReleaseRemoteCores(&state, runtime, &user.agent, kWaitMs), 1);
  // With the cores released no controller may be left running.
  EXPECT_TRUE(ControllersBecome(0));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
