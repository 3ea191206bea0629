// The request dispatcher behind a real root scheduler: requests enter through the front-end
// object's request form (and the export for file requests), travel through "APP" and the
// mailbox, and are served on the root scheduler's thread. Test schedulers stand in for the
// catalogued session and presenter classes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/process_kinds.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/export_task.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/calibset_xml/warp_grid_text_export.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/export_data_sets.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/runtime/display/display_content_info.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

using registry_testing::kWait;
using registry_testing::RecordingWindow;

// A message number of the test's own, above WM_USER so that it can't collide with a system
// message. ThreadWindow's procedure counts it.
constexpr uint32_t kPumpProbe = lwos::WM_USER + 50;

// --- test schedulers ---------------------------------------------------------------------------

constexpr int32_t kCollectContentInfo = 39;
// TestScheduler's handler has no branch for this code, so it just gets the plain return of 1. The
// content info test recognises it by its place in Seen().
constexpr int32_t kPublishContentInfo = 99;

// What a test scheduler answers to the synchronous step (23): set by the test.
std::function<int32_t()> gStepAnswer;

// Type is the agent type the registry lists the agent under, so IdOfType(22) finds an agent made
// by TestScheduler<22>::Make.
template <int32_t Type>
class TestScheduler : public TestAgent {
 public:
  TestScheduler() : TestAgent(kRoleScheduler, Type) {
    // The return value 1 is the same for every code; what the sender learns travels through
    // *result, which keeps its earlier value for codes without a branch.
    handler = [](int*, int32_t* result, int32_t code, intptr_t parameter) {
      // The global is read here without a lock, so a test should assign it only while no step is
      // under way. The tests do so between waited sends. With an empty function *result is left
      // alone.
      if (code == AM_STEP && gStepAnswer) *result = gStepAnswer();
      // Display content info: one entry into the completion's list.
      if (code == kCollectContentInfo) {
        // For this code the integer parameter is the address of an SLWCompletion whose payload is
        // the list to fill. A missing list and a failed PushBack both answer -1, so the collecting
        // side sees a failure instead of an empty success.
        auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
        auto* entries = static_cast<lw::SLWDisplayContentEntryArray*>(completion->payload);
        lw::SLWDisplayContentEntry entry{};
        entry.bValid = 1;
        *result = entries != nullptr && entries->PushBack(entry) == 1 ? 1 : -1;
      }
      return 1;
    };
  }
  // Has the plain function form RegisterAgentConstructor takes. The new agent is handed out as a
  // raw pointer, so whoever calls it takes over the ownership.
  static CLWAgent* Make() { return new TestScheduler<Type>; }
};

// A window on the calling thread: only a thread that pumps its messages sees what is posted.
class ThreadWindow {
 public:
  // The window belongs to the thread that builds this object, and messages posted to it wait in
  // that thread's queue. A failed creation leaves a null handle, which the test has to check
  // through Handle().
  ThreadWindow() {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = "LWDISPATCHTESTWINDOW";
    lwos::RegisterClass(&windowClass);
    window_ = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
  }
  // A window can be destroyed only by the thread that created it, so the object must end on the
  // thread that built it.
  ~ThreadWindow() {
    if (window_ != nullptr) lwos::DestroyWindow(window_);
  }
  lwos::HWND Handle() const { return window_; }
  // Static because the window procedure has no object to reach, and atomic because the window's
  // thread counts while the session's step polls. The value outlives a window, so a test resets it
  // first.
  static std::atomic<int> gProbes;

 private:
  static lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
    // A posted probe gets here only when the owning thread dispatches its queue, so a rising count
    // proves that the thread was pumping.
    if (message == kPumpProbe) ++gProbes;
    return lwos::DefWindowProc(window, message, wParam, lParam);
  }
  lwos::HWND window_ = nullptr;
};
std::atomic<int> ThreadWindow::gProbes{0};

// --- the fixture ---------------------------------------------------------------------------------

class RequestDispatcherTest : public registry_testing::RegistryTest {
 protected:
  lw::RuntimeAgentPlacement placement{&runtime};
  RecordingWindow started{lw::WM_LW_AGENT_STARTED};  // the hidden network window
  RecordingWindow ended{lw::WM_LW_AGENT_ENDED};      // the front-end window
  std::unique_ptr<FixedHiddenWindow> hidden;
  // Filled by Start and null before it. The fixture doesn't delete it; TearDown ends it through
  // StopRootScheduler.
  CLWSA_IdleScheduler* idle = nullptr;

  void SetUp() override {
    gWithDevicesIn = true;
    gWithDevicesOut = true;
    gStepAnswer = nullptr;
    // A failed ASSERT inside a helper returns from that helper alone. The wrapper makes SetUp stop
    // as well, instead of going on with half the classes registered.
    ASSERT_NO_FATAL_FAILURE(RegisterRootStandIns());
    ASSERT_NO_FATAL_FAILURE(UseRootScheduler(&CLWSA_IdleScheduler::Make));
    int error = 0;
    ASSERT_EQ(
        RegisterAgentConstructor("CLWSA_SingleCalib", &TestScheduler<22>::Make, nullptr, &error),
        1);
    ASSERT_EQ(
        RegisterAgentConstructor("CLWSA_Presenter", &TestScheduler<12>::Make, nullptr, &error), 1);
    // Wraps the handle of the started window, so the reports of started agents arrive where the
    // tests wait for them. It has to exist before Start, which may already cause reports.
    hidden = std::make_unique<FixedHiddenWindow>(started.Handle());
  }

  void TearDown() override {
    // The root scheduler stops first, so that it serves no request while the hidden window and the
    // classes are being taken away. The step answer is global and would otherwise carry over into
    // the next test.
    StopRootScheduler(&runtime, kWait, nullptr);
    hidden.reset();
    UnregisterRootStandIns();
    UnregisterAgentClass("CLWSA_SingleCalib");
    UnregisterAgentClass("CLWSA_Presenter");
    gStepAnswer = nullptr;
  }

  // A null window is fine for tests that don't look at end reports. The error begins at -1, so the
  // failure text shows whether the call wrote one. Callers wrap this in ASSERT_NO_FATAL_FAILURE,
  // because idle stays unusable after a failure.
  void Start(lwos::HWND frontendWindow) {
    SLWAppFrontendData start{};
    start.hFrontendWnd = frontendWindow;
    int error = -1;
    ASSERT_EQ(StartRootScheduler(&runtime, &start, kWait, &idle, &error), 1) << "error " << error;
  }

  // A waited request through the front-end object's request form.
  int Send(SLWUMA_BehaviourRequest request, int* error = nullptr, int32_t origin = 1) {
    // The request is a by-value copy, so setting the origin leaves the caller's object as it was
    // and the tests can change a field and send it again. Origin 1 is the default here; the core
    // agent test passes 0 together with an idRequester.
    request.origin = origin;
    int ignored = 0;
    return runtime.frontend.PostBehaviourRequest(&request, error != nullptr ? error : &ignored,
                                                 true, kWait);
  }

  // A target of -1 names no agent. Fields not set here keep the defaults of the request type, and
  // the rows for missing paths, flags and data depend on that.
  static SLWUMA_BehaviourRequest Request(int32_t category, int32_t code, int32_t target = -1) {
    SLWUMA_BehaviourRequest request;
    request.category = category;
    request.code = code;
    request.target = target;
    return request;
  }

  // Gives -1 when no agent of the type is registered, so tests check for >= 0 after a start and
  // for -1 after a stop or a refusal. With several agents of one type it tells about a single one;
  // the presenter test uses ListByType instead.
  int32_t IdOfType(int32_t type) {
    int error = 0;
    CLWAgent* agent = runtime.agentRegistry.FindByType(type, kWait, &error);
    return agent != nullptr ? agent->entityId : -1;
  }
};

// Follows one session through its whole life: category 2 creates it, category 4 steps it and
// category 3 stops it. The refusals in between show that neither a second start nor a request
// aimed at the root scheduler disturbs it.
TEST_F(RequestDispatcherTest, AStartedSessionIsReportedSteppedAndStopped) {
  ASSERT_NO_FATAL_FAILURE(Start(ended.Handle()));
  SLWUMA_BehaviourRequest start = Request(2, 5);
  start.params[1] = 1;  // report
  int error = -1;
  ASSERT_EQ(Send(start, &error), 1) << "error " << error;
  EXPECT_EQ(error, 0);
  const int32_t session = IdOfType(22);
  ASSERT_GE(session, 0) << "no session registered";
  EXPECT_TRUE(started.WaitFor(AgentMessageWord(kProcessKindSingleCalib), session))
      << "no WM_LW_AGENT_STARTED of the single calibration";

  // Only one session at a time when asked: nothing more is created.
  start.params[0] = 1;
  // params[0] is the wish for a single session. The one started above is still registered, so the
  // start is refused, and a waiting caller sees that as -1 with kErrCompletionWaitFailed.
  EXPECT_EQ(Send(start, &error), -1);
  EXPECT_EQ(error, lw::kErrCompletionWaitFailed);

  // A step with a completion answers what the session answered to message 23: a negative
  // answer fails the waiting caller.
  gStepAnswer = [] { return 0; };
  EXPECT_EQ(Send(Request(4, 0, session), &error), 0);
  EXPECT_EQ(error, 0);
  gStepAnswer = [] { return -3; };
  // The session's own -3 doesn't reach the caller: Send gives -1 and the reason is in the error.
  // An answer of 0, as above, comes back unchanged with error 0.
  EXPECT_EQ(Send(Request(4, 0, session), &error), -1);
  EXPECT_EQ(error, lw::kErrCompletionWaitFailed);
  // Steps of a missing target or the root scheduler do nothing.
  EXPECT_EQ(Send(Request(4, 0, 999999)), 0);
  EXPECT_EQ(Send(Request(5, 0, idle->entityId)), 0);

  // Category 3 stops it; the root scheduler itself is never stopped.
  SLWUMA_BehaviourRequest stop = Request(3, 0, idle->entityId);
  // Asks for a report, as it did for the start. The refused stop is reported too, with word 0 and
  // the root scheduler's id, while the real stop below carries kAgentMessageSuccess.
  stop.params[1] = 1;
  EXPECT_EQ(Send(stop), 0);
  EXPECT_TRUE(ended.WaitFor(0, idle->entityId));
  stop.target = session;
  EXPECT_EQ(Send(stop), 1);
  EXPECT_TRUE(ended.WaitFor(kAgentMessageSuccess, session))
      << "no WM_LW_AGENT_ENDED for the session";
  // The stop has run once the next request is served: the session is gone.
  EXPECT_EQ(Send(Request(4, 0, session)), 0);
  EXPECT_EQ(IdOfType(22), -1);
}

// Request(1, 1) with fFlags 3 has to create three presenters in a single request, report each of
// them and then the whole. The later part checks that the mode can't be started twice.
TEST_F(RequestDispatcherTest, TheOperatingModeStartsOnceWithItsPresenters) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  SLWUMA_BehaviourRequest mode = Request(1, 1);
  mode.fFlags = 3;
  mode.params[1] = 1;
  ASSERT_EQ(Send(mode), 1);
  EXPECT_EQ(idle->tOperatingMode, 1);
  EXPECT_EQ(idle->tPresenterMode, 2);
  AgentIdArray presenters;
  presenters.Init();
  int error = 0;
  ASSERT_EQ(runtime.agentRegistry.ListByType(12, &presenters, kWait, &error), 1);
  ASSERT_EQ(presenters.count, 3);
  for (int32_t i = 0; i < presenters.count; ++i) {
    EXPECT_TRUE(started.WaitFor(AgentMessageWord(kProcessKindPresenter), presenters.data[i]))
        << "presenter " << i;
  }
  // The summary carries -1 where the other reports carry an agent id, since it stands for the
  // start as a whole.
  EXPECT_TRUE(started.WaitFor(0x10001, -1)) << "no summary message";
  // Counted by wParam: three presenters and the summary, nothing else.
  EXPECT_EQ(started.Count(AgentMessageWord(kProcessKindPresenter)), 3);
  EXPECT_EQ(started.Count(0x10001), 1);

  // A second category-1 request, whatever its code, answers 0 and starts nothing.
  for (int32_t code : {1, 2, 3}) {
    // All three requests still ask for a report. Send waits for each to be served, so a wrong
    // start would already show in the counts that follow.
    mode.code = code;
    EXPECT_EQ(Send(mode), 0) << "code " << code;
  }
  EXPECT_EQ(started.Count(AgentMessageWord(kProcessKindPresenter)), 3);
  EXPECT_EQ(started.Count(0x10001), 1);
  EXPECT_EQ(started.Count(1), 1) << "the refused request reports no start";

  // Stopping by kind stops every presenter.
  SLWUMA_BehaviourRequest stop = Request(3, 14);
  // The answer 1 means that presenters were found to stop; the same request without a presenter
  // answers 0, as the row table shows.
  EXPECT_EQ(Send(stop), 1);
  // Requests are served one after the other, so the answer to this one, which has no effect of its
  // own, means that the stops queued earlier have run. Without it the lookup could still find a
  // presenter that is on its way out.
  EXPECT_EQ(Send(Request(28, 36, -1)), 0);  // behind the stops
  EXPECT_EQ(runtime.agentRegistry.FindByType(12, kWait, &error), nullptr);
}

// The front end's "Calculate optimal content size" for a presenter: the root scheduler has it
// collect its display content info (waited for, into a list of entries), then publish it; a
// request naming no agent, or an agent that is gone, does nothing.
TEST_F(RequestDispatcherTest, AContentInfoRequestHasThePresenterCollectThenPublish) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  SLWUMA_BehaviourRequest mode = Request(1, 1);
  mode.fFlags = 1;
  mode.params[1] = 1;
  ASSERT_EQ(Send(mode), 1);
  const int32_t presenterId = IdOfType(12);
  ASSERT_GE(presenterId, 0);
  int error = 0;
  // The cast holds because SetUp registered TestScheduler<12> for the presenter class, so an agent
  // of type 12 is a TestAgent here.
  auto* presenter = static_cast<TestAgent*>(runtime.agentRegistry.FindById(presenterId, kWait,
                                                                         &error));
  ASSERT_NE(presenter, nullptr);
  // Marks where the presenter's record stood before the request, so that messages from its start
  // aren't counted as part of the answer.
  const size_t before = presenter->Seen().size();
  EXPECT_EQ(Send(Request(28, 37, presenterId)), 1);
  // The presenter may still take its own start's messages meanwhile: only the two are counted.
  const auto contentCodes = [&] {
    // Works on a copy of the record, because the presenter may go on adding messages while the
    // loop runs.
    const std::vector<testing_support::SeenMessage> seen = presenter->Seen();
    std::vector<int32_t> codes;
    for (size_t i = before; i < seen.size(); ++i) {
      if (seen[i].code == kCollectContentInfo || seen[i].code == kPublishContentInfo) {
        codes.push_back(seen[i].code);
      }
    }
    return codes;
  };
  // Each turn waits for one more message than the last. With 4 messages before, it waits for the
  // 5th, then the 6th, and further if unrelated ones came between. It ends when both codes are
  // there or a wait times out, and the comparison below then reports what is missing.
  for (size_t n = before + 1; contentCodes().size() < 2 && presenter->WaitForSeen(n, kWait); ++n) {
  }
  // Comparing the whole list checks the order as well as the presence: publishing before
  // collecting would fail, and so would a repeated code.
  EXPECT_EQ(contentCodes(), (std::vector<int32_t>{kCollectContentInfo, kPublishContentInfo}));
  EXPECT_EQ(Send(Request(28, 37, -1)), 0);
  EXPECT_EQ(Send(Request(28, 37, presenterId + 1000)), 0);
}

TEST_F(RequestDispatcherTest, RowsAnswerAsTheTableSays) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  struct Case {
    const char* what;
    SLWUMA_BehaviourRequest request;
    int expected;
    int expectedError;
  };
  // Takes and returns the request by value, so a row can change single fields inside the
  // initialiser list without touching shared state.
  auto with = [](SLWUMA_BehaviourRequest request, auto change) {
    change(&request);
    return request;
  };
  // The category 17 row passes the address of this number in pWidePath, so the field serves as an
  // output here. It is checked after the loop.
  int32_t word = 0;
  // Three kinds of outcome recur. Categories 0 and 29 are turned away with 0 and kErrBadRequest, a
  // request that is known but fails gives -1 with kErrCompletionWaitFailed, and one with nothing
  // to do gives 0 without an error.
  const Case cases[] = {
      {"category 0", Request(0, 1), 0, lw::kErrBadRequest},
      {"category 29", Request(29, 1), 0, lw::kErrBadRequest},
      {"category 2 code 3", Request(2, 3), -1, lw::kErrCompletionWaitFailed},
      {"category 2 code 39", Request(2, 39), -1, lw::kErrCompletionWaitFailed},
      {"category 2 code -1", Request(2, -1), -1, lw::kErrCompletionWaitFailed},
      {"a class not built", Request(2, 7), -1, lw::kErrCompletionWaitFailed},
      {"category 3 kind without scheduler", Request(3, 11), 0, 0},
      {"category 3 no presenter", Request(3, 14), 0, 0},
      {"category 7 missing target", Request(7, 0, 999999), -1, lw::kErrCompletionWaitFailed},
      {"category 8 other code", Request(8, 1), 0, 0},
      {"category 8 file request without path or flags", Request(8, 15), 0, 0},
      {"category 17 file request without flags",
       with(Request(17, 15), [&](SLWUMA_BehaviourRequest* r) { r->pWidePath = &word; }), 0, 0},
      {"category 18 other code", Request(18, 1), 0, 0},
      {"category 25 other code", Request(25, 1), 1, 0},
      {"category 26 without data", Request(26, 15), 0, 0},
      {"category 28 unknown code", Request(28, 1), 0, 0},
      {"category 28 code 34 asynchronous message",
       with(Request(28, 34), [](SLWUMA_BehaviourRequest* r) { r->extra[0] = 48; }), 0, 0},
      {"category 28 code 36 negative target", Request(28, 36, -1), 0, 0},
      {"category 28 code 38 without record", Request(28, 38), 0, 0},
  };
  for (const Case& c : cases) {
    // Set anew for each row to a value no row expects, so a call that leaves the error unwritten
    // fails the comparison.
    int error = -1;
    EXPECT_EQ(Send(c.request, &error), c.expected) << c.what;
    EXPECT_EQ(error, c.expectedError) << c.what;
  }
  // Without a completion object category 25 does nothing and answers 0, whatever the code.
  for (const int32_t code : {1, 19}) {
    SLWUMA_BehaviourRequest request = Request(25, code);
    request.origin = 1;
    // Calls the dispatcher directly on the test's thread instead of through the mailbox, so no
    // completion gets attached. Code 1 answers 0 this way but 1 through Send, as in the row above.
    EXPECT_EQ(idle->DispatchRequest(&request), 0) << "category 25 code " << code;
  }
  EXPECT_EQ(word, 10000000) << "category 17 reports the margin also for a refused size";
  // The rows share one running scheduler, so none may leave anything behind. These two checks show
  // that no refused row started the operating mode or a session.
  EXPECT_EQ(idle->tOperatingMode, 0);
  EXPECT_EQ(IdOfType(22), -1);
}

// Builds a circle that only pumping can break: Send waits for the session's step, and the step
// waits for a window message that this same thread has to handle. If Send merely blocked, the step
// would run into its time limit.
TEST_F(RequestDispatcherTest, AWaitingFrontEndKeepsPumpingItsMessages) {
  ThreadWindow window;
  ASSERT_NE(window.Handle(), nullptr);
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  ASSERT_EQ(Send(Request(2, 5)), 1);
  const int32_t session = IdOfType(22);
  ASSERT_GE(session, 0);
  // The session answers only once this thread has handled the window message it posted.
  ThreadWindow::gProbes = 0;
  const lwos::HWND handle = window.Handle();
  // The handle is captured by value because the function stays in the global until TearDown, after
  // the window object in the test's body is gone.
  gStepAnswer = [handle] {
    lwos::PostMessage(handle, kPumpProbe, 0, 0);
    // The limit turns a caller that doesn't pump into a failed expectation instead of a hang: the
    // step then answers -3, and Send gives -1 instead of the expected 0.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (ThreadWindow::gProbes.load() == 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    return ThreadWindow::gProbes.load() > 0 ? 0 : -3;
  };
  int error = -1;
  EXPECT_EQ(Send(Request(4, 0, session), &error, 1), 0) << "the waiting thread did not pump";
  EXPECT_EQ(error, 0);
}

// For a core agent the outcome is read from message 41, whose completion carries the request with
// its result field filled, and not from Send's return value. The rows check how a plain answer is
// mapped to that field.
TEST_F(RequestDispatcherTest, ACoreAgentGetsItsAnswerWithTheMappedResultField) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int32_t, int32_t>> answers;  // category, result field
  std::vector<int32_t> followUps;                    // results posted with message 92
  TestAgent* requester =
      AddScheduler("REQUESTER", 12, 0, [&](int*, int32_t*, int32_t code, intptr_t parameter) {
        if (code == 41 && parameter != 0) {
          auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
          const auto* request = static_cast<const SLWUMA_BehaviourRequest*>(completion->payload);
          // The requester's handler and the test body share the two lists, so both touch them
          // under this mutex. Just two numbers are copied out, so nothing depends on how long the
          // request lives afterwards.
          std::lock_guard<std::mutex> hold(mutex);
          answers.emplace_back(request->category, request->result);
          changed.notify_all();
        }
        // Here the parameter is the result itself and not an address, unlike message 41.
        if (code == 92) {
          std::lock_guard<std::mutex> hold(mutex);
          followUps.push_back(static_cast<int32_t>(parameter));
          changed.notify_all();
        }
        return 1;
      });
  struct Case {
    SLWUMA_BehaviourRequest request;
    int32_t resultField;
  };
  // A set file that cannot be opened, to read or to write.
  const auto unopened = [](SLWUMA_BehaviourRequest request) {
    request.fFlags = 0x01;
    std::strcpy(request.path, "/nonexistent-folder/set.lws");
    return request;
  };
  const Case cases[] = {
      {Request(3, 0, 999999), 22},       // stop target not found
      {unopened(Request(10, 15)), 109},  // load failed
      {unopened(Request(11, 15)), 108},  // save failed
      {Request(10, 1), 1},               // load answered 0
      {Request(2, 99), 49},              // a scheduler kind that does not exist: refused
      {Request(20, 24), 49},             // an export kind the export scheduler rejects
  };
  for (const Case& c : cases) {
    SLWUMA_BehaviourRequest request = c.request;
    // Tells the dispatcher whom to answer. Send's own result is ignored, because this test is
    // about the message the requester receives.
    request.idRequester = requester->entityId;
    Send(request, nullptr, 0);
  }
  // A load of the calibration set for a core agent tells the target the result afterwards.
  SLWUMA_BehaviourRequest load = Request(23, 15, requester->entityId);
  Send(load, nullptr, 0);
  // Locked only after the last Send. The handler needs the mutex to record an answer, so holding
  // it while sending could block the requester that the test is waiting for.
  std::unique_lock<std::mutex> hold(mutex);
  ASSERT_TRUE(changed.wait_for(hold, std::chrono::milliseconds(kWait), [&] {
    return answers.size() >= std::size(cases) && !followUps.empty();
  }));
  EXPECT_EQ(followUps, std::vector<int32_t>{0}) << "a load without path or file loads nothing";
  // Answers are matched to rows by position, which works because the requests are sent and served
  // in the order of the table. The lock from the wait above is still held here.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(answers[i].first, cases[i].request.category) << i;
    EXPECT_EQ(answers[i].second, cases[i].resultField) << i;
  }
}

TEST(RequestDispatcherParts, TheCurrentCalibrationSetIsRememberedOnlyForFileRequestsWithAPath) {
  // The core files are one object for the whole process, so they are created only if an earlier
  // test hasn't done it. Clearing them at the start and the end keeps a remembered set from
  // leaking between tests.
  if (!lw::GlobalCoreFiles.hLockEvent) lw::GlobalCoreFiles.Create();
  lw::GlobalCoreFiles.Clear();
  // The scheduler is built on the stack and never started; RememberCurrentCalibSet is called
  // straight on it, so nothing here depends on timing or a mailbox.
  CLWSA_IdleScheduler idle;
  idle.timeout = kWait;
  SLWUMA_BehaviourRequest request;
  request.category = 10;
  request.code = 15;
  request.fFlags = 0x42;
  std::strcpy(request.path, "/sets/hall.lws");
  idle.RememberCurrentCalibSet(request);
  EXPECT_EQ(lw::GlobalCoreFiles.bCurrentSet, 1);
  EXPECT_STREQ(lw::GlobalCoreFiles.strCurrentSetPath, "/sets/hall.lws");
  EXPECT_EQ(lw::GlobalCoreFiles.tCurrentSetRequest, 0x42);

  struct Case {
    const char* what;
    int32_t category;
    int32_t code;
    bool unterminated;
    const char* path;
  };
  // None of these rows may replace what the valid request above has stored, so the expected path
  // stays "/sets/hall.lws" throughout. A row that did store its own path would make the later rows
  // fail too.
  const Case unchanged[] = {
      {"empty path", 10, 15, false, ""},
      {"not a file request", 10, 1, false, "/other.lws"},
      {"category 17", 17, 15, false, "/other.lws"},
      {"260 characters without terminator", 11, 15, true, nullptr},
  };
  for (const Case& c : unchanged) {
    SLWUMA_BehaviourRequest other;
    other.category = c.category;
    other.code = c.code;
    // This row has a null path, so strcpy must not be reached. Filling the whole array leaves no
    // terminator, which the code under test has to notice before it treats the path as a string.
    if (c.unterminated) {
      std::memset(other.path, 'a', sizeof(other.path));
    } else {
      std::strcpy(other.path, c.path);
    }
    idle.RememberCurrentCalibSet(other);
    EXPECT_STREQ(lw::GlobalCoreFiles.strCurrentSetPath, "/sets/hall.lws") << c.what;
  }
  lw::GlobalCoreFiles.Clear();
}

// Checks the mapping from a request and its result to a finished task, without a scheduler or
// thread.
TEST(RequestDispatcherParts, ProcessInterfaceTasksAreFinishedByRequestAndResult) {
  struct Case {
    int32_t category;
    int32_t code;
    bool withCompletion;
    int result;
    bool finishes;
    int32_t task;
    int32_t value;
  };
  // The category picks the task and the result picks the value: for 10/15 the results 1, 0 and -1
  // give 0, 1 and 109. A started session (2/9 with 1) isn't finished yet, but a failed start is.
  // For a step (4/0) with result 0 the completion decides: without one it finishes with 49, with
  // one it doesn't.
  const Case cases[] = {
      {1, 1, false, 1, true, 1, 0},      {1, 1, false, -1, true, 1, 49},
      {10, 15, true, 0, true, 7, 1},     {10, 15, true, -1, true, 7, 109},
      {10, 15, true, 1, true, 7, 0},     {18, 18, true, 0, true, 8, 1},
      {18, 18, false, -1, true, 8, 113}, {4, 0, false, 0, true, 11, 49},
      {4, 0, false, 1, false, 0, 0},     {4, 0, true, 0, false, 0, 0},
      {2, 9, false, 1, false, 0, 0},     {2, 9, false, -1, true, 11, 49},
  };
  // The rows need just its address, to tell a request with a completion from one without.
  lw::SLWCompletion completion;
  for (const Case& c : cases) {
    SLWUMA_BehaviourRequest request;
    request.category = c.category;
    request.code = c.code;
    request.pCompletion = c.withCompletion ? &completion : nullptr;
    SLWInterfaceTaskAnswer answer;
    EXPECT_EQ(ProcessInterfaceTaskAnswer(request, c.result, &answer), c.finishes)
        << c.category << "/" << c.code;
    // Rows that don't finish have no expected answer; their zeros in the last two columns are
    // fillers.
    if (!c.finishes) continue;
    EXPECT_EQ(answer.task, c.task) << c.category << "/" << c.code;
    EXPECT_EQ(answer.value, c.value) << c.category << "/" << c.code;
  }
}

// --- export tasks: into a stand-in export scheduler's data set

// The stand-in export scheduler's class, and its real data set added to the registry (which
// owns it from then on).
void AddExportScheduler(lw::SLWCoreRuntime* runtime, CLWAgent* owner, CLWDS_CalibCommerce** tasks) {
  // Registers just the class and the data set; the agent itself is left for the dispatcher to
  // create. It needs the running root scheduler as owner, so call it after Start.
  int error = 0;
  ASSERT_EQ(
      RegisterAgentConstructor(kExportSchedulerClass, &TestScheduler<16>::Make, nullptr, &error),
      1);
  CLWDataSetCreateParam param;
  ASSERT_EQ(CLWAgent::InitDataSetParam(kExportSchedulerName, &param, owner), 1);
  auto owned = std::make_unique<CLWDS_CalibCommerce>();
  ASSERT_EQ(owned->Create(&param), 1) << param.error;
  // Until Add succeeds the unique_ptr keeps the data set, so a failed check frees it. Releasing it
  // earlier would leak, and not releasing it would delete it twice.
  ASSERT_EQ(runtime->dataSetRegistry.Add(owned.get(), kWait, &error), 1) << error;
  *tasks = owned.release();
}

// Takes the data sets out of the registry and the stand-in export scheduler's class away.
void RemoveExportScheduler(lw::SLWCoreRuntime* runtime,
                           std::initializer_list<CLWDataSet*> dataSets) {
  for (CLWDataSet* dataSet : dataSets) {
    CLWDataSet* removed = nullptr;
    int error = 0;
    // Hands the pointer back, which returns the ownership to the test. If the id isn't found,
    // removed stays null and the delete does nothing.
    runtime->dataSetRegistry.RemoveById(dataSet->entityId, &removed, kWait, &error);
    delete removed;
  }
  UnregisterAgentClass(kExportSchedulerClass);
}

TEST_F(RequestDispatcherTest, AnExportTaskGoesToTheExportSchedulerCreatedOnTheWay) {
  ASSERT_NO_FATAL_FAILURE(Start(ended.Handle()));
  int error = 0;
  CLWDS_CalibCommerce* tasks = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddExportScheduler(&runtime, idle, &tasks));
  // The registry starts what it lists.

  // Refused before anything is created: unknown codes, a bad resource kind, a lone compound
  // selection without its kind.
  SLWUMA_BehaviourRequest bad = Request(20, 28);
  EXPECT_EQ(Send(bad), 0);
  bad = Request(20, 26);
  bad.extra[2] = 5;
  EXPECT_EQ(Send(bad), 0);
  bad = Request(20, 33);
  bad.extra[1] = 17;
  bad.extra[2] = 2;
  EXPECT_EQ(Send(bad), 0);
  // The class has been registered by now, so -1 shows that the refused requests were stopped
  // before the creation and not by it.
  EXPECT_EQ(IdOfType(kExportSchedulerType), -1);

  gStepAnswer = [] { return 1; };
  SLWUMA_BehaviourRequest request = Request(20, 26);
  // Sets every bit to see which ones the task lets through. The next three extras come back as the
  // format 3, the resource kind 4 and the resource 11.
  request.extra[0] = static_cast<int32_t>(0xFFFFFFFFu);
  request.extra[1] = 3;
  request.extra[2] = 4;
  request.extra[3] = 11;
  std::strncpy(request.path, "/srv/out/wall.lwx", sizeof(request.path) - 1);
  ASSERT_EQ(Send(request, &error), 1) << error;
  const int32_t exporter = IdOfType(kExportSchedulerType);
  ASSERT_GE(exporter, 0) << "the export scheduler was not created";
  auto* agent = static_cast<TestAgent*>(runtime.agentRegistry.FindById(exporter, kWait, &error));
  ASSERT_NE(agent, nullptr);
  ASSERT_TRUE(agent->WaitForSeen(1, kWait));
  bool stepped = false;
  // The whole record is searched, because messages from the agent's start may stand before the
  // step.
  for (const auto& seen : agent->Seen()) stepped = stepped || seen.code == AM_STEP;
  EXPECT_TRUE(stepped) << "the task was not started";

  // The data set is locked with false for reading and with true for changing. The block is copied
  // under the lock and examined after it is released, so the checks don't hold up the scheduler.
  ASSERT_EQ(tasks->Lock(false, idle, kWait), 1);
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CopyGUICtrlData(&block, &tasks->request), 1);
  CLWDataSet::UnlockAndNotify(idle, tasks, nullptr, false);
  EXPECT_EQ(block.type, 35);
  ASSERT_EQ(block.initSize, sizeof(lw::SLWExportOpDef));
  lw::SLWExportOpDef def;
  // The buffer is raw bytes, so its size is compared first and the record is copied out instead of
  // being read through a cast.
  std::memcpy(&def, block.initBuffer, sizeof(def));
  EXPECT_EQ(def.iCategory, 1);
  // From 0xFFFFFFFF the mask 0x1FF3F drops bits 6 and 7 and everything above bit 16. The bit for
  // keeping the file name is cleared as well, which fits the name below: "/srv/out/wall.lwx" is
  // split into "/srv/out/" and "wall".
  EXPECT_EQ(def.fCommonParam, 0x1FF3Fu & ~kExportKeepFileName);
  EXPECT_EQ(def.tFormat, 3);
  EXPECT_STREQ(def.szFolder, "/srv/out/");
  EXPECT_STREQ(def.szFileName, "wall");
  EXPECT_EQ(def.iWord, 1);
  ASSERT_EQ(block.workSize, sizeof(SLWExportEntry));
  SLWExportEntry entry;
  std::memcpy(&entry, block.workBuffer, sizeof(entry));
  EXPECT_EQ(entry.tResource, 4);
  EXPECT_EQ(entry.iResource, 11);
  block.Free();

  // A second task goes to the same scheduler and answers what it answered.
  gStepAnswer = [] { return 0; };
  EXPECT_EQ(Send(Request(21, 27), &error), 0);
  EXPECT_EQ(IdOfType(kExportSchedulerType), exporter);

  // A conversion carries its grid in the options of group Test, raised to 2 by 2 at least.
  const lw::SLWRuntimeOptionValues options = lw::GlobalRuntimeOptions;
  SLWUMA_BehaviourRequest conversion = Request(21, 32);
  conversion.extra[0] = 1;
  EXPECT_EQ(Send(conversion, &error), 0);
  // Just one extra was set, to 1, and both sizes still come out as 2.
  EXPECT_EQ(lw::GlobalRuntimeOptions.convertToManualCalibGridRowQ, 2);
  EXPECT_EQ(lw::GlobalRuntimeOptions.convertToManualCalibGridColQ, 2);
  // The options are global to the process, so the saved copy goes back before other tests read
  // them.
  lw::GlobalRuntimeOptions = options;

  RemoveExportScheduler(&runtime, {tasks});
}

// --- export tasks of a presenter and of a compound selection

TEST_F(RequestDispatcherTest, APresenterAndACompoundSelectionExportWhatTheySelect) {
  ASSERT_NO_FATAL_FAILURE(Start(ended.Handle()));
  int error = 0;
  CLWDS_CalibCommerce* tasks = nullptr;
  ASSERT_NO_FATAL_FAILURE(AddExportScheduler(&runtime, idle, &tasks));
  gStepAnswer = [] { return 1; };
  // The task block as the export scheduler got it.
  lw::SLWExportOpDef def;
  // Reads the task that was stored last. As a side effect it overwrites def, so def must be
  // checked before the next call, and the call is needed even where the entries don't matter.
  auto taskEntries = [&] {
    std::vector<SLWExportEntry> entries;
    EXPECT_EQ(tasks->Lock(false, idle, kWait), 1);
    std::memcpy(&def, tasks->request.initBuffer, sizeof(def));
    entries.resize(tasks->request.workSize / sizeof(SLWExportEntry));
    if (!entries.empty())
      std::memcpy(entries.data(), tasks->request.workBuffer, tasks->request.workSize);
    CLWDataSet::UnlockAndNotify(idle, tasks, nullptr, false);
    return entries;
  };

  // A presenter's export needs a presenter as target, and its resource record.
  EXPECT_EQ(Send(Request(20, 25, idle->entityId)), 0);
  EXPECT_EQ(Send(Request(20, 25, 999999)), 0);
  TestAgent* presenter = AddScheduler(kPresenterSchedulerName, kPresenterSchedulerType);
  SLWUMA_BehaviourRequest request = Request(20, 25, presenter->entityId);
  request.extra[0] = static_cast<int32_t>(kExportKeepFileName | 0x2u);
  request.extra[1] = 2;
  std::strncpy(request.path, "wall.lwx", sizeof(request.path) - 1);
  // Accepts 0 as well as -1, since the point is that no export takes place; the next check
  // confirms that no export scheduler was created.
  EXPECT_NE(Send(request), 1) << "exported without the presenter's resource record";
  EXPECT_EQ(IdOfType(kExportSchedulerType), -1);

  char name[96];
  // The record is found by this name, the scheduler's name and its entity id joined by an
  // underscore, so the id must be that of the presenter added above.
  std::snprintf(name, sizeof name, "%s_%i", kPresenterSchedulerName, presenter->entityId);
  CLWDataSetCreateParam presenterParam;
  ASSERT_EQ(CLWAgent::InitDataSetParam(name, &presenterParam, presenter), 1);
  auto inOut = std::make_unique<CLWDS_PresenterInOut>();
  ASSERT_EQ(inOut->Create(&presenterParam), 1) << presenterParam.error;
  ASSERT_EQ(runtime.dataSetRegistry.Add(inOut.get(), kWait, &error), 1) << error;
  CLWDS_PresenterInOut* presenterSet = inOut.release();
  ASSERT_EQ(presenterSet->Lock(true, idle, kWait), 1);
  lw::ResourceParam output;
  output.bUsed = 1;
  output.tResource = lw::kResourceOutput;
  output.tDevice = lw::kResourceDeviceDisplayCompound;
  // The output's device kind and uid reappear in the task: the entry's tResource is this kind and
  // its iResource is 7.
  output.uid = 7;
  // The result is kept and checked only after the unlock, because a failed ASSERT here would leave
  // the test with the data set still locked.
  const int pushed = presenterSet->startParams.entries.PushBack(output);
  CLWDataSet::UnlockAndNotify(idle, presenterSet, nullptr, false);
  ASSERT_EQ(pushed, 1);

  // A kept file name without folder goes into the front-end object's export folder.
  std::strcpy(runtime.frontend.exportFolder, "/srv/exports/");
  ASSERT_EQ(Send(request, &error), 1) << error;
  std::vector<SLWExportEntry> entries = taskEntries();
  EXPECT_EQ(def.iCategory, 1);
  EXPECT_NE(def.fCommonParam & kExportKeepFileName, 0u);
  EXPECT_STREQ(def.szFolder, "/srv/exports/");
  EXPECT_STREQ(def.szFileName, "wall.lwx");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tResource, lw::kResourceDeviceDisplayCompound);
  EXPECT_EQ(entries[0].iResource, 7);
  EXPECT_EQ(entries[0].words[1], 1);
  EXPECT_EQ(entries[0].iPresenter, presenter->entityId);
  // Without a default export folder the name loses its extension and the bit.
  runtime.frontend.exportFolder[0] = '\0';
  ASSERT_EQ(Send(request, &error), 1) << error;
  taskEntries();
  EXPECT_EQ(def.fCommonParam & kExportKeepFileName, 0u);
  EXPECT_STREQ(def.szFolder, "");
  EXPECT_STREQ(def.szFileName, "wall");

  // A compound selection needs two compounds of the kind asked for.
  CLWDataSet* found = nullptr;
  runtime.dataSetRegistry.FindByName(kDataSetNameAbstractResources, &found, kWait, &error);
  // The cast gives null both for a name that wasn't found and for a data set of another class, so
  // the one check below covers both.
  auto* abs = dynamic_cast<CLWDS_AbstractResources*>(found);
  ASSERT_NE(abs, nullptr);
  // Adds one compound to the shared records. The index is the count before the push, so it equals
  // the record's own position, and release() hands the record to the list.
  auto plant = [&](int32_t compound) {
    auto record = std::make_unique<lw::SLWCalibData>();
    record->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    record->compoundID = compound;
    ASSERT_EQ(abs->Lock(true, idle, kWait), 1);
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record.release());
    CLWDataSet::UnlockAndNotify(idle, abs, nullptr, false);
  };
  SLWUMA_BehaviourRequest selection = Request(21, 33);
  selection.extra[1] = kExportCompoundSelection;
  selection.extra[2] = 3;
  ASSERT_NO_FATAL_FAILURE(plant(3));
  EXPECT_EQ(Send(selection), 0) << "one compound is no selection";
  ASSERT_NO_FATAL_FAILURE(plant(4));
  ASSERT_EQ(Send(selection, &error), 1) << error;
  entries = taskEntries();
  EXPECT_EQ(def.iCategory, 3);
  EXPECT_EQ(def.tFormat, kExportCompoundSelection);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].tResource, 3);
  EXPECT_EQ(entries[0].iResource, 3);
  EXPECT_EQ(entries[1].iResource, 4);
  // Asks for the other kind while both planted records are display compounds, so there is nothing
  // to choose from.
  selection.extra[2] = 4;
  EXPECT_EQ(Send(selection), 0) << "no super compounds to select";

  RemoveExportScheduler(&runtime, {tasks, presenterSet});
}

TEST_F(RequestDispatcherTest, TheWarpGridRequestsResetAGridAndExportItAsText) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  lw::SLWUMA_GUICtrlData block;
  lw::SLWWarpGridCtrlInit settings{};
  settings.viewRatio = 1.0f;
  settings.tPtTopo = lw::kGridTopoRegular;
  settings.rows = 2;
  settings.cols = 3;
  auto reset = Request(19, 19);
  // pWidePath is the output here: it points to the block the request fills, while pData carries
  // the settings. Both must outlive the waited Send.
  reset.pWidePath = &block;
  reset.pData = &settings;
  int error = -1;
  ASSERT_EQ(Send(reset, &error), 1) << error;
  ASSERT_EQ(block.type, lw::kGUICtrlTypeWarpGrid);
  // 2 rows by 3 columns make 6 grid points at 48 bytes, so 288 bytes in all.
  EXPECT_EQ(block.workSize, 6u * 48u);

  // A writable array, because mkdtemp replaces the trailing X characters in place.
  char folder[] = "/tmp/lw-grid-text-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  lw::SLWWarpGridTextExportParam param{};
  param.width = 1920;
  param.height = 1080;
  std::snprintf(param.path, sizeof param.path, "%s/grid.txt", folder);
  // The export reads the block that the reset filled, so the two requests must run in this order
  // and the block may be freed only afterwards.
  param.block = &block;
  auto exported = Request(25, 19);
  exported.pData = &param;
  EXPECT_EQ(Send(exported, &error), 1) << error;
  EXPECT_TRUE(std::filesystem::exists(param.path));
  block.Free();
  std::filesystem::remove_all(folder);
}

TEST_F(RequestDispatcherTest, TheColourDefaultsOfAModeFillASliderBlock) {
  ASSERT_NO_FATAL_FAILURE(Start(nullptr));
  lw::SLWUMA_GUICtrlData block;
  auto request = Request(19, 20);
  request.pWidePath = &block;
  // The mode whose defaults are wanted travels in fFlags: 3 fills the block, while 4 is answered
  // with 0 below.
  request.fFlags = 3;
  int error = -1;
  ASSERT_EQ(Send(request, &error), 1) << error;
  EXPECT_EQ(block.type, lw::kColorSliderCtrlType);
  EXPECT_EQ(block.workSize, 44u);
  request.fFlags = 4;
  EXPECT_EQ(Send(request, &error), 0);
  block.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
