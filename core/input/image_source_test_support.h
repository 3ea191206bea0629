#pragma once
// What the image-input tests play and watch: numbered image files whose first byte tells which
// file a frame came from, and an agent that records the first byte and tick of every frame its
// subscription to an image data set sees. Include after GoogleTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/runtime_services.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/image_source_data_sets.h"

namespace LWRunTimeEnvironement::input_testing {

constexpr uint32_t kGenerous = 20000;

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() /
              ("lw_" + tag + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Mask(const std::string& pattern) const { return Path(pattern); }
  // An 8 x 8 grey PNG whose pixels are all value.
  void WriteImage(const std::string& name, int value) const {
    const cv::Mat image(8, 8, CV_8UC3, cv::Scalar(value, value, value));
    ASSERT_TRUE(cv::imwrite(Path(name), image)) << name;
  }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    FILE* f = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  std::filesystem::path path_;
};

struct Frame {
  int value;      // the first byte of plane 0
  uint32_t tick;  // the plane's fill tick
  int32_t width;
};

// Subscribes to a data set and reads each write it hears of (by default the writes of other
// agents than the owner) through onChange while the notification holds the data set; onChange
// runs under the watcher's lock.
class ChangeWatcher {
 public:
  ChangeWatcher(lw::SLWCoreRuntime* runtime, CLWDataSet* dataSet, const char* name,
                std::function<void(CLWInterOb*)> onChange, uint32_t mask = kChangeCodeOtherWrite)
      : onChange_(std::move(onChange)) {
    agent = std::make_unique<testing_support::TestAgent>(kRoleProcessAgent, 32);
    CLWAgentCreateParam param;
    EXPECT_TRUE(testing_support::PrepareParam(&param, runtime, name));
    param.vSubscribeSets.PushBack(dataSet);
    param.vNotifyParams.PushBack(SLWNotifyParam{mask, 0, 0, 0});
    EXPECT_EQ(agent->Create(&param), 1) << param.error;
    agent->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code != AM_DATASET_CHANGED) return 1;
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        onChange_(link);
        ++count_;
      }
      link->Unlock();
      changed_.notify_all();
      return 1;
    };
    int error = 0;
    EXPECT_EQ(agent->Start(&error), 1) << error;
    EXPECT_EQ(testing_support::StartActivatedThread(agent.get(), kGenerous), 1);
  }
  ~ChangeWatcher() {
    int error = 0;
    CLWAgent::Stop(agent.get(), kGenerous, &error);
    agent->Release();
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  // The count, inside a WaitFor predicate (the lock is held there).
  size_t CountLocked() const { return count_; }
  // Runs read under the watcher's lock.
  template <typename Read>
  auto Locked(Read read) {
    std::lock_guard<std::mutex> lock(mutex_);
    return read();
  }
  // Waits until done (run under the lock) holds.
  template <typename Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kGenerous), done);
  }

  std::unique_ptr<testing_support::TestAgent> agent;

 private:
  std::function<void(CLWInterOb*)> onChange_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

// Records every frame an image data set is written with: its first byte, fill tick and width.
// It reads each frame on the writer's own thread, while the writer hands the data set over, and
// takes no share of it, so the writer's next lock never waits for it. (A reader holding a frame
// when the next one comes refuses it, and a player drops a refused frame: a reader on a thread
// of its own, descheduled between notification and release, would lose frames the test counts.)
class FrameWatcher {
 public:
  FrameWatcher(lw::SLWCoreRuntime* runtime, CLWDataSet* images) {
    agent_ = std::make_unique<testing_support::TestAgent>(kRoleProcessAgent, 8);
    CLWAgentCreateParam agentParam;
    EXPECT_TRUE(testing_support::PrepareParam(&agentParam, runtime, "PA_WATCHER"));
    EXPECT_EQ(agent_->Create(&agentParam), 1) << agentParam.error;
    int error = 0;
    EXPECT_EQ(agent_->Start(&error), 1) << error;
    EXPECT_EQ(testing_support::StartActivatedThread(agent_.get(), kGenerous), 1);
    CLWInterObCreateParam param;
    int32_t id = -1;
    EXPECT_EQ(NewEntityIdOf(runtime, &id, kGenerous), 1);
    EXPECT_TRUE(param.SetName(images->name));
    param.entityId = id;
    param.core = runtime;
    param.timeout = kGenerous;
    param.pAgent = agent_.get();
    param.pDataSet = images;
    param.notify.fMask = kChangeCodeOwnerWrite | kChangeCodeOtherWrite;
    EXPECT_EQ(link_.Create(&param), 1) << param.error;
    link_.watcher = this;
    EXPECT_EQ(link_.Start(&error), 1) << error;
  }
  ~FrameWatcher() {
    link_.Halt(kGenerous);  // no frame reaches Add once it has left the subscribers
    int error = 0;
    CLWAgent::Stop(agent_.get(), kGenerous, &error);
    agent_->Release();
  }

  bool WaitForFrames(size_t count) {
    return WaitForFramesWhere([&](const std::vector<Frame>& f) { return f.size() >= count; });
  }
  // Waits until done holds for the frames seen so far (run under the watcher's lock).
  template <typename Done>
  bool WaitForFramesWhere(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kGenerous),
                             [&] { return done(frames_); });
  }
  // Waits until the newest frame seen is width pixels wide.
  bool WaitForLastWidth(int32_t width) {
    return WaitForFramesWhere(
        [&](const std::vector<Frame>& f) { return !f.empty() && f.back().width == width; });
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  std::vector<int> Values() {
    std::vector<int> values;
    for (const Frame& f : Frames()) values.push_back(f.value);
    return values;
  }

 private:
  // Offered every change on the writer's thread under the data set's lock: reads the image there
  // and accepts nothing, so no share of the lock is taken.
  struct HandOverLink : CLWIO_Subscribe {
    FrameWatcher* watcher = nullptr;
    int Notify(uint32_t changeCode, uint32_t) override {
      if ((changeCode & notify.fMask) == 0 || watcher == nullptr) return 0;
      lw::SLWImage* image = nullptr;
      if (pDataSet->ReadLocked(pAgent, kChannelImageAddress, &image) == 1 && image != nullptr) {
        watcher->Add(image);
      }
      return 0;
    }
  };

  void Add(const lw::SLWImage* image) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
    if (plane == nullptr || plane->data == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back({plane->data[0], plane->fillTick, image->desc.Width});
    }
    changed_.notify_all();
  }

  std::unique_ptr<testing_support::TestAgent> agent_;  // the link's agent
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;  // under mutex_
  HandOverLink link_;
};

inline std::vector<int32_t> Codes(testing_support::TestAgent* agent) {
  std::vector<int32_t> codes;
  for (const testing_support::SeenMessage& m : agent->Seen()) codes.push_back(m.code);
  return codes;
}

}  // namespace LWRunTimeEnvironement::input_testing
