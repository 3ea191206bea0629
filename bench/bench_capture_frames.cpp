// Camera frames on their way to the grabber: one 1920 x 1080 YUY2 frame into 24-bit BGR against
// the vision library's colour conversion, and one 1920 x 1080 MJPG frame decoded into 24-bit BGR
// against the vision library's image decoder.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "platform/capture/frame_convert.h"

namespace {

namespace cap = lwos::capture;

// Times the turning of one camera frame into packed BGR bytes, with a pair of benchmarks for
// uncompressed and for compressed input. The input is built once before the timed loop, wrapped in
// a frame descriptor on our side, and converted again in each turn into the same output buffer, so
// neither building nor allocating that buffer is timed.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

cv::Mat Yuy2Frame() {
  cv::Mat frame(kHeight, kWidth, CV_8UC2);
  cv::randu(frame, 16, 236);
  return frame;
}

// A camera-like picture (smooth gradients and some texture) compressed as the cameras do.
std::vector<uint8_t> MjpgFrame() {
  cv::Mat picture(kHeight, kWidth, CV_8UC3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The largest values are 1919 / 8 = 239 and 1079 / 5 = 215, so both gradients fit a byte
      // without wrapping; x ^ y can reach 2047 and needs the mask.
      picture.at<cv::Vec3b>(y, x) = {static_cast<uint8_t>(x / 8), static_cast<uint8_t>(y / 5),
                                     static_cast<uint8_t>((x ^ y) & 0xFF)};
    }
  }
  std::vector<uint8_t> bytes;
  cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 85});
  return bytes;
}

// Stores the caller's pointer, so the buffer has to outlive the returned frame.
cap::CaptureFrame FrameOf(uint32_t fourcc, const uint8_t* data, size_t size, uint32_t stride) {
  cap::CaptureFrame frame;
  frame.data = data;
  frame.size = size;
  frame.format = {fourcc, kWidth, kHeight, 1, 30};
  frame.stride = stride;
  return frame;
}

void BM_Yuy2ToBgr24_ours(benchmark::State& state) {
  const cv::Mat yuy2 = Yuy2Frame();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * 3 * kHeight);
  const cap::CaptureFrame frame =
      FrameOf(cap::kFormatYuyv, yuy2.data, yuy2.total() * yuy2.elemSize(), kWidth * 2);
  // Rows are packed: 1920 * 3 = 5760 bytes each, 6220800 in all, which is the size of out.
  const cap::RgbTarget target{out.data(), out.size(), kWidth * 3, 3, false};
  for (auto _ : state) {
    cap::ConvertFrameToRgb(frame, target);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Yuy2ToBgr24_ours)->Name("Yuy2ToBgr24/ours")->Unit(benchmark::kMillisecond);

void BM_Yuy2ToBgr24_ref(benchmark::State& state) {
  const cv::Mat yuy2 = Yuy2Frame();
  cv::Mat out(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    cv::cvtColor(yuy2, out, cv::COLOR_YUV2BGR_YUY2);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Yuy2ToBgr24_ref)->Name("Yuy2ToBgr24/ref")->Unit(benchmark::kMillisecond);

void BM_MjpgDecode_ours(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = MjpgFrame();
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * 3 * kHeight);
  // Compressed data has no fixed row length, hence the stride of 0.
  const cap::CaptureFrame frame = FrameOf(cap::kFormatMjpeg, jpeg.data(), jpeg.size(), 0);
  const cap::RgbTarget target{out.data(), out.size(), kWidth * 3, 3, false};
  for (auto _ : state) {
    // A failed decode ends the run with an error, since a quick refusal would otherwise be timed
    // as a fast decode.
    if (cap::ConvertFrameToRgb(frame, target) != cap::kCaptureOk) {
      state.SkipWithError("not decoded");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MjpgDecode_ours)->Name("MjpgDecode/ours")->Unit(benchmark::kMillisecond);

void BM_MjpgDecode_ref(benchmark::State& state) {
  const std::vector<uint8_t> jpeg = MjpgFrame();
  cv::Mat out(kHeight, kWidth, CV_8UC3);
  for (auto _ : state) {
    // Passing out lets the decoder reuse its pixels while size and type match.
    cv::imdecode(jpeg, cv::IMREAD_COLOR, &out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_MjpgDecode_ref)->Name("MjpgDecode/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
