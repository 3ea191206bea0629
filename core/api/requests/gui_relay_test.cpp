// The GUI relay driven message by message on the test's thread: the test plays the requester
// and the front end on the relay's interaction data set, and two windows of the test's thread
// record what the relay posts, in order. The long holds of the data set that the relay must not
// wait for come from a second thread.
#include "core/api/requests/gui_relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/hidden_window.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/calib_session_records.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWUMA_GUICtrlData;
using lw::WM_LW_INTERACTION_BEGIN;
using lw::WM_LW_INTERACTION_DATA;
using lw::WM_LW_INTERACTION_END;
using testing::DataSetTest;

// Timeout for locks, posts and waits that are expected to succeed, so its size costs time only
// when something blocks.
constexpr uint32_t kGenerous = 10000;

// A source with one word pair on channel 1 and a list channel 8 of 800-byte records.
class SourceDataSet : public CLWDataSet {
 public:
  // Two words of four bytes, the 8 bytes the tests copy out of a member. The second word is the
  // one they follow: 2 at first, 42 after a source change.
  int32_t value[2] = {1, 2};
  lw::SLWSessionOutputArray list;  // handed out as a copy, as the session data sets do
  // Set to false, channel 8 answers -1, which lets a test make a known channel fail while the
  // relay builds its member.
  bool bListReadable = true;
  lw::SLWImageDesc image;
  // Borrowed from the test, which allocates and frees it. While it is null both image channels
  // fail.
  lw::SLWImageBuffer* plane = nullptr;
  // Answers 1 after filling the destination and -1 otherwise. Channel 44 copies the image
  // description by value, while channel 42 copies only the address of the plane, so the plane must
  // stay alive as long as a reader may use that address.
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (destination == nullptr) return -1;
    // One null check serves both channels, so a reader cannot get a description without the pixels
    // that belong to it.
    if (channel == 44 || channel == 42) {
      if (plane == nullptr) return -1;
      if (channel == 44) std::memcpy(destination, &image, sizeof(image));
      if (channel == 42) std::memcpy(destination, &plane, sizeof(plane));
      return 1;
    }
    if (channel == 1) {
      std::memcpy(destination, value, sizeof(value));
      return 1;
    }
    if (channel == 8) {
      if (!bListReadable) return -1;
      return lw::AssignArray(static_cast<lw::SLWSessionOutputArray*>(destination), &list) == 1 ? 1
                                                                                               : -1;
    }
    return -1;
  }
  // Refuses every write; the tests change the source by setting its fields directly.
  int WriteChannel(LWDataSetChannel, const void*, CLWAgent*) override { return -1; }
};

// The relay with its requester look-up answered by the test.
class TestRelay : public CLWIA_GUITransceiver {
 public:
  CLWAgent* requester = nullptr;

 protected:
  // Matches on the entity id, so a request must carry the id of this very agent. A null requester
  // or another id gives null, as for an agent that does not exist.
  CLWAgent* FindRequester(int32_t id) override {
    return requester != nullptr && requester->entityId == id ? requester : nullptr;
  }
};

// Puts itself in place of the current hidden window access for its lifetime and restores the
// previous one at the end, so nested instances must end in reverse order. It borrows the window
// and does not destroy it.
class FixedHiddenWindow : public lw::HiddenWindowAccess {
 public:
  explicit FixedHiddenWindow(lwos::HWND window) : window_(window) {
    previous_ = lw::SetHiddenWindowAccess(this);
  }
  ~FixedHiddenWindow() override { lw::SetHiddenWindowAccess(previous_); }
  lwos::HWND GetWindow() override { return window_; }

 private:
  lwos::HWND window_;
  lw::HiddenWindowAccess* previous_;
};

// Gives null when the window cannot be created, which SetUp checks. The result of registering the
// class is ignored because a second call in the same process fails on the existing name, and the
// creation below still finds the class by that name.
lwos::HWND MakeWindow() {
  lwos::WNDCLASS windowClass{};
  windowClass.lpfnWndProc = &lwos::DefWindowProc;
  windowClass.hInstance = lwos::GetModuleHandle(nullptr);
  windowClass.lpszClassName = "LWRELAYTESTWINDOW";
  lwos::RegisterClass(&windowClass);  // already there from an earlier test: fine
  return lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
}

// The defaulted comparison covers all four fields, so comparing two vectors of these checks the
// window, the content and the order of the posts at once.
struct Posted {
  char window;  // 'f' front end, 'h' hidden
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Posted&) const = default;
};

// Holds the data set from another thread until released.
class Holder {
 public:
  // Returns only after the thread has tried its lock, so ok() is settled when the test asks for it
  // and the hold is in place before the relay's handler runs.
  Holder(CLWDataSet* dataSet, CLWAgent* agent) {
    std::promise<void> held;
    auto heldFuture = held.get_future();
    thread_ = std::thread([this, dataSet, agent, &held] {
      ok_ = dataSet->Lock(false, agent, kGenerous) == 1;
      held.set_value();
      release_.get_future().wait();
      // Unlocks on the thread that took the lock, and only if it was taken.
      if (ok_) CLWDataSet::UnlockAndNotify(agent, dataSet, nullptr, false);
    });
    heldFuture.wait();
  }
  ~Holder() { Release(); }
  void Release() {
    // Makes a second call harmless: a test may release early and the destructor then stops here,
    // where setting the promise twice would throw.
    if (!thread_.joinable()) return;
    release_.set_value();
    // Once the join returns, the unlock and its notifications are done, so a following Pump finds
    // what they queued.
    thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  std::promise<void> release_;
  std::thread thread_;
  // Initialised before the constructor body starts the thread, so this false cannot overwrite the
  // thread's result.
  bool ok_ = false;
};

class GuiRelayTest : public DataSetTest {
 protected:
  lwos::HWND frontendWindow = MakeWindow();
  lwos::HWND hiddenWindow = MakeWindow();
  // Declared after the window it hands out, because members are initialised in the order of
  // declaration.
  FixedHiddenWindow hidden{hiddenWindow};
  std::unique_ptr<testing::TestAgent> requester = MakeAgent("SA_REQUESTER");
  std::unique_ptr<testing::TestAgent> frontend = MakeAgent("FRONTEND", kRoleProcessAgent);
  std::unique_ptr<SourceDataSet> source = MakeDataSet<SourceDataSet>(requester.get(), "SOURCE");
  // A raw pointer because agents end through CLWAgent::Destroy. A test that destroys it early sets
  // it to null, so that TearDown does not hand over the old address.
  TestRelay* relay = new TestRelay;

  void SetUp() override {
    ASSERT_NE(frontendWindow, nullptr);
    ASSERT_NE(hiddenWindow, nullptr);
    // Sources are read only while the registry holds them.
    ASSERT_EQ(core.dataSetRegistry.Add(source.get(), testing::kTestTimeout, nullptr), 1);
    CLWIAP_GUITransceiver param;
    ASSERT_EQ(CLWAgent::InitAgentParam("GUICTRL_TEST", &param, requester.get()), 1);
    // Created and started but given no thread: in this fixture the relay acts only when the test
    // calls its handler, which makes the order of posts repeatable.
    ASSERT_EQ(relay->Create(&param), 1) << "error " << param.error;
    int error = 0;
    ASSERT_EQ(relay->Start(&error), 1) << "error " << error;
    ASSERT_NE(relay->pGuiData, nullptr);
    // The id carried by the posted messages is the id of the relay's data set.
    ASSERT_EQ(relay->iInteraction, relay->pGuiData->entityId);
    relay->requester = requester.get();
  }

  // The answers 93 the requester got, in order.
  std::vector<intptr_t> Replies() {
    std::vector<intptr_t> replies;
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    // Empties the requester's queue, so messages of other codes are dropped and the next call
    // returns only later answers. The parameter is 1 for an opened interaction and 0 for a refused
    // or failed one.
    while (CLWAgent::Dequeue(requester.get(), &code, &parameter, &cycle) == 1) {
      if (code == AM_RELAY_OPENED) replies.push_back(parameter);
    }
    return replies;
  }
  void TearDown() override {
    // The relay goes first, while the source is still registered and both windows still exist, so
    // whatever it does on its way out still finds them.
    CLWAgent::Destroy(relay);
    core.dataSetRegistry.RemoveByName("SOURCE", nullptr, testing::kTestTimeout, nullptr);
    lwos::DestroyWindow(frontendWindow);
    lwos::DestroyWindow(hiddenWindow);
  }

  // Everything posted to the two windows since the last call, in order.
  std::vector<Posted> TakePosted() {
    std::vector<Posted> posted;
    lwos::MSG msg{};
    // A null window takes the messages of every window of this thread in one sequence, which keeps
    // the order between the two windows.
    while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) {
      // Other messages are removed and dropped. The test relies on the interaction messages
      // forming one range from BEGIN to END.
      if (msg.message < WM_LW_INTERACTION_BEGIN || msg.message > WM_LW_INTERACTION_END) continue;
      // A post to some other window shows up as '?', so the comparison fails instead of missing
      // it.
      const char window = msg.hwnd == frontendWindow ? 'f' : msg.hwnd == hiddenWindow ? 'h' : '?';
      posted.push_back({window, msg.message, static_cast<uintptr_t>(msg.wParam),
                        static_cast<intptr_t>(msg.lParam)});
    }
    return posted;
  }

  // Hands every queued message of the relay to its handler, as its loop would.
  std::vector<int32_t> Pump() {
    std::vector<int32_t> codes;
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    // Runs until the queue is empty, so messages that a handler queues during the loop are handled
    // in the same call.
    while (CLWAgent::Dequeue(relay, &code, &parameter, &cycle) == 1) {
      codes.push_back(code);
      int error = 0;
      int32_t result = 0;
      // Only a tick counts as a new cycle. The results are not passed on; tests judge by the
      // returned codes, the posts and the relay's state.
      relay->HandleMessage(&error, &result, code == AM_TICK ? 1 : 0, code, parameter);
    }
    return codes;
  }

  // Writes a request of interaction type 9 (one member) into the relay's data set and ticks.
  int32_t Open(int32_t ctrl = 1, uint32_t channel = 1, CLWDataSet* from = nullptr,
               int32_t linked = 0, int32_t type = 9) {
    SLWGuiDataRequest request;
    request.iIndex = requester->entityId;
    request.iWord = 1;  // wants the answer
    request.hwndFrontend = frontendWindow;
    request.tInteraction = type;
    SLWGuiDataEntry entry;
    entry.tCtrl = ctrl;
    entry.pSource = from != nullptr ? from : source.get();
    entry.iChannel = channel;
    entry.bLinked = linked;
    entry.fLinkMask = 10;
    request.vEntries.PushBack(entry);
    // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand in a
    // function that returns int32_t.
    EXPECT_EQ(relay->pGuiData->Lock(true, requester.get(), kGenerous), 1);
    EXPECT_EQ(relay->pGuiData->WriteChannel(kChannelGuiRequest, &request, requester.get()), 1);
    CLWDataSet::UnlockAndNotify(requester.get(), relay->pGuiData, nullptr, false);
    int error = 0;
    // Starts at -5, which no test expects, so a handler that leaves the result untouched is
    // noticed.
    int32_t result = -5;
    relay->HandleMessage(&error, &result, 1, AM_TICK, 0);
    return result;
  }

  // The requester's id fills the high 16 bits and the interaction id the low 16. With requester 5
  // and interaction 7 the value is 0x00050007. The mask keeps a larger interaction id from
  // spilling into the requester's half.
  intptr_t BeginLParam() const {
    return static_cast<intptr_t>((static_cast<uint32_t>(requester->entityId) << 16) |
                                 (static_cast<uint32_t>(relay->iInteraction) & 0xFFFF));
  }
  // END carries the bare type 9 and the bare interaction id, unlike DATA, which shifts the type
  // into the high word, and BEGIN, which packs two ids.
  Posted End(char window) const { return {window, WM_LW_INTERACTION_END, 9, relay->iInteraction}; }

  // The front end's answer: notify word "next" with the answer origin.
  void Answer(int32_t origin) {
    CLWDS_GUIData* gui = relay->pGuiData;
    // A failed ASSERT leaves only this helper, not the test that called it; the test then fails on
    // its own expectations as well.
    ASSERT_EQ(gui->Lock(true, frontend.get(), kGenerous), 1);
    const int32_t next = 2;
    ASSERT_EQ(gui->WriteChannel(kChannelGuiNotify, &next, frontend.get()), 1);
    // Written in the same hold as the notify word, so the relay cannot see the answer without its
    // origin.
    gui->WriteChannel(kChannelGuiReply, &origin, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, false);
  }
};

TEST_F(GuiRelayTest, TheInteractionDataSetIsRegisteredUnderItsIdWhileTheRelayLives) {
  // The front end finds the interaction's members by the interaction id.
  CLWDataSet* found = nullptr;
  ASSERT_EQ(
      core.dataSetRegistry.FindById(relay->iInteraction, &found, testing::kTestTimeout, nullptr),
      1);
  EXPECT_EQ(found, relay->pGuiData);
  // Copied first, because the relay is gone when the look-up is repeated.
  const int32_t id = relay->iInteraction;
  CLWAgent::Destroy(relay);
  relay = nullptr;
  EXPECT_EQ(core.dataSetRegistry.FindById(id, &found, testing::kTestTimeout, nullptr), -2);
}

TEST_F(GuiRelayTest, BeginReachesBothWindowsAndTheHostReadsAndWritesMembers) {
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kOpen);
  // BEGIN goes to the front end before the hidden window; the END posts of the core run in the
  // opposite order.
  const std::vector<Posted> begin = {{'f', WM_LW_INTERACTION_BEGIN, 9, BeginLParam()},
                                     {'h', WM_LW_INTERACTION_BEGIN, 9, BeginLParam()}};
  EXPECT_EQ(TakePosted(), begin);
  EXPECT_EQ(Replies(), std::vector<intptr_t>{1});

  CLWDS_GUIData* gui = relay->pGuiData;
  SLWUMA_GUICtrlData block;
  // Asks for member 0. The read fills the block, and the test has to free it after the write below
  // has used it again.
  SLWGuiMemberAccess read{0, &block, 0};
  ASSERT_EQ(gui->Lock(false, frontend.get(), kGenerous), 1);
  ASSERT_EQ(gui->ReadChannel(kChannelGuiMember, &read, frontend.get()), 1);
  CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, false);
  ASSERT_EQ(block.type, 1);
  int32_t words[2];
  // The source holds {1, 2}, so words[1] must come back as 2.
  std::memcpy(words, block.initBuffer, 8);
  EXPECT_EQ(words[1], 2) << "the member holds the source's value";

  // The front end writes member 0: the relay tells the hidden window only.
  words[1] = 5;
  std::memcpy(block.initBuffer, words, 8);
  SLWGuiMemberAccess write{0, &block, kOriginFrontend};
  ASSERT_EQ(gui->Lock(true, frontend.get(), kGenerous), 1);
  ASSERT_EQ(gui->WriteChannel(kChannelGuiMember, &write, frontend.get()), 1);
  CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, false);
  block.Free();
  Pump();
  // The high word holds type 9 and the low word is zero, so wParam is 9 * 65536 = 589824. One
  // entry means the writing front end is not told of its own change.
  const std::vector<Posted> data = {{'h', WM_LW_INTERACTION_DATA, 9u << 16, relay->iInteraction}};
  EXPECT_EQ(TakePosted(), data);

  // A tick while open changes nothing.
  int error = 0;
  int32_t result = -5;
  relay->HandleMessage(&error, &result, 1, AM_TICK, 0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(TakePosted().empty());
}

TEST_F(GuiRelayTest, EndGoesWhereTheAnswerCameFrom) {
  struct Case {
    int32_t origin;
    std::vector<char> windows;
  };
  // Origin 3 is none of the named ones: nothing is posted, yet the relay must still become idle.
  const Case cases[] = {
      {kOriginFrontend, {'h'}}, {kOriginPeer, {'f'}}, {kOriginCore, {'h', 'f'}}, {3, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    // Each round reopens the same relay, so the loop also shows that an ended interaction leaves
    // it ready for the next.
    ASSERT_EQ(Open(), 1);
    // Drops the BEGIN posts, so that the comparison below sees END alone.
    TakePosted();
    Answer(c.origin);
    Pump();
    std::vector<Posted> expected;
    for (char w : c.windows) expected.push_back(End(w));
    EXPECT_EQ(TakePosted(), expected);
    EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kIdle);
  }
}

TEST_F(GuiRelayTest, CoreEndReachesBothWindowsHiddenFirst) {
  ASSERT_EQ(Open(), 1);
  TakePosted();
  int error = 0;
  int32_t result = 0;
  relay->HandleMessage(&error, &result, 0, AM_RELAY_END, 0);
  EXPECT_EQ(result, 1);
  const std::vector<Posted> end = {End('h'), End('f')};
  EXPECT_EQ(TakePosted(), end);
  EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kIdle);
}

TEST_F(GuiRelayTest, EndingWhileTheDataSetIsHeldWaitsInState2) {
  ASSERT_EQ(Open(), 1);
  TakePosted();
  Holder holder(relay->pGuiData, frontend.get());
  ASSERT_TRUE(holder.ok());
  int error = 0;
  int32_t result = 0;
  // The end cannot be carried out during the other thread's hold. The handler returns at once and
  // remembers the end in the state instead of waiting.
  relay->HandleMessage(&error, &result, 0, AM_RELAY_END, 0);
  EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kEndPending);
  EXPECT_TRUE(TakePosted().empty()) << "no END while the data set is held";
  // Released before pumping, because a retry during the hold could not finish either.
  holder.Release();
  const std::vector<int32_t> codes = Pump();
  // Exactly one retry is queued, and handling it posts END and makes the relay idle.
  EXPECT_EQ(codes, std::vector<int32_t>{AM_RELAY_END_RETRY});
  const std::vector<Posted> end = {End('h'), End('f')};
  EXPECT_EQ(TakePosted(), end);
  EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kIdle);
}

TEST_F(GuiRelayTest, DeactivatingWhileHeldStillPostsEnd) {
  ASSERT_EQ(Open(), 1);
  TakePosted();
  Holder holder(relay->pGuiData, frontend.get());
  ASSERT_TRUE(holder.ok());
  // Unlike the end by message, this one reports success and posts END during the hold. The holder
  // is a local of the test, so it releases before TearDown destroys the relay.
  ASSERT_EQ(relay->EndInteraction(true, true), 1);
  const std::vector<Posted> end = {End('h'), End('f')};
  EXPECT_EQ(TakePosted(), end);
}

TEST_F(GuiRelayTest, SourceChangeDuringAFrontEndReadIsDeliveredLater) {
  // The last argument links the member to its source, which the refreshes below depend on.
  ASSERT_EQ(Open(1, 1, nullptr, 1), 1);
  TakePosted();
  {
    Holder holder(relay->pGuiData, frontend.get());
    ASSERT_TRUE(holder.ok());
    // Changed without a lock, since the relay reads the source on this same thread.
    source->value[1] = 42;
    int error = 0;
    int32_t result = 0;
    relay->HandleMessage(&error, &result, 0, AM_RELAY_REFRESH, 0);
    // The second refresh during the hold must merge with the first: the pending mask stays 1 and a
    // single delivery follows.
    relay->HandleMessage(&error, &result, 0, AM_RELAY_REFRESH, 0);
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_EQ(relay->fPendingRefresh, 1u);
  }
  const std::vector<int32_t> codes = Pump();
  EXPECT_EQ(codes, std::vector<int32_t>{AM_RELAY_DELIVER}) << "message 65 queued once";
  const std::vector<Posted> data = {{'f', WM_LW_INTERACTION_DATA, 9u << 16, relay->iInteraction},
                                    {'h', WM_LW_INTERACTION_DATA, 9u << 16, relay->iInteraction}};
  EXPECT_EQ(TakePosted(), data);
  // Checks the stored member too, because DATA tells only that something changed and the front end
  // reads the new value from here.
  SLWUMA_GUICtrlData* member = relay->pGuiData->vMembers.At(0);
  ASSERT_NE(member, nullptr);
  int32_t words[2];
  std::memcpy(words, member->initBuffer, 8);
  EXPECT_EQ(words[1], 42);
}

TEST_F(GuiRelayTest, ImageRefreshesCloserThan30msPostNoData) {
  lw::SLWImageBuffer plane;
  // 64 by 48 pixels in 8-bit grey is one byte per pixel, 3072 bytes of image.
  lw::SLWImageDesc::Set(&source->image, "cam", 64, 48, lw::LW_PF_GREY8, 1, 0, 0, 0);
  ASSERT_EQ(lw::SLWImageBuffer::Alloc(&plane, static_cast<uint32_t>(source->image.BytPerBm), 48, 1),
            1);
  plane.state = 1;
  source->plane = &plane;
  ASSERT_EQ(Open(5, 44, nullptr, 1, 14), 1);
  TakePosted();
  SLWUMA_GUICtrlData* member = relay->pGuiData->vMembers.At(0);
  ASSERT_NE(member, nullptr);
  // 1064 bytes come before the pixels, so the block is 1064 + 3072 = 4136 bytes.
  EXPECT_EQ(member->workSize, 1064u + 64u * 48u);
  const auto refresh = [&] {
    int error = 0;
    int32_t result = 0;
    relay->HandleMessage(&error, &result, 0, AM_RELAY_REFRESH, 0);
  };
  // The fill during Open counts as the latest one, so a refresh straight after it stays quiet.
  refresh();  // right after the first fill
  EXPECT_TRUE(TakePosted().empty());
  const int32_t old = static_cast<int32_t>(lwos::GetTickCount() - 40);
  // Moves the time of the last fill, kept at offset 4 of the block, 40 ms into the past. That is
  // beyond the 30 ms limit, so the next refresh posts without the test having to sleep.
  std::memcpy(member->initBuffer + 4, &old, 4);
  refresh();
  // The refresh before this one renewed the time, so two calls give one pair of DATA posts.
  refresh();  // within 30 ms of the one before
  const uintptr_t wParam = 14u << 16;
  const std::vector<Posted> data = {{'f', WM_LW_INTERACTION_DATA, wParam, relay->iInteraction},
                                    {'h', WM_LW_INTERACTION_DATA, wParam, relay->iInteraction}};
  EXPECT_EQ(TakePosted(), data);
  EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kOpen);
  // Ends the interaction before the plane is taken away and freed, since the source hands out the
  // plane's address and not a copy.
  relay->EndInteraction(true, true);
  source->plane = nullptr;
  lw::SLWImageBuffer::Free(&plane);
}

TEST_F(GuiRelayTest, BadRequestsLeaveTheRelayIdle) {
  source->bListReadable = false;
  auto noSource = std::make_unique<SourceDataSet>();  // never started
  struct Case {
    const char* what;
    int32_t ctrl;
    uint32_t channel;
    CLWDataSet* from;
  };
  // Each case fails at a different point: the source itself, the channel number, and the reading
  // of a valid channel.
  const Case cases[] = {{"source not started", 1, 1, noSource.get()},
                        {"unknown channel", 1, 150, nullptr},
                        {"a list that cannot be read", 1, 8, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.ctrl, c.channel, c.from), -1);
    EXPECT_EQ(relay->iState, CLWIA_GUITransceiver::kIdle);
    EXPECT_TRUE(TakePosted().empty());
    // A failed build must not leave a link to the source in the stored request.
    EXPECT_EQ(relay->request.vEntries.At(0)->pLink, nullptr);
    EXPECT_EQ(Replies(), std::vector<intptr_t>{0});
  }
  // A request of the wrong member type is refused before anything is built.
  EXPECT_EQ(Open(6, 1), 0);
  // The refusal gives result 0 where a failed build gives -1, but the requester hears 0 in both
  // cases.
  EXPECT_TRUE(TakePosted().empty());
  EXPECT_EQ(Replies(), std::vector<intptr_t>{0});
  // The relay is still usable.
  EXPECT_EQ(Open(), 1);
  EXPECT_EQ(Replies(), std::vector<intptr_t>{1});
}

// The relay on its own thread: a tick opens the interaction written into its data set, both
// windows hear BEGIN and the requester, a scheduler on its own thread, hears message 93.
TEST(GuiRelayThread, ATickOnTheRelaysThreadOpensTheInteraction) {
  // Declared first and therefore destroyed last, after the registry, the windows and the agents
  // that use it.
  lw::SLWCoreRuntime runtime;
  testing_support::TestRegistry registry;
  registry_testing::RecordingWindow frontendWindow(WM_LW_INTERACTION_BEGIN);
  registry_testing::RecordingWindow hiddenWindow(WM_LW_INTERACTION_BEGIN);
  FixedHiddenWindow hidden(hiddenWindow.Handle());
  auto requester = std::make_unique<testing_support::TestAgent>(kRoleScheduler, 14);
  CLWAgentCreateParam requesterParam;
  ASSERT_TRUE(testing_support::PrepareParam(&requesterParam, &runtime, "SA_REQUESTER", kGenerous));
  ASSERT_EQ(requester->Create(&requesterParam), 1);
  int error = 0;
  ASSERT_EQ(requester->Start(&error), 1);
  ASSERT_EQ(testing_support::StartActivatedThread(requester.get(), kGenerous), 1);

  auto source = std::make_unique<SourceDataSet>();
  CLWDataSetCreateParam sourceParam;
  ASSERT_EQ(CLWAgent::InitDataSetParam("SOURCE", &sourceParam, requester.get()), 1);
  ASSERT_EQ(source->Create(&sourceParam), 1);
  ASSERT_EQ(runtime.dataSetRegistry.Add(source.get(), kGenerous, &error), 1);

  auto* relay = new TestRelay;
  // Set before the relay's thread starts, because from then on the look-up may run on that thread.
  relay->requester = requester.get();
  CLWIAP_GUITransceiver param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "GUICTRL_TEST", kGenerous));
  ASSERT_EQ(relay->Create(&param), 1) << "error " << param.error;
  ASSERT_EQ(relay->Start(&error), 1);
  ASSERT_EQ(relay->StartThread(), 1);
  lw::SLWCompletion activated;
  ASSERT_EQ(activated.Create(nullptr), 1);
  activated.timeout = kGenerous;
  // The message carries the address of the local completion, which the relay's thread answers. The
  // request below is written only after the activation has succeeded.
  ASSERT_EQ(CLWAgent::PostMessage(relay, AM_ACTIVATE_WAIT, reinterpret_cast<intptr_t>(&activated),
                                  nullptr, kGenerous),
            1);
  ASSERT_EQ(activated.result, 1);

  SLWGuiDataRequest request;
  request.iIndex = requester->entityId;
  request.iWord = 1;
  request.hwndFrontend = frontendWindow.Handle();
  request.tInteraction = 9;
  SLWGuiDataEntry entry;
  entry.tCtrl = 1;
  entry.pSource = source.get();
  entry.iChannel = 1;
  request.vEntries.PushBack(entry);
  ASSERT_EQ(relay->pGuiData->Lock(true, requester.get(), kGenerous), 1);
  ASSERT_EQ(relay->pGuiData->WriteChannel(kChannelGuiRequest, &request, requester.get()), 1);
  CLWDataSet::UnlockAndNotify(requester.get(), relay->pGuiData, nullptr, false);
  // Posted, not handled directly, so the opening runs on the relay's thread. The data set is
  // unlocked by then, so the relay can read the request at once.
  ASSERT_EQ(CLWAgent::PostMessage(relay, AM_TICK, 0, &error, kGenerous), 1);

  // The same packing as BeginLParam, narrowed to the 32 bits the recording windows compare.
  const auto lParam = static_cast<int32_t>((static_cast<uint32_t>(requester->entityId) << 16) |
                                           (static_cast<uint32_t>(relay->iInteraction) & 0xFFFF));
  EXPECT_TRUE(frontendWindow.WaitFor(9, lParam)) << "no BEGIN at the front-end window";
  EXPECT_TRUE(hiddenWindow.WaitFor(9, lParam)) << "no BEGIN at the hidden window";
  // The answer comes from another thread, so the test waits for it before looking at the recorded
  // messages.
  ASSERT_TRUE(requester->WaitForSeen(1, kGenerous)) << "no answer to the requester";
  const auto seen = requester->Seen();
  EXPECT_EQ(seen[0].code, AM_RELAY_OPENED);
  EXPECT_EQ(seen[0].parameter, 1);

  // The thread has to end before the relay is destroyed. The source is unregistered after that,
  // and the requester that owns it stops last.
  EXPECT_EQ(CLWAgent::Stop(relay, kGenerous, &error), 1) << "error " << error;
  CLWAgent::Destroy(relay);
  runtime.dataSetRegistry.RemoveByName("SOURCE", nullptr, kGenerous, nullptr);
  CLWAgent::Stop(requester.get(), kGenerous, &error);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
