// The 3D-model computation's map messages through the network controller of a started core,
// which controls that same core over loopback: the interactive texture map reaches the record of
// the display it names on the display's core, and a map for a display that core does not hold
// is answered as such; the blend map reaches the display's node in the compound it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/network/controller/network_controller.h"
#include "core/network/services/net_test_support.h"
#include "core/steps/model/model_map_messages.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
using controller_test::Requester;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;
constexpr int32_t kDisplay = 5;
constexpr int32_t kW = 16, kH = 8;

class ModelMapThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    // The computation step, a child of the session that takes the controller's answers.
    step.agent.parent = &user.agent;
    CLWDataSet* config = nullptr;
    int err = 0;
    ASSERT_EQ(
        runtime->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, kWaitMs, &err), 1);
    ASSERT_EQ(step.agent.links.Connect(&err, config, nullptr, kLinkPlain), 1) << err;
    network = step.agent.links.links.tail;
    ASSERT_EQ(network->Start(&err), 1) << err;
    ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  }
  // The display's record on the controlled core: a measured map of three floats a pixel.
  void StoreDisplayRecord() {
    lw::SLWCalibData record;
    std::copy_n(u"wall", 4, record.name);
    std::copy_n(u"wall", 4, record.PrjInfo.descStr);
    std::copy_n(u"wall", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = kDisplay;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 0;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", kW, kH, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.CamBmp, &desc, 1), 1);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    CLWDataSet* store = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs,
                                                  nullptr),
              1);
    ASSERT_EQ(store->Lock(true, &user.agent, kWaitMs), 1);
    EXPECT_GE(store->WriteLocked(&user.agent, kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(&user.agent, store, nullptr, false);
  }
  // The stored record's map: its pixel format and its first plane's floats.
  std::pair<int32_t, std::vector<float>> StoredMap() {
    CLWDataSet* store = nullptr;
    runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs, nullptr);
    SLWDataSetHold hold;
    std::pair<int32_t, std::vector<float>> map{-1, {}};
    if (store == nullptr || hold.Lock(store, false, &user.agent, kWaitMs) != 1) return map;
    for (int32_t i = 0;; ++i) {
      SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&user.agent, kChannelCalibEntryAddress, &access) != 1 ||
          access.pRecord == nullptr) {
        break;
      }
      const lw::SLWCalibData& r = *access.pRecord;
      const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&r.PrjBmp, 0);
      if (r.PrjInfo.resID != kDisplay || plane == nullptr || plane->data == nullptr) continue;
      const auto* f = reinterpret_cast<const float*>(plane->data);
      map = {r.PrjBmp.desc.tImage, std::vector<float>(f, f + r.PrjBmp.desc.BytPerBm / 4)};
    }
    return map;
  }
  // The controller's next answer to the session, waited for (bounded).
  std::unique_ptr<lw::SLWNetCtrlRequest> NextAnswer() {
    if (!lw::nettest::AwaitNetQueue(&user.agent, 20)) return nullptr;
    CLWDataSet* config = nullptr;
    int err = 0;
    lw::SLWNetCtrlRequest* answer = nullptr;
    if (runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &user.agent, true, &config,
                                            kWaitMs, &err) == 1) {
      config->ReadLocked(&user.agent, kChannelNetReply, &answer);
      CLWDataSet::UnlockAndNotify(&user.agent, config, nullptr, false);
    }
    return std::unique_ptr<lw::SLWNetCtrlRequest>(answer);
  }

  // The display compound of that number on the controlled core with one node, the display's,
  // and the display's record as its member.
  void StoreDisplayCompound(int32_t number) {
    lw::SLWCalibData compound;
    std::copy_n(u"hall", 4, compound.name);
    std::copy_n(u"hall", 4, compound.PrjInfo.descStr);
    std::copy_n(u"hall", 4, compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40;
    compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound.compoundID = number;
    auto* node = new lw::SLWCalibDisplayNode();
    node->srcPrjInfo.resID = kDisplay;
    compound.ScatterCalib.PushBack(node);
    CLWDataSet* store = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs,
                                                  nullptr),
              1);
    SLWDataSetHold hold;
    ASSERT_EQ(hold.Lock(store, true, &user.agent, kWaitMs), 1);
    EXPECT_GE(store->WriteLocked(&user.agent, kChannelCalibEntry, &compound), 0);
    for (int32_t i = 0;; ++i) {
      SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&user.agent, kChannelCalibEntryAddress, &access) != 1 ||
          access.pRecord == nullptr) {
        break;
      }
      if (access.pRecord->PrjInfo.resID != kDisplay) continue;
      access.pRecord->compoundID = number;
      access.pRecord->MethDesc.fExtCalib |= lw::kExtCalibCompoundMember;
    }
  }
  // The planes of the display's node in the compound of that number.
  std::vector<std::vector<float>> StoredNodePlanes(int32_t number) {
    CLWDataSet* store = nullptr;
    runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWaitMs, nullptr);
    SLWDataSetHold hold;
    std::vector<std::vector<float>> planes;
    if (store == nullptr || hold.Lock(store, false, &user.agent, kWaitMs) != 1) return planes;
    for (int32_t i = 0;; ++i) {
      SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&user.agent, kChannelCalibEntryAddress, &access) != 1 ||
          access.pRecord == nullptr) {
        break;
      }
      const lw::SLWCalibData& r = *access.pRecord;
      if ((r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0 || r.compoundID != number) {
        continue;
      }
      for (const lw::SLWCalibDisplayNode* n = r.ScatterCalib.head; n != nullptr; n = n->next) {
        if (n->srcPrjInfo.resID != kDisplay) continue;
        for (int32_t p = 0; p < lw::SLWImage::PlaneCount(&n->calibBMP); ++p) {
          const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&n->calibBMP, p);
          if (plane == nullptr || plane->data == nullptr || plane->state != 1) continue;
          const auto* f = reinterpret_cast<const float*>(plane->data);
          planes.emplace_back(f, f + n->calibBMP.desc.BytPerBm / 4);
        }
      }
    }
    return planes;
  }

  Requester step{3};
  CLWInterOb* network = nullptr;
};

TEST_F(ModelMapThroughController, TheInteractiveTextureMapReachesTheDisplaysRecordOnItsCore) {
  ASSERT_NO_FATAL_FAILURE(StoreDisplayRecord());
  // The interactive update's texture-coordinate map: four floats a pixel.
  lw::SLWImage map;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "texture", kW, kH, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&map, &desc, 1), 1);
  auto* values = reinterpret_cast<float*>(lw::SLWImage::GetPlane(&map, 0)->data);
  for (int32_t i = 0; i < kW * kH * 4; ++i) values[i] = static_cast<float>(i) / (kW * kH * 4);
  lw::SLWImage::GetPlane(&map, 0)->state = 1;

  struct Case {
    int32_t display;
    int32_t error;  // the controller's answer
  };
  const Case cases[] = {
      {kDisplay + 1, 21},  // no record of that display on its core
      {kDisplay, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    std::vector<uint8_t> message;
    ASSERT_TRUE(
        BuildModelMapMessage(kModelMapTextureCoordinates, c.display, -1, true, map, &message));
    int error = 0;
    ASSERT_EQ(SendModelMapMessage(&step.agent, network, "127.0.0.1", message, &error), 1) << error;
    auto answer = NextAnswer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->error, c.error);
    EXPECT_EQ(answer->command, kNetRequestDataBlock);
    EXPECT_EQ(answer->words[0], step.agent.entityId) << "the answer names the step";
  }
  const std::pair<int32_t, std::vector<float>> stored = StoredMap();
  EXPECT_EQ(stored.first, lw::LW_PF_FLOAT_RGBA) << "the record takes the map's layout";
  ASSERT_EQ(stored.second.size(), static_cast<size_t>(kW * kH * 4));
  EXPECT_TRUE(std::equal(stored.second.begin(), stored.second.end(), values));
}

// The computation's blend map (two planes) reaches the map planes of the display's node in the
// compound it names on the display's core; a compound that core does not hold is answered as
// such.
TEST_F(ModelMapThroughController, TheBlendMapReachesTheDisplaysNodeInItsCompound) {
  constexpr int32_t kCompound = 4;
  ASSERT_NO_FATAL_FAILURE(StoreDisplayRecord());
  ASSERT_NO_FATAL_FAILURE(StoreDisplayCompound(kCompound));
  lw::SLWImage map;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "blend", kW, kH, lw::LW_PF_FLOAT_RGB, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&map, &desc, 1), 1);
  for (int32_t p = 0; p < 2; ++p) {
    auto* values = reinterpret_cast<float*>(lw::SLWImage::GetPlane(&map, p)->data);
    for (int32_t i = 0; i < kW * kH * 3; ++i) values[i] = static_cast<float>(p + 1) + i * 1e-3f;
  }
  struct Case {
    int32_t compound;
    int32_t error;  // the controller's answer
  };
  const Case cases[] = {
      {kCompound + 1, 21},  // no such compound on the display's core
      {kCompound, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compound);
    std::vector<uint8_t> message;
    ASSERT_TRUE(BuildModelMapMessage(kModelMapBlend, kDisplay, c.compound, false, map, &message));
    int error = 0;
    ASSERT_EQ(SendModelMapMessage(&step.agent, network, "127.0.0.1", message, &error), 1) << error;
    auto answer = NextAnswer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->error, c.error);
  }
  const std::vector<std::vector<float>> stored = StoredNodePlanes(kCompound);
  ASSERT_EQ(stored.size(), 2u) << "both planes";
  for (int32_t p = 0; p < 2; ++p) {
    const auto* values = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&map, p)->data);
    ASSERT_EQ(stored[p].size(), static_cast<size_t>(kW * kH * 3));
    EXPECT_TRUE(std::equal(stored[p].begin(), stored[p].end(), values)) << "plane " << p;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
