// The interaction data set: its catalogue line and channels, the rules of each channel (who may
// write what, which bits a change sets and which read clears them, when the owner is told), bad
// blocks and arrays from other agents, and what creation and release leave.
#include "core/agents/data_sets/gui_data_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWUMA_GUICtrlData;
using testing::DataSetTest;
using testing::TestAgent;

// A block of type `type` whose init buffer starts with `tag` and whose work buffer holds
// `work` bytes of `tag`.
SLWUMA_GUICtrlData Block(int32_t type, uint8_t tag, uint32_t work = 16) {
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, nullptr, 0), 1) << type;
  if (block.initSize > 0) block.initBuffer[0] = tag;
  std::vector<uint8_t> bytes(work, tag);
  EXPECT_EQ(lw::CreateGUICtrlWorkBuffer(&block, work, bytes.data()), 1);
  return block;
}

// Members of the given types, tagged with their index.
void FillMembers(GUICtrlDataArray* members, const std::vector<int32_t>& types) {
  for (size_t i = 0; i < types.size(); ++i) {
    ASSERT_EQ(members->PushBack(Block(types[i], static_cast<uint8_t>(0x10 + i))), 1);
  }
}

class GuiDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_GUIRELAY");
  std::unique_ptr<TestAgent> other = MakeAgent("FRONTEND");
  std::unique_ptr<CLWDS_GUIData> gui = MakeGui();

  ~GuiDataSetTest() override { Drain(owner.get()); }

  std::unique_ptr<CLWDS_GUIData> MakeGui() {
    CLWDSP_GUIData param;
    FillDataSetParam(&param, owner.get(), "SA_GUIRELAY");
    param.hwndFrontend = reinterpret_cast<lwos::HWND>(0x77);
    param.tInteraction = 7;
    SLWGuiDataEntry entry;
    entry.tCtrl = 13;
    entry.iChannel = 24;
    param.vEntries.PushBack(entry);
    param.vEntries.PushBack(entry);
    auto dataSet = std::make_unique<CLWDS_GUIData>();
    EXPECT_EQ(dataSet->Create(&param), 1) << "error " << param.error;
    return dataSet;
  }

  // Installs members of the given types as the owner and a description with the owner-notify
  // flag given.
  void Open(const std::vector<int32_t>& types, int32_t notifyOwner) {
    GUICtrlDataArray members;
    FillMembers(&members, types);
    ASSERT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &members, owner.get()), 1);
    EXPECT_EQ(members.count, 0);
    lw::SLWInteractionDesc description;
    description.tInteraction = 7;
    description.iInteraction = gui->entityId;
    description.idAgent = owner->entityId;
    description.qMembers = static_cast<int32_t>(types.size());
    description.bNotifyOwner = notifyOwner;
    ASSERT_EQ(gui->WriteChannel(kChannelInteractionDesc, &description, owner.get()), 1);
  }

  int32_t Word(LWDataSetChannel channel, CLWAgent* reader) {
    int32_t word = -99;
    EXPECT_EQ(gui->ReadChannel(channel, &word, reader), 1) << channel;
    return word;
  }

  int WriteMember(int32_t index, SLWUMA_GUICtrlData* block, int32_t word, CLWAgent* writer) {
    SLWGuiMemberAccess access{index, block, word};
    return gui->WriteChannel(kChannelGuiMember, &access, writer);
  }

  int ReadMember(int32_t index, SLWUMA_GUICtrlData* block, int32_t flag, CLWAgent* reader) {
    SLWGuiMemberAccess access{index, block, flag};
    return gui->ReadChannel(kChannelGuiMember, &access, reader);
  }

  // Takes the owner's queue and returns how many messages 54 named this data set.
  int32_t ChangedMessages() {
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    int32_t found = 0;
    while (CLWAgent::Dequeue(owner.get(), &code, &parameter, &cycle) == 1) {
      EXPECT_EQ(code, AM_GUIDATA_CHANGED);
      EXPECT_EQ(parameter, gui->entityId);
      if (code == AM_GUIDATA_CHANGED) ++found;
    }
    return found;
  }

  static void Drain(CLWAgent* agent) {
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    while (CLWAgent::Dequeue(agent, &code, &parameter, &cycle) == 1) {
    }
  }
};

TEST_F(GuiDataSetTest, ClassNumberAndChannelsNotServedAnswerMinusOne) {
  const SLWDataSetClassInfo* info = FindDataSetClass(gui->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_GUIData");
  const std::set<LWDataSetChannel> served = {83, 104, 107, 113, 115, 117, 118, 119, 120, 171, 175};
  alignas(8) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(gui->ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(gui->WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
  // Served in one direction only.
  for (LWDataSetChannel channel : {107u, 113u, 119u}) {
    EXPECT_EQ(gui->WriteChannel(channel, buffer, owner.get()), -1) << channel;
  }
  EXPECT_EQ(gui->ReadChannel(kChannelGuiSetBits, buffer, owner.get()), -1);
  EXPECT_EQ(gui->ReadChannel(kChannelGuiInstallMembers, buffer, owner.get()), 0);
  // A missing destination.
  for (LWDataSetChannel channel : served) {
    if (channel == kChannelGuiSetBits) continue;
    EXPECT_EQ(gui->ReadChannel(channel, nullptr, owner.get()), -1) << channel;
  }
  EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, nullptr, other.get()), 0);
}

TEST_F(GuiDataSetTest, CreationTakesTheRequestFromItsOwnParameterOnly) {
  EXPECT_EQ(gui->request.iIndex, -1);
  EXPECT_EQ(gui->request.iSource, 0);
  EXPECT_EQ(gui->request.hwndFrontend, reinterpret_cast<lwos::HWND>(0x77));
  EXPECT_EQ(gui->request.tInteraction, 7);
  ASSERT_EQ(gui->request.vEntries.count, 2);
  EXPECT_EQ(gui->request.vEntries[1].tCtrl, 13);
  EXPECT_EQ(Word(kChannelGuiNotify, other.get()), 0);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 4);
  EXPECT_EQ(Word(kChannelGuiMemberCount, other.get()), 0);
  lw::SLWInteractionDesc description;
  ASSERT_EQ(gui->ReadChannel(kChannelInteractionDesc, &description, other.get()), 1);
  EXPECT_EQ(description.tInteraction, 44);
  EXPECT_EQ(description.idAgent, -1);

  CLWDataSetCreateParam plain;
  FillDataSetParam(&plain, owner.get(), "PLAIN");
  CLWDS_GUIData refused;
  EXPECT_EQ(refused.Create(&plain), -1);

  // Entries of another element size cannot be copied: error 43.
  CLWDSP_GUIData foreign;
  FillDataSetParam(&foreign, owner.get(), "FOREIGN");
  foreign.vEntries.PushBack(SLWGuiDataEntry{});
  foreign.vEntries.elementSize = 12;
  CLWDS_GUIData failed;
  EXPECT_EQ(failed.Create(&foreign), -1);
  EXPECT_EQ(foreign.error, 43);
  foreign.vEntries.elementSize = static_cast<int32_t>(sizeof(SLWGuiDataEntry));
}

TEST_F(GuiDataSetTest, InstallingMembersIsTheOwnersAndOpensTheInteraction) {
  GUICtrlDataArray members;
  FillMembers(&members, {5, 7});
  EXPECT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &members, other.get()), 0);
  EXPECT_EQ(members.count, 2);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, nullptr, owner.get()), -1);
  // An array of another element size is not taken.
  members.elementSize = 8;
  EXPECT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &members, owner.get()), -1);
  members.elementSize = static_cast<int32_t>(sizeof(SLWUMA_GUICtrlData));
  EXPECT_EQ(Word(kChannelGuiNotify, owner.get()), 0);

  gui->fStatus = 0x3;
  gui->fPending = 0x3;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &members, owner.get()), 1);
  EXPECT_EQ(members.count, 0);
  EXPECT_EQ(members.data, nullptr);
  EXPECT_EQ(Word(kChannelGuiMemberCount, other.get()), 2);
  EXPECT_EQ(Word(kChannelGuiNotify, other.get()), 1);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 0);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0);
  EXPECT_EQ(gui->fPending.load(), 0u);

  // Reinstalling replaces the members (the old ones are freed; ASan sees a leak otherwise); an
  // empty array leaves none.
  GUICtrlDataArray empty;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiInstallMembers, &empty, owner.get()), 1);
  EXPECT_EQ(Word(kChannelGuiMemberCount, other.get()), 0);
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(ReadMember(0, &block, 0, other.get()), -1);
}

TEST_F(GuiDataSetTest, MemberReadsCopyIntoEmptyOrSameTypeBlocksOnly) {
  Open({5, 7, 9}, 1);
  SLWUMA_GUICtrlData empty;
  ASSERT_EQ(ReadMember(1, &empty, 1, other.get()), 1);
  EXPECT_EQ(empty.type, 7);
  ASSERT_GT(empty.initSize, 0u);
  EXPECT_EQ(empty.initBuffer[0], 0x11);
  ASSERT_EQ(empty.workSize, 16u);
  EXPECT_EQ(empty.workBuffer[15], 0x11);

  SLWUMA_GUICtrlData same = Block(7, 0x99, 4);  // a smaller work buffer is replaced
  EXPECT_EQ(ReadMember(1, &same, 1, other.get()), 1);
  EXPECT_EQ(same.workSize, 16u);
  EXPECT_EQ(same.workBuffer[15], 0x11);

  SLWUMA_GUICtrlData wrong = Block(5, 0x99);
  EXPECT_EQ(ReadMember(1, &wrong, 1, other.get()), 0);
  EXPECT_EQ(wrong.initBuffer[0], 0x99);
  for (int32_t index : {-1, 3, 1000}) EXPECT_EQ(ReadMember(index, &empty, 1, other.get()), -1);
  EXPECT_EQ(ReadMember(0, nullptr, 1, other.get()), -1);

  // A reader other than the owner whose flag is 0 takes the member's bit; the owner does not.
  gui->fStatus = 0x6;
  EXPECT_EQ(ReadMember(1, &empty, 0, owner.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x6u);
  EXPECT_EQ(ReadMember(1, &empty, 1, other.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x6u);
  EXPECT_EQ(ReadMember(1, &empty, 0, other.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x4u);
  for (SLWUMA_GUICtrlData* block : {&empty, &same, &wrong}) lw::FreeGUICtrlData(block);
}

TEST_F(GuiDataSetTest, MemberWritesNeedAnOpenInteractionAndTheMembersType) {
  SLWUMA_GUICtrlData block = Block(9, 0x42);
  EXPECT_EQ(WriteMember(0, &block, 6, other.get()), 0);  // nothing installed: not open
  Open({5, 7, 9}, 1);
  SLWUMA_GUICtrlData wrong = Block(5, 0x42);
  EXPECT_EQ(WriteMember(2, &wrong, 6, other.get()), 0);
  EXPECT_EQ(gui->fStatus.load(), 0u);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 0);
  for (int32_t index : {-1, 3}) EXPECT_EQ(WriteMember(index, &block, 6, other.get()), -1);
  EXPECT_EQ(WriteMember(2, nullptr, 6, other.get()), -1);
  // A block whose sizes promise buffers it does not have is refused before anything is read.
  SLWUMA_GUICtrlData hollow;
  hollow.type = 9;
  hollow.workSize = 1 << 20;
  EXPECT_EQ(WriteMember(2, &hollow, 6, other.get()), -1);
  EXPECT_EQ(ChangedMessages(), 0);

  ASSERT_EQ(WriteMember(2, &block, 6, other.get()), 1);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 6);
  EXPECT_EQ(Word(kChannelStatus, owner.get()), 0x4);
  EXPECT_EQ(gui->vMembers[2].initBuffer[0], 0x42);
  EXPECT_EQ(ChangedMessages(), 1);

  // The owner's own write sets no bit and tells nobody.
  SLWUMA_GUICtrlData mine = Block(5, 0x43);
  ASSERT_EQ(WriteMember(0, &mine, 8, owner.get()), 1);
  EXPECT_EQ(Word(kChannelStatus, owner.get()), 0x4);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 8);
  EXPECT_EQ(ChangedMessages(), 0);

  // The owner collects the pending bits once.
  EXPECT_EQ(Word(kChannelGuiPending, owner.get()), 0x4);
  EXPECT_EQ(Word(kChannelGuiPending, owner.get()), 0);
  int32_t word = -1;
  EXPECT_EQ(gui->ReadChannel(kChannelGuiPending, &word, other.get()), 0);
  for (SLWUMA_GUICtrlData* b : {&block, &wrong, &mine}) lw::FreeGUICtrlData(b);
}

TEST_F(GuiDataSetTest, MembersTenAndElevenShareTheRequestAndNotifyBits) {
  std::vector<int32_t> types(34, 5);
  Open(types, 0);
  SLWUMA_GUICtrlData block = Block(5, 1);
  struct Case {
    int32_t index;
    uint32_t bit;
  };
  for (const Case& c : {Case{10, 0x400}, Case{11, 0x800}, Case{33, 0x2}, Case{31, 0x80000000u}}) {
    gui->fStatus = 0;
    gui->fPending = 0;
    ASSERT_EQ(WriteMember(c.index, &block, 0, other.get()), 1);
    EXPECT_EQ(gui->fStatus.load(), c.bit) << c.index;
    EXPECT_EQ(gui->fPending.load(), c.bit) << c.index;
  }
  EXPECT_EQ(ChangedMessages(), 0);  // the description does not ask for it
  lw::FreeGUICtrlData(&block);
}

TEST_F(GuiDataSetTest, TheAnswerClosesTheInteractionUntilTheOwnerReinstalls) {
  Open({5, 7, 9}, 1);
  const int32_t abort = 3;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiNotify, &abort, other.get()), 1);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0x800);
  EXPECT_EQ(gui->fPending.load(), 0x800u);
  EXPECT_EQ(ChangedMessages(), 1);
  SLWUMA_GUICtrlData block = Block(9, 2);
  EXPECT_EQ(WriteMember(2, &block, 1, other.get()), 0);
  const int32_t next = 2;
  EXPECT_EQ(gui->WriteChannel(kChannelGuiNotify, &next, other.get()), 0);
  EXPECT_EQ(ChangedMessages(), 0);
  // The reply word belongs to anyone.
  const int32_t reply = 1;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiReply, &reply, other.get()), 1);
  EXPECT_EQ(Word(kChannelGuiReply, owner.get()), 1);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiReply, nullptr, other.get()), 1);
  EXPECT_EQ(Word(kChannelGuiReply, owner.get()), 0);
  EXPECT_EQ(ChangedMessages(), 0);

  // Another agent's read leaves the bit, the owner's takes it.
  EXPECT_EQ(Word(kChannelGuiNotify, other.get()), 3);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0x800);
  EXPECT_EQ(Word(kChannelGuiNotify, owner.get()), 3);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0);

  // The owner may write the notify word while closed; without source it becomes 0.
  ASSERT_EQ(gui->WriteChannel(kChannelGuiReply, &reply, owner.get()), 1);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiNotify, nullptr, owner.get()), 1);
  EXPECT_EQ(Word(kChannelGuiNotify, other.get()), 0);
  EXPECT_EQ(Word(kChannelGuiReply, other.get()), 0);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0);

  Open({5, 7, 9}, 1);
  EXPECT_EQ(WriteMember(2, &block, 1, other.get()), 1);
  lw::FreeGUICtrlData(&block);
}

TEST_F(GuiDataSetTest, SetBitsAndStatusWord) {
  Open({5}, 1);
  const uint32_t bits = 0x30;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiSetBits, &bits, owner.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x30u);
  EXPECT_EQ(gui->fPending.load(), 0u);
  EXPECT_EQ(ChangedMessages(), 0);
  const uint32_t more = 0x101;
  ASSERT_EQ(gui->WriteChannel(kChannelGuiSetBits, &more, other.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x131u);
  EXPECT_EQ(gui->fPending.load(), 0x101u);
  EXPECT_EQ(ChangedMessages(), 1);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiSetBits, nullptr, other.get()), 1);
  EXPECT_EQ(ChangedMessages(), 0);

  const int32_t status = 0x7;
  EXPECT_EQ(gui->WriteChannel(kChannelStatus, &status, other.get()), 0);
  EXPECT_EQ(gui->WriteChannel(kChannelStatus, &status, owner.get()), 1);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 7);
  EXPECT_EQ(gui->WriteChannel(kChannelStatus, nullptr, owner.get()), 1);
  EXPECT_EQ(Word(kChannelStatus, other.get()), 0);
}

TEST_F(GuiDataSetTest, MemberAddressesAndTheOwnersBit) {
  Open({5, 7}, 1);
  SLWUMA_GUICtrlData* address = nullptr;
  SLWGuiMemberAddress access{1, &address};
  gui->fStatus = 0x3;
  ASSERT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, other.get()), 1);
  EXPECT_EQ(address, &gui->vMembers[1]);
  EXPECT_EQ(gui->fStatus.load(), 0x3u);
  ASSERT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, owner.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x1u);
  SLWGuiMemberAddress bad{2, &address};
  EXPECT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &bad, owner.get()), -1);
  SLWGuiMemberAddress nowhere{0, nullptr};
  EXPECT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &nowhere, owner.get()), -1);

  // Without the owner-notify flag the owner's access leaves the bit.
  lw::SLWInteractionDesc quiet;
  ASSERT_EQ(gui->WriteChannel(kChannelInteractionDesc, &quiet, owner.get()), 1);
  access.index = 0;
  ASSERT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, owner.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0x1u);

  // Refused while an agent writes and the interaction is not open.
  int error = 0;
  ASSERT_EQ(gui->Start(&error), 1);
  ASSERT_EQ(gui->Lock(true, other.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, owner.get()), 1);
  gui->iNotify = 2;
  EXPECT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, owner.get()), 0);
  CLWDataSet::UnlockAndNotify(other.get(), gui.get(), nullptr, false);
  EXPECT_EQ(gui->ReadChannel(kChannelGuiMemberAddress, &access, owner.get()), 1);
  EXPECT_EQ(gui->Halt(testing::kTestTimeout), 1);
}

TEST_F(GuiDataSetTest, RequestCopiesMarkWhoWroteThem) {
  SLWGuiDataRequest request;
  request.iIndex = 3;
  request.iSource = 5;
  request.tInteraction = 12;
  request.vEntries.PushBack(SLWGuiDataEntry{});
  ASSERT_EQ(gui->WriteChannel(kChannelGuiRequest, &request, other.get()), 1);
  EXPECT_EQ(gui->request.iSource, 0);
  EXPECT_EQ(gui->request.iIndex, 3);
  EXPECT_EQ(gui->request.vEntries.count, 1);
  EXPECT_EQ(gui->fStatus.load(), 0x400u);
  EXPECT_EQ(gui->fPending.load(), 0x400u);
  EXPECT_EQ(ChangedMessages(), 0);

  SLWGuiDataRequest copy;
  ASSERT_EQ(gui->ReadChannel(kChannelGuiRequest, &copy, other.get()), 1);
  EXPECT_EQ(copy.tInteraction, 12);
  EXPECT_EQ(gui->fStatus.load(), 0x400u);
  ASSERT_EQ(gui->ReadChannel(kChannelGuiRequest, &copy, owner.get()), 1);
  EXPECT_EQ(gui->fStatus.load(), 0u);

  ASSERT_EQ(gui->WriteChannel(kChannelGuiRequest, &request, owner.get()), 1);
  EXPECT_EQ(gui->request.iSource, 1);
  EXPECT_EQ(gui->fStatus.load(), 0u);

  // A destination or source with entries of another element size: 0, nothing copied.
  SLWGuiDataRequest foreign;
  foreign.vEntries.PushBack(SLWGuiDataEntry{});
  foreign.vEntries.elementSize = 4;
  foreign.iIndex = 9;
  EXPECT_EQ(gui->ReadChannel(kChannelGuiRequest, &foreign, owner.get()), 0);
  EXPECT_EQ(foreign.iIndex, 9);
  EXPECT_EQ(gui->WriteChannel(kChannelGuiRequest, &foreign, owner.get()), 0);
  EXPECT_EQ(gui->request.iIndex, 3);
  foreign.vEntries.elementSize = static_cast<int32_t>(sizeof(SLWGuiDataEntry));

  ASSERT_EQ(gui->WriteChannel(kChannelGuiRequest, nullptr, owner.get()), 1);
  EXPECT_EQ(gui->request.iIndex, -1);
  EXPECT_EQ(gui->request.tInteraction, 44);
  EXPECT_EQ(gui->request.vEntries.count, 0);
}

TEST_F(GuiDataSetTest, DescriptionIsTheOwnersAndItsResetKeepsTheAddressTail) {
  lw::SLWInteractionDesc description;
  description.tInteraction = 3;
  description.qMembers = 4;
  std::strcpy(description.szHostAddress, "10.0.0.7");
  EXPECT_EQ(gui->WriteChannel(kChannelInteractionDesc, &description, other.get()), 0);
  ASSERT_EQ(gui->WriteChannel(kChannelInteractionDesc, &description, owner.get()), 1);
  lw::SLWInteractionDesc read;
  ASSERT_EQ(gui->ReadChannel(kChannelInteractionDesc, &read, other.get()), 1);
  EXPECT_EQ(std::memcmp(&read, &description, sizeof(read)), 0);
  EXPECT_EQ(gui->WriteChannel(kChannelInteractionDesc, nullptr, other.get()), 0);
  ASSERT_EQ(gui->WriteChannel(kChannelInteractionDesc, nullptr, owner.get()), 1);
  ASSERT_EQ(gui->ReadChannel(kChannelInteractionDesc, &read, other.get()), 1);
  EXPECT_EQ(read.tInteraction, 44);
  EXPECT_EQ(read.iInteraction, -1);
  EXPECT_EQ(read.idAgent, -1);
  EXPECT_EQ(read.iNotify, -1);
  EXPECT_EQ(read.iLocal, -1);
  EXPECT_EQ(read.qMembers, 0);
  EXPECT_EQ(read.szHostAddress[0], 0);
  EXPECT_EQ(read.szHostAddress[1], '0');

  // An address that fills all 72 characters travels whole and nothing beyond the record.
  auto full = std::make_unique<lw::SLWInteractionDesc>();
  std::memset(full->szHostAddress, 'h', sizeof(full->szHostAddress));
  ASSERT_EQ(gui->WriteChannel(kChannelInteractionDesc, full.get(), owner.get()), 1);
  auto back = std::make_unique<lw::SLWInteractionDesc>();
  ASSERT_EQ(gui->ReadChannel(kChannelInteractionDesc, back.get(), other.get()), 1);
  EXPECT_EQ(back->szHostAddress[71], 'h');
}

TEST_F(GuiDataSetTest, ReleaseEmptiesEverythingAndRestoresTheReplyWord) {
  Open({5, 7}, 1);
  const uint32_t bits = 0x5;
  gui->WriteChannel(kChannelGuiSetBits, &bits, other.get());
  ChangedMessages();
  EXPECT_EQ(gui->Release(), 1);
  EXPECT_EQ(gui->vMembers.count, 0);
  EXPECT_EQ(gui->fStatus.load(), 0u);
  EXPECT_EQ(gui->fPending.load(), 0u);
  EXPECT_EQ(gui->iNotify, 0);
  EXPECT_EQ(gui->iReply, 4);
  EXPECT_EQ(gui->request.iIndex, -1);
  EXPECT_EQ(gui->request.hwndFrontend, nullptr);
  EXPECT_EQ(gui->request.tInteraction, 44);
  EXPECT_EQ(gui->request.vEntries.count, 0);
  EXPECT_EQ(gui->description.tInteraction, 44);
  EXPECT_EQ(gui->description.bNotifyOwner, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
