// The run's super compound from its build through the network controller to a started core's
// receiver (over loopback): the core stores it with the display compound it gave as its member,
// lists it among its compounds when asked again, and refuses a message cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_table.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/compound/network_compound_collect.h"
#include "core/sessions/network/compound/network_compound_super.h"
#include "core/sessions/network/network_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
// The address doubles as the core's name: the descriptor, the compound node and the display table
// row the core stores carry the same text.
constexpr const char* kCore = "127.0.0.1";
constexpr int32_t kDisplay = 20;
constexpr int32_t kCompound = 6;

// SetUp connects to the core and stores the display compound there before it builds the super
// compound that refers to it. ASSERT_NO_FATAL_FAILURE is needed around the steps, because a failed
// ASSERT inside a helper returns from that helper alone and the setup would go on.
class SuperCompoundThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
    ASSERT_NO_FATAL_FAILURE(StoreDisplayCompound(kDisplay, kCompound, lw::LW_PF_FLOAT_RGB));
    ASSERT_NO_FATAL_FAILURE(BuildRunsSuperCompound());
  }

  // The run's collection of that compound as the core listed it, and its super compound packed.
  void BuildRunsSuperCompound() {
    SLWNetCoreDescriptor& descriptor = descriptors_.emplace_back();
    std::strncpy(descriptor.coreName, kCore, sizeof descriptor.coreName - 1);
    std::strncpy(descriptor.setFile, "hall.lws", sizeof descriptor.setFile - 1);
    SLWNetCompoundNode& node = received_.emplace_back();
    node.takingPart = 1;
    std::strncpy(node.coreName, kCore, sizeof node.coreName - 1);
    // The node has to carry the number under which the compound was stored on the core, since the
    // super compound names its member by it.
    node.compound.compoundID = kCompound;
    node.compound.MethDesc.tCorrGeom = 2;
    node.compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | 0x4;
    ASSERT_EQ(lw::SLWImageDesc::Set(&node.compound.CamBmp, "cam", 40, 30, lw::LW_PF_FLOAT_RGBA, 1,
                                    0, 0, 0),
              1);
    SLWNetDisplayNode& display = node.displays.emplace_back();
    display.displayIndex = kDisplay;
    display.calibrationStamp = 1;
    display.compound = &node;
    // The collecting step fills set_, which BuildSuperCompound then takes, so their order is
    // fixed. Both requests hold plain pointers to the fixture's containers.
    SLWNetCollectRequest collect;
    collect.receivedSets = &received_;
    collect.descriptors = &descriptors_;
    int err = -1;
    ASSERT_EQ(CollectCompoundDisplays(collect, &set_, &err), 1) << err;
    SLWNetSuperRequest request;
    request.descriptors = &descriptors_;
    request.receivedSets = &received_;
    request.superSetFile = "hall.lws";
    request.geo.SetCreationDefaults();
    request.startTime = {2026, 12, 3, 31, 5, 30, 0, 0};
    ASSERT_EQ(BuildSuperCompound(request, &set_, &super_, &buffer_, &stamp_, &err), 1) << err;
  }

  // Request 14 with the block, as the session's SendSuperCompound hands it over: the answer's
  // error, -1 without one.
  int SendBlock(const std::vector<uint8_t>& block) {
    // -1 keeps a missing answer apart from the success 0.
    auto answer = Ask(&user, kNetCtrlChangeCompounds, kCore, block);
    return answer != nullptr ? answer->error : -1;
  }

  int32_t StoredSuperCompounds() {
    int32_t count = 0;
    CLWDataSet* store = nullptr;
    FindResources(&store);
    if (store == nullptr) return -1;
    SLWDataSetHold hold(store, false, &user.agent, controller_test::kControllerWaitMs);
    // The walk has no upper bound of its own: the first index that yields no record ends it and
    // gives the count.
    for (int32_t i = 0;; ++i) {
      SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&user.agent, kChannelCalibEntryAddress, &access) != 1 ||
          access.pRecord == nullptr) {
        return count;
      }
      if ((access.pRecord->MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0) ++count;
    }
  }

  std::vector<SLWNetCoreDescriptor> descriptors_;
  // A std::list keeps its elements in place when it grows, so the compound pointer of a display
  // node stays valid.
  std::list<SLWNetCompoundNode> received_;
  SLWNetWorkingSet set_;
  lw::SLWCalibData super_;
  std::vector<uint8_t> buffer_;
  SLWNetSuperStamp stamp_;
};

TEST_F(SuperCompoundThroughController, TheCoreStoresTheSuperCompoundWithItsPartAndListsIt) {
  ASSERT_EQ(SendBlock(buffer_), 0) << "the core takes the run's super compound";
  int32_t superId = -1;
  LookAtRecord(
      [](const lw::SLWCalibData& r) { return (r.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0; },
      "the super compound is stored", [&](const lw::SLWCalibData& r) {
        // superId stays -1 unless this check runs, and the ASSERT_GE after the lookup then ends
        // the test before the number is compared.
        superId = r.superCompoundID;
        EXPECT_EQ(r.tmCreated.wYear, 2026);
        EXPECT_EQ(r.tmCreated.wMinute, 30) << "created at the run's start";
        lw::SLWDisplayTableEntry row;
        ASSERT_EQ(lw::ReadDisplayTableEntry(&r.Map3DBmp, 0, &row), 1);
        EXPECT_STREQ(row.szCore, kCore);
        ASSERT_EQ(lw::DisplayTableReferenceCount(row), 1);
        EXPECT_EQ(row.references[0][0], kCompound);
        ASSERT_NE(r.ScatterCalib.head, nullptr);
        EXPECT_EQ(r.ScatterCalib.head->tileID, kCompound) << "its member: the core's compound";
      });
  ASSERT_GE(superId, 0);
  LookAtRecord(
      [](const lw::SLWCalibData& r) {
        return (r.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 && r.compoundID == kCompound;
      },
      "the display compound is still there", [&](const lw::SLWCalibData& r) {
        // The link runs both ways: the super compound's scatter list holds 6, and the member's
        // superCompoundID holds the super compound's number.
        EXPECT_EQ(r.superCompoundID, superId) << "a member of the new super compound";
        EXPECT_NE(r.MethDesc.fExtCalib & 0x400u, 0u);
      });
  // Asked for its compounds again (the run's refresh), the core lists the super compound with the
  // run's start as its creation time.
  auto listed = Ask(&user, kNetCtrlListCompounds, kCore);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->error, 0);
  bool found = false;
  // A negative count is raised to 0 before the cast, as size_t would turn it into a huge size. The
  // loop below stops short of an incomplete last record.
  const auto size = static_cast<size_t>(std::max(listed->payload.count, 0));
  for (size_t at = 0; at + sizeof(lw::SLWCalibCompound) <= size; at += sizeof(lw::SLWCalibCompound)) {
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    std::memcpy(static_cast<void*>(compound.get()), listed->payload.data + at, sizeof *compound);
    if ((compound->MethDesc.fExtCalib & lw::kExtCalibSuperCompound) == 0) continue;
    found = true;
    EXPECT_EQ(compound->tmCreated.wMinute, 30);
  }
  EXPECT_TRUE(found) << "the refreshed list holds the super compound";
}

TEST_F(SuperCompoundThroughController, AMessageCutShortIsRefusedAndStoresNothing) {
  // The first cut takes 101 bytes off the end; the second leaves just sizeof(SLWRemoteEntry) + 8
  // bytes of the message.
  for (const size_t cut : {size_t{1} + 100, buffer_.size() - sizeof(SLWRemoteEntry) - 8}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> shorter(buffer_.begin(), buffer_.end() - static_cast<long>(cut));
    EXPECT_NE(SendBlock(shorter), 0);
  }
  // The display compound stored by SetUp is not counted, as the count takes records with the super
  // flag. A store that was not found would give -1 and fail here too.
  EXPECT_EQ(StoredSuperCompounds(), 0);
  // buffer_ is still whole because the shortened messages were copies; the same connection has to
  // keep working after two refusals.
  ASSERT_EQ(SendBlock(buffer_), 0) << "the whole message still goes through";
  EXPECT_EQ(StoredSuperCompounds(), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
