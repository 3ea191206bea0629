// Image members of the GUI relay on a 1920 x 1080 camera frame: the plain copy behind its bitmap
// header, the integer downscale the image transport asks for, the float-to-byte conversion of a
// camera image and the deep copy of the finished block, each next to the OpenCV call (or memcpy)
// doing the same pixel work on the same buffers (the conversion's convertTo on OpenCV's threads,
// as ours runs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/parallel_convert.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace {

using LWRunTimeEnvironement::ConvertImageToMember;
using LWRunTimeEnvironement::SLWMemberBuildContext;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame {
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer plane;
  explicit Frame(int32_t format) {
    lw::SLWImageDesc::Set(&desc, "camera", kWidth, kHeight, format, 1, 0, 0, 0);
    desc.tContent = 13;
    lw::SLWImageBuffer::Alloc(&plane, static_cast<uint32_t>(desc.BytPerBm), kHeight, 1);
    plane.state = 1;
    cv::Mat bytes(1, static_cast<int>(plane.size), CV_8UC1, plane.data);
    cv::randu(bytes, cv::Scalar::all(0), cv::Scalar::all(255));
    if (desc.tChannel == 3) {  // floats: keep them in 0..1
      auto* values = reinterpret_cast<float*>(plane.data);
      for (size_t i = 0; i < plane.size / 4; ++i) values[i] = static_cast<float>(i % 977) / 977.0f;
    }
  }
  ~Frame() { lw::SLWImageBuffer::Free(&plane); }
  cv::Mat Mat(int type) const { return cv::Mat(kHeight, kWidth, type, plane.data, desc.BytPerLn); }
};

void Convert(benchmark::State& state, int32_t format, bool downScale, bool camera) {
  Frame frame(format);
  SLWMemberBuildContext context;
  context.imageTransport.bDownScale = downScale ? 1 : 0;
  lw::SLWUMA_GUICtrlData member;
  lw::CreateGUICtrlInitBuffer(&member, 5, nullptr, 0);
  for (auto _ : state) {
    if (ConvertImageToMember(&context, &member, frame.desc, &frame.plane, camera, true) != 1) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  member.Free();
}

void PlainOurs(benchmark::State& state) {
  Convert(state, lw::LW_PF_BGR24, false, false);
}
void PlainRef(benchmark::State& state) {
  Frame frame(lw::LW_PF_BGR24);
  std::vector<uint8_t> work(40 + frame.plane.size);
  for (auto _ : state) {
    std::memcpy(work.data() + 40, frame.plane.data, frame.plane.size);
    benchmark::ClobberMemory();
  }
}

void DownScaleOurs(benchmark::State& state) {
  Convert(state, lw::LW_PF_BGR24, true, false);
}
void DownScaleRef(benchmark::State& state) {
  Frame frame(lw::LW_PF_BGR24);
  cv::Mat source = frame.Mat(CV_8UC3);
  cv::Mat reduced(kHeight / 2, kWidth / 2, CV_8UC3);
  for (auto _ : state) {
    cv::resize(source, reduced, reduced.size(), 0, 0, cv::INTER_NEAREST);
    benchmark::ClobberMemory();
  }
}

void FloatOurs(benchmark::State& state) {
  Convert(state, lw::LW_PF_FLOAT_RGB, false, true);
}
void FloatRef(benchmark::State& state) {
  Frame frame(lw::LW_PF_FLOAT_RGB);
  cv::Mat source = frame.Mat(CV_32FC3);
  cv::Mat bytes(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    lwbench::ParallelConvertTo(source, bytes, CV_8UC3, 255.0);
    benchmark::ClobberMemory();
  }
}

void DeepCopyOurs(benchmark::State& state) {
  Frame frame(lw::LW_PF_BGR24);
  SLWMemberBuildContext context;
  lw::SLWUMA_GUICtrlData member, copy;
  lw::CreateGUICtrlInitBuffer(&member, 5, nullptr, 0);
  ConvertImageToMember(&context, &member, frame.desc, &frame.plane, false, true);
  for (auto _ : state) {
    if (lw::CopyGUICtrlData(&copy, &member) != 1) {
      state.SkipWithError("copy failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  member.Free();
  copy.Free();
}
void DeepCopyRef(benchmark::State& state) {
  Frame frame(lw::LW_PF_BGR24);
  std::vector<uint8_t> block(40 + frame.plane.size, 1);
  std::vector<uint8_t> copy(block.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), block.data(), block.size());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(PlainOurs)->Name("ImageMember/plain/ours");
BENCHMARK(PlainRef)->Name("ImageMember/plain/ref");
BENCHMARK(DownScaleOurs)->Name("ImageMember/downscaled/ours");
BENCHMARK(DownScaleRef)->Name("ImageMember/downscaled/ref");
BENCHMARK(FloatOurs)->Name("ImageMember/float_to_8bit/ours");
BENCHMARK(FloatRef)->Name("ImageMember/float_to_8bit/ref");
BENCHMARK(DeepCopyOurs)->Name("ImageMember/deep_copy/ours");
BENCHMARK(DeepCopyRef)->Name("ImageMember/deep_copy/ref");

}  // namespace

LW_BENCHMARK_MAIN();
