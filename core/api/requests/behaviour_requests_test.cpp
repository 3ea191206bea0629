// The interaction exchange as a front end sees it, against a registered interaction data set
// of three members, and the file handling of the request export.
#include "core/api/requests/behaviour_requests.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWUMA_GUICtrlData;
using registry_testing::kWait;
using testing_support::TestAgent;

// Two different control types are enough for the mismatch cases. SetUp installs the members as A,
// B, A, so index 1 is the only place a kTypeB block fits.
constexpr int32_t kTypeA = 13;
constexpr int32_t kTypeB = 9;

// Gives a block that can be recognised by its tag: the first init byte and all eight work bytes
// carry it. The type may have no init buffer, hence the size check before the tag is stored.
// Blocks kept by a test are released there with FreeGUICtrlData.
SLWUMA_GUICtrlData Block(int32_t type, uint8_t tag) {
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, type, nullptr, 0), 1) << type;
  if (block.initSize > 0) block.initBuffer[0] = tag;
  const uint8_t work[8] = {tag, tag, tag, tag, tag, tag, tag, tag};
  EXPECT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof(work), work), 1);
  return block;
}

// Puts one registered interaction data set behind the front-end object, owned by a started
// scheduler agent. The tests reach it through its entityId as a front end would, while the helpers
// go to the data set directly under its lock to play the owner's side.
class InteractionExchangeTest : public registry_testing::RegistryTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent(&runtime, "SA_GUIRELAY", kRoleScheduler, 22);
  // Stays null until the registry has accepted the data set, so TearDown can tell from it whether
  // there is anything to remove.
  CLWDS_GUIData* gui = nullptr;
  lw::SLWFrontendObject& frontend = runtime.frontend;

  void SetUp() override {
    ASSERT_EQ(owner->Start(nullptr), 1);
    CLWDSP_GUIData param;
    ASSERT_EQ(CLWAgent::InitDataSetParam("SA_GUIRELAY_DATA", &param, owner.get()), 1);
    param.tInteraction = 7;
    auto dataSet = std::make_unique<CLWDS_GUIData>();
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    GUICtrlDataArray members;
    members.Init();
    // The tag is computed from the count before the push, so the three members carry 0x10, 0x11
    // and 0x12 and a read shows which member it came from.
    for (int32_t type : {kTypeA, kTypeB, kTypeA}) {
      ASSERT_EQ(members.PushBack(Block(type, static_cast<uint8_t>(0x10 + members.count))), 1);
    }
    ASSERT_EQ(dataSet->WriteChannel(kChannelGuiInstallMembers, &members, owner.get()), 1);
    FreeGUICtrlDataArray(&members);
    int error = 0;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet.get(), kWait, &error), 1) << error;
    // Released only after Add succeeded. If an assertion ends SetUp earlier, the unique_ptr still
    // destroys the data set; from here on TearDown deletes it.
    gui = dataSet.release();
  }

  void TearDown() override {
    if (gui == nullptr) return;
    CLWDataSet* removed = nullptr;
    int error = 0;
    // The registry hands the pointer back and the fixture deletes it. Should the removal fail,
    // removed is still null and the delete does nothing. The owner is halted after its data set is
    // gone.
    runtime.dataSetRegistry.RemoveById(gui->entityId, &removed, kWait, &error);
    delete removed;
    owner->Halt(kWait);
  }

  // Writes the host address as the owner.
  void SetHostAddress(const char* address) {
    // An assertion here only leaves this helper, not the test, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE. The lock is asked for with true for the write, where ReplyWord
    // passes false for its read.
    ASSERT_EQ(gui->Lock(true, owner.get(), kWait), 1);
    lw::SLWInteractionDesc description;
    description.Reset();
    std::strncpy(description.szHostAddress, address, sizeof(description.szHostAddress) - 1);
    EXPECT_EQ(gui->WriteLocked(owner.get(), kChannelInteractionDesc, &description), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), gui, nullptr, false);
  }

  // Reads back the answer origin that the last argument of the Set calls left in the data set. It
  // starts from -1, so a read that delivers nothing cannot pass for origin 1. The lock is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  int32_t ReplyWord() {
    int32_t reply = -1;
    EXPECT_EQ(gui->Lock(false, owner.get(), kWait), 1);
    gui->ReadLocked(owner.get(), kChannelGuiReply, &reply);
    CLWDataSet::UnlockAndNotify(owner.get(), gui, nullptr, false);
    return reply;
  }
};

// Follows one interaction through its states: the notify value is 1 while it is open, a member is
// written, and the answer 2 closes it. The order matters, since after the answer no member write
// is accepted.
TEST_F(InteractionExchangeTest, AFrontEndReadsWritesAndAnswers) {
  const int32_t id = gui->entityId;
  int error = -1;
  int32_t notify = 0;
  ASSERT_EQ(frontend.GetInteractNotify(&notify, id, &error, kWait), 1) << error;
  EXPECT_EQ(notify, 1);

  // An empty block takes the member's type and contents.
  SLWUMA_GUICtrlData read;
  ASSERT_EQ(frontend.GetInteractData(&read, id, 1, &error, kWait), 1) << error;
  EXPECT_EQ(read.type, kTypeB);
  ASSERT_GT(read.initSize, 0u);
  // Member 1 was installed with the tag 0x10 + 1.
  EXPECT_EQ(read.initBuffer[0], 0x11);
  lw::FreeGUICtrlData(&read);

  // Member 2 is of kTypeA, so the block has to be of that type to be accepted.
  SLWUMA_GUICtrlData written = Block(kTypeA, 0x55);
  ASSERT_EQ(frontend.SetInteractData(id, 2, &written, &error, kWait, 1), 1) << error;
  EXPECT_EQ(ReplyWord(), 1) << "the answer origin of a front-end write";
  // Not yet taken by the session: the front end's read waits and gives up.
  SLWUMA_GUICtrlData again;
  EXPECT_EQ(frontend.GetInteractData(&again, id, 2, &error, kWait), 0);
  EXPECT_EQ(error, lw::kErrCopyOrReadFailed);
  // The failed read left the block without a type, so there is nothing in it to free.
  EXPECT_EQ(again.type, 0);

  ASSERT_EQ(frontend.SetInteractNotify(id, 2, &error, kWait, 1), 1) << error;
  EXPECT_EQ(ReplyWord(), 1);
  ASSERT_EQ(frontend.GetInteractNotify(&notify, id, &error, kWait), 1);
  EXPECT_EQ(notify, 2);
  // No longer open: answers and member writes are refused.
  EXPECT_EQ(frontend.SetInteractNotify(id, 3, &error, kWait, 1), 0);
  EXPECT_EQ(error, lw::kErrDataSetWriteFailed);
  // Index 0 exists and is of kTypeA like the block, so the refusal can only come from the state of
  // the interaction.
  EXPECT_EQ(frontend.SetInteractData(id, 0, &written, &error, kWait, 1), 0);
  EXPECT_EQ(error, lw::kErrDataSetWriteFailed);
  lw::FreeGUICtrlData(&written);
}

// Runs the bad calls from one table against the same data set, then checks that none of them
// changed it. Bad arguments and mismatched types give 0; an id that is not found or an index past
// the members gives -1.
TEST_F(InteractionExchangeTest, BadArgumentsGiveTheirCodesAndLeaveTheBlockAlone) {
  const int32_t id = gui->entityId;
  SLWUMA_GUICtrlData right = Block(kTypeA, 0x66);
  SLWUMA_GUICtrlData other = Block(kTypeB, 0x77);
  SLWUMA_GUICtrlData broken = Block(kTypeA, 0x88);
  // Kept aside because the block loses its only pointer to the work buffer in the next statement;
  // it is put back before the blocks are freed.
  uint8_t* const brokenWork = broken.workBuffer;
  broken.workBuffer = nullptr;  // a work size without its buffer
  // The calls are lambdas without captures, since only those convert to a plain function pointer.
  // The id, the block and the error therefore come in as parameters.
  struct Case {
    const char* what;
    int (*call)(lw::SLWFrontendObject&, int32_t, SLWUMA_GUICtrlData*, int*);
    SLWUMA_GUICtrlData* block;
    int expected;
    int expectedError;
  };
  const Case cases[] = {
      {"notify of a negative id",
       [](lw::SLWFrontendObject& f, int32_t, SLWUMA_GUICtrlData*, int* e) {
         return f.SetInteractNotify(-1, 2, e, kWait, 1);
       },
       nullptr, 0, lw::kErrBadRequest},
      {"notify value 6",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData*, int* e) {
         return f.SetInteractNotify(i, 6, e, kWait, 1);
       },
       nullptr, 0, lw::kErrBadRequest},
      {"notify value -1",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData*, int* e) {
         return f.SetInteractNotify(i, -1, e, kWait, 1);
       },
       nullptr, 0, lw::kErrBadRequest},
      {"notify of an unknown id",
       [](lw::SLWFrontendObject& f, int32_t, SLWUMA_GUICtrlData*, int* e) {
         return f.SetInteractNotify(999999, 2, e, kWait, 1);
       },
       nullptr, -1, lw::kErrDataSetNotFound},
      {"write at a negative index",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         return f.SetInteractData(i, -1, b, e, kWait, 1);
       },
       &right, 0, lw::kErrBadRequest},
      {"write past the member count",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         // Unlike the index -1, which is refused as a bad argument, 9 is a possible index and
         // fails only against the three members, hence the other result and error.
         return f.SetInteractData(i, 9, b, e, kWait, 1);
       },
       &right, -1, lw::kErrDataSetWriteFailed},
      {"write of another type",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         return f.SetInteractData(i, 0, b, e, kWait, 1);
       },
       &other, 0, lw::kErrDataSetWriteFailed},
      {"write of an invalid block",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         return f.SetInteractData(i, 0, b, e, kWait, 1);
       },
       &broken, 0, lw::kErrBadRequest},
      {"read into another type",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         // The block is already of kTypeB and member 0 is of kTypeA. Only an empty block takes
         // over the type of the member; a typed one must match.
         return f.GetInteractData(b, i, 0, e, kWait);
       },
       &other, 0, lw::kErrCopyOrReadFailed},
      {"read into an invalid block",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         return f.GetInteractData(b, i, 0, e, kWait);
       },
       &broken, 0, lw::kErrBadRequest},
      {"read past the member count",
       [](lw::SLWFrontendObject& f, int32_t i, SLWUMA_GUICtrlData* b, int* e) {
         // The lowest index that is out of range: three members have the indices 0 to 2.
         return f.GetInteractData(b, i, 3, e, kWait);
       },
       &right, -1, lw::kErrCopyOrReadFailed},
      {"read of a negative id",
       [](lw::SLWFrontendObject& f, int32_t, SLWUMA_GUICtrlData* b, int* e) {
         return f.GetInteractData(b, -2, 0, e, kWait);
       },
       &right, 0, lw::kErrBadRequest},
  };
  for (const Case& c : cases) {
    SLWUMA_GUICtrlData before{};
    // A copy of the structure alone, so the later memcmp compares type, sizes and pointers. A
    // replaced buffer would show, changed bytes inside a buffer would not.
    if (c.block != nullptr) before = *c.block;
    // Set afresh for each case, so an error left by the case before cannot satisfy the check.
    int error = -1;
    EXPECT_EQ(c.call(frontend, gui->entityId, c.block, &error), c.expected) << c.what;
    EXPECT_EQ(error, c.expectedError) << c.what;
    if (c.block == nullptr) continue;
    EXPECT_EQ(std::memcmp(&before, c.block, sizeof(before)), 0) << c.what << ": block changed";
  }
  // Nothing got through: the members are as installed and the interaction still open.
  SLWUMA_GUICtrlData member;
  int error = -1;
  ASSERT_EQ(frontend.GetInteractData(&member, id, 0, &error, kWait), 1) << error;
  // A write that had got through to member 0 would show here as 0x66, 0x77 or 0x88.
  EXPECT_EQ(member.initBuffer[0], 0x10);
  int32_t notify = 0;
  ASSERT_EQ(frontend.GetInteractNotify(&notify, id, &error, kWait), 1);
  EXPECT_EQ(notify, 1);
  // Gives the work buffer back to its block, so that the loop below frees it with the rest.
  broken.workBuffer = brokenWork;
  for (SLWUMA_GUICtrlData* block : {&right, &other, &broken, &member}) lw::FreeGUICtrlData(block);
}

TEST_F(InteractionExchangeTest, TheHostAddressFitsOrIsRefused) {
  const int32_t id = gui->entityId;
  // Filled beforehand, so that the empty result shows the call wrote a terminator and did not just
  // leave the buffer alone.
  char buffer[80] = "stale";
  int error = -1;
  EXPECT_EQ(frontend.GetInteractionHostAddr(buffer, sizeof(buffer), id, &error, kWait), 1);
  EXPECT_STREQ(buffer, "") << "a local interaction has no host";
  ASSERT_NO_FATAL_FAILURE(SetHostAddress("10.0.0.7"));
  EXPECT_EQ(frontend.GetInteractionHostAddr(buffer, sizeof(buffer), id, &error, kWait), 1);
  EXPECT_STREQ(buffer, "10.0.0.7");
  // One byte holds the terminator and none of the address. The call fails with -1 and leaves an
  // empty string, not a cut address.
  EXPECT_EQ(frontend.GetInteractionHostAddr(buffer, 1, id, &error, kWait), -1);
  EXPECT_EQ(error, lw::kErrBadRequest);
  EXPECT_EQ(buffer[0], '\0');
  // The address has eight characters, so nine bytes with the terminator are the exact fit.
  EXPECT_EQ(frontend.GetInteractionHostAddr(buffer, 9, id, &error, kWait), 1);
  EXPECT_EQ(frontend.GetInteractionHostAddr(nullptr, 9, id, &error, kWait), 0);
  EXPECT_EQ(error, lw::kErrBadRequest);
  EXPECT_EQ(frontend.GetInteractionHostAddr(buffer, 9, -1, &error, kWait), 0);
  EXPECT_EQ(error, lw::kErrBadRequest);
}

// --- the export's file requests -----------------------------------------------------------------

class FileRequestTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_file_request_" + std::to_string(::getpid()));

  void SetUp() override {
    // The runtime is global to the process: it is created only when no earlier test did so, and
    // TearDown leaves it in place.
    if (lw::GlobalCoreRuntime == nullptr) lw::CreateCoreRuntime();
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Widens byte by byte, which is right for ASCII only. The accented name below therefore adds its
  // special character as a UTF-16 literal.
  std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
};

TEST_F(FileRequestTest, FileCategoriesOpenTheFileForTheCall) {
  const std::string target = (folder / "save.lws").string();
  std::u16string wide = Wide(target);
  SLWUMA_BehaviourRequest request;
  // Category 9 opens for writing and code 15 marks the file request.
  request.category = 9;
  request.code = 15;
  request.pWidePath = wide.data();
  int error = -1;
  // The core has no "APP" here: the request cannot be delivered, and a save that never ran
  // leaves the folder as it was, the old file included.
  EXPECT_EQ(LWBehaviourRequest(request, &error, 1, kWait), -1);
  // This error comes from the delivery, not from the opening, so the path was accepted and the
  // file stage passed.
  EXPECT_EQ(error, lw::kErrDataSetNotFound);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  { std::ofstream(target) << "the old set"; }
  EXPECT_EQ(LWBehaviourRequest(request, &error, 1, kWait), -1);
  // The old content, "the old set", is 11 bytes long. The directory count after it shows that no
  // temporary file stayed beside the target.
  EXPECT_EQ(std::filesystem::file_size(target), 11u) << "a refused save emptied the old file";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_STREQ(request.path, target.c_str());
  // While the request is served this field carries the open FILE*, so the caller's pointer has to
  // be restored even when the delivery fails.
  EXPECT_EQ(request.pWidePath, wide.data()) << "the wide path was not put back";
  EXPECT_EQ(request.pCompletion, nullptr);

  // A character the locale cannot express leaves the path field empty; the file still opens.
  std::u16string accented = Wide((folder / "caf").string()) + u"\u00e9.lws";
  request.pWidePath = accented.data();
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(LWBehaviourRequest(request, &error, 1, kWait), -1);
  EXPECT_EQ(error, lw::kErrDataSetNotFound);
  EXPECT_EQ(request.path[0], '\0');

  // Longer than the 255 bytes that common file systems allow for one name.
  const std::string longName(300, 'n');
  struct Case {
    const char* what;
    int32_t category;
    int wait;
    const char* file;
    int expectedError;
  };
  const Case refused[] = {
      {"not a file category", 2, 1, "save.lws", lw::kErrBadRequest},
      {"a file request without waiting", 11, 0, "save.lws", lw::kErrBadRequest},
      {"a missing file to read", 8, 1, "missing.lws", lw::kErrPathMissing},
      {"a save into a missing folder", 11, 1, "missing/save.lws", lw::kErrPathMissing},
      {"a save onto a folder", 11, 1, "folder", lw::kErrNotRegularFile},
      {"a save onto a read-only file", 11, 1, "kept.lws", lw::kErrFileNoAccess},
      {"a name longer than the folder takes", 11, 1, longName.c_str(), lw::kErrNameTooLong},
      {"a load of a name that long", 8, 1, longName.c_str(), lw::kErrNameTooLong},
  };
  std::filesystem::create_directory(folder / "folder");
  { std::ofstream(folder / "kept.lws") << "kept"; }
  std::filesystem::permissions(folder / "kept.lws", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
  for (const Case& c : refused) {
    std::u16string path = Wide((folder / c.file).string());
    SLWUMA_BehaviourRequest other;
    other.category = c.category;
    other.code = 15;
    other.pWidePath = path.data();
    // Each of these fails before delivery, so the error is that of the file stage and not
    // kErrDataSetNotFound as above.
    EXPECT_EQ(LWBehaviourRequest(other, &error, c.wait, kWait), -1) << c.what;
    EXPECT_EQ(error, c.expectedError) << c.what;
    EXPECT_EQ(other.pWidePath, path.data()) << c.what;
  }
  // A failed load must not create the file, and a refused save must not truncate one: "kept" is
  // still 4 bytes.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.lws"));
  EXPECT_EQ(std::filesystem::file_size(folder / "kept.lws"), 4u);

  // Categories outside 1..28 are refused before anything else.
  for (int32_t category : {0, 29}) {
    SLWUMA_BehaviourRequest bad;
    bad.category = category;
    // The result is 0 here, not the -1 of the file stage. The request has neither code nor path
    // set, so the category range alone decides; 0 and 29 are the nearest values outside it.
    EXPECT_EQ(LWBehaviourRequest(bad, &error, 0, kWait), 0) << category;
    EXPECT_EQ(error, lw::kErrBadRequest) << category;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
