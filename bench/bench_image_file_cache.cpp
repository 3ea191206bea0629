// Decoding a sequence image through the image-sequence player's image-file cache against a plain
// cv::imread of the same file. Two entries alternate, so that the cache reads the file every
// time, as it does for each new frame of a playing sequence.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "bench/bench_ratio.h"
#include "core/imaging/images/image_sequence.h"

namespace {

struct SequenceFile {
  std::string path;
  SequenceFile() {
    path = (std::filesystem::temp_directory_path() /
            ("lw_bench_sequence_" + std::to_string(::getpid()) + ".png"))
               .string();
    cv::Mat image(1080, 1920, CV_8UC3);
    cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::GaussianBlur(image, image, cv::Size(0, 0), 3.0);
    cv::imwrite(path, image);
  }
  ~SequenceFile() { std::filesystem::remove(path); }
};

const SequenceFile& File() {
  static const SequenceFile file;
  return file;
}

void DecodeOurs(benchmark::State& state) {
  lw::SLWSequenceFile entries[2];
  for (int i = 0; i < 2; ++i) {
    entries[i].number = i;
    std::strncpy(entries[i].path, File().path.c_str(), sizeof entries[i].path - 1);
  }
  lw::SLWImageFileCache cache;
  int next = 0;
  for (auto _ : state) {
    lw::SLWImage* image = nullptr;
    if (cache.Load(&image, &entries[next]) != 1) {
      state.SkipWithError("Load failed");
      break;
    }
    next ^= 1;
    benchmark::DoNotOptimize(image->planes.data[0]->data);
  }
}

void DecodeRef(benchmark::State& state) {
  for (auto _ : state) {
    cv::Mat image = cv::imread(File().path, cv::IMREAD_UNCHANGED);
    benchmark::DoNotOptimize(image.data);
  }
}

}  // namespace

BENCHMARK(DecodeOurs)->Name("SequenceImageDecode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeRef)->Name("SequenceImageDecode/ref")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
