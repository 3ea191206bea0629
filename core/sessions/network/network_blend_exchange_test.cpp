// The blend across cores through the network controller and a core's receiver: the displays of
// two display compounds of a started core (which its controller reaches over loopback) give
// their blend data, keep the blend images they are sent and give them back before the merge,
// give their point maps and take their merged blends, and end with the weights a one-core
// compound of the same displays gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/scheduler_params.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/analysis/analysis_test_support.h"
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/runtime/records/display_pose_record.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/validity_checks.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_blend_test_support.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_pose_files.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
using lw::analysis_test::FloatAt;
using lw::analysis_test::Rig;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;
constexpr const char* kCore = "127.0.0.1";
constexpr int32_t kFirstDisplay = 20;
constexpr int32_t kFirstCompound = 6;

std::vector<uint8_t> BytesOf(const SLWRemoteEntry& entry) {
  const auto* at = reinterpret_cast<const uint8_t*>(&entry);
  return {at, at + sizeof entry};
}

class BlendExchangeThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
  }

  // The store tells single displays apart by their names.
  static void Name(lw::SLWCalibData* record, int d) {
    const char16_t name[] = {u'w', u'a', u'l', u'l', static_cast<char16_t>(u'0' + d)};
    std::copy_n(name, 5, record->name);
    std::copy_n(name, 5, record->PrjInfo.descStr);
    std::copy_n(name, 5, record->PrjInfo.uidStr);
  }

  // The core's records of the rig: display d measured (its coverage in the camera image's
  // plane 3, its point map in the projector image's plane 0), a member of display compound
  // kFirstCompound + compounds[d], whose node of it holds a grey image of the display's size.
  void StoreRig(Rig& rig, const std::vector<int>& compounds) {
    lw::SLWImageDesc camera, map;
    ASSERT_EQ(lw::SLWImageDesc::Set(&camera, "camera", rig.cameraWidth, rig.cameraHeight,
                                    lw::LW_PF_FLOAT_RGB, 4, 0, 0, 0),
              1);
    ASSERT_EQ(lw::SLWImageDesc::Set(&map, "map", rig.width, rig.height, lw::LW_PF_FLOAT_RGB, 1, 0,
                                    0, 0),
              1);
    for (int d = 0; d < rig.Count(); ++d) {
      lw::SLWCalibData record;
      Name(&record, d);
      record.PrjInfo.resID = kFirstDisplay + d;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&record.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3),
                1);
      record.MethDesc.tCorrGeom = 1;
      record.MethDesc.tCorrColor = 0;
      record.MethDesc.fExtCalib = lw::kExtCalibCompoundMember;
      record.compoundID = kFirstCompound + compounds[static_cast<size_t>(d)];
      ASSERT_EQ(lw::SLWImage::Create(&record.CamBmp, &camera, 1), 1);
      ASSERT_EQ(lw::SLWImage::SetPlaneBytes(&record.CamBmp, 3, rig.coverages[d]->planes[0]->data),
                1);
      ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &map, 1), 1);
      ASSERT_EQ(lw::SLWImage::SetPlaneBytes(&record.PrjBmp, 0, rig.pointMaps[d]->planes[0]->data),
                1);
      lw::SLWImage::GetPlane(&record.CamBmp, 3)->state = 1;
      lw::SLWImage::GetPlane(&record.PrjBmp, 0)->state = 1;
      if (completeDisplay_) completeDisplay_(&record, d);
      ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &record));
    }
    const int count = *std::max_element(compounds.begin(), compounds.end()) + 1;
    for (int c = 0; c < count; ++c) {
      lw::SLWCalibData compound;
      Name(&compound, 9);
      compound.PrjInfo.resID = 60 + c;
      compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
      compound.compoundID = kFirstCompound + c;
      for (int d = 0; d < rig.Count(); ++d) {
        if (compounds[static_cast<size_t>(d)] != c) continue;
        auto* node = new lw::SLWCalibDisplayNode();
        node->srcPrjInfo.resID = kFirstDisplay + d;
        ASSERT_EQ(lw::SLWImage::Create(&node->calibBMP, &map, 1), 1);
        lw::SLWImage::FillPlaneValue(&node->calibBMP, 0, 0.5f);
        compound.ScatterCalib.PushBack(node);
      }
      ASSERT_NO_FATAL_FAILURE(StoreRecord(&user, &compound));
    }
  }

  // The session's view of the rig, as the collection leaves it: one compound node a display
  // compound, display d at its bounds on the camera.
  void Place(Rig& rig, const std::vector<int>& compounds) { Place(rig, compounds, &received_, &set_); }
  void Place(Rig& rig, const std::vector<int>& compounds, std::list<SLWNetCompoundNode>* received,
             SLWNetWorkingSet* set) {
    rig_ = &rig;
    const int count = *std::max_element(compounds.begin(), compounds.end()) + 1;
    std::vector<SLWNetCompoundNode*> nodes;
    for (int c = 0; c < count; ++c) {
      SLWNetCompoundNode& node = received->emplace_back();
      node.takingPart = 1;
      std::strncpy(node.coreName, kCore, sizeof node.coreName - 1);
      node.compound.compoundID = kFirstCompound + c;
      nodes.push_back(&node);
    }
    for (int d = 0; d < rig.Count(); ++d) {
      SLWNetCompoundNode& node = *nodes[static_cast<size_t>(compounds[static_cast<size_t>(d)])];
      SLWNetDisplayNode& display = node.displays.emplace_back();
      display.compound = &node;
      display.calibrationStamp = 1;
      display.displayIndex = kFirstDisplay + d;
      display.colourFactors[0] = 0.9f + 0.02f * static_cast<float>(d);
      display.colourFactors[1] = 0.8f;
      display.colourFactors[2] = 0.7f;
      display.factorsNormalised = 1;
      const auto left = static_cast<float>(rig.left[static_cast<size_t>(d)]);
      display.bounds[0] = left;
      display.bounds[1] = static_cast<float>(rig.top);
      display.bounds[2] = left + static_cast<float>(rig.width - 1);
      display.bounds[3] = static_cast<float>(rig.top + rig.height - 1);
      set->vCompounds.push_back(&display);
    }
    lw::SLWImageDesc camera;
    ASSERT_EQ(lw::SLWImageDesc::Set(&camera, "camera", rig.cameraWidth, rig.cameraHeight,
                                    lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0),
              1);
    ASSERT_EQ(lw::SLWImage::Create(&set->cameraImage, &camera, 1), 1);
  }

  // The session's senders: each request goes through the controller, whose answer is kept.
  SLWNetCommandSender Commands() {
    return [this](const char* core, const SLWRemoteEntry& entry) {
      answer_ = Ask(&user, kNetCtrlReadCalibItem, core, BytesOf(entry));
      return answer_ != nullptr ? 1 : 0;
    };
  }
  SLWNetBlockSender Blocks() {
    return [this](const char* core, const std::vector<uint8_t>& block) {
      answer_ = Ask(&user, kNetCtrlChangeCompounds, core, block);
      return answer_ != nullptr ? 1 : 0;
    };
  }

  // The image the last answer carries (its first plane), as the session takes an item's answer.
  void TakeAnswer(lw::SLWImage* image) {
    ASSERT_NE(answer_, nullptr);
    ASSERT_EQ(answer_->error, 0);
    lw::SLWCalibItemAnswer item;
    ASSERT_EQ(lw::ParseCalibItemAnswer(answer_->payload.data,
                                       static_cast<size_t>(answer_->payload.count), &item),
              1);
    ASSERT_GT(item.dataSize, 0u) << "the item holds an image";
    lw::SLWImageDesc head = item.head;
    head.tDesired = 1;
    ASSERT_EQ(lw::SLWImage::Create(image, &head, 1), 1);
    ASSERT_EQ(lw::SLWImage::SetPlaneBytes(image, 0, item.data), 1);
    lw::SLWImage::GetPlane(image, 0)->state = 1;
  }

  // Steps 55-58: every display's parts give their blend data (command 0), and the display is sent
  // its blend image, which its core keeps.
  void ExchangeBlendImages(int32_t blendValue) {
    for (size_t u = 0; u < set_.vCompounds.size(); ++u) {
      int err = -1;
      ASSERT_EQ(CollectOverlaps(&set_, u, &err), 1);
      for (size_t p = 0; p < set_.vSuperParts.size(); ++p) {
        ASSERT_EQ(RequestDisplayBlend(set_, p, Commands(), &err), 0);
        ASSERT_NO_FATAL_FAILURE(TakeAnswer(&set_.vSuperParts[p]->blendData));
      }
      SLWNetBlendImagesRequest request;
      request.blendValue = blendValue;
      request.send = Blocks();
      std::vector<uint8_t> buffer;
      ASSERT_EQ(SendBlendImages(&set_, request, &buffer, &err), 0);
      ASSERT_NE(answer_, nullptr);
      EXPECT_EQ(answer_->error, 0) << "the display's core keeps its blend image";
    }
  }

  // Steps 59-63: the display gives its point map (command 2), every part its kept blend image
  // (command 1), and the merged blend goes to the display's core.
  void MergeEveryDisplay(int32_t arrangement) {
    for (size_t u = 0; u < set_.vCompounds.size(); ++u) {
      int err = -1;
      ASSERT_EQ(CollectOverlaps(&set_, u, &err), 1);
      ASSERT_EQ(PrepareDisplayBlend(set_, Commands(), &err), 0);
      ASSERT_NO_FATAL_FAILURE(TakeAnswer(&set_.vSuperParts[0]->blendImage));
      for (size_t p = 0; p < set_.vSuperParts.size(); ++p) {
        ASSERT_EQ(FinishDisplayBlend(set_, p, Commands(), &err), 0);
        ASSERT_NO_FATAL_FAILURE(TakeAnswer(&set_.vSuperParts[p]->blendData));
      }
      SLWNetMergeRequest request;
      request.arrangement = arrangement;
      request.send = Blocks();
      std::vector<uint8_t> message;
      ASSERT_EQ(MergeBlends(&set_, request, &message, &err), 0) << err;
      ASSERT_NE(answer_, nullptr);
      EXPECT_EQ(answer_->error, 0) << "the display's core takes its merged blend";
    }
  }

  // Display d's node as its core holds it: its image's plane 0 and its applied colour.
  void StoredNode(int d, lw::SLWImage* weights, float colour[3]) {
    const auto nodeOf = [d](const lw::SLWCalibData& r) -> const lw::SLWCalibDisplayNode* {
      if ((r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) return nullptr;
      for (auto* n = r.ScatterCalib.head; n != nullptr; n = n->next) {
        if (n->srcPrjInfo.resID == kFirstDisplay + d) return n;
      }
      return nullptr;
    };
    LookAtRecord([&](const lw::SLWCalibData& r) { return nodeOf(r) != nullptr; },
                 "display " + std::to_string(d) + " has a node",
                 [&](const lw::SLWCalibData& r) {
                   const lw::SLWCalibDisplayNode* n = nodeOf(r);
                   lw::SLWImageDesc head = n->calibBMP.desc;
                   head.tDesired = 1;
                   ASSERT_EQ(lw::SLWImage::Create(weights, &head, 1), 1);
                   ASSERT_EQ(lw::SLWImage::SetPlaneBytes(weights, 0, n->calibBMP.planes[0]->data),
                             1);
                   std::copy_n(n->primColor, 3, colour);
                 });
  }

  // The weights every display's core holds against those a one-core compound of the same rig
  // gives (the largest difference into *worst), and the colour each took against the run's.
  void CompareWithOneCore(Rig& rig, int kind, const SLWNetWorkingSet& set, float* worst) {
    const blend_test::OneCoreCompound one(rig, kind);
    for (int d = 0; d < rig.Count(); ++d) {
      SCOPED_TRACE(d);
      lw::SLWImage weights;
      float colour[3] = {};
      ASSERT_NO_FATAL_FAILURE(StoredNode(d, &weights, colour));
      ASSERT_EQ(weights.desc.Width, rig.width);
      ASSERT_EQ(weights.desc.Height, rig.height);
      *worst = std::max(*worst, one.MaxDifference(weights, d, rig.width, rig.height));
      const SLWNetDisplayNode& display = *set.vCompounds[static_cast<size_t>(d)];
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(colour[k], display.colourFactors[k]);
    }
  }

  // What a test adds to display d's record before it is stored.
  std::function<void(lw::SLWCalibData*, int)> completeDisplay_;
  Rig* rig_ = nullptr;
  std::list<SLWNetCompoundNode> received_;
  SLWNetWorkingSet set_;
  std::unique_ptr<lw::SLWNetCtrlRequest> answer_;
};

TEST_F(BlendExchangeThroughController, TheDisplaysKeepTheirBlendImagesAndTakeTheOneCoreBlend) {
  // Three displays in a row, the middle one in the other compound; ramps left to right.
  const std::vector<int> compounds{0, 1, 0};
  Rig rig(520, 48, 200, 36, 6, {10, 160, 310});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds));
  constexpr int kLeftToRight = 2;
  ASSERT_NO_FATAL_FAILURE(ExchangeBlendImages(kLeftToRight));
  ASSERT_NO_FATAL_FAILURE(MergeEveryDisplay(kLeftToRight));
  float worst = 0;
  ASSERT_NO_FATAL_FAILURE(CompareWithOneCore(rig, kLeftToRight, set_, &worst));
  std::printf("[ blend through the receiver ] max difference to the one-core blend %.6f\n", worst);
  EXPECT_LE(worst, 1.0f / 255.0f);
}

// What the receiver refuses of a blend image or merged blend, and that a refused block leaves the
// node as it was.
TEST_F(BlendExchangeThroughController, ABlendBlockForNoNodeOrThatDoesNotReadIsRefused) {
  const std::vector<int> compounds{0};
  Rig rig(60, 20, 16, 8, 2, {10});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  lw::SLWImageDesc head;
  ASSERT_EQ(lw::SLWImageDesc::Set(&head, "blend", 60, 20, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0), 1);
  const size_t plane = static_cast<size_t>(head.BytPerBm);
  auto block = [&](int32_t kind, int32_t display, int32_t compound, int32_t count,
                   size_t cut) {
    SLWRemoteEntry entry;
    entry.tAddressing = 3;
    entry.iDisplay = display;
    entry.iCompound = compound;
    entry.iKind = kind;
    entry.bPayload = count;
    entry.qPayloadSize = kind == 4 ? static_cast<int32_t>(plane) : 0;
    std::vector<uint8_t> bytes = BytesOf(entry);
    if (kind == 4) bytes.resize(bytes.size() + 16, 0);
    const auto* at = reinterpret_cast<const uint8_t*>(&head);
    bytes.insert(bytes.end(), at, at + sizeof head);
    bytes.resize(bytes.size() + plane, 0);
    bytes.resize(bytes.size() - cut);
    return bytes;
  };
  struct Case {
    const char* name;
    int32_t kind, display, compound, count;
    size_t cut;
    int error;
  };
  const Case cases[] = {
      {"blend image of a display the compound lacks", 1, kFirstDisplay + 1, kFirstCompound, 1, 0,
       21},
      {"blend image of a compound that does not exist", 1, kFirstDisplay, kFirstCompound + 5, 1, 0,
       21},
      {"blend image cut short", 1, kFirstDisplay, kFirstCompound, 1, 4, 74},
      {"two blend images announced, one sent", 1, kFirstDisplay, kFirstCompound, 2, 0, 74},
      {"merged blend cut short", 4, kFirstDisplay, kFirstCompound, 1, 4, 74},
      {"merged blend of no planes", 4, kFirstDisplay, kFirstCompound, 0, 0, 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Blocks()(kCore, block(c.kind, c.display, c.compound, c.count, c.cut)), 1);
    ASSERT_NE(answer_, nullptr);
    EXPECT_EQ(answer_->error, c.error);
    lw::SLWImage kept;
    float colour[3] = {};
    ASSERT_NO_FATAL_FAILURE(StoredNode(0, &kept, colour));
    EXPECT_EQ(kept.desc.Width, rig.width) << "the node's image stays";
    EXPECT_FLOAT_EQ(FloatAt(&kept, 0, 0, 0, 0), 0.5f);
  }
}

// A started core's answers to the session's data requests, stored as the session stores a data
// answer: each part's blend data is the coverage its core measured, each part's node image the
// one its compound holds, and the compound's bounds the valid area of each display's point map.
TEST_F(BlendExchangeThroughController, ACoresDataAnswersLandInTheRunsDisplayNodes) {
  const std::vector<int> compounds{0, 0};
  Rig rig(60, 20, 16, 8, 2, {10, 20});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds));
  SLWNetDataTarget target;
  target.set = &set_;
  target.receivedSets = &received_;
  target.step = 55;
  int err = -1;
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  ASSERT_EQ(set_.vSuperParts.size(), 2u) << "the two displays overlap";
  for (size_t p = 0; p < set_.vSuperParts.size(); ++p) {
    SCOPED_TRACE(p);
    SLWNetDisplayNode& part = *set_.vSuperParts[p];
    const int d = part.displayIndex - kFirstDisplay;
    target.qPartIndex = p;
    ASSERT_EQ(RequestDisplayBlend(set_, p, Commands(), &err), 0);
    ASSERT_EQ(StoreDataAnswer(target, *answer_, &err), 1) << err;
    ASSERT_EQ(part.blendData.desc.Width, rig.cameraWidth);
    EXPECT_EQ(std::memcmp(part.blendData.planes[0]->data, rig.coverages[d]->planes[0]->data,
                          static_cast<size_t>(part.blendData.desc.BytPerBm)),
              0)
        << "the coverage the core measured";
    ASSERT_EQ(FinishDisplayBlend(set_, p, Commands(), &err), 0);
    ASSERT_EQ(StoreDataAnswer(target, *answer_, &err), 1) << err;
    EXPECT_EQ(part.blendData.desc.Width, rig.width);
    EXPECT_FLOAT_EQ(FloatAt(&part.blendData, 0, 3, 2, 0), 0.5f) << "the compound node's image";
  }
  size_t index = 0;
  ASSERT_EQ(RequestCompoundBoundaries(received_, &index, Commands(), &err), 0);
  target.qCoreIndex = index;
  ASSERT_EQ(StoreDataAnswer(target, *answer_, &err), 1) << err;
  for (const SLWNetDisplayNode* display : set_.vCompounds) {
    const int d = display->displayIndex - kFirstDisplay;
    const auto w = static_cast<float>(rig.cameraWidth);
    const auto h = static_cast<float>(rig.cameraHeight);
    const auto left = static_cast<float>(rig.left[static_cast<size_t>(d)]);
    EXPECT_FLOAT_EQ(display->bounds[0], (left + rig.offset) / w);
    EXPECT_FLOAT_EQ(display->bounds[1], (static_cast<float>(rig.top) + rig.offset) / h);
    EXPECT_FLOAT_EQ(display->bounds[2], (left + static_cast<float>(rig.width - 1) + rig.offset) / w);
    EXPECT_FLOAT_EQ(display->bounds[3],
                    (static_cast<float>(rig.top + rig.height - 1) + rig.offset) / h);
  }
}

// What the session refuses of a started core's data answers, and that the node keeps what it
// held: an answer cut short, a kind the core does not answer, an answer for another display.
TEST_F(BlendExchangeThroughController, ACoresDataAnswerThatDoesNotFitIsRefused) {
  const std::vector<int> compounds{0, 0};
  Rig rig(60, 20, 16, 8, 2, {10, 20});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds));
  int err = -1;
  ASSERT_EQ(CollectOverlaps(&set_, 0, &err), 1);
  SLWNetDataTarget target;
  target.set = &set_;
  target.step = 55;
  ASSERT_EQ(RequestDisplayBlend(set_, 0, Commands(), &err), 0);
  ASSERT_EQ(StoreDataAnswer(target, *answer_, &err), 1) << err;
  const float before = FloatAt(&set_.vSuperParts[0]->blendData, 0, 20, 5, 2);
  // less: bytes cut from the answer's end; headerOnly: only its header kept.
  struct Case {
    const char* name;
    SLWRemoteEntry entry;
    int32_t less;
    bool headerOnly;
    int error;  // -1: the core's own refusal
  };
  const Case cases[] = {
      {"cut short", RemoteCommandEntry(0, kFirstDisplay, -1, 0), 1, false, kErrNetDataMalformed},
      {"the header alone", RemoteCommandEntry(0, kFirstDisplay, -1, 0), 0, true,
       kErrNetDataMalformed},
      {"a kind the core does not answer", RemoteCommandEntry(0, kFirstDisplay, -1, 7), 0, false,
       kNetCtrlErrMissing},
      {"another display's answer", RemoteCommandEntry(0, kFirstDisplay + 1, -1, 0), 0, false,
       kErrNetDataNoTarget},
      {"a display the core lacks", RemoteCommandEntry(0, kFirstDisplay + 7, -1, 0), 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Commands()(kCore, c.entry), 1);
    ASSERT_NE(answer_, nullptr);
    if (c.error == -1) {
      EXPECT_NE(answer_->error, 0) << "the core refuses it";
    }
    const int32_t whole = answer_->payload.count;
    answer_->payload.count =
        c.headerOnly ? static_cast<int32_t>(sizeof(SLWRemoteEntry)) : whole - c.less;
    EXPECT_EQ(StoreDataAnswer(target, *answer_, &err), 0);
    EXPECT_EQ(err, c.error == -1 ? answer_->error : c.error);
    answer_->payload.count = whole;
    EXPECT_FLOAT_EQ(FloatAt(&set_.vSuperParts[0]->blendData, 0, 20, 5, 2), before);
  }
}

// A started core's display mask (its calibration mask, item 10) marks that core's display in the
// display-correction record when it holds mapping data; a display without one answers nothing
// to store.
TEST_F(BlendExchangeThroughController, ACoresDisplayMaskMarksItsCorrectionEntry) {
  const std::vector<int> compounds{0, 0};
  Rig rig(60, 20, 16, 8, 2, {10, 30});
  completeDisplay_ = [](lw::SLWCalibData* record, int d) {
    if (d == 1) {
      ASSERT_EQ(lw::SLWMask::Init(&record->PrjCalibMask, 16, 8, 1, 1), 1);
    }
  };
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  lw::SLWDisplayCorrection record;
  auto* core = new lw::SLWRemoteCoreDisplays();
  std::strncpy(core->coreName, kCore, sizeof core->coreName - 1);
  for (int32_t d : {kFirstDisplay, kFirstDisplay + 1}) {
    lw::SLWRemoteDisplayEntry entry;
    entry.resID = d;
    ASSERT_EQ(core->displays.PushBack(entry), 1);
  }
  record.remoteCores.PushBack(core);
  SLWNetDataTarget target;
  target.step = kNetStepCorrectionMasks;
  target.correction = [&record](const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                                int* err) { return work(&record, err); };
  ASSERT_EQ(Commands()(kCore, RemoteCommandEntry(0, kFirstDisplay + 1, -1, kNetDataMask)), 1);
  int err = -1;
  ASSERT_EQ(StoreDataAnswer(target, *answer_, &err), 1) << err;
  EXPECT_EQ(core->displays.data[1].iFurther & kCorrectionEntryMapped, kCorrectionEntryMapped);
  ASSERT_EQ(Commands()(kCore, RemoteCommandEntry(0, kFirstDisplay, -1, kNetDataMask)), 1);
  EXPECT_EQ(answer_->error, 0);
  EXPECT_EQ(StoreDataAnswer(target, *answer_, &err), 0);
  EXPECT_EQ(err, kErrNetDataMalformed) << "the header alone";
  EXPECT_EQ(core->displays.data[0].iFurther & kCorrectionEntryMapped, 0);
}

// --- the session's roads through the controller ------------------------------------------------

// A network calibration session of this core's own that stops at the super compound, the step
// after the roads.
class RoadSession : public CLWSA_NetCalib {
 protected:
  int RunStepAction(int32_t step, int* error) override {
    return step == kSuperCompound ? 0 : CLWSA_NetCalib::RunStepAction(step, error);
  }

 public:
  using CLWSA_NetCalib::RunFrom;
  static constexpr int32_t kSuperCompound = 64;
};

// The session runs on the test's thread as on its own: each answer the controller announces goes
// to its message handler. Its one core is the started core, its compounds and displays those the
// collection would leave (filled here).
class RoadsThroughController : public BlendExchangeThroughController {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BlendExchangeThroughController::SetUp());
    session_ = new RoadSession();
    CLWSAP_NetCalib param;
    param.fRunFlags = kRunFrontend;
    ASSERT_TRUE(testing_support::PrepareParam(&param, runtime, "SA_NETCALIB_ROADS", kWaitMs));
    ASSERT_EQ(session_->Create(&param), 1) << param.error;
    ASSERT_EQ(session_->Start(nullptr), 1);
    SLWNetCalibCoreNode& node = session_->remoteCores.emplace_back();
    node.name = kCore;
    node.bConnected = 1;
    // The blend of the method: ramps left to right.
    session_->geoParam.fFlags |= lw::kNetCalibValueFlags[kNetGeoFieldBlend];
    session_->geoParam.fields[kNetGeoFieldBlend] = kLeftToRight;
  }
  void TearDown() override {
    if (session_ != nullptr) {
      session_->Halt(kWaitMs);
      CLWAgent::Destroy(session_);
    }
    BlendExchangeThroughController::TearDown();
  }

  // The session's run from step on, until it waits at the super compound or ends: the step it
  // stopped at. beforeAnswer sees the number of answers handled so far and may change the answer
  // waiting for the session (taken from the queue and given back).
  int32_t RunFrom(int32_t step,
                  const std::function<void(int, lw::SLWNetCtrlRequest*)>& beforeAnswer = {}) {
    int err = 0;
    int result = session_->RunFrom(step, &err);
    for (int answers = 0; result == 1 && session_->LoadStep() < RoadSession::kSuperCompound;
         ++answers) {
      if (!lw::nettest::AwaitNetQueue(session_, 60)) {
        ADD_FAILURE() << "no answer at step " << session_->LoadStep();
        break;
      }
      if (beforeAnswer) ChangeAnswer(answers, beforeAnswer);
      int32_t handled = 0;
      result = session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0);
    }
    error_ = err;
    return session_->LoadStep();
  }
  void ChangeAnswer(int answers, const std::function<void(int, lw::SLWNetCtrlRequest*)>& change) {
    CLWDataSet* config = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, kWaitMs,
                                                  nullptr),
              1);
    lw::SLWNetCtrlRequest* answer = nullptr;
    {
      SLWDataSetHold hold(config, true, session_, kWaitMs);
      ASSERT_TRUE(hold.IsHeld());
      // A wake the answer given back left behind finds none.
      if (config->ReadLocked(session_, kChannelNetReply, &answer) != 1) return;
    }
    change(answers, answer);
    // Only the controller hands answers back: the answer goes back in its name.
    SLWDataSetHold hold(config, true, controller, kWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(config->WriteLocked(controller, kChannelNetReply, &answer), 1);
  }
  // An answer change: the answers to that command lose their last `less` bytes, or with less 0
  // get the word at `at` (behind the header) cleared.
  static std::function<void(int, lw::SLWNetCtrlRequest*)> Cut(int32_t command, int32_t less,
                                                              size_t at = 0) {
    return [command, less, at](int, lw::SLWNetCtrlRequest* answer) {
      int32_t asked = -1;
      if (answer->command != kNetCtrlReadCalibItem || answer->payload.count <= 48) return;
      std::memcpy(&asked, answer->payload.data + 16, sizeof asked);
      if (asked != command) return;
      if (less > 0) answer->payload.count -= less;
      if (less == 0 && 48 + at + 4 <= static_cast<size_t>(answer->payload.count))
        std::memset(answer->payload.data + 48 + at, 0, 4);
    };
  }
  // The end report the session left for the front end {value, kind}.
  SLWCommandPair EndReport() {
    SLWCommandPair pair{};
    SLWDataSetHold hold(session_->pOwnDs, false, &user.agent, kWaitMs);
    session_->pOwnDs->ReadLocked(&user.agent, kChannelCommandKind, &pair);
    return pair;
  }

  // A display-pose run saving its result as the super set "hall.lws": the pose files go into the
  // data folder's "hall/".
  std::string MakePoseRun() {
    session_->geoParam.fFlags |= kNetGeoOptionsValid;
    session_->geoParam.fields[kNetGeoFieldOptions] |= kNetGeoDisplayPoses;
    session_->bSaveSuperSet = 1;
    session_->strSuperSetFile = "hall.lws";
    char data[260] = {};
    int err = 0;
    EXPECT_EQ(runtime->frontend.GetDataFolder(data, sizeof data, &err, kWaitMs), 1);
    std::string folder = data;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "hall/";
  }
  // This core keeps a pose and a lens for display d (at its map's size).
  void KeepPose(Rig& rig, int d) {
    lw::SLWPoseRecord pose;
    ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&pose, rig.width, rig.height), 1);
    pose.vEyePoint[0] = 100.0 + d;
    const lw::SLWIntrinsicParameter lens{rig.width, rig.height, {500.0f, 500.0f},
                                         {rig.width / 2.0f, rig.height / 2.0f}, {}, {}};
    const std::string name = "wall" + std::to_string(d);
    int err = 0;
    ASSERT_EQ(runtime->frontend.SetDevicePose(pose, 0, name.c_str(), nullptr, &err, kWaitMs), 1)
        << err;
    ASSERT_EQ(runtime->frontend.SetDeviceIntrinsics(lens, name.c_str(), 0, nullptr, kWaitMs), 1);
  }
  // After a run's end let the cores go: the core connected again for the next run.
  void Reconnect() {
    const int connected = Error(&user, kNetCtrlConnect, kCore);
    EXPECT_TRUE(connected == 0 || connected == kNetCtrlErrAlreadyUser) << connected;
    session_->remoteCores.front().bConnected = 1;
    session_->endState = -1;
    // The collection starts each road at the first display.
    session_->qCoreIndex = 0;
    session_->qPartIndex = 0;
  }
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
  }

  static constexpr int32_t kLeftToRight = 2;
  RoadSession* session_ = nullptr;
  int error_ = 0;
};

// The blend across cores as the session runs it: the compounds' boundaries, every display's
// overlapping displays' blend data, its blend images kept by its core, then its merged blend:
// every display's core ends with the weights a one-core compound of the same rig gives.
TEST_F(RoadsThroughController, TheSessionsBlendAcrossCoresIsTheOneCoreBlend) {
  const std::vector<int> compounds{0, 1, 0};
  Rig rig(520, 48, 200, 36, 6, {10, 160, 310});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  constexpr int32_t kBoundaries = 53;
  EXPECT_EQ(RunFrom(kBoundaries), RoadSession::kSuperCompound) << error_;
  EXPECT_EQ(session_->endState, -1);
  float worst = 0;
  ASSERT_NO_FATAL_FAILURE(CompareWithOneCore(rig, kLeftToRight, session_->workingSet, &worst));
  std::printf("[ blend across cores by the session ] max difference to the one-core blend %.6f\n",
              worst);
  EXPECT_LE(worst, 1.0f / 255.0f);
  for (const SLWNetDisplayNode* display : session_->workingSet.vCompounds) {
    EXPECT_EQ(display->blendData.planes.count, 0) << "nothing kept after the merge";
    EXPECT_EQ(display->blendImage.planes.count, 0);
    EXPECT_GT(display->bounds[2], display->bounds[0]) << "the core's boundaries";
  }
}

// Displays of two compounds that do not overlap are each blended alone, and each still takes its
// merged blend: the one-core blend's weights of the same rig.
TEST_F(RoadsThroughController, DisplaysThatOverlapNoneAreBlendedAloneAndStillTakeTheirBlend) {
  const std::vector<int> compounds{0, 1};
  Rig rig(520, 48, 200, 36, 6, {10, 300});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  constexpr int32_t kBoundaries = 53;
  EXPECT_EQ(RunFrom(kBoundaries), RoadSession::kSuperCompound) << error_;
  EXPECT_EQ(session_->workingSet.vSuperParts.size(), 1u) << "the last display alone";
  float worst = 0;
  ASSERT_NO_FATAL_FAILURE(CompareWithOneCore(rig, kLeftToRight, session_->workingSet, &worst));
  EXPECT_LE(worst, 1.0f / 255.0f);
}

// The display pose files as the session writes them: each display's pose record as its core keeps
// it, with the blend image its core gives back appended, under the display's position; its
// projector pose file beside it; and its colour values at its core.
TEST_F(RoadsThroughController, EveryDisplaysPoseRecordAndBlendImageBecomeItsPoseFile) {
  const std::vector<int> compounds{0, 1};
  Rig rig(60, 20, 16, 8, 2, {10, 30});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  for (int d : {0, 1}) ASSERT_NO_FATAL_FAILURE(KeepPose(rig, d));
  const std::string folder = MakePoseRun();
  constexpr int32_t kPoses = 49;
  EXPECT_EQ(RunFrom(kPoses), RoadSession::kSuperCompound) << error_;
  EXPECT_EQ(session_->strPoseFolder, folder);
  const size_t plane = static_cast<size_t>(rig.width) * rig.height * 12;
  for (int d : {0, 1}) {
    SCOPED_TRACE(d);
    const std::vector<uint8_t> file = FileBytes(DisplayPoseFileName(folder, d));
    ASSERT_EQ(file.size(), static_cast<size_t>(lw::kDisplayPoseSize) + plane)
        << "the record and its blend image's plane";
    EXPECT_EQ(lw::IsValidDisplayPose(file.data(), lw::kDisplayPoseSize), 1);
    int32_t index = -1;
    std::memcpy(&index, file.data() + kPoseRecordDisplayIndexAt, sizeof index);
    EXPECT_EQ(index, kFirstDisplay + d);
    double eye = 0;
    std::memcpy(&eye, file.data() + kPoseRecordPoseAt + offsetof(lw::SLWPoseRecord, vEyePoint),
                sizeof eye);
    EXPECT_EQ(eye, 100.0 + d) << "the pose its core keeps";
    lw::SLWImageDesc blend;
    std::memcpy(&blend, file.data() + kPoseRecordImage1At, sizeof blend);
    EXPECT_EQ(blend.Width, rig.width) << "the blend image's head";
    EXPECT_EQ(std::memcmp(file.data() + lw::kDisplayPoseSize, rig.pointMaps[d]->planes[0]->data,
                          plane),
              0)
        << "the display's point map its core holds";
    const std::vector<uint8_t> record(file.begin(), file.begin() + lw::kDisplayPoseSize);
    EXPECT_TRUE(std::filesystem::exists(ProjectorPoseFileName(folder, record, "cal")));
    lw::SLWImage weights;
    float colour[3] = {};
    ASSERT_NO_FATAL_FAILURE(StoredNode(d, &weights, colour));
    const SLWNetDisplayNode& display = *session_->workingSet.vCompounds[static_cast<size_t>(d)];
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(colour[k], display.colourFactors[k]);
  }
}

// What ends a display-pose run, and where: a pose record that is no pose or is cut short writes
// no pose file (the run may go on from the display choice: 88); a pose file that cannot be
// written (90), the files before it written whole; a run that does not save a super set has no
// pose folder (88).
TEST_F(RoadsThroughController, APoseFileNotWrittenEndsTheRunAtItsEndState) {
  const std::vector<int> compounds{0, 0};
  Rig rig(60, 20, 16, 8, 2, {10, 30});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  const std::string folder = MakePoseRun();
  constexpr int32_t kPoses = 49;
  for (int d : {0, 1}) ASSERT_NO_FATAL_FAILURE(KeepPose(rig, d));
  // The core's pose record does not read as a pose: display 0's file is not written (88).
  ASSERT_NO_FATAL_FAILURE(Reconnect());
  EXPECT_EQ(RunFrom(kPoses, Cut(kRemoteCommandPose, 0, kPoseRecordPoseAt)), kNetEndResumeDisplays);
  EXPECT_EQ(error_, kNetOutUserAbort);
  EXPECT_EQ(EndReport().kind, kNetStateUserEnd);
  EXPECT_EQ(EndReport().code, 22) << "a later stage given up";
  EXPECT_EQ(session_->iEndError, kNetOutUserAbort) << "the exit code a finish gives";
  EXPECT_FALSE(std::filesystem::exists(DisplayPoseFileName(folder, 0)));
  // Nor one past its size.
  ASSERT_NO_FATAL_FAILURE(Reconnect());
  EXPECT_EQ(RunFrom(kPoses, Cut(kRemoteCommandPose, 4)), kNetEndResumeDisplays);
  EXPECT_EQ(error_, kNetOutUserAbort);
  EXPECT_FALSE(std::filesystem::exists(DisplayPoseFileName(folder, 0)));
  // The second file's place taken by a folder: it is not written.
  std::filesystem::create_directories(DisplayPoseFileName(folder, 1));
  ASSERT_NO_FATAL_FAILURE(Reconnect());
  EXPECT_EQ(RunFrom(kPoses), kNetEndFatal);
  EXPECT_EQ(error_, 16);
  EXPECT_EQ(FileBytes(DisplayPoseFileName(folder, 0)).size(),
            static_cast<size_t>(lw::kDisplayPoseSize) + rig.width * rig.height * 12u);
  ASSERT_NO_FATAL_FAILURE(Reconnect());
  session_->bSaveSuperSet = 0;
  EXPECT_EQ(RunFrom(kPoses), kNetEndResumeDisplays) << "no pose folder";
  EXPECT_EQ(error_, kNetOutUserAbort);
  EXPECT_TRUE(session_->strPoseFolder.empty());
}

// The pose folder is named after the set this core saves (else the super set), as one folder
// inside the data folder whatever path the set's name carries.
TEST_F(RoadsThroughController, ThePoseFolderIsOneFolderInsideTheDataFolder) {
  const std::string folder = MakePoseRun();
  int err = 0;
  ASSERT_EQ(session_->PreparePoseFolder(&err), 1) << err;
  EXPECT_EQ(session_->strPoseFolder, folder) << "the super set's name";
  char own[72] = {};
  ASSERT_EQ(runtime->frontend.GetNetworkInterfaceName(own, sizeof own, &err, kWaitMs), 1);
  SLWNetCalibCoreNode& self = session_->remoteCores.emplace_back();
  self.name = own;
  const std::string data = folder.substr(0, folder.size() - std::string("hall/").size());
  const struct {
    const char* set;
    const char* made;  // null: refused
  } cases[] = {{"../../up/wing.lws", "wing/"}, {"/abs/path/ring", "ring/"}, {"..", nullptr},
               {"sets/.", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    self.strSetFile = c.set;
    err = 0;
    if (c.made == nullptr) {
      EXPECT_EQ(session_->PreparePoseFolder(&err), -1);
      EXPECT_EQ(err, 16);
      EXPECT_TRUE(session_->strPoseFolder.empty());
      continue;
    }
    ASSERT_EQ(session_->PreparePoseFolder(&err), 1) << err;
    EXPECT_EQ(session_->strPoseFolder, data + c.made);
    EXPECT_TRUE(std::filesystem::is_directory(session_->strPoseFolder));
  }
}

// A blend image its core gives back cut short is let be (the pose file goes without it); the
// display values still reach the core.
TEST_F(RoadsThroughController, ABlendImageCutShortLeavesThePoseFileWithoutIt) {
  const std::vector<int> compounds{0};
  Rig rig(60, 20, 16, 8, 2, {10});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  ASSERT_NO_FATAL_FAILURE(KeepPose(rig, 0));
  const std::string folder = MakePoseRun();
  constexpr int32_t kPoses = 49;
  EXPECT_EQ(RunFrom(kPoses, Cut(kRemoteCommandBlendImage, 4)), RoadSession::kSuperCompound)
      << error_;
  EXPECT_EQ(FileBytes(DisplayPoseFileName(folder, 0)).size(),
            static_cast<size_t>(lw::kDisplayPoseSize));
}

// What stops the blend across cores: a core's data answer shorter than it claims (13), a core
// that goes away in the middle (its refusal), each where the run may start again at the choice
// of the cores (89, reported as an answer that cannot be used, its error kept); nothing further is
// asked of the core, and no display keeps blend data.
TEST_F(RoadsThroughController, ABadAnswerOrACoreGoneMidBlendEndsTheRun) {
  const std::vector<int> compounds{0, 1, 0};
  Rig rig(520, 48, 200, 36, 6, {10, 160, 310});
  ASSERT_NO_FATAL_FAILURE(StoreRig(rig, compounds));
  ASSERT_NO_FATAL_FAILURE(Place(rig, compounds, &session_->receivedSets, &session_->workingSet));
  constexpr int32_t kBoundaries = 53;
  struct Case {
    const char* what;
    std::function<void(int, lw::SLWNetCtrlRequest*)> change;
    int error;
  };
  const Case cases[] = {
      {"a display's blend data past its size", Cut(kRemoteCommandBlendData, 4), 13},
      {"a part's kept blend data past its size", Cut(kRemoteCommandPartBlendData, 4), 13},
      {"boundaries past their size", Cut(kRemoteCommandBoundaries, 4), 13},
      // As the controller answers once the core's link dropped.
      {"the core gone after the third answer",
       [](int answers, lw::SLWNetCtrlRequest* answer) {
         if (answers >= 3) answer->error = kNetCtrlErrNoLink;
       },
       kNetCtrlErrNoLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Reconnect());
    EXPECT_EQ(RunFrom(kBoundaries, c.change), kNetEndRestart);
    EXPECT_EQ(error_, c.error);
    EXPECT_EQ(EndReport().code, 11) << "an answer that cannot be used";
    EXPECT_EQ(session_->iEndError, c.error) << "the exit code a finish gives";
    EXPECT_EQ(session_->qPending, 0) << "nothing further asked";
    EXPECT_EQ(session_->remoteCores.front().bConnected, 0) << "the core let go";
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
