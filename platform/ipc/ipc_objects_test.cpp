/*
 * Exercises the name check, named events, process handles and shared mappings against real FIFOs,
 * shared memory and a forked child. Each test makes its objects under names of its own and removes
 * those names at the end. Two handles or views of one name stand in for two processes, except in
 * the fork test, where parent and child take strict turns through a pair of events.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ipc/host_process.h"
#include "platform/ipc/ipc_names.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

// Upper bound in milliseconds for waits that should succeed; they return as soon as the signal
// comes, so a passing run does not spend it.
constexpr uint32_t kGenerous = 10000;

// The process id keeps test programs running at once apart, the counter the calls within one:
// process 1234 asking for "ev" first gets "lwipcev1234_0".
std::string UniqueName(const char* what) {
  static std::atomic<int> next{0};
  return std::string("lwipc") + what + std::to_string(getpid()) + "_" + std::to_string(next++);
}

TEST(IpcNames, OnlyPlainNamesAreTaken) {
  EXPECT_TRUE(IsValidIpcName("host-lock.1"));
  for (const char* bad : {"", ".hidden", "a/b", "..", "tab\tname"}) {
    EXPECT_FALSE(IsValidIpcName(bad)) << bad;
    EXPECT_EQ(CreateNamedEvent(bad), nullptr) << bad;
    EXPECT_EQ(OpenSharedMapping(bad, 8).data, nullptr) << bad;
  }
  EXPECT_FALSE(IsValidIpcName(nullptr));
  // 201 bytes, one more than allowed.
  EXPECT_FALSE(IsValidIpcName(std::string(kMaxIpcNameLength + 1, 'a').c_str()));
}

TEST(NamedEvent, IsAnAutoResetEventSharedByItsName) {
  const std::string name = UniqueName("ev");
  EXPECT_EQ(OpenNamedEvent(name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE created = CreateNamedEvent(name.c_str());
  ASSERT_NE(created, nullptr);
  HANDLE opened = OpenNamedEvent(name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
  // Two sets leave one signal, which one wait takes.
  EXPECT_TRUE(SetEvent(created));
  EXPECT_TRUE(SetEvent(created));
  // Looking at the signal must not take it: the wait on the next line still has to find it.
  EXPECT_TRUE(IsEventSignaled(opened));
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(created, 0), WAIT_TIMEOUT);
  // Set through one handle and reset through the other: the signal belongs to the name, not to the
  // handle.
  EXPECT_TRUE(SetEvent(opened));
  EXPECT_TRUE(ResetEvent(created));
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);

  // A waiter on a local event and the named one wakes for either; the lower index wins.
  HANDLE local = CreateEvent(false, false);
  HANDLE both[2] = {local, opened};
  std::thread setter([&] { SetEvent(created); });
  // Only the named event at index 1 gets set, from another thread, so the result is WAIT_OBJECT_0
  // + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, kGenerous), WAIT_OBJECT_0 + 1);
  setter.join();
  // With both set, the first wait takes only the local event; the named one stays signalled for
  // the second wait.
  SetEvent(local);
  SetEvent(created);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, kGenerous), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, kGenerous), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), WAIT_FAILED) << "no wait for all";

  EXPECT_TRUE(RemoveNamedEvent(name.c_str()));
  // The first call already took the name away, so there is nothing left to remove.
  EXPECT_FALSE(RemoveNamedEvent(name.c_str()));
  for (HANDLE h : {created, opened, local}) CloseHandle(h);
}

// A child process that the parent drives by two named events ("go" to the child, "back" to the
// parent) while it reads and writes the child's memory.
TEST(NamedEvent, CrossesProcessesAndTheProcessHandleSignalsTheEnd) {
  const std::string goName = UniqueName("go");
  const std::string backName = UniqueName("back");
  HANDLE go = CreateNamedEvent(goName.c_str());
  HANDLE back = CreateNamedEvent(backName.c_str());
  ASSERT_NE(go, nullptr);
  ASSERT_NE(back, nullptr);
  // Static, so that after the fork it has the same address in both processes: the parent's
  // &childWord also locates the child's copy.
  static int32_t childWord = 5;
  const pid_t child = fork();
  if (child == 0) {
    HANDLE myGo = OpenNamedEvent(goName.c_str());
    HANDLE myBack = OpenNamedEvent(backName.c_str());
    // Each exit code names the step that failed. _exit leaves without running the exit handlers
    // inherited from the test program.
    if (myGo == nullptr || myBack == nullptr) _exit(1);
    if (WaitForSingleObject(myGo, kGenerous) != WAIT_OBJECT_0) _exit(2);
    childWord = 77;  // only in the child's memory, read by the parent below
    SetEvent(myBack);
    if (WaitForSingleObject(myGo, kGenerous) != WAIT_OBJECT_0) _exit(3);
    // The child itself stored 77, so 99 can only have come from the parent's write.
    _exit(childWord == 99 ? 0 : 4);
  }
  ASSERT_GT(child, 0);
  HANDLE process = OpenProcessHandle(static_cast<uint32_t>(child));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  SetEvent(go);
  HANDLE either[2] = {process, back};
  // The process handle is waited on as well, so a child that dies early ends the wait at index 0
  // instead of using up the time.
  ASSERT_EQ(WaitForMultipleObjects(2, either, false, kGenerous), WAIT_OBJECT_0 + 1);
  int32_t seen = 0;
  size_t done = 0;
  // The child now blocks in its second wait, so its word stays still while the parent reads and
  // writes it. As its ancestor, the parent needs no AllowMemoryAccessBy under Yama scope 1.
  ASSERT_TRUE(ReadProcessMemory(static_cast<uint32_t>(child),
                                reinterpret_cast<uintptr_t>(&childWord), &seen, 4, &done));
  EXPECT_EQ(seen, 77);
  const int32_t written = 99;
  EXPECT_TRUE(WriteProcessMemory(static_cast<uint32_t>(child),
                                 reinterpret_cast<uintptr_t>(&childWord), &written, 4, &done));
  EXPECT_EQ(done, 4u);
  EXPECT_FALSE(ReadProcessMemory(static_cast<uint32_t>(child), 16, &seen, 4, &done))
      << "an address the child has not mapped";
  SetEvent(go);
  // The handle signals the end while the child is still unreaped; waitpid below then collects the
  // exit code.
  EXPECT_EQ(WaitForSingleObject(process, kGenerous), WAIT_OBJECT_0);
  EXPECT_FALSE(SetEvent(process)) << "a process handle cannot be set";
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  CloseHandle(process);
  for (HANDLE h : {go, back}) CloseHandle(h);
  RemoveNamedEvent(goName.c_str());
  RemoveNamedEvent(backName.c_str());
}

TEST(SharedMapping, OpensOnlyAnExistingMappingLongEnough) {
  const std::string name = UniqueName("map");
  EXPECT_EQ(OpenSharedMapping(name.c_str(), 208).data, nullptr);
  SharedView made = CreateSharedMapping(name.c_str(), 208);
  ASSERT_NE(made.data, nullptr);
  EXPECT_EQ(CreateSharedMapping(name.c_str(), 208).data, nullptr) << "the name is in use";
  std::memcpy(made.data, "header", 7);
  SharedView opened = OpenSharedMapping(name.c_str(), 208);
  ASSERT_NE(opened.data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(opened.data), "header");
  // One byte beyond the 208 the object was made with.
  EXPECT_EQ(OpenSharedMapping(name.c_str(), 209).data, nullptr) << "shorter than asked for";
  UnmapSharedView(&opened);
  UnmapSharedView(&made);
  EXPECT_EQ(made.data, nullptr);
  EXPECT_TRUE(RemoveSharedMapping(name.c_str()));
  EXPECT_EQ(OpenProcessHandle(0), nullptr);
}

}  // namespace
}  // namespace lwos
