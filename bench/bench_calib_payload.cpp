// Reading a compound's calibration payload from a stored set: a 64 x 64 warp grid, full-HD
// projector and camera images and a full-HD 3D map, compressed, through the payload reader (each
// block inflated in place into the record's grid and planes) next to zlib's uncompress of the
// same blocks into buffers made beforehand.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/stored_blocks.h"
#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/xml_dom.h"

namespace {

// Writes one calibration record with a grid and three images into an XML document, stores its
// blocks and times getting them back. Stored builds all this once, and both benchmarks share it.
// Each iteration works on a fresh copy of the block map, made with the clock stopped, so the
// copying stays out of both results.
void FillImage(lw::SLWImage* image, const char* name, int32_t format, uint32_t seed) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, name, 1920, 1080, format, 1, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  lw::SLWImageBuffer* plane = image->planes.data[0];
  uint32_t noise = seed;
  for (uint32_t i = 0; i < plane->size; ++i) {
    noise = noise * 1103515245u + 12345u;
    // The ramp gives 0 to 239 and the top three noise bits 0 to 7, so the sum is at most 246 and
    // fits a byte. Dividing by 3 gives the three bytes of a BGR pixel the same ramp value.
    plane->data[i] = static_cast<uint8_t>((i / 3 % 1920) / 8 + (noise >> 29));
  }
  plane->state = 1;
}

struct StoredPayload {
  lwos::xml::Document document;
  lwos::xml::Node element;
  lw::BinSectionMap blocks;
  std::vector<uint64_t> rawSizes;
  // Held by pointer, so that the const object from Stored can still hand the reader a non-const
  // compound.
  std::unique_ptr<lw::SLWCalibCompound> compound = std::make_unique<lw::SLWCalibCompound>();

  StoredPayload() {
    lw::SLWCalibData record;
    lw::SLWWarpGrid::InitRegular(&record.VCDef, 1.7777778f, lw::kGridTopoRegular, 2, 64, 64);
    FillImage(&record.PrjBmp, "prj", lw::LW_PF_BGR24, 1);
    FillImage(&record.CamBmp, "cam", lw::LW_PF_BGR24, 2);
    FillImage(&record.Map3DBmp, "map", lw::LW_PF_GREY8, 3);
    element = document.AppendElement("CalibSet");
    lw::WriteCalibPayload(&record, element, 0);
    for (const lw::SLWImage* image : {&record.PrjBmp, &record.CamBmp, &record.Map3DBmp}) {
      rawSizes.push_back(image->planes.data[0]->size);
    }
    rawSizes.push_back(record.VCDef.points.count * sizeof(lw::SLWGridEntry));
    blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  }

  lw::BinSectionMap Copy() const { return lw::bench::CopyBlocks(blocks); }
};

const StoredPayload& Stored() {
  static const StoredPayload stored;
  return stored;
}

void BM_ReadCalibPayload_ours(benchmark::State& state) {
  const StoredPayload& stored = Stored();
  // The record outlives the iterations, so from the second one on the reader is given a record
  // that it has filled before.
  lw::SLWCalibData record;
  for (auto _ : state) {
    state.PauseTiming();
    lw::BinSectionMap blocks = stored.Copy();
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        lw::ReadCalibPayload(&record, stored.element, stored.compound.get(), &blocks));
  }
}
BENCHMARK(BM_ReadCalibPayload_ours)->Name("ReadCalibPayload/ours")->Unit(benchmark::kMillisecond);

void BM_ReadCalibPayload_ref(benchmark::State& state) {
  const StoredPayload& stored = Stored();
  uint64_t largest = 0;
  for (uint64_t size : stored.rawSizes) largest = std::max(largest, size);
  // Nothing here ties rawSizes to the order of the block map, so each buffer gets the largest
  // size, that of a BGR image with 1920 * 1080 * 3 = 6220800 bytes, and a block fits whichever
  // buffer it meets.
  std::vector<std::vector<uint8_t>> out(stored.blocks.size(), std::vector<uint8_t>(largest));
  for (auto _ : state) {
    state.PauseTiming();
    lw::BinSectionMap blocks = stored.Copy();
    state.ResumeTiming();
    benchmark::DoNotOptimize(lw::bench::InflateEach(blocks, &out));
  }
}
BENCHMARK(BM_ReadCalibPayload_ref)->Name("ReadCalibPayload/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
