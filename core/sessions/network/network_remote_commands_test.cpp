// The commands the network calibration sends to the compounds and displays of remote cores, and
// the colour values beside a display pose file: what each addresses, where it goes and how it
// fails.
#include "core/sessions/network/network_remote_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace LWRunTimeEnvironement {
namespace {

// The core name is copied into a string, so a check after the call does not depend on the pointer
// the sender was given.
struct Sent {
  std::string core;
  SLWRemoteEntry entry;
};

// Two compounds of two cores (the first not taking part), one display each, and a sender that
// keeps what it was handed or refuses it.
class RemoteCommands : public testing::Test {
 public:
  void SetUp() override {
    // Every number differs between the two nodes, so a mixed-up field shows: PC-A has compound 70
    // and display 3, PC-B has compound 71 and display 4.
    const char* cores[] = {"PC-A", "PC-B"};
    for (int i = 0; i < 2; ++i) {
      // A std::list keeps its elements in place when it grows, so the pointer to the first node,
      // stored in its display, stays good after the second pass.
      SLWNetCompoundNode& node = received_.emplace_back();
      node.takingPart = i;
      std::strncpy(node.coreName, cores[i], sizeof node.coreName - 1);
      node.compound.compoundID = 70 + i;
      SLWNetDisplayNode& display = node.displays.emplace_back();
      display.compound = &node;
      // A stamp other than 0 counts as calibrated; the failure test sets one back to 0 to provoke
      // error 81.
      display.calibrationStamp = 1;
      display.displayIndex = 3 + i;
      set_.vCompounds.push_back(&display);
    }
    // The parts are in the reverse order of vCompounds: part 0 is PC-B's display, part 1 is
    // PC-A's. A function that indexed the wrong list would reach the wrong core.
    set_.vSuperParts = {set_.vCompounds[1], set_.vCompounds[0]};
    send_ = [this](const char* core, const SLWRemoteEntry& entry) {
      // A refusal returns before anything is recorded, so sent_ holds accepted commands only.
      if (refuse_) return 0;
      sent_.push_back({core, entry});
      return 1;
    };
  }

  // This list owns the nodes and displays that set_ points to. It is declared first and so
  // destroyed last, after those pointers are gone.
  std::list<SLWNetCompoundNode> received_;
  SLWNetWorkingSet set_;
  std::vector<Sent> sent_;
  bool refuse_ = false;
  SLWNetCommandSender send_;
};

TEST_F(RemoteCommands, EachCommandAddressesItsDisplayOnItsCore) {
  using Call = std::function<int(RemoteCommands*, int*)>;
  // Each row holds a call, the core it must reach and the four words that vary. Part 1, for
  // example, is vSuperParts[1], which is vCompounds[0], hence PC-A and display 3.
  const struct {
    const char* name;
    Call call;
    std::string core;
    int32_t addressing, display, compound, command;
  } rows[] = {
      {"a part's blend data",
       [](RemoteCommands* t, int* e) { return RequestDisplayBlend(t->set_, 1, t->send_, e); },
       "PC-A", 0, 3, -1, 0},
      {"the display's blend image",
       [](RemoteCommands* t, int* e) { return PrepareDisplayBlend(t->set_, t->send_, e); }, "PC-B",
       0, 4, -1, 2},
      {"a part's blend data before the merge",
       [](RemoteCommands* t, int* e) { return FinishDisplayBlend(t->set_, 1, t->send_, e); },
       "PC-A", 3, 3, 70, 1},
      {"a pose record",
       [](RemoteCommands* t, int* e) {
         // Index 0 counts in vCompounds here, not in vSuperParts, so it means PC-A. Type 3 keeps
         // command 18; the 9 in the next row turns it into 19.
         return RequestDisplayPose(t->set_, 0, "/poses/", 3, t->send_, e);
       },
       "PC-A", 0, 3, -1, 18},
      {"a pose record against a 3D model",
       [](RemoteCommands* t, int* e) {
         return RequestDisplayPose(t->set_, 1, "/poses/", 9, t->send_, e);
       },
       "PC-B", 0, 4, -1, 19},
      {"the blend image again",
       [](RemoteCommands* t, int* e) { return ResetDisplayBlend(&t->set_, 0, "/p/", t->send_, e); },
       "PC-A", 0, 3, -1, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied for each row, so the size check below proves that this call sent exactly one
    // command.
    sent_.clear();
    // Starts at -1 so that the later comparison with 0 proves the function wrote it.
    int err = -1;
    ASSERT_EQ(row.call(this, &err), 0);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].core, row.core);
    EXPECT_EQ(sent_[0].entry.tAddressing, row.addressing);
    EXPECT_EQ(sent_[0].entry.iDisplay, row.display);
    EXPECT_EQ(sent_[0].entry.iCompound, row.compound);
    // The entry index and the payload flag have no column in the table because these commands use
    // neither: -1 and 0 in every row.
    EXPECT_EQ(sent_[0].entry.iEntry, -1);
    EXPECT_EQ(sent_[0].entry.iKind, row.command);
    EXPECT_EQ(sent_[0].entry.bPayload, 0);
  }
}

TEST_F(RemoteCommands, BoundariesGoToEachTakingPartCompoundInTurn) {
  size_t index = 0;
  int err = -1;
  ASSERT_EQ(RequestCompoundBoundaries(received_, &index, send_, &err), 0);
  // The search starts at node 0, whose takingPart is 0, and writes back 1, the position of the
  // node it used.
  EXPECT_EQ(index, 1u) << "the compound that does not take part is passed over";
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].core, "PC-B");
  EXPECT_EQ(sent_[0].entry.tAddressing, 3);
  EXPECT_EQ(sent_[0].entry.iCompound, 71);
  EXPECT_EQ(sent_[0].entry.iDisplay, -1);
  EXPECT_EQ(sent_[0].entry.iKind, 11);
  // Index 2 equals the number of nodes, so the search ends at once with 1, the result for no
  // compound left.
  index = 2;
  EXPECT_EQ(RequestCompoundBoundaries(received_, &index, send_, &err), 1);
  EXPECT_EQ(err, 1);
  // From index 0 the search still finds PC-B, so -1 with 75 can come only from the refused
  // hand-over.
  refuse_ = true;
  index = 0;
  EXPECT_EQ(RequestCompoundBoundaries(received_, &index, send_, &err), -1);
  EXPECT_EQ(err, 75);
}

TEST_F(RemoteCommands, MissingPartsFoldersAndRefusalsFail) {
  int err = -1;
  // There are two parts, so index 2 is the first one out of range.
  EXPECT_EQ(RequestDisplayBlend(set_, 2, send_, &err), -1);
  EXPECT_EQ(err, 81);
  // This is PC-B's display, also vCompounds[1]. The later calls use vCompounds[0], which stays
  // calibrated, so they fail for their own reasons and not for this one.
  set_.vSuperParts[0]->calibrationStamp = 0;
  EXPECT_EQ(PrepareDisplayBlend(set_, send_, &err), -1);
  EXPECT_EQ(err, 81);
  EXPECT_EQ(RequestDisplayPose(set_, 0, "", 3, send_, &err), -1);
  EXPECT_EQ(err, 81);
  // Without a pose folder the blend image is not asked for, and only the next step fails.
  lw::SLWImageDesc desc;
  // The image needs a real plane, since the plane count is what tells a kept image from a freed
  // one below.
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "blend", 4, 4, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&set_.vCompounds[0]->blendImage, &desc, 1), 1);
  EXPECT_EQ(ResetDisplayBlend(&set_, 0, "", send_, &err), 1);
  EXPECT_EQ(err, 81);
  // The folder is checked before the image is freed, so the plane is still there.
  EXPECT_EQ(lw::SLWImage::PlaneCount(&set_.vCompounds[0]->blendImage), 1);
  refuse_ = true;
  EXPECT_EQ(FinishDisplayBlend(set_, 1, send_, &err), -1);
  EXPECT_EQ(err, 75);
  // With a folder given, the image is freed before the command is handed over. A refusal therefore
  // costs the image, and the result is 1 with 75, not -1.
  EXPECT_EQ(ResetDisplayBlend(&set_, 0, "/p/", send_, &err), 1);
  EXPECT_EQ(err, 75);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&set_.vCompounds[0]->blendImage), 0) << "freed";
  EXPECT_TRUE(sent_.empty());
}

TEST_F(RemoteCommands, TheDisplayValuesReplaceThePoseRecordAndGoToTheDisplaysCore) {
  SLWNetDisplayNode* display = set_.vCompounds[1];
  // The buffer starts larger than the result and filled with 0x11, so a leftover of the pose
  // record would show in the comparison with the block.
  display->poseBuffer.assign(2904, 0x11);
  display->colourFactors[1] = 0.75f;
  display->factorsNormalised = 1;
  std::string core;
  std::vector<uint8_t> block;
  bool refuse = false;
  const SLWNetBlockSender send = [&](const char* to, const std::vector<uint8_t>& b) {
    if (refuse) return 0;
    core = to;
    block = b;
    return 1;
  };
  int err = -1;
  ASSERT_EQ(SendDisplayValues(&set_, 1, send, &err), 0);
  EXPECT_EQ(core, "PC-B");
  // A 48-byte entry and 16 bytes of values make 64.
  ASSERT_EQ(block.size(), 64u);
  EXPECT_EQ(display->poseBuffer, block);
  // Twelve words cover the 48-byte entry: addressing 3, display 4, compound 71 and data kind 5,
  // then at the end the payload flag and the payload size of 16.
  int32_t words[12];
  std::memcpy(words, block.data(), sizeof words);
  EXPECT_EQ(words[0], 3);
  EXPECT_EQ(words[1], 4);
  EXPECT_EQ(words[2], 71);
  EXPECT_EQ(words[4], 5);
  EXPECT_EQ(words[10], 1);
  EXPECT_EQ(words[11], 16);
  // The values follow the entry at byte 48, so factor 1 lies at 48 + 4 = 52.
  float green = 0;
  std::memcpy(&green, block.data() + 52, sizeof green);
  EXPECT_EQ(green, 0.75f);
  // Past the last display the result is 1, which a caller can tell from the -1 of a real failure,
  // although 81 serves both.
  EXPECT_EQ(SendDisplayValues(&set_, 2, send, &err), 1);
  EXPECT_EQ(err, 81);
  refuse = true;
  EXPECT_EQ(SendDisplayValues(&set_, 1, send, &err), -1);
  EXPECT_EQ(err, 74);
}

// The preparation's requests go to the descriptor's core with their records; this core's own
// front end is not hidden; a descriptor past the last ends the walk; a core without a name, not
// known or not connected, and a refused hand-over, fail.
TEST(CorePreparationRequests, EachGoesToTheDescriptorsCoreWithItsRecord) {
  std::vector<SLWNetCoreDescriptor> descriptors(5);
  // One name for each case: this core itself, a usable core, a known core that is not connected, a
  // core absent from the list and a descriptor without a name.
  const char* names[] = {"MASTER", "PC-A", "PC-OFF", "PC-UNKNOWN", ""};
  for (size_t i = 0; i < descriptors.size(); ++i) {
    std::strncpy(descriptors[i].coreName, names[i], sizeof descriptors[i].coreName - 1);
    descriptors[i].inUse = 1;
  }
  std::vector<SLWNetCalibCoreNode> cores;
  for (const char* name : {"MASTER", "PC-A", "PC-OFF"}) cores.push_back(SLWNetCalibCoreNode{name});
  cores[0].bConnected = 1;
  cores[1].bConnected = 1;
  struct Request {
    int32_t code;
    std::string core;
    std::vector<int32_t> words;
  };
  std::vector<Request> sent;
  bool refuse = false;
  const SLWNetRequestSender send = [&](int32_t code, const char* core,
                                       const std::vector<uint8_t>& payload) {
    if (refuse) return 0;
    // Payloads are compared as 32-bit words: the 12 bytes of request 21 give three, the 28 bytes
    // of request 22 give seven.
    std::vector<int32_t> words(payload.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), payload.data(), words.size() * 4);
    sent.push_back({code, core, words});
    return 1;
  };
  int err = -1;
  ASSERT_EQ(ClearCoreProcDesc(descriptors, 1, cores, send, &err), 0);
  ASSERT_EQ(HideCoreFrontend(descriptors, 1, cores, "MASTER", send, &err), 0);
  ASSERT_EQ(RequestCoreCompounds(descriptors, 1, cores, send, &err), 0);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].code, 21);
  EXPECT_EQ(sent[0].words, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(sent[1].code, 22);
  EXPECT_EQ(sent[1].words, (std::vector<int32_t>{0, 1062, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[2].code, 12);
  EXPECT_TRUE(sent[2].words.empty());
  for (const Request& r : sent) EXPECT_EQ(r.core, "PC-A");
  // This core's own front end stays; the other requests go to it as to any core.
  sent.clear();
  EXPECT_EQ(HideCoreFrontend(descriptors, 0, cores, "MASTER", send, &err), 1);
  EXPECT_EQ(ClearCoreProcDesc(descriptors, 0, cores, send, &err), 0);
  EXPECT_EQ(sent.size(), 1u);
  // Past the last descriptor.
  EXPECT_EQ(RequestCoreCompounds(descriptors, 5, cores, send, &err), 1);
  // The 0 here, against 21 in the loop below, tells the end of the walk from a core that cannot be
  // used.
  EXPECT_EQ(err, 0);
  for (size_t i : {size_t{2}, size_t{3}, size_t{4}}) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(ClearCoreProcDesc(descriptors, i, cores, send, &err), -1);
    EXPECT_EQ(err, 21);
    EXPECT_EQ(HideCoreFrontend(descriptors, i, cores, "MASTER", send, &err), -1);
    EXPECT_EQ(RequestCoreCompounds(descriptors, i, cores, send, &err), -1);
  }
  refuse = true;
  EXPECT_EQ(RequestCoreCompounds(descriptors, 1, cores, send, &err), -1);
  EXPECT_EQ(err, 74);
}

// The correction state a core's presenter is told: the record addresses the presenter and
// carries the state as its command's parameter; every core is tried, a core that cannot be told
// makes the whole broadcast report it.
TEST(CorrectionState, EachCoresPresenterIsToldTheStateAndAFailureIsReported) {
  const std::vector<uint8_t> record = CorrectionStateRecord(9, 2);
  ASSERT_EQ(record.size(), kCorrectionStateRecordSize);
  std::vector<int32_t> words(record.size() / 4);
  std::memcpy(words.data(), record.data(), record.size());
  EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 4),
            (std::vector<int32_t>{22, 9, 0, 1}));
  // The offsets are in bytes: the command lies at 96 and its parameter, the state, right after it
  // at 100.
  EXPECT_EQ(words[96 / 4], 1) << "the command";
  EXPECT_EQ(words[100 / 4], 2) << "the state";
  EXPECT_EQ(words[16 / 4], 39) << "a reset state: no target";
  EXPECT_TRUE(CorrectionStateRecord(9, 9).empty()) << "no state above 8";
  EXPECT_TRUE(CorrectionStateRecord(-1, 2).empty()) << "no presenter";

  std::vector<SLWNetCalibCoreNode> cores(3);
  const char* names[] = {"PC-A", "PC-B", "PC-C"};
  for (size_t i = 0; i < cores.size(); ++i) {
    cores[i].name = names[i];
    cores[i].bConnected = 1;
    // The ids 5, 6 and 7 differ, so the test sees whether each core gets a record for its own
    // presenter.
    cores[i].idPresenter = 5 + static_cast<int32_t>(i);
  }
  std::vector<std::pair<std::string, int32_t>> told;
  int refuse = -1;  // the core index whose hand-over fails
  const SLWNetRequestSender send = [&](int32_t code, const char* core,
                                       const std::vector<uint8_t>& payload) {
    EXPECT_EQ(code, 20);
    int32_t presenter = -1;
    std::memcpy(&presenter, payload.data() + 4, 4);
    // Noted before the answer is given, so a refusing core counts as tried as well.
    told.emplace_back(core, presenter);
    return std::string(core) == (refuse >= 0 ? names[refuse] : "") ? 0 : 1;
  };
  EXPECT_EQ(BroadcastCorrectionState(cores, 1, send), 1);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, int32_t>>{
                      {"PC-A", 5}, {"PC-B", 6}, {"PC-C", 7}}));
  told.clear();
  // The first core refuses; a broadcast that stopped there would leave one entry in told, not
  // three.
  refuse = 0;
  EXPECT_EQ(BroadcastCorrectionState(cores, 1, send), 0);
  EXPECT_EQ(told.size(), 3u) << "the others are still told";
  told.clear();
  refuse = -1;
  // The middle core is passed over without a request, hence two entries, yet it still turns the
  // result into 0.
  cores[1].idPresenter = -1;
  EXPECT_EQ(BroadcastCorrectionState(cores, 1, send), 0) << "a core without presenter";
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
