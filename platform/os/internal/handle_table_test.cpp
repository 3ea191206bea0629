// Handles that are no (live) object of the right kind give the invalid-handle result at every
// entry point, and a slot that is used again never revives an old handle.
#include "platform/os/internal/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lwos {
namespace {

constexpr uint32_t kLong = 10'000;

uint32_t ReturnAt(void* parameter) {
  return WaitForSingleObject(static_cast<HANDLE>(parameter), kLong) == WAIT_OBJECT_0 ? 3 : 4;
}

LRESULT PlainProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

HANDLE FromValue(uintptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

enum class Takes { kEvent, kThread, kAny };

// One entry point called with a bad handle: true when it gave the invalid-handle result.
struct EntryPoint {
  const char* name;
  Takes takes;
  std::function<bool(HANDLE)> rejects;
};

bool Invalid() {
  return GetLastError() == ERROR_INVALID_HANDLE;
}

const std::vector<EntryPoint>& EntryPoints() {
  static const std::vector<EntryPoint> calls = {
      {"SetEvent", Takes::kEvent, [](HANDLE h) { return !SetEvent(h) && Invalid(); }},
      {"ResetEvent", Takes::kEvent, [](HANDLE h) { return !ResetEvent(h) && Invalid(); }},
      {"IsEventSignaled", Takes::kEvent, [](HANDLE h) { return !IsEventSignaled(h) && Invalid(); }},
      {"WaitForSingleObject", Takes::kAny,
       [](HANDLE h) { return WaitForSingleObject(h, kLong) == WAIT_FAILED && Invalid(); }},
      {"WaitForMultipleObjects", Takes::kAny,
       [](HANDLE h) {
         HANDLE good = CreateEvent(true, true);
         HANDLE list[2] = {good, h};
         const bool failed = WaitForMultipleObjects(2, list, false, kLong) == WAIT_FAILED;
         const bool invalid = Invalid();
         CloseHandle(good);
         return failed && invalid;
       }},
      {"MsgWaitForMultipleObjects", Takes::kAny,
       [](HANDLE h) {
         return MsgWaitForMultipleObjects(1, &h, false, kLong, QS_ALLINPUT) == WAIT_FAILED &&
                Invalid();
       }},
      {"WaitForObjectsAndFds", Takes::kAny,
       [](HANDLE h) {
         return WaitForObjectsAndFds(1, &h, 0, nullptr, kLong, true) == WAIT_FAILED && Invalid();
       }},
      {"DuplicateHandle", Takes::kAny, [](HANDLE h) { return !DuplicateHandle(h) && Invalid(); }},
      {"CloseHandle", Takes::kAny, [](HANDLE h) { return !CloseHandle(h) && Invalid(); }},
      {"GetThreadId", Takes::kThread, [](HANDLE h) { return GetThreadId(h) == 0 && Invalid(); }},
      {"GetExitCodeThread", Takes::kThread,
       [](HANDLE h) {
         uint32_t code = 0;
         return !GetExitCodeThread(h, &code) && Invalid();
       }},
      {"TerminateThread", Takes::kThread,
       [](HANDLE h) { return !TerminateThread(h, 76) && Invalid(); }},
      {"SetThreadPriority", Takes::kThread,
       [](HANDLE h) { return !SetThreadPriority(h, THREAD_PRIORITY_NORMAL) && Invalid(); }},
  };
  return calls;
}

// Runs every entry point on the handle, or only those that take the given kind.
void ExpectRejectedEverywhere(HANDLE handle, const std::string& what, Takes only = Takes::kAny) {
  for (const EntryPoint& call : EntryPoints()) {
    if (only != Takes::kAny && call.takes != only) continue;
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(call.rejects(handle)) << call.name << " accepted " << what;
  }
}

TEST(HandleTable, BadHandlesAreRejectedByEveryEntryPoint) {
  // Never made: null, a value beyond the table, a free slot's even generation, a pointer-like
  // value, a live slot with a generation it never had.
  HANDLE live = CreateEvent(true, false);
  const uintptr_t liveValue = reinterpret_cast<uintptr_t>(live);
  ExpectRejectedEverywhere(nullptr, "null");
  ExpectRejectedEverywhere(FromValue(uintptr_t{1} << 32 | 0xFFFFFFF0u),
                           "an index beyond the table");
  ExpectRejectedEverywhere(FromValue(liveValue + (uintptr_t{1} << 32)), "an even generation");
  ExpectRejectedEverywhere(FromValue(liveValue + (uintptr_t{2} << 32)),
                           "a generation not yet made");
  ExpectRejectedEverywhere(FromValue(reinterpret_cast<uintptr_t>(&liveValue)), "a stack address");

  // Closed, and closed twice.
  HANDLE closed = CreateEvent(false, true);
  ASSERT_TRUE(CloseHandle(closed));
  ExpectRejectedEverywhere(closed, "a closed event");
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Duplicated then closed: the copy is gone, the original still works.
  HANDLE copy = DuplicateHandle(live);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, live);
  ASSERT_TRUE(CloseHandle(copy));
  ExpectRejectedEverywhere(copy, "a closed duplicate");
  EXPECT_TRUE(SetEvent(live));
  EXPECT_EQ(WaitForSingleObject(live, 0), WAIT_OBJECT_0);

  // A closed thread handle, and the wrong kind both ways.
  HANDLE go = CreateEvent(true, false);
  HANDLE thread = CreateThread(&ReturnAt, go, nullptr);
  ASSERT_NE(thread, nullptr);
  HANDLE threadCopy = DuplicateHandle(thread);
  ASSERT_TRUE(CloseHandle(threadCopy));
  ExpectRejectedEverywhere(threadCopy, "a closed thread handle");
  ExpectRejectedEverywhere(thread, "a thread handle", Takes::kEvent);
  ExpectRejectedEverywhere(live, "an event handle", Takes::kThread);
  EXPECT_TRUE(SetEvent(go));
  EXPECT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 3u);

  // A window handle value is no kernel object.
  WNDCLASS wc{};
  wc.lpfnWndProc = &PlainProcedure;
  wc.lpszClassName = "HandleTableTestWindow";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND window =
      CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ExpectRejectedEverywhere(reinterpret_cast<HANDLE>(window), "a window handle");
  DestroyWindow(window);
  UnregisterClass(wc.lpszClassName, nullptr);

  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_TRUE(CloseHandle(go));
  EXPECT_TRUE(CloseHandle(live));
}

TEST(HandleTable, ReusedSlotDoesNotReviveAnOldHandle) {
  HANDLE old = CreateEvent(true, true);
  const uint32_t index = detail::HandleIndex(old);
  ASSERT_TRUE(CloseHandle(old));
  // Make handles until one lands in the old slot.
  std::vector<HANDLE> made;
  HANDLE reused = nullptr;
  for (int i = 0; i < 100'000 && !reused; ++i) {
    HANDLE h = CreateEvent(true, false);
    ASSERT_NE(h, nullptr);
    if (detail::HandleIndex(h) == index) {
      reused = h;
    } else {
      made.push_back(h);
    }
  }
  ASSERT_NE(reused, nullptr) << "the freed slot was never used again";
  EXPECT_NE(reused, old);
  EXPECT_FALSE(IsEventSignaled(reused));
  EXPECT_FALSE(IsEventSignaled(old));  // the old handle neither sees the new event ...
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(old));  // ... nor changes it
  EXPECT_FALSE(CloseHandle(old));
  EXPECT_EQ(WaitForSingleObject(reused, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(reused));
  for (HANDLE h : made) EXPECT_TRUE(CloseHandle(h));
}

TEST(HandleTable, DuplicatesAreDistinctHandlesOfOneObject) {
  const uint32_t before = detail::LiveHandleCount();
  HANDLE e = CreateEvent(false, false);
  HANDLE a = DuplicateHandle(e);
  HANDLE b = DuplicateHandle(a);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, e);
  EXPECT_NE(b, a);
  EXPECT_EQ(detail::LiveHandleCount(), before + 3);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_TRUE(SetEvent(a));                             // the object lives on ...
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // ... and is one object
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);   // auto reset: taken through b
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_FALSE(CloseHandle(b));
  EXPECT_EQ(detail::LiveHandleCount(), before);
}

TEST(HandleTable, RacingClosesOfOneHandleSucceedOnce) {
  for (int round = 0; round < 200; ++round) {
    HANDLE e = CreateEvent(true, false);
    std::atomic<int> closed{0};
    auto closer = [&] {
      if (CloseHandle(e)) closed.fetch_add(1);
    };
    std::thread a(closer);
    std::thread b(closer);
    a.join();
    b.join();
    ASSERT_EQ(closed.load(), 1) << "round " << round;
  }
}

}  // namespace
}  // namespace lwos
