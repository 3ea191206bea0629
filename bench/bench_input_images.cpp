// The current image of an input data set handed to a front end: a 1920 x 1080 24-bit picture
// into a type-5 block, next to a plain copy of its plane.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/input_images.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"

namespace {

using LWRunTimeEnvironement::CLWDataSetCreateParam;
using LWRunTimeEnvironement::CLWDS_FileLoader;

// A runtime object with a file loader's data set holding the picture.
struct Source {
  lw::SLWCoreRuntime core;
  CLWDS_FileLoader loader;
  bool ready = false;

  Source() {
    CLWDataSetCreateParam param;
    param.SetName("LOADER");
    param.entityId = 1000;
    param.core = &core;
    param.timeout = 5000;
    // The front-end object stands as the owner: the data set never calls its owner.
    param.pOwner = core.frontend.WriterIdentity();
    lw::SLWImageDesc desc;
    int error = 0;
    ready = loader.Create(&param) == 1 &&
            lw::SLWImageDesc::Set(&desc, "in", 1920, 1080, lw::LW_PF_BGR24, 1, 0, 0, -1) == 1 &&
            lw::SLWImage::Create(&loader.image, &desc, 1) == 1 &&
            core.dataSetRegistry.Add(&loader, 5000, &error) == 1;
  }
  ~Source() {
    LWRunTimeEnvironement::CLWDataSet* removed = nullptr;
    int error = 0;
    core.dataSetRegistry.RemoveByName("LOADER", &removed, 5000, &error);
  }
};

void BM_InputImage_ours(benchmark::State& state) {
  Source source;
  if (!source.ready) {
    state.SkipWithError("no data set");
    return;
  }
  lw::SLWUMA_GUICtrlData block;
  for (auto _ : state) {
    int err = 0;
    if (lw::GetCurrentInputStreamImage(source.core.frontend, &block, source.loader.entityId, &err,
                                       5000) != 1) {
      state.SkipWithError("GetCurrentInputStreamImage failed");
      break;
    }
    benchmark::DoNotOptimize(block.workBuffer);
  }
  block.Free();
}

void BM_InputImage_ref(benchmark::State& state) {
  Source source;
  if (!source.ready) {
    state.SkipWithError("no data set");
    return;
  }
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&source.loader.image, 0);
  std::vector<uint8_t> copy(plane->size);
  for (auto _ : state) {
    std::memcpy(copy.data(), plane->data, plane->size);
    benchmark::DoNotOptimize(copy.data());
  }
}

}  // namespace

BENCHMARK(BM_InputImage_ref)->Name("InputImage1080p/ref")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputImage_ours)->Name("InputImage1080p/ours")->Unit(benchmark::kMicrosecond);

LW_BENCHMARK_MAIN()
