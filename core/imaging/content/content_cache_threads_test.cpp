// The content cache on real agent threads, through channel 154 of its data set (written, or
// read under a shared hold): two producers
// write frames (every 16-bit value of a frame is its number) into rings of 2 and 6 while two
// consumers, woken by message 72, read the newest frame, a frame by wanted time, and the
// composite of both sources. No delivered frame is torn, every delivered frame was written, and
// no reader is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/content/content_cache_test_support.h"
#include "core/runtime/base/events.h"

namespace lw {
namespace {

using namespace content_testing;
using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWAgentCreateParam;
using LWRunTimeEnvironement::CLWDataSetCreateParam;
using LWRunTimeEnvironement::CLWDS_ContentCache;
using LWRunTimeEnvironement::testing_support::PrepareParam;
using LWRunTimeEnvironement::testing_support::StartActivatedThread;
using LWRunTimeEnvironement::testing_support::TestAgent;
using LWRunTimeEnvironement::testing_support::TestRegistry;

constexpr int32_t kProduce = 1001;  // the test's own message: write every frame
// Has to stay below 10000, the gap FrameValue puts between the producers, or their value ranges
// would overlap.
constexpr int32_t kFrames = 300;
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr uint64_t kPeriod = 166667;
// Stamp of frame 0. It is above zero because Consume sends tmStamp 0 to ask for the newest frame.
constexpr uint64_t kFirstStamp = 100'000'000;

// Value of every pixel of frame i of producer p.
uint16_t FrameValue(int32_t producer, int32_t i) {
  // Producer 0 writes 1 to 300 and producer 1 writes 10001 to 10300, so a value names both its
  // producer and its frame. None is negative once widened to int32_t, which leaves the negative
  // results of UniformBlock unambiguous.
  return static_cast<uint16_t>(1 + producer * 10000 + i);
}

// The single 16-bit value of a block of the image, -1 when the values differ (torn).
int32_t UniformBlock(const SLWImage& image, int32_t x0, int32_t width) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
  if (plane == nullptr || plane->data == nullptr) return -2;
  const auto* first = reinterpret_cast<const uint16_t*>(plane->data) + x0;
  for (int32_t y = 0; y < image.desc.Height; ++y) {
    // Rows are found through BytPerLn in bytes, so padding at the end of a row is never compared.
    // The caller keeps x0 + width within the image's width.
    const auto* row = reinterpret_cast<const uint16_t*>(plane->data + y * image.desc.BytPerLn);
    for (int32_t x = x0; x < x0 + width; ++x) {
      if (row[x] != *first) return -1;
    }
  }
  return *first;
}

// One writing agent with its tally. The test's thread reads written, dropped and failures only
// after done is set, which takes the place of a lock.
struct Producer {
  std::unique_ptr<TestAgent> agent =
      std::make_unique<TestAgent>(LWRunTimeEnvironement::kRoleProcessAgent, 30);
  int32_t index = 0;
  uint32_t ring = 2;
  SLWEvent done;
  // Touched by the producer's thread until done is set.
  std::set<int32_t> written;
  int32_t dropped = 0;
  std::vector<std::string> failures;
};

// One reading agent with its findings. Nothing guards these fields, so the test stops the agent
// before it looks at them. The same image receives each read and composite in turn, and is checked
// before the next request.
struct Consumer {
  std::unique_ptr<TestAgent> agent =
      std::make_unique<TestAgent>(LWRunTimeEnvironement::kRoleProcessAgent, 30);
  SLWContentSourceArray sources;
  SLWImage image;
  // Touched by the consumer's thread while it runs.
  int32_t wakeUps = 0;
  int32_t reads = 0;
  std::vector<std::pair<int32_t, int32_t>> delivered;  // producer, value
  std::vector<std::string> failures;
};

// Owns the data set and the four agents. The handlers capture this and references to the array
// elements, so the rig must stay in place and outlive the agents' threads.
class ContentCacheRig {
 public:
  SLWCoreRuntime runtime;
  TestRegistry registry;
  std::unique_ptr<LWRunTimeEnvironement::testing::TestAgent> idle =
      std::make_unique<LWRunTimeEnvironement::testing::TestAgent>();
  std::unique_ptr<CLWDS_ContentCache> cacheSet;
  Producer producers[2];
  Consumer consumers[2];
  const SLWImageDesc desc = FrameDesc(kWidth, kHeight, LW_PF_GREY16, kPeriod);

  // Stops the threads before any member is destroyed, because their handlers use cacheSet and the
  // arrays. Build may have ended early, hence the null check; the consumers may already have been
  // stopped by the test.
  ~ContentCacheRig() {
    for (Consumer& c : consumers) CLWAgent::Stop(c.agent.get(), kGenerous, nullptr);
    for (Producer& p : producers) CLWAgent::Stop(p.agent.get(), kGenerous, nullptr);
    if (cacheSet != nullptr) cacheSet->Halt(kGenerous);
  }

  int Send(CLWAgent* agent, SLWCaptureFormatParam* request) {
    return cacheSet->WriteCacheChannel(agent, request);
  }

  // A consumer's request: the first consumer reads channel 154 under a shared hold of the data
  // set, the second writes it as producers do.
  int Ask(Consumer* c, SLWCaptureFormatParam* request) {
    CLWAgent* agent = c->agent.get();
    // The consumer's address picks the path, so both ways into channel 154 are exercised in the
    // same run against the same producers.
    if (c != &consumers[0]) return Send(agent, request);
    if (cacheSet->Lock(false, agent, kGenerous) != 1) {
      c->failures.push_back("no shared hold of the content cache");
      return -5;
    }
    const int result =
        cacheSet->ReadLocked(agent, LWRunTimeEnvironement::kChannelContentCacheEntry, request);
    // The hold is given back whatever the read returned. It covers this one request only; the
    // pixels are compared after it has ended.
    LWRunTimeEnvironement::CLWDataSet::UnlockAndNotify(agent, cacheSet.get(), nullptr, false);
    return result;
  }

  // Returns void because the ASSERT macros leave only the function they stand in; the test wraps
  // the call to notice a fatal failure. Order matters: data set, then producers, whose ids the
  // consumers' source lists need, then consumers.
  void Build() {
    CLWAgentCreateParam idleParam;
    ASSERT_TRUE(PrepareParam(&idleParam, &runtime, "IDLE", kGenerous));
    ASSERT_EQ(idle->Create(&idleParam), 1);
    ASSERT_EQ(idle->Start(nullptr), 1);
    // Must come before the data set is constructed, since the store is expected to exist right
    // after construction. The factory is then cleared again, so the registration does not outlast
    // this setup.
    ASSERT_EQ(RegisterContentCacheStore(), 1);
    cacheSet = std::make_unique<CLWDS_ContentCache>();
    LWRunTimeEnvironement::SetContentCacheStoreFactory(nullptr);
    ASSERT_NE(cacheSet->store, nullptr);
    CLWDataSetCreateParam setParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(LWRunTimeEnvironement::kDataSetNameContentCache, &setParam,
                                         idle.get()),
              1);
    ASSERT_EQ(cacheSet->Create(&setParam), 1) << setParam.error;
    int error = 0;
    ASSERT_EQ(cacheSet->Start(&error), 1) << error;

    for (int32_t i = 0; i < 2; ++i) {
      Producer& p = producers[i];
      p.index = i;
      p.ring = i == 0 ? 2 : 6;
      ASSERT_EQ(p.done.Init(true), 1);
      // Leaves the event unset, so that the test's wait can end only through the Set at the end of
      // Produce.
      ASSERT_EQ(p.done.Reset(), 1);
      CLWAgentCreateParam param;
      ASSERT_TRUE(
          PrepareParam(&param, &runtime, ("IA_PRODUCER_" + std::to_string(i)).c_str(), kGenerous));
      ASSERT_EQ(p.agent->Create(&param), 1);
      ASSERT_EQ(p.agent->Start(&error), 1);
      SLWCaptureFormatParam create = Request(kCacheCreateEntry, p.agent->entityId);
      create.qRing = p.ring;
      create.qCandidates = 5;
      ASSERT_EQ(Send(p.agent.get(), &create), 1) << create.err;
      // Installed before the agent's thread starts, so the thread never meets a handler that is
      // still being assigned.
      p.agent->handler = [this, &p](int*, int32_t*, int32_t code, intptr_t) {
        if (code == kProduce) Produce(&p);
        return 1;
      };
    }
    for (int32_t i = 0; i < 2; ++i) {
      Consumer& c = consumers[i];
      CLWAgentCreateParam param;
      ASSERT_TRUE(
          PrepareParam(&param, &runtime, ("PA_CONSUMER_" + std::to_string(i)).c_str(), kGenerous));
      ASSERT_EQ(c.agent->Create(&param), 1);
      ASSERT_EQ(c.agent->Start(&error), 1);
      // The order of the sources fixes the halves of the composite: Consume expects producer 0
      // from x = 0 and producer 1 from x = 320.
      c.sources.PushBack(Source(producers[0].agent->entityId, 0));
      c.sources.PushBack(Source(producers[1].agent->entityId, 0, kArrangeRight));
      c.agent->handler = [this, &c](int*, int32_t*, int32_t code, intptr_t) {
        if (code == AM_CONTENT_READY) Consume(&c);
        return 1;
      };
      ASSERT_EQ(StartActivatedThread(c.agent.get(), kGenerous), 1);
      SLWCaptureFormatParam wait = Request(kCacheAddWait, 0);
      wait.pOwner = c.agent.get();
      wait.idOwner = c.agent->entityId;
      wait.pSources = &c.sources;
      ASSERT_EQ(Send(c.agent.get(), &wait), 1) << wait.err;
    }
    // The producers' threads start last, when both consumers are already registered as waiting, so
    // even the first frame has someone to wake.
    for (Producer& p : producers) ASSERT_EQ(StartActivatedThread(p.agent.get(), kGenerous), 1);
  }

  // On the producer's thread.
  void Produce(Producer* p) {
    std::vector<uint16_t> frame(static_cast<size_t>(desc.BytPerBm) / 2);
    for (int32_t i = 0; i < kFrames; ++i) {
      // The one buffer is refilled for each frame. A cache that still read from it after Send
      // returned would deliver mixed values, which the consumers report as torn.
      std::fill(frame.begin(), frame.end(), FrameValue(p->index, i));
      SLWCaptureFormatParam r = Request(kCacheWriteImage, p->agent->entityId);
      r.pDesc = const_cast<SLWImageDesc*>(&desc);
      r.pImage = frame.data();
      // Stamps rise by one period per frame: frame 2 gets 100000000 + 2 * 166667 = 100333334.
      r.tmStamp = kFirstStamp + static_cast<uint64_t>(i) * kPeriod;
      const int result = Send(p->agent.get(), &r);
      if (result == 1) {
        // A consumer can receive this value before it is inserted here. That does no harm, because
        // delivered and written are compared only after both sides have finished.
        p->written.insert(FrameValue(p->index, i));
      } else if (r.err == kErrCacheWriteFailed) {
        // A refused write is a counted drop, not a failure, and the frame is not retried. Each
        // frame thus ends up in exactly one of written, dropped or failures.
        ++p->dropped;
      } else {
        p->failures.push_back("write " + std::to_string(i) + " error " + std::to_string(r.err));
      }
    }
    // Must stay the last step: from here on the test's thread reads the tallies without a lock.
    p->done.Set();
  }

  void Check(Consumer* c, int32_t producer, int32_t value, const char* what) {
    // Covers both negative results of UniformBlock, differing values and an image without pixel
    // data.
    if (value < 0) {
      c->failures.push_back(std::string(what) + " delivered a torn frame");
    } else {
      c->delivered.emplace_back(producer, value);
    }
  }

  // On the consumer's thread.
  void Consume(Consumer* c) {
    ++c->wakeUps;
    for (int32_t i = 0; i < 2; ++i) {
      SLWCaptureFormatParam r = Request(kCacheReadImage, producers[i].agent->entityId);
      r.pImage = &c->image;
      // The first source newest, the second by a wanted time a little in the past.
      r.tmStamp = i == 0 ? 0 : kFirstStamp + 10 * kPeriod * static_cast<uint64_t>(c->wakeUps % 30);
      const int result = Ask(c, &r);
      ++c->reads;
      // A failed read is accepted as a miss, while any other error fails the test. The later check
      // that delivered is not empty keeps a run of nothing but misses from passing.
      if (result == 1) {
        Check(c, i, UniformBlock(c->image, 0, kWidth), "read");
      } else if (r.err != kErrCacheReadFailed) {
        c->failures.push_back("read error " + std::to_string(r.err));
      }
    }
    SLWCaptureFormatParam r = Request(kCacheCompose, 0);
    r.pImage = &c->image;
    r.pSources = &c->sources;
    const int result = Ask(c, &r);
    ++c->reads;
    if (result == 1) {
      // Width 640 means both sources are present and each half is checked by itself, since the
      // halves rightly differ. Width 320 is booked as producer 0 alone, so a frame of producer 1
      // there would fail the lookup in written.
      if (c->image.desc.Width == 2 * kWidth) {
        Check(c, 0, UniformBlock(c->image, 0, kWidth), "compose");
        Check(c, 1, UniformBlock(c->image, kWidth, kWidth), "compose");
      } else if (c->image.desc.Width == kWidth) {
        Check(c, 0, UniformBlock(c->image, 0, kWidth), "compose");
      } else {
        c->failures.push_back("composite of width " + std::to_string(c->image.desc.Width));
      }
    } else if (r.err != kErrCacheReadFailed && r.err != kErrCacheNotFound) {
      c->failures.push_back("compose error " + std::to_string(r.err));
    }
  }
};

TEST(ContentCacheThreads, ProducersAndConsumersMeetWithoutTornFramesOrHeldReaders) {
  ContentCacheRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  for (Producer& p : rig.producers) {
    ASSERT_EQ(CLWAgent::PostMessage(p.agent.get(), kProduce, 0, nullptr, kGenerous), 1);
  }
  for (Producer& p : rig.producers) {
    // Allows 60 seconds for all 300 frames.
    ASSERT_EQ(p.done.Wait(kGenerous * 6), 1) << "producer " << p.index << " did not finish";
  }
  // The consumers must be stopped before their fields are read, and before the entries are checked
  // for slots still in use.
  for (Consumer& c : rig.consumers) {
    int error = -1;
    EXPECT_EQ(CLWAgent::Stop(c.agent.get(), kGenerous, &error), 1);
  }

  auto* store = static_cast<SLWContentCacheStore*>(rig.cacheSet->store.get());
  int32_t reads = 0;
  for (Consumer& c : rig.consumers) {
    for (const std::string& f : c.failures) ADD_FAILURE() << f;
    EXPECT_GT(c.wakeUps, 0) << "message 72 never reached a consumer";
    EXPECT_FALSE(c.delivered.empty()) << "a consumer never got a frame";
    reads += c.reads;
    for (const auto& [producer, value] : c.delivered) {
      // Also catches a frame delivered for the wrong source, as the two producers share no value.
      EXPECT_EQ(rig.producers[producer].written.count(value), 1u)
          << "value " << value << " of producer " << producer << " was never written";
    }
  }
  for (Producer& p : rig.producers) {
    for (const std::string& f : p.failures) ADD_FAILURE() << f;
    EXPECT_GT(static_cast<int32_t>(p.written.size()), 0);
    // Values are distinct per frame, so the set's size is the number of successful writes. The sum
    // falls short of 300 if a write failed with another error.
    EXPECT_EQ(static_cast<int32_t>(p.written.size()) + p.dropped, kFrames);
    // Drops need a reader holding the slot (the phase without readers below drops nothing).
    EXPECT_TRUE(p.dropped == 0 || reads > 0);
    SLWContentCacheEntry* entry = store->cache.FindEntry(p.agent->entityId, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->InUse()) << "a reader or writer was left on a slot";
  }
  // Without readers nothing is dropped, even in the ring of 2.
  Producer& small = rig.producers[0];
  const int32_t before = small.dropped;
  std::vector<uint16_t> frame(static_cast<size_t>(rig.desc.BytPerBm) / 2, 7);
  for (int32_t i = 0; i < 10; ++i) {
    SLWCaptureFormatParam r = Request(kCacheWriteImage, small.agent->entityId);
    r.pDesc = const_cast<SLWImageDesc*>(&rig.desc);
    r.pImage = frame.data();
    // Continues the producer's timeline: the first extra frame gets 150000100, one period after
    // frame 299.
    r.tmStamp = kFirstStamp + static_cast<uint64_t>(kFrames + i) * kPeriod;
    EXPECT_EQ(rig.Send(small.agent.get(), &r), 1) << r.err;
  }
  EXPECT_EQ(small.dropped, before);

  // The purge of a producer through channel 121 (the owner's) removes its entry.
  EXPECT_EQ(rig.cacheSet->WriteChannel(LWRunTimeEnvironement::kChannelDropAgent, small.agent.get(),
                                       rig.idle.get()),
            1);
  // Comes last because the writes above still need the entry.
  EXPECT_EQ(store->cache.FindEntry(small.agent->entityId, 0), nullptr);
}

}  // namespace
}  // namespace lw
