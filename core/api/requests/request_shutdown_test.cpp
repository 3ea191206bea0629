// Waited behaviour requests against a running core when their callers stop waiting or the core
// stops: the core works on its own copies of a request's blocks, and every waiting caller gets
// an answer, however the request and the stop meet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/calibset/calib_content_stream.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/requests/behaviour_requests.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::kContentRecords;
using LWRunTimeEnvironement::kContentResourceList;
using LWRunTimeEnvironement::SLWAppFrontendData;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The root scheduler's mailbox held exclusively while it lives: requests cannot reach the
// scheduler until it goes.
class MailboxHold {
 public:
  explicit MailboxHold(SLWCoreRuntime* runtime)
      : writer_(reinterpret_cast<CLWAgent*>(&runtime->frontend)) {
    int error = 0;
    runtime->dataSetRegistry.LockByName(LWRunTimeEnvironement::kDataSetNameManageIdleSubs, writer_,
                                        true, &held_, kInfinite, &error);
  }
  MailboxHold(const MailboxHold&) = delete;
  MailboxHold& operator=(const MailboxHold&) = delete;
  ~MailboxHold() {
    if (held_ != nullptr) CLWDataSet::UnlockAndNotify(writer_, held_, nullptr, false);
  }
  bool held() const { return held_ != nullptr; }

 private:
  CLWAgent* writer_;
  CLWDataSet* held_ = nullptr;
};

class RequestShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    SLWAppFrontendData data;
    ASSERT_NO_FATAL_FAILURE(
        testing_support::PrepareStaticCoreStart("lw-request-shutdown", &base, &data));
    runtime = GlobalCoreRuntime;
    ASSERT_EQ(LWInit(&data), 0);
  }
  void TearDown() override {
    LWTerminate(kInfinite);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  // A waited request that is served in order after every earlier one.
  int SizeRequest(uint32_t timeout, int* error, int32_t* size) {
    SLWUMA_BehaviourRequest request;
    request.category = 17;
    request.code = 15;
    request.fFlags = kContentRecords | kContentResourceList;
    request.pWidePath = size;
    return LWBehaviourRequest(request, error, 1, timeout);
  }

  // A waited file request (code 15) of that category by wide path.
  int WidePathRequest(int32_t category, const std::string& path, uint32_t flags, int* error) {
    std::u16string wide(path.begin(), path.end());
    SLWUMA_BehaviourRequest request;
    request.category = category;
    request.code = 15;
    request.fFlags = flags;
    request.pWidePath = wide.data();
    return LWBehaviourRequest(request, error, 1, kInfinite);
  }

  SLWCoreRuntime* runtime = nullptr;
  std::string base;
};

TEST_F(RequestShutdown, ATimedOutRequestLeavesTheCallersBlocksAlone) {
  struct Case {
    const char* what;
    int32_t category;
    size_t size;
  };
  // A 40 MB load with its changes block, a save into memory, a size: each caller frees its
  // blocks as soon as its wait ends, before the core serves the request.
  const Case cases[] = {{"memory load", 13, size_t{40} << 20},
                        {"memory save", 14, size_t{1} << 20},
                        {"size", 17, sizeof(int32_t)}};
  for (const Case& c : cases) {
    auto block = std::make_unique<uint8_t[]>(c.size);
    std::memset(block.get(), 0x5A, c.size);
    auto changes = std::make_unique<SLWUMA_GUICtrlData>();
    SLWUMA_BehaviourRequest request;
    request.category = c.category;
    request.code = 15;
    request.fFlags = kContentRecords | kContentResourceList;
    request.pWidePath = block.get();
    request.pData = changes.get();
    request.extra[0] = static_cast<int32_t>(c.size);
    int error = 0;
    {
      MailboxHold hold(runtime);
      ASSERT_TRUE(hold.held());
      EXPECT_EQ(LWBehaviourRequest(request, &error, 1, 20), -1) << c.what;
      EXPECT_EQ(error, kErrRequestTimeout) << c.what;
      block.reset();
      changes.reset();
    }
    // Served in order: when this one is answered, the timed-out one was served too.
    int32_t size = 0;
    EXPECT_GE(SizeRequest(kInfinite, &error, &size), 0) << c.what;
  }
}

TEST_F(RequestShutdown, ASaveByWidePathReplacesTheFileWholeOrNotAtAll) {
  auto save = [&](const std::string& target, uint32_t flags, int* error) {
    return WidePathRequest(11, target, flags, error);
  };
  const std::string target = base + "/set.lws";
  { std::ofstream(target) << "the old set"; }
  int error = 0;
  // A save that selects nothing writes nothing: the old file stays.
  EXPECT_EQ(save(target, 0, &error), 0);
  EXPECT_EQ(std::filesystem::file_size(target), 11u);
  EXPECT_EQ(save(target, kContentResourceList, &error), 1) << error;
  EXPECT_GT(std::filesystem::file_size(target), 11u);
  // Special files are refused before anything is sent, and stay what they were.
  const std::string fifo = base + "/fifo.lws";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, std::string("/dev/null"), base}) {
    EXPECT_EQ(save(special, kContentResourceList, &error), -1) << special;
    EXPECT_EQ(error, kErrNotRegularFile) << special;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(base)) {
    EXPECT_EQ(entry.path().filename().string().find(".lwsave-"), std::string::npos);
    ++entries;
  }
  EXPECT_EQ(entries, 3u) << "data, set.lws and the FIFO";
}

TEST_F(RequestShutdown, AFailedLoadTellsWhyWithItsErrorNumber) {
  auto load = [&](const std::string& source, int* error) {
    return WidePathRequest(10, source, kContentRecords, error);
  };
  const std::string damaged = base + "/damaged.lws";
  { std::ofstream(damaged) << "not a set at all"; }
  int error = 0;
  EXPECT_EQ(load(damaged, &error), -1);
  EXPECT_EQ(error, kErrFileReadFailed) << "a damaged set, read by the core";
  EXPECT_EQ(load(base + "/missing/set.lws", &error), -1);
  EXPECT_EQ(error, kErrPathMissing);
}

TEST_F(RequestShutdown, RequestsRacingTheStopAreAllAnsweredAndLaterOnesRefused) {
  constexpr int kThreads = 8;
  std::atomic<bool> started{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kThreads; ++i) {
    senders.emplace_back([&] {
      for (;;) {
        int32_t size = 0;
        int error = 0;
        const int result = SizeRequest(kInfinite, &error, &size);
        started = true;
        if (result == -1 && error == kErrDataSetNotFound) {
          ++refused;
          return;
        }
      }
    });
  }
  while (!started) std::this_thread::yield();
  EXPECT_EQ(LWTerminate(kInfinite), 0);
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(refused.load(), kThreads) << "every sender ends with the stop's answer";
  int32_t size = 0;
  int error = 0;
  EXPECT_EQ(SizeRequest(kInfinite, &error, &size), -1);
  EXPECT_EQ(error, kErrDataSetNotFound);
}

// Senders that never pause, each always waiting for "APP" while others write it, do not keep
// the stop out: the gate refuses them once the stop has begun.
TEST_F(RequestShutdown, TheStopGetsInWhileManySendersRequestWithoutPause) {
  constexpr int kThreads = 12;
  constexpr auto kGenerous = std::chrono::seconds(20);
  std::atomic<bool> give{false};  // only when the stop hangs: the senders give up
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kThreads; ++i) {
    senders.emplace_back([&] {
      while (!give) {
        int32_t size = 0;
        int error = 0;
        const int result = SizeRequest(kInfinite, &error, &size);
        ++sent;
        if (result == -1 && error == kErrDataSetNotFound) return;
      }
    });
  }
  while (sent < 10 * kThreads) std::this_thread::yield();
  std::future<int> stop = std::async(std::launch::async, [] { return LWTerminate(kInfinite); });
  const bool returned = stop.wait_for(kGenerous) == std::future_status::ready;
  give = true;
  EXPECT_TRUE(returned) << "LWTerminate did not return within " << kGenerous.count() << " s";
  EXPECT_EQ(stop.get(), 0);
  for (std::thread& sender : senders) sender.join();
}

}  // namespace
}  // namespace lw
