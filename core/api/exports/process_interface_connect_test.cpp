// The process interface against a host in this process: the host's objects are made with the
// platform's create forms, its task buffer lives in this process's memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/rw_lock_hold.h"
#include "platform/ipc/host_process.h"
#include "platform/ipc/ipc_host_test_support.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Milliseconds. It bounds every wait that should succeed, so a lost signal fails the test after
// ten seconds rather than hanging it.
constexpr uint32_t kGenerous = 10000;
// In the order of the events array: 0 header lock, 1 request, 2 done, 3 progress, 4 stop. SetUp
// pairs the suffixes with the header's name fields by index, so both lists must keep this order.
const char* const kSuffixes[5] = {"-lock", "-request", "-done", "-progress", "-stop"};

// The process id keeps test programs running side by side apart, and the counter keeps the tests
// within one program apart: process 1234 gets lwpi1234_0, then lwpi1234_1.
std::string UniqueName() {
  static std::atomic<int> next{0};
  return "lwpi" + std::to_string(getpid()) + "_" + std::to_string(next++);
}

// The host: its mapping, events and task buffer; the front end's window on the test thread.
class InProcessHost : public ::testing::Test {
 protected:
  void SetUp() override {
    view = lwos::CreateSharedMapping(name.c_str(), sizeof(ProcessInterfaceHeader));
    ASSERT_NE(view.data, nullptr);
    header = static_cast<ProcessInterfaceHeader*>(view.data);
    header->size = kProcessInterfaceHeaderSize;
    // The host is this very process, so the core can open it and read the task buffer at its own
    // address, and the worker's wait on the host process never fires during a test.
    header->hostProcessId = static_cast<int32_t>(lwos::GetCurrentProcessId());
    char* fields[5] = {header->headerLockEventName, header->requestEventName, header->doneEventName,
                       header->progressEventName, header->stopEventName};
    for (int i = 0; i < 5; ++i) {
      const std::string event = name + kSuffixes[i];
      events[i] = lwos::CreateNamedEvent(event.c_str());
      ASSERT_NE(events[i], nullptr);
      // The field holds 32 bytes with the terminator. The longest suffix has 9 characters, which
      // leaves 22 for the unique name.
      std::strcpy(fields[i], event.c_str());
    }
    // Set means free: a wait on the lock event takes the signal and so the lock, and SetEvent
    // gives it back. Without this first signal the first Request would wait in vain.
    lwos::SetEvent(events[0]);
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = &lwos::DefWindowProc;
    wc.lpszClassName = "LwProcessInterfaceTest";
    lwos::RegisterClass(&wc);
    window = lwos::CreateWindowEx(0, wc.lpszClassName, "front end", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
  }
  void TearDown() override {
    // Close comes first because the worker waits on these events and uses the mapping. In tests
    // that closed already, or never connected, it finds no connection and returns at once.
    pi.Close(kGenerous);
    for (int i = 0; i < 5; ++i) {
      lwos::RemoveNamedEvent((name + kSuffixes[i]).c_str());
      if (events[i] != nullptr) lwos::CloseHandle(events[i]);
    }
    lwos::UnmapSharedView(&view);
    lwos::RemoveSharedMapping(name.c_str());
    if (window != nullptr) lwos::DestroyWindow(window);
  }

  // The error starts at -1, which Connect does not report in these tests, so a call that left it
  // unwritten would show in lastError.
  int Connect() {
    int err = -1;
    const int result = pi.Connect(name.c_str(), window, &err, kGenerous);
    lastError = err;
    return result;
  }
  // Stands in for a started task: the core's record of it, written under the interface's lock
  // as the core's own threads write it.
  void StandInTask(int32_t task, const std::vector<uint8_t>* payload) {
    SLWRWLockHold hold(pi.lock, true, kGenerous);
    ASSERT_TRUE(hold.Held());
    if (payload != nullptr) pi.payload = *payload;
    pi.currentTask = task;
  }
  // Builds the task buffer from members {type, bytes} and publishes it in the header.
  void SetMembers(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& members) {
    const auto n = static_cast<uint32_t>(members.size());
    // Layout: a 4-byte count, then a size and a type of 4 bytes each per member, then the members'
    // bytes in order. One member of 268 bytes gives 12 + 268 = 280 bytes. An empty list still gets
    // 12 zero bytes, the space of a table with one entry.
    buffer.assign(n <= 1 ? 12 : 4 + 8 * n, 0);
    std::memcpy(buffer.data(), &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
      const auto size = static_cast<uint32_t>(members[i].second.size());
      std::memcpy(buffer.data() + 4 + 8 * i, &size, 4);
      std::memcpy(buffer.data() + 8 + 8 * i, &members[i].first, 4);
      buffer.insert(buffer.end(), members[i].second.begin(), members[i].second.end());
    }
    // Published after the last insert, since growing the vector may move its storage. Tests that
    // spoil the buffer afterwards overwrite bytes in place, so the address stays good.
    header->bufferAddress = reinterpret_cast<uintptr_t>(buffer.data());
    header->bufferSize = static_cast<uint32_t>(buffer.size());
  }
  // Writes a task as the host does and waits for its answer: the header's result, -1 when no
  // answer came.
  int Request(int32_t task, int32_t value = 0, uint32_t waitMs = kGenerous) {
    EXPECT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
    header->task = task;
    header->taskValue = value;
    // The lock is given back before the request is signalled, so the woken worker can take it
    // straight away.
    lwos::SetEvent(events[0]);
    lwos::SetEvent(events[1]);
    if (lwos::WaitForSingleObject(events[2], waitMs) != lwos::WAIT_OBJECT_0) return -1;
    // The lock is taken again so that the result is read while the header belongs to the host,
    // then released for the next request.
    EXPECT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
    const int32_t result = header->result;
    lwos::SetEvent(events[0]);
    return result;
  }
  // Takes the window's messages until WM_LW_CLOSE_FRONTEND comes: its lParam, -1 when none came
  // before the worker thread ended.
  intptr_t CloseFrontendParameter() {
    // The worker posts its message before it returns, so once its handle is signalled the message
    // is already queued and no further wait is needed. This must run before Close, which clears
    // workerThread.
    EXPECT_EQ(lwos::WaitForSingleObject(pi.workerThread, kGenerous), lwos::WAIT_OBJECT_0);
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE)) {
      if (msg.message == WM_LW_CLOSE_FRONTEND) return msg.lParam;
    }
    return -1;
  }
  // Builds the 268 bytes of a calibration set member: the path from 0, the flags at 260 and the
  // option at 264. The zero fill terminates a path shorter than 260 bytes.
  static std::vector<uint8_t> CalibSetMember(const char* path, int32_t flags, int32_t option) {
    std::vector<uint8_t> bytes(268, 0);
    std::memcpy(bytes.data(), path, std::strlen(path));
    std::memcpy(bytes.data() + 260, &flags, 4);
    std::memcpy(bytes.data() + 264, &option, 4);
    return bytes;
  }

  std::string name = UniqueName();
  lwos::SharedView view;
  ProcessInterfaceHeader* header = nullptr;
  lwos::HANDLE events[5] = {};
  lwos::HWND window = nullptr;
  std::vector<uint8_t> buffer;
  SLWProcessInterface pi;
  int lastError = 0;
};

TEST_F(InProcessHost, HeaderSizesOtherThan208AreRefusedAndNothingStaysOpen) {
  // One below and one above the expected size. The check comes before the names are read, so a
  // refusal has only the mapping to release, and the same interface can try again.
  for (int32_t size : {207, 209}) {
    header->size = size;
    EXPECT_EQ(Connect(), -2);
    EXPECT_EQ(lastError, 13) << size;
    EXPECT_FALSE(pi.IsConnected());
    EXPECT_EQ(pi.view.data, nullptr);
    EXPECT_EQ(pi.hostProcess, nullptr);
  }
  header->size = kProcessInterfaceHeaderSize;
  EXPECT_EQ(Connect(), 1);
  EXPECT_EQ(lastError, 0);
  // A second Connect is refused before it opens anything, so the running connection keeps its
  // handles.
  EXPECT_EQ(Connect(), -2);
  EXPECT_EQ(lastError, 48);
}

TEST_F(InProcessHost, BadNamesAndMissingObjectsGive37WithNothingOpened) {
  int err = 0;
  EXPECT_EQ(pi.Connect("", window, &err, kGenerous), -2);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(pi.Connect((name + "-none").c_str(), window, &err, kGenerous), -2);
  EXPECT_EQ(err, 37);
  const std::string good = header->doneEventName;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"unterminated", std::string(32, 'a')},
      {"a slash", "../" + good},
      {"a leading dot", "." + good},
      {"a missing event", good + "x"},
      {"the name of another of its events", header->headerLockEventName},
  };
  // All cases end in 37 for one reason: a name that is refused leaves the handles null, just as an
  // event that cannot be opened does, and Connect tests the handles once for both. For the missing
  // event the others had been opened, so the null checks below also show that they were closed
  // again.
  for (const Case& c : cases) {
    // Clearing the field first terminates the shorter texts. The 32 letters fill it completely and
    // leave no terminator, which is why the bytes are copied with memcpy.
    std::memset(header->doneEventName, 0, 32);
    std::memcpy(header->doneEventName, c.text.data(), std::min<size_t>(32, c.text.size()));
    EXPECT_EQ(Connect(), -2) << c.what;
    EXPECT_EQ(lastError, 37) << c.what;
    EXPECT_EQ(pi.headerLockEvent, nullptr) << c.what;
    EXPECT_EQ(pi.stopEvent, nullptr) << c.what;
  }
  std::strcpy(header->doneEventName, good.c_str());
  // With good names the events do open, but Connect opens a process only for an id above 0, so the
  // missing host handle alone fails the connection.
  header->hostProcessId = 0;
  EXPECT_EQ(Connect(), -2);
  EXPECT_EQ(lastError, 37);
}

// A host in a process of its own whose progress event is missing: the connection fails after
// the mapping opened, and the host, which holds its header lock for a connection task, is not
// left waiting for its lock, its done event or its stop event.
TEST(ProcessInterfaceHost, AConnectionThatFailsLateSetsTheHostsDoneLockAndStopEvents) {
  lwos::testing::IpcHostProgram host;
  const std::string name = UniqueName();
  ASSERT_TRUE(host.Start(LW_IPC_HOST_PATH, name, kIpcTaskConnect, "-progress"));
  SLWProcessInterface pi;
  int err = -1;
  EXPECT_EQ(pi.Connect(name.c_str(), nullptr, &err, kGenerous), -2);
  EXPECT_EQ(err, 37);
  EXPECT_FALSE(pi.IsConnected());
  const std::string ms = " " + std::to_string(kGenerous);
  // Only the start of the reply is compared; what follows "done " is left open.
  EXPECT_EQ(host.Send("wait" + ms).rfind("done ", 0), 0u) << "the done event";
  EXPECT_EQ(host.Send("lock" + ms), "locked");
  EXPECT_EQ(host.Send("stopped" + ms), "stopped");
}

TEST_F(InProcessHost, RequestsWithoutARunningTaskAreAnsweredAtOnce) {
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(Request(kIpcTaskCancel), 1);
  EXPECT_EQ(Request(kIpcTaskConnect), 110);
  for (int32_t none : {0, 5, 6}) EXPECT_EQ(Request(none), 79) << none;
  // A load whose path is empty sends nothing.
  SetMembers({{kIpcMemberCalibSetFile, CalibSetMember("", 1, 0)}});
  EXPECT_EQ(Request(kIpcTaskLoadCalibSet), 5);
  // No members still makes a readable buffer, with a count of 0, so the error is that of a missing
  // member and not of a failed read.
  SetMembers({});
  EXPECT_EQ(Request(kIpcTaskLoadCalibSet), 21);
  header->bufferAddress = 16;  // not mapped here
  header->bufferSize = 64;
  EXPECT_EQ(Request(kIpcTaskLoadCalibSet), 75);
  int32_t task = -1;
  EXPECT_EQ(pi.GetCurrentTask(&task, nullptr, kGenerous), 1);
  // None of the refused requests may stay behind as the current task, or later ones would be
  // answered with 110.
  EXPECT_EQ(task, 0);
}

TEST_F(InProcessHost, HostileTaskBuffersAreRefusedByTheirErrors) {
  ASSERT_EQ(Connect(), 1);
  std::vector<uint8_t> path = CalibSetMember("x.lws", 1, 0);
  struct Case {
    const char* what;
    std::function<void()> make;
    int32_t expected;
  } cases[] = {
      {"a member count past the payload",
       [&] {
         SetMembers({{kIpcMemberCalibSetFile, path}});
         // Eight bytes per entry times 0x20000000 is 2^32, which is 0 in 32 bits: a table size
         // computed that way would look like 4 bytes and fit the 280-byte payload.
         const uint32_t huge = 0x20000000;
         std::memcpy(buffer.data(), &huge, 4);
       },
       7},
      {"a member size past the payload",
       [&] {
         SetMembers({{kIpcMemberCalibSetFile, path}});
         const uint32_t huge = 0xFFFFFFF0u;
         std::memcpy(buffer.data() + 4, &huge, 4);
       },
       7},
      {"sizes that wrap in 32 bits",
       [&] {
         SetMembers({{kIpcMemberSettingsRequest, std::vector<uint8_t>(12)},
                     {kIpcMemberCalibSetFile, path}});
         // In 32 bits 0xFFFFFFFF + 268 wraps to 267, and with the 20 bytes of count and table that
         // makes 287, below the real 300. Only a check that does not wrap refuses it.
         const uint32_t wrap = 0xFFFFFFFFu;
         std::memcpy(buffer.data() + 4, &wrap, 4);
       },
       7},
      {"a member below its type's size",
       [&] {
         // The 100 bytes lie wholly within the buffer, so it is the size required for the member's
         // type that refuses them.
         SetMembers({{kIpcMemberCalibSetFile, std::vector<uint8_t>(100)}});
       },
       7},
      {"an unterminated path",
       [&] {
         // The size is right here, so the member is accepted and the path itself is refused, with
         // 5 instead of 7.
         SetMembers({{kIpcMemberCalibSetFile, std::vector<uint8_t>(268, 'a')}});
       },
       5},
  };
  for (const Case& c : cases) {
    // Each case builds its buffer anew, so no damage carries over. All run on one connection,
    // which shows that the worker goes on serving after a refusal.
    c.make();
    EXPECT_EQ(Request(kIpcTaskLoadCalibSet), c.expected) << c.what;
  }
  // A settings request of another kind than 18.
  std::vector<uint8_t> settings(12, 0);
  SetMembers({{kIpcMemberSettingsRequest, settings}});
  EXPECT_EQ(Request(kIpcTaskDeleteSettings), 79);
}

TEST_F(InProcessHost, ARunningTaskRefusesRequestsAndFinishesWithItsClampedResult) {
  ASSERT_EQ(Connect(), 1);
  // Stands in for a started task (no core runs here to take its request).
  auto start = [&](int32_t task) {
    ASSERT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
    header->task = task;
    StandInTask(task, nullptr);
    lwos::SetEvent(events[0]);
  };
  start(kIpcTaskLoadCalibSet);
  EXPECT_EQ(Request(kIpcTaskDeleteSettings), 110);
  // The refused request left its own task in the header. Restoring the load makes the 0 below come
  // from the task passed to FinishTask, not from a changed header.
  header->task = kIpcTaskLoadCalibSet;
  EXPECT_EQ(pi.FinishTask(kIpcTaskDeleteSettings, 0, kGenerous), 0) << "another task";
  struct Case {
    // Results beyond the range are written as its nearest end: 200 becomes 113 and -5 becomes 0,
    // while 42 passes unchanged.
    int32_t given, written;
  } cases[] = {{200, 113}, {-5, 0}, {42, 42}};
  for (const Case& c : cases) {
    start(kIpcTaskLoadCalibSet);
    EXPECT_EQ(pi.FinishTask(kIpcTaskAny, c.given, kGenerous), 1);
    // FinishTask signals before it returns, so a zero wait is enough. The wait also uses up the
    // signal, so the next round cannot mistake it for its own.
    ASSERT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_OBJECT_0);
    EXPECT_EQ(header->result, c.written) << c.given;
    EXPECT_EQ(pi.currentTask, 0);
  }
  // A cancel of a load is accepted and becomes the current task; the load's end finishes it.
  start(kIpcTaskLoadCalibSet);
  SetMembers({});
  // Written by hand because Request would wait for an answer, and an accepted cancel gets none
  // until the load ends.
  ASSERT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
  header->task = kIpcTaskCancel;
  lwos::SetEvent(events[0]);
  lwos::SetEvent(events[1]);
  int32_t task = 0;
  // Polls until the worker has recorded the cancel. The wait on the done event serves as a 10 ms
  // pause, so 1000 rounds give about ten seconds.
  for (int i = 0; i < 1000 && task != kIpcTaskCancel; ++i) {
    ASSERT_EQ(pi.GetCurrentTask(&task, nullptr, kGenerous), 1);
    if (task != kIpcTaskCancel) lwos::WaitForSingleObject(events[2], 10);  // no answer comes
  }
  EXPECT_EQ(task, kIpcTaskCancel);
  EXPECT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_TIMEOUT)
      << "no answer until the task ends";
  EXPECT_EQ(pi.FinishTask(kIpcTaskLoadCalibSet, 1, kGenerous), 1);
  EXPECT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_OBJECT_0);
  EXPECT_EQ(header->result, 1);
  // The host changed its task meanwhile: the task ends without an answer.
  start(kIpcTaskLoadCalibSet);
  header->task = kIpcTaskDeleteSettings;
  EXPECT_EQ(pi.FinishTask(kIpcTaskAny, 0, kGenerous), -2);
  EXPECT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_TIMEOUT);
  // The core's record is cleared even though the host gets no answer, so the interface is free for
  // the next task.
  EXPECT_EQ(pi.currentTask, 0);
}

TEST_F(InProcessHost, AnswersAreWrittenBackIntoTheHostsBuffer) {
  ASSERT_EQ(Connect(), 1);
  std::vector<uint8_t> output(284, 0);
  const int32_t width = 1920, height = 1080;
  std::memcpy(output.data() + 272, &width, 4);
  std::memcpy(output.data() + 276, &height, 4);
  // 20 bytes of count and table, 12 of settings and 284 of output make 316 bytes. The output
  // member starts at 32, so its width lies at 304.
  SetMembers(
      {{kIpcMemberSettingsRequest, std::vector<uint8_t>(12)}, {kIpcMemberOutputRequest, output}});
  ASSERT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
  header->task = kIpcTaskCalibrateOnePc;
  lwos::SetEvent(events[0]);
  // The task's buffer as a started task holds it.
  StandInTask(kIpcTaskCalibrateOnePc, &buffer);

  int32_t w = 0, h = 0;
  EXPECT_EQ(pi.GetTaskResolution(&w, &h, kGenerous), 1);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  std::vector<int32_t> types;
  int32_t task = 0;
  EXPECT_EQ(pi.ListMemberTypes(&types, &task, nullptr, kGenerous), 1);
  EXPECT_EQ(types, (std::vector<int32_t>{kIpcMemberSettingsRequest, kIpcMemberOutputRequest}));
  EXPECT_EQ(task, kIpcTaskCalibrateOnePc);

  SLWUMA_GUICtrlData block;
  int err = 0;
  EXPECT_EQ(pi.GetTaskMember(1, &block, &task, &err, kGenerous), 1);
  EXPECT_EQ(block.type, kIpcMemberOutputRequest);
  EXPECT_EQ(block.initSize + block.workSize, 284u);
  // Index 2 is one past the last member. The failed call must leave block as it was, since the
  // lines below write the answer into it.
  EXPECT_EQ(pi.GetTaskMember(2, &block, &task, &err, kGenerous), -2);
  EXPECT_EQ(err, 21);
  const int32_t answered = 1280;
  std::memcpy(block.initBuffer + 272, &answered, 4);
  EXPECT_EQ(pi.WriteAnswerMember(block, kIpcTaskLoadCalibSet, &err, kGenerous), 0)
      << "another task's answer";
  EXPECT_EQ(pi.WriteAnswerMember(block, kIpcTaskCalibrateOnePc, &err, kGenerous), 1);
  block.Free();
  EXPECT_EQ(pi.FinishTask(kIpcTaskCalibrateOnePc, 0, kGenerous), 1);
  int32_t seen = 0;
  // Counted from the end, as the output member is last: 316 - 284 + 272 = 304, the width's place.
  std::memcpy(&seen, buffer.data() + buffer.size() - 284 + 272, 4);
  EXPECT_EQ(seen, 1280);
  EXPECT_EQ(header->result, 0);

  // A buffer whose size changed meanwhile cannot take the answer back: 74.
  StandInTask(kIpcTaskCalibrateOnePc, &buffer);
  // Set by hand in place of a written answer, so that FinishTask tries to copy the payload back.
  // The task still finishes with 1; only the result the host reads turns from 0 into 74.
  pi.answerChanged = 1;
  header->bufferSize -= 1;
  EXPECT_EQ(pi.FinishTask(kIpcTaskAny, 0, kGenerous), 1);
  EXPECT_EQ(header->result, 74);
}

TEST_F(InProcessHost, ProgressIsSignalledOnlyOnChange) {
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(pi.SetProgress(kGenerous, 3, 40), 1);
  EXPECT_EQ(lwos::WaitForSingleObject(events[3], 0), lwos::WAIT_OBJECT_0);
  EXPECT_EQ(pi.SetProgress(kGenerous, 3, 40), 1);
  EXPECT_EQ(lwos::WaitForSingleObject(events[3], 0), lwos::WAIT_TIMEOUT);
  EXPECT_EQ(pi.SetStepValue(12, 5, kGenerous), 1);
  // A step of 12 is stored as 9, and the value beside it is kept.
  EXPECT_EQ(header->step, 9);
  EXPECT_EQ(header->stepValue, 5);
  EXPECT_EQ(pi.SetPercent(-3, kGenerous), 1);
  EXPECT_EQ(header->percent, 0);
  // No wait followed the step change, but an event holds one signal and not a count, so this
  // single wait clears it for the check below.
  EXPECT_EQ(lwos::WaitForSingleObject(events[3], 0), lwos::WAIT_OBJECT_0);
  EXPECT_EQ(pi.SetPercent(0, kGenerous), 1);
  EXPECT_EQ(lwos::WaitForSingleObject(events[3], 0), lwos::WAIT_TIMEOUT);
}

TEST_F(InProcessHost, ADisconnectEndsTheWorkerWhichTellsTheFrontEnd) {
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(Request(kIpcTaskDisconnect), 0);
  // The worker's exit code travels as the message's lParam: 0 for an ordinary end, while -1 would
  // mean that no message came.
  EXPECT_EQ(CloseFrontendParameter(), 0);
  EXPECT_TRUE(pi.IsConnected()) << "the worker does not close the interface";
  // The thread has ended, so Close leaves the host's stop event alone, gets through its wait at
  // once and releases the connection.
  EXPECT_EQ(pi.Close(kGenerous), 1);
  EXPECT_FALSE(pi.IsConnected());
}

TEST_F(InProcessHost, CloseStopsAWorkerWaitingForTheHeaderLock) {
  ASSERT_EQ(Connect(), 1);
  // The host keeps its header lock and requests: the worker waits for the lock.
  ASSERT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
  header->task = kIpcTaskCancel;
  lwos::SetEvent(events[1]);
  // TakeHeaderLockOrStop waits for the stop event as well as the lock, so Close can end the worker
  // without the host ever giving the lock back.
  EXPECT_EQ(pi.Close(kGenerous), 1);
  EXPECT_FALSE(pi.IsConnected());
  EXPECT_EQ(pi.view.data, nullptr);
}

TEST_F(InProcessHost, TaskOneAtConnectionGivesTheHeaderLockFree) {
  ASSERT_EQ(lwos::WaitForSingleObject(events[0], 0), lwos::WAIT_OBJECT_0);  // the host holds it
  header->task = kIpcTaskConnect;
  header->usingType = 7;
  ASSERT_EQ(Connect(), 1);
  // The worker frees the lock on its own thread after Connect lets it past the start gate, so this
  // needs a real wait and not a zero one.
  EXPECT_EQ(lwos::WaitForSingleObject(events[0], kGenerous), lwos::WAIT_OBJECT_0);
  // Given back so that the lock is free again when the connection task is finished below.
  lwos::SetEvent(events[0]);
  int32_t task = 0, type = -1;
  EXPECT_EQ(pi.GetCurrentTask(&task, nullptr, kGenerous), 1);
  EXPECT_EQ(task, kIpcTaskConnect);
  EXPECT_EQ(pi.GetUsingType(&type, nullptr, kGenerous), 1);
  EXPECT_EQ(type, 0) << "values outside 0..2 read as 0";
  // The front end's start finishes the connection task.
  EXPECT_EQ(pi.FinishTask(kIpcTaskConnect, 0, kGenerous), 1);
  EXPECT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_OBJECT_0);
}

}  // namespace
}  // namespace lw
