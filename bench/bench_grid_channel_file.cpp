// One channel of a 1920 x 1080 display map read from its text file, next to a plain parse of the
// same text with std::from_chars into the same image: what the reader adds is its line handling
// and its checks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/formats/grid_channel_file.h"
#include "core/imaging/images/image.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The map file, written once: content coordinates with three decimals, a few holes.
const std::string& MapPath() {
  static const std::string* path = [] {
    auto* made = new std::string("/tmp/lw_bench_grid_" + std::to_string(getpid()) + ".txt");
    FILE* out = std::fopen(made->c_str(), "wb");
    std::fprintf(out, "%d\r\n%d\r\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if ((x + y) % 97 == 0) {
          std::fputs("-1 ", out);
        } else {
          std::fprintf(out, "%.3f ", x * 1.001 + y * 0.25);
        }
      }
      std::fputs("\r\n", out);
    }
    std::fclose(out);
    std::atexit([] { std::remove(MapPath().c_str()); });
    return made;
  }();
  return *path;
}

void BM_GridChannelFile_ours(benchmark::State& state) {
  const std::string& path = MapPath();
  for (auto _ : state) {
    lw::SLWImage image;
    if (lw::ReadGridChannelFile(path.c_str(), &image, 0) != 1) {
      state.SkipWithError("ReadGridChannelFile failed");
      break;
    }
    benchmark::DoNotOptimize(image);
  }
}

// The whole file read, the two size lines and every value parsed with std::from_chars into a
// three-channel float buffer, each value stored and adding 0.6 to the third channel.
void BM_GridChannelFile_ref(benchmark::State& state) {
  const std::string& path = MapPath();
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* p = text.data();
    const char* end = p + text.size();
    auto skip = [&] {
      while (p < end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
    };
    int width = 0, height = 0;
    skip();
    p = std::from_chars(p, end, width).ptr;
    skip();
    p = std::from_chars(p, end, height).ptr;
    std::vector<float> pixels(static_cast<size_t>(width) * height * 3, 0.0f);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
      skip();
      float value = 0.0f;
      p = std::from_chars(p, end, value).ptr;
      if (value >= 0.0f) {
        pixels[3 * i] = value;
        pixels[3 * i + 2] += 0.6f;
      }
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

BENCHMARK(BM_GridChannelFile_ref)->Name("GridChannelFile1080p/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridChannelFile_ours)
    ->Name("GridChannelFile1080p/ours")
    ->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
