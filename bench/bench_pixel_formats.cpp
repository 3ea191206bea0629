// Pixel-format conversions next to the vision library's own calls on full-HD and UHD images.
// Where the conversion rules differ (truncation instead of rounding, division instead of
// multiplication by 1/255, an arithmetic mean instead of luma weights, other YUV coefficients),
// the reference is OpenCV's nearest call doing the same amount of work. The conversions that are
// OpenCV's own call on our side too are labelled "overhead_": their ratio is what our dispatch
// adds, not a comparison of two implementations. convertTo runs in bands of rows on OpenCV's
// threads, as our conversions do, so that both sides use the same threads.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "bench/parallel_convert.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

using namespace lw;

struct Frame {
  SLWImageDesc desc;
  SLWImage image;
  cv::Mat mat;  // header over plane 0
  Frame(int32_t width, int32_t height, int32_t format, int32_t orientation = 0) {
    SLWImageDesc::Set(&desc, nullptr, width, height, format, 1, 0, orientation, 0);
    SLWImage::Create(&image, &desc, 1);
    SLWImageBuffer* p = SLWImage::GetFirstPlane(&image);
    // Formats OpenCV has no type for (16-bit words, packed 4:2:2) are filled as byte pairs.
    const int cvType = CvTypeOfPixelFormat(format);
    const int type = cvType >= 0 ? cvType : CV_8UC2;
    mat = cv::Mat(height, width, type, p->data, static_cast<size_t>(desc.BytPerLn));
    if (desc.tChannel == LW_CH_FLOAT) {
      cv::randu(mat, 0.0f, 1.0f);
    } else {
      cv::randu(mat, 0, 255);
    }
  }
  SLWImageBuffer* plane() { return SLWImage::GetFirstPlane(&image); }
};

int32_t Width(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(0));
}
int32_t Height(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(1));
}

void Pixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

// ConvertPixelRows against cvtColor or convertTo.
template <int32_t Dst, int32_t Src>
void OursRows(benchmark::State& state) {
  Frame src(Width(state), Height(state), Src), dst(Width(state), Height(state), Dst);
  for (auto _ : state) {
    ConvertPixelRows(Src, src.desc.Height, dst.plane()->data, Dst, dst.desc.BytPerLn,
                     src.plane()->data, src.desc.BytPerLn, src.desc.Width, nullptr);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

// ConvertImage against cvtColor, convertTo or flip.
template <int32_t Dst, int32_t Src, int32_t SrcOrientation = 0>
void OursImage(benchmark::State& state) {
  Frame src(Width(state), Height(state), Src, SrcOrientation);
  Frame dst(Width(state), Height(state), Dst);
  for (auto _ : state) {
    ConvertImage(&dst.desc, dst.plane(), src.plane()->data, &src.desc);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

template <int32_t Dst, int32_t Src, int Code>
void RefCvtColor(benchmark::State& state) {
  Frame src(Width(state), Height(state), Src), dst(Width(state), Height(state), Dst);
  for (auto _ : state) {
    cv::cvtColor(src.mat, dst.mat, Code);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

template <int32_t Dst, int32_t Src>
void RefConvertTo(benchmark::State& state) {
  Frame src(Width(state), Height(state), Src), dst(Width(state), Height(state), Dst);
  const double scale = src.desc.tChannel == LW_CH_FLOAT ? 255.0 : 1.0 / 255.0;
  for (auto _ : state) {
    lwbench::ParallelConvertTo(src.mat, dst.mat, dst.mat.type(), scale);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

void RefFlip(benchmark::State& state) {
  Frame src(Width(state), Height(state), LW_PF_BGR24), dst(Width(state), Height(state), 0);
  for (auto _ : state) {
    cv::flip(src.mat, dst.mat, 0);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

// Scaled-down preview copy (factor 3) against nearest-neighbour resizing.
void OursScaledDown(benchmark::State& state) {
  Frame src(Width(state), Height(state), LW_PF_BGR24);
  Frame dst(Width(state) / 3, Height(state) / 3, LW_PF_BGR24);
  for (auto _ : state) {
    CopyImageScaledDown(dst.plane()->data, &dst.desc, &src.desc, src.plane());
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

void RefScaledDown(benchmark::State& state) {
  Frame src(Width(state), Height(state), LW_PF_BGR24);
  Frame dst(Width(state) / 3, Height(state) / 3, LW_PF_BGR24);
  for (auto _ : state) {
    cv::resize(src.mat, dst.mat, dst.mat.size(), 0, 0, cv::INTER_NEAREST);
    benchmark::ClobberMemory();
  }
  Pixels(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

#define LW_PAIR(name, ours, ref)                                      \
  BENCHMARK(ours)->Name("pixel_formats/" name "/ours")->Apply(Sizes); \
  BENCHMARK(ref)->Name("pixel_formats/" name "/ref")->Apply(Sizes)

LW_PAIR("overhead_rows_bgr24_to_bgra32", (OursRows<1, 0>), (RefCvtColor<1, 0, cv::COLOR_BGR2BGRA>));
LW_PAIR("rows_bgr24_to_grey8", (OursRows<2, 0>), (RefCvtColor<2, 0, cv::COLOR_BGR2GRAY>));
LW_PAIR("rows_float_rgb_to_bgr24", (OursRows<0, 6>), (RefConvertTo<0, 6>));
LW_PAIR("rows_bgra32_to_float_rgba", (OursRows<7, 1>), (RefConvertTo<7, 1>));
LW_PAIR("rows_float_rgb_to_float_grey", (OursRows<8, 6>), (RefCvtColor<8, 6, cv::COLOR_BGR2GRAY>));
LW_PAIR("overhead_rows_rgb565_to_bgra32", (OursRows<1, 11>),
        (RefCvtColor<1, 11, cv::COLOR_BGR5652BGRA>));
LW_PAIR("overhead_rows_bgr24_to_rgb565", (OursRows<11, 0>),
        (RefCvtColor<11, 0, cv::COLOR_BGR2BGR565>));
LW_PAIR("overhead_image_bgra32_to_bgr24", (OursImage<0, 1>),
        (RefCvtColor<0, 1, cv::COLOR_BGRA2BGR>));
LW_PAIR("overhead_image_grey8_to_bgr24", (OursImage<0, 2>),
        (RefCvtColor<0, 2, cv::COLOR_GRAY2BGR>));
LW_PAIR("image_bgr24_to_float_rgb", (OursImage<6, 0>), (RefConvertTo<6, 0>));
LW_PAIR("image_yuy2_to_bgr24", (OursImage<0, 17>), (RefCvtColor<0, 17, cv::COLOR_YUV2BGR_YUY2>));
LW_PAIR("image_uyvy_to_bgr24", (OursImage<0, 13>), (RefCvtColor<0, 13, cv::COLOR_YUV2BGR_UYVY>));
LW_PAIR("image_bgr24_flip", (OursImage<0, 0, 1>), RefFlip);
LW_PAIR("scaled_down_by_3", OursScaledDown, RefScaledDown);

}  // namespace

LW_BENCHMARK_MAIN()
