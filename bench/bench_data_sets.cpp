// Write, notify and read through a data set: the owner writes a channel and releases it with
// notification, each of 1, 4, 16 or 64 subscriber threads (standing in for agents; the count is
// the benchmark's argument, so that the growth with it shows) takes message 53 from its queue,
// reads the channel through its link and gives its share back; the owner's next exclusive lock
// waits for all of them. The reference is the same hand-over written with one
// mutex and condition variables: a broadcast to the readers and a wake-up of the writer when the
// last one has read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/bench_ratio.h"
#include "core/agents/agent.h"
#include "core/agents/agent_links.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/global_close_event.h"

namespace {

using namespace LWRunTimeEnvironement;

// Measures how fast one writer can hand a value to a group of reader threads when the next write
// has to wait until the previous one has been read. On our side the benchmark thread acts as the
// owner and writes under an exclusive lock, while notification messages drive the subscriber
// threads; the reference uses a generation number and a count of outstanding readers. Set-up and
// tear-down stay outside the timed loop in both.
constexpr uint32_t kTimeout = 10000;
constexpr LWDataSetChannel kValueChannel = 1;

using lwbench::BenchAgent;

// Holds a single number behind one channel and refuses other channels with -1. The methods take no
// lock themselves: the owner writes under its exclusive lock, and a subscriber reads before giving
// its share back.
class ValueDataSet : public CLWDataSet {
 public:
  int64_t value = 0;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (channel != kValueChannel || destination == nullptr) return -1;
    std::memcpy(destination, &value, sizeof(value));
    return 1;
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    if (channel != kValueChannel) return -1;
    value = source != nullptr ? *static_cast<const int64_t*>(source) : 0;
    return 1;
  }
};

// Members are destroyed in reverse order, so the data set goes before the agents, and the core
// goes last. TearDown has to join the threads first, because destroying a joinable std::thread
// terminates the program.
struct DataSetRig {
  lw::SLWCoreRuntime core;
  int32_t nextId = 1;
  std::unique_ptr<BenchAgent> owner;
  std::vector<std::unique_ptr<BenchAgent>> agents;
  std::unique_ptr<ValueDataSet> dataSet;
  std::vector<std::unique_ptr<SLWAgentLinks>> links;
  std::vector<std::thread> threads;
  std::atomic<int64_t> reads{0};

  std::unique_ptr<BenchAgent> MakeAgent(const char* name) {
    auto agent = std::make_unique<BenchAgent>();
    agent->role = kRoleScheduler;
    CLWAgentCreateParam param;
    param.SetName(name);
    param.entityId = nextId++;
    param.core = &core;
    param.timeout = kTimeout;
    agent->Create(&param);
    agent->Start(nullptr);
    return agent;
  }

  bool Build(int subscribers) {
    owner = MakeAgent("OWNER");
    dataSet = std::make_unique<ValueDataSet>();
    CLWDataSetCreateParam param;
    param.SetName("BENCH");
    param.entityId = nextId++;
    param.core = &core;
    param.timeout = kTimeout;
    param.pOwner = owner.get();
    if (dataSet->Create(&param) != 1 || dataSet->Start(nullptr) != 1) return false;
    for (int i = 0; i < subscribers; ++i) {
      agents.push_back(MakeAgent("SUB"));
      links.push_back(std::make_unique<SLWAgentLinks>());
      SLWAgentLinks& agentLinks = *links.back();
      agentLinks.Init(agents.back().get());
      SLWNotifyParam notify;
      notify.fMask = kChangeOwnerWrote;
      int error = 0;
      if (agentLinks.Connect(&error, dataSet.get(), &notify, kLinkPlain) != 1 ||
          agentLinks.StartLinks(&error) != 1 || agentLinks.ActivateLinks(&error) != 1) {
        return false;
      }
    }
    // Threads start only once all links are active, so a failed set-up leaves none running and
    // TearDown has nothing to join.
    for (auto& agent : agents) {
      threads.emplace_back([this, a = agent.get()] { Serve(a); });
    }
    return true;
  }

  void Serve(BenchAgent* agent) {
    for (;;) {
      SLWAgentMessage message;
      int error = 0;
      if (agent->WaitForMessage(false, kTimeout, &message, &error) != 1) return;
      if (message.code == AM_QUIT) return;
      if (message.code != AM_DATASET_CHANGED) continue;
      auto* link = reinterpret_cast<CLWInterOb*>(message.parameter);
      int64_t value = 0;
      // Relaxed order is enough, as the total is loaded after the threads have been joined.
      if (link->Read(kValueChannel, &value) == 1) reads.fetch_add(1, std::memory_order_relaxed);
      // Given back even when the read failed; a share kept here would hold up the owner's next
      // exclusive lock.
      link->Unlock();
    }
  }

  bool Write(int64_t value) {
    // This wait brings the readers into the timing: the lock is not granted until the shares of
    // the previous write are back.
    if (dataSet->Lock(true, owner.get(), kTimeout) != 1) return false;
    dataSet->WriteLocked(owner.get(), kValueChannel, &value);
    return CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, true) == 1;
  }

  void TearDown() {
    // The last readers give their shares back before the exclusive hold is granted.
    if (dataSet->Lock(true, owner.get(), kTimeout) == 1) {
      CLWDataSet::UnlockAndNotify(owner.get(), dataSet.get(), nullptr, false);
    }
    for (auto& agent : agents) CLWAgent::PostMessage(agent.get(), AM_QUIT, 0, nullptr, kTimeout);
    for (std::thread& thread : threads) thread.join();
    // The serving threads use the links, so these can go only after the join.
    links.clear();
  }
};

void DataSetNotifyOurs(benchmark::State& state) {
  lw::CreateGlobalCloseEvent();
  const int subscribers = static_cast<int>(state.range(0));
  DataSetRig rig;
  if (!rig.Build(subscribers)) {
    state.SkipWithError("set-up failed");
    rig.TearDown();
    return;
  }
  int64_t value = 0;
  for (auto _ : state) {
    if (!rig.Write(++value)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  rig.TearDown();
  // Each subscriber has to read each write: 100 writes with 16 subscribers must give 1600 reads.
  if (rig.reads.load() != value * subscribers) state.SkipWithError("a subscriber missed a write");
  state.SetItemsProcessed(state.iterations());
}

// The reference: one writer, n readers, a generation counter under one mutex.
void DataSetNotifyRef(benchmark::State& state) {
  const int subscribers = static_cast<int>(state.range(0));
  std::mutex mutex;
  std::condition_variable readersWake;
  std::condition_variable writerWake;
  int64_t generation = 0;
  int64_t shared = 0;
  int pending = 0;
  bool stop = false;
  std::atomic<int64_t> reads{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < subscribers; ++i) {
    threads.emplace_back([&] {
      int64_t seen = 0;
      std::unique_lock<std::mutex> lock(mutex);
      for (;;) {
        // Comparing generations covers a thread that starts waiting after the broadcast: with
        // generation 1 and seen 0 it does not sleep.
        readersWake.wait(lock, [&] { return stop || generation != seen; });
        if (stop) return;
        seen = generation;
        benchmark::DoNotOptimize(shared);
        reads.fetch_add(1, std::memory_order_relaxed);
        if (--pending == 0) writerWake.notify_one();
      }
    });
  }
  int64_t value = 0;
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    // pending starts at 0, so the first write passes at once; later ones wait for the last reader,
    // so no reader skips a generation.
    writerWake.wait(lock, [&] { return pending == 0; });
    shared = ++value;
    ++generation;
    pending = subscribers;
    readersWake.notify_all();
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Readers test stop before reading, so the last write has to be fully read before stop is set.
    writerWake.wait(lock, [&] { return pending == 0; });
    stop = true;
    readersWake.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  state.SetItemsProcessed(state.iterations());
}

// The argument runs through 1, 4, 16 and 64. Real time is used because much of the work happens on
// other threads, which the benchmark thread's own CPU time would not show.
BENCHMARK(DataSetNotifyOurs)
    ->Name("DataSetNotify/ours")
    ->ArgName("subscribers")
    ->RangeMultiplier(4)
    ->Range(1, 64)
    ->UseRealTime();
BENCHMARK(DataSetNotifyRef)
    ->Name("DataSetNotify/ref")
    ->ArgName("subscribers")
    ->RangeMultiplier(4)
    ->Range(1, 64)
    ->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN();
