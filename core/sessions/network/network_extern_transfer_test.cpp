// What the external-model road sends a core, from the session's packers through the network
// controller to a started core's receiver (over loopback): the core makes its display compound
// of the master's compound over its outputs and names it, its displays take their displacement
// images and mappings, its device list takes the master's output devices; what does not fit is
// refused and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_runs.h"
#include "core/sessions/network/network_extern_params.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;
constexpr const char* kCore = "127.0.0.1";
// Each output has this size, and so do the displacement files and the selected entries, so the
// image the core stores must come out as 12 x 10 too.
constexpr int32_t kWidth = 12;
constexpr int32_t kHeight = 10;

// Each test sends through the loopback controller and then reads the core's reply from answer_. A
// sender's return value only tells that the exchange took place; whether the core accepted the
// data is in answer_->error, so tests check both.
class ExternSendsThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    // The connection has to stand before any Ask in the tests, and the node added below repeats it
    // as the master's own record of the core.
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
    SLWNetCalibCoreNode& core = cores_.emplace_back();
    core.name = kCore;
    core.bConnected = 1;
    // The process number keeps test runs going on at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("lw_extern_transfer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ControllerCore::TearDown();
    // With an error code argument remove_all reports trouble instead of throwing, so a failed
    // clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Two outputs of 12 x 10 side by side on the core: their display numbers.
  void AddOutputs(std::vector<int32_t>* numbers) {
    CLWDataSet* found = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &found, kWaitMs,
                                                  nullptr),
              1);
    auto* resources = dynamic_cast<CLWDS_LimitedResources*>(found);
    ASSERT_NE(resources, nullptr);
    SLWDisplayResourceList displays;
    for (int i = 0; i < 2; ++i) {
      auto* output = new SLWOutputWindowDef();
      // The two outputs get different paths, extern\1 and extern\2. The copy below writes no
      // terminator, so it relies on the rest of uidStr being zero.
      const std::u16string path = u"extern\\" + std::u16string(1, static_cast<char16_t>(u'1' + i));
      std::copy(path.begin(), path.end(), output->uidStr);
      output->bPresent = 1;
      // The first output starts at x = 0 and the second at x = 12, so they touch without
      // overlapping.
      output->rDimX = i * kWidth;
      output->rDimW = kWidth;
      output->rDimH = kHeight;
      displays.PushBack(output);
    }
    // The hold lives to the end of the function, so it covers both the merge and the walk over the
    // merged list.
    SLWDataSetHold hold(resources, true, &user.agent, kWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    // As the core's device enumeration lists them.
    ASSERT_EQ(resources->MergeDisplays(&displays), 1);
    // No resID is set on the new outputs above, so the numbers are read back from the merged list.
    // The tests index outputs[0] and outputs[1], which the count check below makes valid.
    for (SLWOutputWindowDef* d = resources->displays.head; d != nullptr; d = d->next) {
      if (d->bPresent != 0) numbers->push_back(d->resID);
    }
    ASSERT_EQ(numbers->size(), 2u);
  }

  SLWNetBlockSender Blocks() {
    // The lambda captures this, so the sender must not outlive the fixture. Each call replaces
    // answer_, so only the last reply can be examined.
    return [this](const char* core, const std::vector<uint8_t>& block) {
      // The store may be held for a moment by the scheduler taking up a new compound.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Only error 75 is tried again, for at most about 30 seconds. Any other reply, or none, ends
      // the loop at once, so a refusal reaches the test without delay.
      do {
        answer_ = Ask(&user, kNetCtrlChangeCompounds, core, block);
      } while (answer_ != nullptr && answer_->error == 75 &&
               std::chrono::steady_clock::now() < until);
      // A refusal still counts as delivered: 1 means that some reply came, 0 that none did.
      return answer_ != nullptr ? 1 : 0;
    };
  }

  std::string File(const std::string& name, bool isX) {
    std::string text = std::to_string(kWidth) + "\n" + std::to_string(kHeight) + "\n";
    for (int r = 0; r < kHeight; ++r) {
      for (int c = 0; c < kWidth; ++c) {
        // Values are fractions of the image size: column 4 gives 4.5 / 12 = 0.375 in the x file,
        // and row 3 gives 3.25 / 10 = 0.325 in the y file.
        text += std::to_string(isX ? (c + 0.5) / kWidth : (r + 0.25) / kHeight) + " ";
      }
      text += "\n";
    }
    const std::string path = (folder_ / name).string();
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The core's compound made of the master's compound for these outputs: its number.
  void MakeCompound(const std::vector<int32_t>& outputs, int32_t* number) {
    SLWNetCalibCoreNode& core = cores_[0];
    core.vRemoteIndices = outputs;
    // The first two numbers are the canvas size, which the first test finds again in the core's
    // record.
    const SLWExternCompoundForm form{1920, 1200, 7, lw::kExtCalibDisplayCompound};
    int err = -1;
    ASSERT_EQ(SendExternCompound(core, 0, false, form, Blocks(), &err), 0) << err;
    ASSERT_NE(answer_, nullptr);
    ASSERT_EQ(answer_->error, 0) << "the core makes its display compound";
    // Reading the answer files the new compound's number under the core's node in cores_, from
    // where it is taken below.
    ASSERT_EQ(TakeRemoteIndexAnswer(&cores_, *answer_, &err), 1) << err;
    ASSERT_EQ(core.receivedIds.size(), 1u);
    *number = core.receivedIds[0];
  }

  // Tests keep references to cores_[0], so nothing may be added to this vector after SetUp.
  std::vector<SLWNetCalibCoreNode> cores_;
  std::unique_ptr<lw::SLWNetCtrlRequest> answer_;
  std::filesystem::path folder_;
};

TEST_F(ExternSendsThroughController, TheCoreMakesItsDisplayCompoundOfTheMastersCompound) {
  std::vector<int32_t> outputs;
  // A failed ASSERT in a helper only leaves the helper; this wrapper makes the test stop as well,
  // before it uses numbers that were never filled in.
  ASSERT_NO_FATAL_FAILURE(AddOutputs(&outputs));
  int32_t number = -1;
  ASSERT_NO_FATAL_FAILURE(MakeCompound(outputs, &number));
  EXPECT_GE(number, 0);
  LookAtRecord(
      [number](const lw::SLWCalibData& r) {
        return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 &&
               r.compoundID == number;
      },
      "the compound the answer names",
      [&](const lw::SLWCalibData& r) {
        EXPECT_EQ(r.CamBmp.desc.Width, 1920) << "the parameters' canvas";
        EXPECT_EQ(r.CamBmp.desc.Height, 1200);
        std::vector<int32_t> nodes;
        for (const lw::SLWCalibDisplayNode* n = r.ScatterCalib.head; n != nullptr; n = n->next) {
          nodes.push_back(n->srcPrjInfo.resID);
        }
        // Comparing the vectors checks order as well as content: the compound's displays must
        // stand in the order in which they were sent.
        EXPECT_EQ(nodes, outputs);
      });
  // A compound of displays this core does not have is not made.
  cores_[0].vRemoteIndices = {900};
  int err = -1;
  // The send itself still returns 0, because the refusal comes back in the answer. Reading that
  // answer then yields 0 and leaves the one number received earlier in place.
  ASSERT_EQ(SendExternCompound(cores_[0], 0, true, SLWExternCompoundForm{}, Blocks(), &err), 0);
  ASSERT_NE(answer_, nullptr);
  EXPECT_NE(answer_->error, 0);
  EXPECT_EQ(TakeRemoteIndexAnswer(&cores_, *answer_, &err), 0);
  EXPECT_EQ(cores_[0].receivedIds.size(), 1u);
}

// The displays of the compound the core made take their displacement images and mappings.
TEST_F(ExternSendsThroughController, TheCoresDisplaysTakeTheirDisplacementImagesAndMappings) {
  std::vector<int32_t> outputs;
  ASSERT_NO_FATAL_FAILURE(AddOutputs(&outputs));
  int32_t number = -1;
  ASSERT_NO_FATAL_FAILURE(MakeCompound(outputs, &number));
  SLWNetCalibCoreNode& core = cores_[0];
  for (int32_t output : outputs) {
    lw::SLWRemoteDisplayEntry entry;
    entry.resID = output;
    entry.tKind = 0;
    entry.width = kWidth;
    entry.height = kHeight;
    // The remainder keeps the suffix to one digit, so output 13 would be named out-3.
    const std::u16string name = u"out-" + std::u16string(1, static_cast<char16_t>(u'0' + output % 10));
    std::copy(name.begin(), name.end(), entry.descStr);
    core.selected.push_back(entry);
  }
  lw::SLWExternParameter files{};
  std::snprintf(files.strDisplacementFileX, 260, "%s", File("x.txt", true).c_str());
  std::snprintf(files.strDisplacementFileY, 260, "%s", File("y.txt", false).c_str());
  // The lookup ignores the names it is given and fills in the same two files for whichever display
  // is asked about.
  const SLWDeviceInfoLookup lookup = [&](const char*, const char*, lw::SLWExternParameter* record,
                                         int*) {
    *record = files;
    return 1;
  };
  int err = -1;
  ASSERT_EQ(SendDisplacementMap(core, 0, lookup, true, Blocks(), &err), 0) << err;
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 0) << "the display takes its displacement image";
  LookAtRecord(
      [&](const lw::SLWCalibData& r) {
        // Compound records are ruled out first, so that the number is compared only with a
        // display's own record.
        return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) ==
                   0 &&
               r.PrjInfo.resID == outputs[0];
      },
      "the display's record",
      [](const lw::SLWCalibData& r) {
        ASSERT_EQ(r.Map3DBmp.desc.Width, kWidth);
        ASSERT_EQ(r.Map3DBmp.desc.Height, kHeight);
        const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&r.Map3DBmp, 0);
        ASSERT_NE(plane, nullptr);
        float p[3];
        // This reads row 3, column 4, at 12 bytes (three floats) a pixel. The files place that
        // point at 0.375 * 12 = 4.5 and 0.325 * 10 = 3.25; less its own column and row, 0.5 and
        // 0.25 remain. The tolerance absorbs the six decimals of the text files.
        std::memcpy(p, plane->data + 3 * r.Map3DBmp.desc.BytPerLn + 4 * 12, sizeof p);
        EXPECT_NEAR(p[0], 0.5f, 1e-3f);
        EXPECT_NEAR(p[1], 0.25f, 1e-3f);
        EXPECT_EQ(p[2], 2.0f);
      });

  // The mapping the master kept of the second display's mask goes back to it.
  lw::SLWDisplayCorrection record;
  auto* remote = new lw::SLWRemoteCoreDisplays();
  std::snprintf(remote->coreName, sizeof remote->coreName, "%s", kCore);
  for (const auto& entry : core.selected) ASSERT_EQ(remote->displays.PushBack(entry), 1);
  record.remoteCores.PushBack(remote);
  lw::SLWMask mask;
  ASSERT_EQ(lw::SLWMask::Init(&mask, 16, 8, 0, 1), 1);
  // The buffer is sized by the mask itself, and the end pointer passed below bounds the writing.
  std::vector<uint8_t> bytes(static_cast<size_t>(lw::SLWMask::MemorySize(&mask)));
  uint8_t* cursor = bytes.data();
  ASSERT_EQ(lw::SLWMask::WriteToMemory(&mask, &cursor, bytes.data() + bytes.size()), 1);
  ASSERT_EQ(MarkCorrectionMask(&record, kCore, outputs[1], bytes.data(),
                               static_cast<uint32_t>(bytes.size()), &err),
            1);
  // The position 1 given to the packer picks the second of these numbers, outputs[1], the display
  // the mask was marked for.
  core.vRemoteIndices = outputs;
  std::vector<uint8_t> block;
  ASSERT_EQ(PackCoreDisplayMapping(record, core, 1, &block, &err), 1) << err;
  ASSERT_EQ(Blocks()(kCore, block), 1);
  EXPECT_EQ(answer_->error, 0) << "the display takes its mapping";
  LookAtRecord(
      [&](const lw::SLWCalibData& r) {
        return (r.MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) ==
                   0 &&
               r.PrjInfo.resID == outputs[1];
      },
      "the second display's record",
      [](const lw::SLWCalibData& r) {
        EXPECT_EQ(lw::HasMappingData(&r.PrjCalibMask), 1);
        EXPECT_EQ(r.PrjCalibMask._ViewW, 16);
      });

  // A display the core does not have, and a mapping cut short, are refused.
  core.vRemoteIndices = {901};
  // The unknown number goes into both the index list and the selected entry, so the two still
  // agree and only the core can object.
  core.selected[0].resID = 901;
  ASSERT_EQ(SendDisplacementMap(core, 0, lookup, false, Blocks(), &err), 0);
  EXPECT_EQ(answer_->error, 21);
  // The block was accepted a moment ago, so the missing last byte is the only reason for refusal.
  // Error 74 is not the one Blocks() retries, so the reply comes straight back.
  block.pop_back();
  ASSERT_EQ(Blocks()(kCore, block), 1);
  EXPECT_EQ(answer_->error, 74);
}

// The master's output devices become part of the core's device list.
TEST_F(ExternSendsThroughController, TheCoreTakesTheMastersOutputDevices) {
  lw::SLWOutputDeviceParamList list;
  auto* node = new lw::SLWOutputDeviceParam();
  std::snprintf(node->name, sizeof node->name, "%s", "wall-left");
  std::snprintf(node->coreName, sizeof node->coreName, "%s", kCore);
  std::snprintf(node->externParam.strPoseFile, 260, "%s", "left.pose");
  list.list.PushBack(node);
  std::vector<uint8_t> aux;
  int err = -1;
  ASSERT_EQ(PackOutputDeviceList(list, &aux, &err), 1);
  // Unlike Blocks(), this sender takes the request number from its caller and asks only once.
  const SLWNetPayloadSender send = [this](int32_t request, const char* core,
                                          const std::vector<uint8_t>& payload) {
    answer_ = Ask(&user, request, core, payload);
    return answer_ != nullptr ? 1 : 0;
  };
  ASSERT_EQ(SendOutputDevices(cores_[0], "master", aux, send, &err), 0) << err;
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 0);
  lw::SLWOutputDeviceParamList held;
  // The list is read from the running core's frontend, not from the answer, which shows that the
  // device was really taken in.
  ASSERT_EQ(runtime->frontend.CopyOutputDeviceList(&held, &err, kWaitMs), 1) << err;
  const lw::SLWOutputDeviceParam* taken = held.FindDisplay("wall-left", kCore);
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->externParam.strPoseFile, "left.pose");
}

}  // namespace
}  // namespace LWRunTimeEnvironement
