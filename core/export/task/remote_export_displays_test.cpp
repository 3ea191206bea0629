// The displays of other cores in an export: the records added for a super compound's single
// displays, and the answers that fill their export images, each only in its own step and from
// its own core.
#include "core/export/task/remote_export_displays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/export/task/export_calib_prepare.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {
namespace {

constexpr lwos::SYSTEMTIME kCreated{2026, 4, 0, 9, 10, 11, 12, 0};

// The 8 x 4 map size becomes the size of the export image, and the shared creation time is what
// lets a remote super compound match the fixture's local one.
SLWCalibCompound Compound(uint32_t flags, int32_t resId, int32_t compoundId, int32_t superId) {
  SLWCalibCompound c;
  c.MethDesc.fExtCalib = flags;
  c.PrjInfo.resID = resId;
  c.compoundID = compoundId;
  c.superCompoundID = superId;
  c.tmCreated = kCreated;
  c.PrjBmp.Width = 8;
  c.PrjBmp.Height = 4;
  return c;
}

// The local super compound carries number 3 while the matching remote ones carry 5, so a match by
// number instead of by time would fail these tests. AddCore makes a core that is connected and
// whose list counts as arrived.
struct RemoteDisplaysTest : ::testing::Test {
  SLWRemoteExportState state;
  SLWExportCalib calib;
  SLWCalibCompound local = Compound(kExtCalibSuperCompound, -1, -1, 3);

  SLWRemoteCore* AddCore(const char* name, std::vector<SLWCalibCompound> compounds) {
    auto* node = new SLWRemoteCore();
    node->header.bValid = 1;
    node->header.bConnected = 1;
    std::strcpy(node->header.szName, name);
    for (const SLWCalibCompound& c : compounds) node->compounds.PushBack(c);
    state.remoteCores.PushBack(node);
    return node;
  }
};

// Six compounds arrive and two may pass. The super compound from another year stands first, the
// one numbered 5 shares the local time, and of the entries with super number 5 just displays 21
// and 22 carry no compound flag. Display 23 belongs to super compound 8.
TEST_F(RemoteDisplaysTest, TheSingleDisplaysOfTheSuperCompoundBecomeRemoteRecords) {
  SLWCalibCompound otherSuper = Compound(kExtCalibSuperCompound, -1, -1, 8);
  otherSuper.tmCreated.wYear = 2025;
  AddCore("B", {otherSuper, Compound(kExtCalibSuperCompound, -1, -1, 5), Compound(0, 21, 2, 5),
                Compound(kExtCalibDisplayCompound, -1, 2, 5), Compound(0, 22, 2, 5),
                Compound(0, 23, 4, 8)});
  int32_t error = -1;
  ASSERT_EQ(AddRemoteSuperCompoundDisplays(&state, local, &calib, true, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(calib.displays.count, 2);
  int32_t id = 21;
  for (SLWExportDisplay* d = calib.displays.head; d != nullptr; d = d->next, ++id) {
    EXPECT_EQ(d->compound.PrjInfo.resID, id);
    EXPECT_STREQ(d->coreName, "B");
    const SLWRemoteDisplayView view = RemoteDisplayViewOf(*d);
    EXPECT_EQ(view.bRemote, 1);
    EXPECT_EQ(view.displayId, id);
    EXPECT_EQ(view.displayCompound, 2);
    EXPECT_EQ(view.superCompound, 5);
    const SLWImage& image = d->images[kExportMapImage];
    EXPECT_EQ(SLWImage::PlaneCount(&image), 4) << "with 3D";
    EXPECT_EQ(image.desc.tImage, LW_PF_FLOAT_RGB);
    EXPECT_EQ(image.desc.Width, 8);
    EXPECT_EQ(SLWImage::GetPlane(&image, 0)->userWord, 1);
    EXPECT_EQ(SLWImage::GetPlane(&image, 1)->userWord, 3);
    EXPECT_EQ(SLWImage::GetPlane(&image, 0)->state, 0);
  }
}

TEST_F(RemoteDisplaysTest, ACoreWithoutTheSuperCompoundOrAPlainCompoundStopOrSkip) {
  // The list holds a display of super compound 5 but no super compound record, so the search by
  // time finds nothing.
  AddCore("B", {Compound(0, 21, 2, 5)});
  int32_t error = -1;
  EXPECT_EQ(AddRemoteSuperCompoundDisplays(&state, local, &calib, false, &error), -1);
  EXPECT_EQ(error, kRemoteErrNoMatch);
  SLWCalibCompound plain = Compound(kExtCalibDisplayCompound, -1, 2, -1);
  EXPECT_EQ(AddRemoteSuperCompoundDisplays(&state, plain, &calib, false, &error), 1);
  EXPECT_EQ(error, kRemoteErrNothingToDo);
  SLWCalibCompound badTime = local;
  // Month 0 does not convert to a file time, which ends the call before the cores are looked at.
  badTime.tmCreated.wMonth = 0;
  EXPECT_EQ(AddRemoteSuperCompoundDisplays(&state, badTime, &calib, false, &error), -1);
  EXPECT_EQ(error, kRemoteErrNoMatch);
  state.remoteCores.head->header.bWantsCompounds = 1;  // its compounds have not come
  // The call that failed at first now succeeds, because a core whose list is pending is skipped.
  EXPECT_EQ(AddRemoteSuperCompoundDisplays(&state, local, &calib, false, &error), 1);
  EXPECT_EQ(calib.displays.count, 0);
}

// An answer to an item request: the selector of the kind, the head and the plane's bytes (with
// extra bytes behind).
std::vector<uint8_t> Answer(int32_t kind, const SLWImageDesc& head, float value,
                            std::vector<float> extra = {}) {
  SLWCalibItemSelector selector{};
  selector.kind = kind;
  // The selector lies at 0, the image head at 48 and the plane data from 176 on. An 8 x 4 head of
  // three floats a pixel gives 176 + 384 = 560 bytes, and four extra floats bring it to 576.
  std::vector<uint8_t> bytes(176 + static_cast<size_t>(head.BytPerBm) + extra.size() * 4);
  std::memcpy(bytes.data(), &selector, sizeof(selector));
  std::memcpy(bytes.data() + 48, &head, sizeof(head));
  auto* data = reinterpret_cast<float*>(bytes.data() + 176);
  for (int32_t i = 0; i < head.BytPerBm / 4; ++i) data[i] = value;
  if (!extra.empty())
    std::memcpy(bytes.data() + 176 + head.BytPerBm, extra.data(), extra.size() * 4);
  return bytes;
}

TEST_F(RemoteDisplaysTest, AnswersFillTheirPlanesOnlyInTheirStepFromTheirCore) {
  AddCore("B", {Compound(kExtCalibSuperCompound, -1, -1, 5), Compound(0, 21, 2, 5)});
  int32_t error = 0;
  ASSERT_EQ(AddRemoteSuperCompoundDisplays(&state, local, &calib, true, &error), 1);
  calib.edgeBlend.values[0] = 0.5f;  // plateau
  calib.edgeBlend.values[1] = 0.0f;  // gradient: exponent 1
  calib.edgeBlend.values[2] = 1.0f;  // gamma
  SLWExportDisplay* d = calib.displays.head;
  // The head is the image's own, so size and format fit, and the step or the core name decides the
  // refusals below.
  const SLWImageDesc head = d->images[kExportMapImage].desc;
  const std::vector<uint8_t> warp = Answer(kItemWarpMap, head, 0.25f);
  EXPECT_EQ(StoreRemoteItem(d, kStep3DMap, "B", warp.data(), warp.size()), 0) << "step";
  EXPECT_EQ(StoreRemoteItem(d, kStepWarpMap, "C", warp.data(), warp.size()), 0) << "core";
  ASSERT_EQ(StoreRemoteItem(d, kStepWarpMap, "B", warp.data(), warp.size()), 1);
  const SLWImageBuffer* plane = SLWImage::GetPlane(&d->images[kExportMapImage], 0);
  EXPECT_EQ(plane->state, 1);
  EXPECT_EQ(reinterpret_cast<const float*>(plane->data)[5], 0.25f);

  const std::vector<uint8_t> map3d = Answer(kItem3DMap, head, 7.0f);
  ASSERT_EQ(StoreRemoteItem(d, kStep3DMap, "B", map3d.data(), map3d.size()), 1);
  EXPECT_EQ(
      reinterpret_cast<const float*>(SLWImage::GetPlane(&d->images[kExportMapImage], 3)->data)[0],
      7.0f);

  // v = 0.25 below the middle: q = 0.5 x 0.5 = 0.25; the node's measured colours 2, 1, 0.5 on
  // top, in reverse channel order as the local export takes a node's, and only with
  // bUseMeasuredBright.
  const std::vector<uint8_t> blend = Answer(kItemBlendMap, head, 0.25f, {2.0f, 1.0f, 0.5f, 1.0f});
  const int32_t kept = GlobalRuntimeOptions.bUseMeasuredBright;
  struct FactorCase {
    int32_t useMeasured;
    float expected[3];
  };
  // The curve gives 0.25 for all three channels. The measured 2, 1, 0.5 taken backwards are 0.5,
  // 1, 2, which makes 0.125, 0.25, 0.5; without them the factors stay 1. The second case also
  // shows that a new answer replaces the plane instead of multiplying it further.
  for (const FactorCase& c :
       {FactorCase{1, {0.125f, 0.25f, 0.5f}}, FactorCase{0, {0.25f, 0.25f, 0.25f}}}) {
    SCOPED_TRACE(c.useMeasured);
    GlobalRuntimeOptions.bUseMeasuredBright = c.useMeasured;
    ASSERT_EQ(StoreRemoteItem(d, kStepBlendMap, "B", blend.data(), blend.size()), 1);
    const auto* b =
        reinterpret_cast<const float*>(SLWImage::GetPlane(&d->images[kExportMapImage], 1)->data);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(b[k], c.expected[k]);
      // Dividing by the curve's 0.25 leaves the factor itself, for example 0.125 / 0.25 = 0.5.
      EXPECT_FLOAT_EQ(d->colorFactors[k], c.expected[k] / 0.25f);
    }
  }
  GlobalRuntimeOptions.bUseMeasuredBright = kept;

  SLWImageDesc maskHead;
  ASSERT_EQ(SLWImageDesc::Set(&maskHead, "mask", 8, 4, 1, 1, 0, 0, 0), 1);
  // The 176 bytes in front and 8 x 4 one-byte pixels make 208. The 0x80 matters for the pixels;
  // selector and head are written over the front below.
  std::vector<uint8_t> mask(176 + static_cast<size_t>(maskHead.BytPerBm), 0x80);
  SLWCalibItemSelector selector{};
  selector.kind = kItemMask;
  std::memcpy(mask.data(), &selector, sizeof(selector));
  std::memcpy(mask.data() + 48, &maskHead, sizeof(maskHead));
  ASSERT_EQ(StoreRemoteItem(d, kStepMask, "B", mask.data(), mask.size()), 1);
  EXPECT_EQ(d->images[kExportMaskImage].desc.Width, 8);
  EXPECT_EQ(SLWImage::GetPlane(&d->images[kExportMaskImage], 0)->data[3], 0x80);
  // A head whose sizes are not its layout's (32767 columns in 8-byte lines) is refused.
  std::vector<uint8_t> lying = mask;
  // Just the width is changed, so BytPerLn and BytPerBm still describe 8 columns and no longer
  // match the layout StoreMask computes.
  SLWImageDesc huge = maskHead;
  huge.Width = 0x7FFF;
  std::memcpy(lying.data() + 48, &huge, sizeof(huge));
  EXPECT_EQ(StoreRemoteItem(d, kStepMask, "B", lying.data(), lying.size()), 0);
  EXPECT_EQ(d->images[kExportMaskImage].desc.Width, 8) << "the mask as it was";
  // Cutting the payload to 176 bytes leaves dataSize 0, which makes StoreMask reset the mask.
  mask.resize(176);
  SLWImageDesc none;
  std::memcpy(mask.data() + 48, &none, sizeof(none));
  ASSERT_EQ(StoreRemoteItem(d, kStepMask, "B", mask.data(), mask.size()), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&d->images[kExportMaskImage]), 0) << "no mask: cleared";
}

TEST_F(RemoteDisplaysTest, AnswersThatDoNotFitTheImageAreIgnored) {
  AddCore("B", {Compound(kExtCalibSuperCompound, -1, -1, 5), Compound(0, 21, 2, 5)});
  int32_t error = 0;
  // Without 3D the image has two planes, which the 3D answer further down relies on.
  ASSERT_EQ(AddRemoteSuperCompoundDisplays(&state, local, &calib, false, &error), 1);
  SLWExportDisplay* d = calib.displays.head;
  SLWImageDesc smaller;
  ASSERT_EQ(SLWImageDesc::Set(&smaller, "warp", 4, 4, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  SLWImageDesc otherFormat;
  ASSERT_EQ(SLWImageDesc::Set(&otherFormat, "warp", 8, 4, 7, 1, 0, 0, 0), 1);
  // One head has the right format but 192 bytes instead of 384, the other the right size in
  // another format. Warp and blend both go through FittingPlane, so both are refused.
  for (const SLWImageDesc& head : {smaller, otherFormat}) {
    const std::vector<uint8_t> warp = Answer(kItemWarpMap, head, 0.25f);
    EXPECT_EQ(StoreRemoteItem(d, kStepWarpMap, "B", warp.data(), warp.size()), 0);
    const std::vector<uint8_t> blend = Answer(kItemBlendMap, head, 0.25f);
    EXPECT_EQ(StoreRemoteItem(d, kStepBlendMap, "B", blend.data(), blend.size()), 0);
  }
  // This head fits, so the missing plane 3 is the reason for the refusal.
  const std::vector<uint8_t> map3d = Answer(kItem3DMap, d->images[kExportMapImage].desc, 1.0f);
  EXPECT_EQ(StoreRemoteItem(d, kStep3DMap, "B", map3d.data(), map3d.size()), 0)
      << "two planes only";
  std::vector<uint8_t> cut = Answer(kItemWarpMap, d->images[kExportMapImage].desc, 0.25f);
  cut.pop_back();
  EXPECT_EQ(StoreRemoteItem(d, kStepWarpMap, "B", cut.data(), cut.size()), 0);
  // None of the refused answers may leave the warp plane marked as filled.
  EXPECT_EQ(SLWImage::GetPlane(&d->images[kExportMapImage], 0)->state, 0);
}

// Cores B and C are both connected and still want a list, but the registry gets a feature data set
// for B alone. This lets the two outcomes of a connect be tested side by side.
class NetResultTest : public LWRunTimeEnvironement::testing::DataSetTest {
 protected:
  void SetUp() override {
    owner = MakeAgent("SA_NetworkController");
    auto* feature = new LWRunTimeEnvironement::CLWDS_RemoteCoreFeature();
    LWRunTimeEnvironement::CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), "B_RCFEAT");
    ASSERT_EQ(feature->Create(&param), 1);
    int err = 0;
    ASSERT_EQ(core.dataSetRegistry.Add(feature, 5000, &err), 1) << err;
    // The id is kept to compare with the node's and to take the data set out again in TearDown.
    featureId = feature->entityId;
    for (const char* name : {"B", "C"}) {
      auto* node = new SLWRemoteCore();
      node->header.bValid = 1;
      node->header.bConnected = 1;
      node->header.bWantsCompounds = 1;
      std::strcpy(node->header.szName, name);
      state.remoteCores.PushBack(node);
    }
  }
  void TearDown() override {
    LWRunTimeEnvironement::CLWDataSet* removed = nullptr;
    int err = 0;
    // RemoveById hands the data set back through removed, and the test then deletes it.
    core.dataSetRegistry.RemoveById(featureId, &removed, 5000, &err);
    delete removed;
  }
  NetResultAction Take(int32_t command, int32_t step, const char* name, int32_t error = 0,
                       const std::vector<uint8_t>& payload = {}) {
    SLWNetCtrlRequest result;
    result.command = command;
    result.error = error;
    std::strcpy(result.remoteCore, name);
    for (uint8_t b : payload) result.payload.PushBack(b);
    // No display record is passed, so an item answer cannot be stored through this helper.
    return TakeNetResult(&state, result, step, &core, nullptr, 5000);
  }

  std::unique_ptr<LWRunTimeEnvironement::testing::TestAgent> owner;
  int32_t featureId = -1;
  SLWRemoteExportState state;
};

TEST_F(NetResultTest, AConnectFindsTheCoresFeatureDataSetOrGivesTheCoreUp) {
  EXPECT_EQ(Take(kNetCmdConnect, kStepConnect, "B"), NetResultAction::kContinue);
  EXPECT_EQ(state.remoteCores.head->header.idFeatureDataSet, featureId);
  EXPECT_EQ(Take(kNetCmdConnect, kStepConnect, "C"), NetResultAction::kRestart);
  EXPECT_EQ(state.remoteCores.tail->header.bValid, 0) << "no feature data set";
  // A failed connect asks for a restart even though B's data set is there.
  EXPECT_EQ(Take(kNetCmdConnect, kStepConnect, "B", 21), NetResultAction::kRestart);
  EXPECT_EQ(Take(kNetCmdConnect, kStepCompounds, "B"), NetResultAction::kDiscard);
}

TEST_F(NetResultTest, CompoundListsMustBeWholeRecords) {
  SLWRemoteCore* b = state.remoteCores.head;
  SLWCalibCompound compound;
  compound.compoundID = 4;
  std::vector<uint8_t> two(2 * sizeof(SLWCalibCompound));
  std::memcpy(two.data(), &compound, sizeof(compound));
  std::memcpy(two.data() + sizeof(compound), &compound, sizeof(compound));
  EXPECT_EQ(Take(kNetCmdListCompounds, kStepCompounds, "B", 0, two), NetResultAction::kContinue);
  ASSERT_EQ(b->compounds.count, 2);
  EXPECT_EQ(b->compounds[1].compoundID, 4);
  EXPECT_EQ(b->header.bWantsCompounds, 0);
  b->header.bWantsCompounds = 1;
  // One byte less than two records leaves a remainder, and the list is refused as a whole.
  two.pop_back();
  EXPECT_EQ(Take(kNetCmdListCompounds, kStepCompounds, "B", 0, two), NetResultAction::kRestart);
  EXPECT_EQ(b->compounds.count, 2) << "the list as it was";
  EXPECT_EQ(b->header.bWantsCompounds, 1);
  EXPECT_EQ(Take(kNetCmdListCompounds, kStepCompounds, "B"), NetResultAction::kContinue)
      << "an empty list is a list";
  EXPECT_EQ(b->compounds.count, 0);
  EXPECT_EQ(Take(kNetCmdListCompounds, kStepCompounds, "D"), NetResultAction::kRestart)
      << "an unknown core";
  // An error result is answered without reading its payload; for the file transfer the action is
  // to fall back.
  EXPECT_EQ(Take(kNetCmdFiles, kStepTransfer, "B", 5), NetResultAction::kFallBack);
  EXPECT_EQ(Take(kNetCmdCalibItem, kStepWarpMap, "B"), NetResultAction::kRestart)
      << "an item with no record to take it";
}

}  // namespace
}  // namespace lw
