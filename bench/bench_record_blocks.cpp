// Reading the blocks of a calibration record from a stored set: a 64 x 64 warp grid and a
// full-HD camera image, compressed, through the record readers (each block inflated in place
// into the grid's points and the image's plane) next to zlib's uncompress of the same blocks
// into buffers made beforehand.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/stored_blocks.h"
#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/calibset_xml/warp_grid_record.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_xml.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/xml_dom.h"

namespace {

// One calibration record with its blocks, built once and read by both benchmarks. The grid and
// image nodes belong to document, so they are usable only as long as it lives.
struct StoredRecord {
  lwos::xml::Document document;
  lwos::xml::Node grid;
  lwos::xml::Node image;
  lw::BinSectionMap blocks;
  std::vector<uint64_t> rawSizes;

  StoredRecord() {
    lw::SLWWarpGrid source;
    lw::SLWWarpGrid::InitRegular(&source, 1.7777778f, lw::kGridTopoRegular, 2, 64, 64);
    lw::SLWImage camera;
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "camera", 1920, 1080, lw::LW_PF_BGR24, 1, 0, 0, 0);
    lw::SLWImage::Create(&camera, &desc, 1);
    lw::SLWImageBuffer* plane = camera.planes.data[0];
    // A ramp across each row plus three bits of generator noise, so the plane is neither constant
    // nor a plain repeat. The fixed seed gives the same bytes in every run. The sum stays within a
    // byte: the last column gives 1919 / 8 = 239, and the noise adds at most 7, making 246.
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < plane->size; ++i) {
      noise = noise * 1103515245u + 12345u;
      plane->data[i] = static_cast<uint8_t>((i / 3 % 1920) / 8 + (noise >> 29));
    }
    lwos::xml::Node root = document.AppendElement("CalibSet");
    grid = lw::AppendRecordElement(root, "VCDef");
    image = lw::AppendRecordElement(root, "CamBmp");
    lw::WriteWarpGridRecord(&source, grid);
    lw::WriteImageToXml(&camera, image);
    // Grid points first, then the image plane, in the order their elements were appended; the
    // reference sizes its output buffers from this list.
    rawSizes = {source.points.count * sizeof(lw::SLWGridEntry), plane->size};
    // Has to follow both record writers, since it works from the finished document's root.
    blocks = lw::testing::StoreRecordBlocks(document.Root(), true);
  }

  lw::BinSectionMap Copy() const { return lw::bench::CopyBlocks(blocks); }
};

// Built on the first call, before either benchmark's timed loop starts.
const StoredRecord& Stored() {
  static const StoredRecord stored;
  return stored;
}

void BM_ReadRecordBlocks_ours(benchmark::State& state) {
  const StoredRecord& stored = Stored();
  lw::SLWWarpGrid grid;
  lw::SLWImage image;
  for (auto _ : state) {
    // The readers get a mutable block map, so each pass starts from a fresh copy, made with the
    // clock stopped.
    state.PauseTiming();
    lw::BinSectionMap blocks = stored.Copy();
    state.ResumeTiming();
    benchmark::DoNotOptimize(lw::ReadWarpGridRecord(&grid, stored.grid, &blocks));
    benchmark::DoNotOptimize(lw::ReadImageFromXml(&blocks, &image, stored.image));
  }
}
BENCHMARK(BM_ReadRecordBlocks_ours)->Name("ReadRecordBlocks/ours")->Unit(benchmark::kMillisecond);

void BM_ReadRecordBlocks_ref(benchmark::State& state) {
  const StoredRecord& stored = Stored();
  std::vector<std::vector<uint8_t>> out;
  // Each size becomes a zero-filled buffer of that many bytes, allocated once and reused by every
  // iteration.
  for (uint64_t size : stored.rawSizes) out.emplace_back(size);
  for (auto _ : state) {
    state.PauseTiming();
    lw::BinSectionMap blocks = stored.Copy();
    state.ResumeTiming();
    benchmark::DoNotOptimize(lw::bench::InflateEach(blocks, &out));
  }
}
BENCHMARK(BM_ReadRecordBlocks_ref)->Name("ReadRecordBlocks/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
