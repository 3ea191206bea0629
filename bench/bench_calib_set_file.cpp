// Saving and loading a calibration set of one and of two displays, each with four full-HD float
// maps of smooth values (33 MB a display, the size of the sets of real rigs), through the set file
// (compressed blocks, level 6) next to zlib's compress2 and uncompress of the same blocks, one
// after the other, into buffers made beforehand.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/api/calibset/calib_set_file_blocks.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/xml_dom.h"

namespace {

// Times writing a set of smooth float maps to a file and reading it back, each beside bare zlib
// calls on the same maps. TheMaps and Stored build the inputs once, and the benchmarks share them.
// Saving gets a new document and file for each iteration, made with the clock stopped; loading
// reads one stored file again and again. Saving runs with one and with two displays, loading with
// two.
constexpr int kMapsPerDisplay = 4;
constexpr int kMostDisplays = 2;
constexpr size_t kMapFloats = size_t{1920} * 1080;
constexpr int kLevel = 6;

struct Maps {
  std::vector<std::vector<float>> maps;
  Maps() {
    for (int d = 0; d < kMostDisplays * kMapsPerDisplay; ++d) {
      std::vector<float>& map = maps.emplace_back(kMapFloats);
      for (size_t i = 0; i < kMapFloats; ++i) {
        const float x = static_cast<float>(i % 1920) / 1920.f;
        const float y = static_cast<float>(i / 1920) / 1080.f;
        // Rounding to steps of 1/4096 clears the low mantissa bits, which helps the maps compress:
        // 0.3 becomes 1229 / 4096, about 0.30005. The map's index d shifts the wave, so the maps
        // differ from each other.
        map[i] =
            std::round((x + 0.02f * std::sin(6.f * y + static_cast<float>(d))) * 4096.f) / 4096.f;
      }
    }
  }
  size_t Bytes() const { return kMapFloats * sizeof(float); }
};

const Maps& TheMaps() {
  static const Maps maps;
  return maps;
}

// The maps of a set of the benchmark's number of displays.
size_t MapCount(int displays) {
  return static_cast<size_t>(displays) * kMapsPerDisplay;
}

void BuildSet(lwos::xml::Document* document, int displays) {
  *document = lwos::xml::Document();
  document->AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
  lwos::xml::Node lumacore = lw::AppendRecordElement(document->AppendElement("orvane"), "lumacore");
  for (int d = 0; d < displays; ++d) {
    lwos::xml::Node set = lw::AppendRecordElement(lumacore, "CalibSet");
    for (size_t m = 0; m < kMapsPerDisplay; ++m) {
      // Each display takes the next run of four maps: display 1, map 2 is maps[6]. More displays
      // than kMostDisplays would index past the end.
      const std::vector<float>& map = TheMaps().maps[static_cast<size_t>(d) * kMapsPerDisplay + m];
      lw::AppendDataBlock(set, map.data(), map.size() * sizeof(float));
    }
  }
  lw::CalibSetFile::AppendPadding(document);
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

void BM_SaveSet_ours(benchmark::State& state) {
  lw::CalibSetBlockParam param;
  param.level = kLevel;
  for (auto _ : state) {
    state.PauseTiming();
    lwos::xml::Document document;
    // Write gets the document through a non-const pointer, so each iteration hands it a newly
    // built one and an empty file.
    BuildSet(&document, static_cast<int>(state.range(0)));
    File file(std::tmpfile(), &std::fclose);
    state.ResumeTiming();
    benchmark::DoNotOptimize(lw::CalibSetFile::Write(&document, file.get(), param));
  }
}
BENCHMARK(BM_SaveSet_ours)->Name("SaveSet/ours")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SaveSet_ref(benchmark::State& state) {
  const Maps& maps = TheMaps();
  // The buffers have the raw size, which is less than zlib's worst case, so this relies on the
  // maps shrinking; compress2 returns Z_BUF_ERROR when the output does not fit.
  std::vector<std::vector<uint8_t>> out(MapCount(static_cast<int>(state.range(0))),
                                        std::vector<uint8_t>(maps.Bytes()));
  for (auto _ : state) {
    for (size_t d = 0; d < out.size(); ++d) {
      // Holds the buffer's room on entry and the bytes written on return, so it must be set again
      // for each call.
      uLongf produced = out[d].size();
      benchmark::DoNotOptimize(compress2(out[d].data(), &produced,
                                         reinterpret_cast<const Bytef*>(maps.maps[d].data()),
                                         static_cast<uLong>(maps.Bytes()), kLevel));
    }
  }
}
BENCHMARK(BM_SaveSet_ref)->Name("SaveSet/ref")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The stored file of two displays, once, and the compressed blocks as the reference inflates them.
struct StoredSet {
  File file{std::tmpfile(), &std::fclose};
  std::vector<std::vector<uint8_t>> blocks;
  StoredSet() {
    lwos::xml::Document document;
    BuildSet(&document, kMostDisplays);
    lw::CalibSetBlockParam param;
    param.level = kLevel;
    lw::CalibSetFile::Write(&document, file.get(), param);
    // Takes the same maps at the same level as the file, so that both load benchmarks have equal
    // data to inflate.
    for (const std::vector<float>& map : TheMaps().maps) {
      std::vector<uint8_t>& block = blocks.emplace_back(TheMaps().Bytes());
      uLongf produced = block.size();
      compress2(block.data(), &produced, reinterpret_cast<const Bytef*>(map.data()),
                static_cast<uLong>(TheMaps().Bytes()), kLevel);
      // The reference passes the block's size to uncompress as the input length, so the unused
      // tail has to go.
      block.resize(produced);
    }
  }
};

const StoredSet& Stored() {
  static const StoredSet stored;
  return stored;
}

std::vector<std::vector<uint8_t>> MapBuffers() {
  return std::vector<std::vector<uint8_t>>(TheMaps().maps.size(),
                                           std::vector<uint8_t>(TheMaps().Bytes()));
}

void BM_LoadSet_ours(benchmark::State& state) {
  const StoredSet& stored = Stored();
  std::vector<std::vector<uint8_t>> out = MapBuffers();
  for (auto _ : state) {
    // The file is shared and keeps its position after the write and after each read, so it has to
    // go back to the start before Read.
    std::rewind(stored.file.get());
    lwos::xml::Document document;
    lw::BinSectionMap blocks;
    uint32_t error = 0;
    benchmark::DoNotOptimize(lw::CalibSetFile::Read(stored.file.get(), &document, &blocks, &error));
    const lwos::xml::NodeList data = document.SelectNodes("//data");
    for (size_t d = 0; d < data.size(); ++d) {
      // The index also picks the buffer: out holds eight, one for each block that BuildSet
      // appended for the two displays.
      benchmark::DoNotOptimize(lw::TakeDataBlock(data[d], &blocks, out[d].data(), out[d].size()));
    }
  }
}
BENCHMARK(BM_LoadSet_ours)->Name("LoadSet/ours")->Unit(benchmark::kMillisecond);

void BM_LoadSet_ref(benchmark::State& state) {
  const StoredSet& stored = Stored();
  std::vector<std::vector<uint8_t>> out = MapBuffers();
  for (auto _ : state) {
    for (size_t d = 0; d < out.size(); ++d) {
      uLongf produced = out[d].size();
      benchmark::DoNotOptimize(uncompress(out[d].data(), &produced, stored.blocks[d].data(),
                                          static_cast<uLong>(stored.blocks[d].size())));
    }
  }
}
BENCHMARK(BM_LoadSet_ref)->Name("LoadSet/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
