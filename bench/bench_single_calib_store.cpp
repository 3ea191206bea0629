// The single calibration's store: a record whose images borrow the session's plane buffers (a
// 1920 x 1080 camera map of four planes and a projector map of three, three floats per pixel)
// written into MANAGE_ABSRESOURCE, which keeps its own copy, replacing the display's previous
// record. The reference is one memcpy of the same plane bytes into buffers made beforehand.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/agents/agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"

namespace {

using namespace LWRunTimeEnvironement;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint32_t kTimeout = 10000;

class BenchAgent : public CLWAgent {};

void MakeMap(lw::SLWImage* image, int32_t planes) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 0);
  for (int32_t p = 0; p < planes; ++p) {
    lw::SLWImageBuffer* plane = image->planes.data[p];
    auto* values = reinterpret_cast<float*>(plane->data);
    for (size_t i = 0; i < plane->size / sizeof(float); ++i)
      values[i] = static_cast<float>(i % 997);
    plane->state = 1;
  }
}

struct StoreRig {
  lw::SLWCoreRuntime core;
  BenchAgent owner;
  CLWDS_AbstractResources store;
  lw::SLWImage cameraMap;
  lw::SLWImage projectorMap;

  StoreRig() {
    CLWAgentCreateParam ownerParam;
    ownerParam.SetName("IDLE");
    ownerParam.entityId = 1;
    ownerParam.core = &core;
    ownerParam.timeout = kTimeout;
    owner.Create(&ownerParam);
    CLWDataSetCreateParam param;
    param.SetName(kDataSetNameAbstractResources);
    param.entityId = 2;
    param.core = &core;
    param.timeout = kTimeout;
    param.pOwner = &owner;
    store.Create(&param);
    MakeMap(&cameraMap, 4);
    MakeMap(&projectorMap, 3);
  }

  // As the session stores: the record's images take the maps' planes for the write only.
  int Store() {
    lw::SLWCalibData record;
    record.PrjInfo.resID = 0;
    record.PrjInfo.uidStr[0] = u'D';
    record.name[0] = u'D';
    lw::SLWWarpGrid::InitRegular(&record.VCDef, 1.0f, lw::kGridTopoRegular, 0, 2, 2);
    const struct {
      lw::SLWImage* into;
      const lw::SLWImage* from;
    } images[] = {{&record.PrjBmp, &projectorMap}, {&record.CamBmp, &cameraMap}};
    for (const auto& image : images) {
      image.into->desc = image.from->desc;
      for (int32_t p = 0; p < image.from->planes.count; ++p) {
        image.into->planes.PushBack(image.from->planes.data[p]);
      }
    }
    const int number = store.WriteChannel(kChannelCalibEntry, &record, &owner);
    for (const auto& image : images) image.into->planes.count = 0;
    return number;
  }
};

StoreRig& Rig() {
  static StoreRig rig;
  return rig;
}

void StoreRecord(benchmark::State& state) {
  StoreRig& rig = Rig();
  if (rig.Store() < 0) state.SkipWithError("the store refused the record");
  for (auto _ : state) benchmark::DoNotOptimize(rig.Store());
}
BENCHMARK(StoreRecord)->Name("single_calib_store/ours")->Unit(benchmark::kMillisecond);

void CopyPlanes(benchmark::State& state) {
  StoreRig& rig = Rig();
  std::vector<std::vector<uint8_t>> copies;
  for (const lw::SLWImage* image : {&rig.cameraMap, &rig.projectorMap}) {
    for (int32_t p = 0; p < image->planes.count; ++p) {
      copies.emplace_back(image->planes.data[p]->size);
    }
  }
  for (auto _ : state) {
    size_t next = 0;
    for (const lw::SLWImage* image : {&rig.cameraMap, &rig.projectorMap}) {
      for (int32_t p = 0; p < image->planes.count; ++p, ++next) {
        std::memcpy(copies[next].data(), image->planes.data[p]->data, copies[next].size());
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CopyPlanes)->Name("single_calib_store/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
