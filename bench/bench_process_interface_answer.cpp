// The process interface's answer writer on a host's task buffer of 64,000 small members whose
// last one takes the answer, next to a plain walk of the same member table that finds the member
// and copies the answer in (the least any writer has to do).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/api/exports/process_interface.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace {

constexpr uint32_t kMembers = 64'000;
constexpr int32_t kAnswerType = lw::kIpcMemberSettingsRequest;  // 12 bytes
constexpr uint32_t kMemberSize = 12;

// n - 1 members of another type, then the one the answer goes into.
std::vector<uint8_t> TaskBuffer() {
  std::vector<uint8_t> bytes(4 + 8 * kMembers + kMemberSize * kMembers, 0);
  std::memcpy(bytes.data(), &kMembers, 4);
  for (uint32_t i = 0; i < kMembers; ++i) {
    const int32_t type = i + 1 == kMembers ? kAnswerType : lw::kIpcMemberContentReference;
    std::memcpy(bytes.data() + 4 + 8 * i, &kMemberSize, 4);
    std::memcpy(bytes.data() + 8 + 8 * i, &type, 4);
  }
  return bytes;
}

void AnswerOurs(benchmark::State& state) {
  lw::SLWProcessInterface pi;
  pi.bConnected = 1;  // bound without a host: no worker, no mapping
  pi.currentTask = lw::kIpcTaskCalibrateOnePc;
  pi.payload = TaskBuffer();
  lw::SLWUMA_GUICtrlData block;
  const uint8_t answer[kMemberSize] = {18, 0, 0, 0, 1};
  lw::CreateGUICtrlInitBuffer(&block, kAnswerType, answer, sizeof answer);
  for (auto _ : state) {
    if (pi.WriteAnswerMember(block, lw::kIpcTaskCalibrateOnePc, nullptr, 0) != 1) {
      state.SkipWithError("no answer written");
      break;
    }
    benchmark::ClobberMemory();
  }
  block.Free();
  pi.bConnected = 0;
}

void AnswerRef(benchmark::State& state) {
  std::vector<uint8_t> payload = TaskBuffer();
  const uint8_t answer[kMemberSize] = {18, 0, 0, 0, 1};
  for (auto _ : state) {
    uint32_t count = 0;
    std::memcpy(&count, payload.data(), 4);
    uint64_t offset = 4 + uint64_t{8} * count;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t size = 0;
      int32_t type = 0;
      std::memcpy(&size, payload.data() + 4 + 8 * i, 4);
      std::memcpy(&type, payload.data() + 8 + 8 * i, 4);
      if (type == kAnswerType && size == kMemberSize) {
        std::memcpy(payload.data() + offset, answer, sizeof answer);
        break;
      }
      offset += size;
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK(AnswerOurs)->Name("answer_member/ours");
BENCHMARK(AnswerRef)->Name("answer_member/ref");

}  // namespace

LW_BENCHMARK_MAIN();
