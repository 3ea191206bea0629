// The warp/blend file of one 1920 x 1080 display with its warp and blend maps, written by the
// export, next to the same bytes written with one fwrite plus the blend image encoded as BMP by
// OpenCV: what the writer adds is its per-row point conversion, its header and the atomic
// replacement of the file.
//
// The writer flushes every file to disk before it replaces the old one (without that, a crash
// could leave neither), so the reference of the goal pair flushes too (fsync): a reference that
// leaves its bytes in the page cache measures the disk, not the writer. Two more references show
// the parts: the same bytes replaced atomically by hand (temporary, fsync, rename, folder
// fsync), which is what the replacement itself costs, and the bytes not flushed at all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/bench_ratio.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const std::string& Folder() {
  static const std::string* folder = [] {
    auto* made = new std::string("/tmp/lw_bench_lbx_" + std::to_string(getpid()) + "/");
    std::filesystem::create_directories(*made);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return made;
  }();
  return *folder;
}

// The export calibration of one display: a warp map with content coordinates and a few
// invalid points, a blend map falling off towards the right edge.
struct Export {
  lw::SLWExportCalib calib;
  lw::SLWExportOpDef task;
  lw::SLWWarpBlendWriter writer;

  Export() {
    lw::InitExportOpDef(&task);
    task.tFormat = 2;
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", Folder().c_str());
    std::snprintf(task.szFileName, sizeof task.szFileName, "wall");
    writer.compoundCount = 1;
    writer.coreName = "bench";
    auto* display = new lw::SLWExportDisplay();
    lw::AddExportDisplay(display, &calib);
    display->compound.PrjInfo.iWord0 = 1;
    display->compound.PrjInfo.descStr[0] = u'D';
    lw::SLWImage* image = &display->images[lw::kExportMapImage];
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "map", kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 2, 0, 0, 0);
    lw::SLWImage::Create(image, &desc, 1);
    lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(image, 0);
    lw::SLWImageBuffer* blend = lw::SLWImage::GetPlane(image, 1);
    for (int r = 0; r < kHeight; ++r) {
      auto* w = reinterpret_cast<float*>(warp->rows[r]);
      auto* b = reinterpret_cast<float*>(blend->rows[r]);
      for (int c = 0; c < kWidth; ++c) {
        w[3 * c] = static_cast<float>(c) / kWidth;
        w[3 * c + 1] = static_cast<float>(r) / kHeight;
        w[3 * c + 2] = (c + r) % 101 == 0 ? 0.0f : 1.0f;
        for (int k = 0; k < 3; ++k) b[3 * c + k] = 1.0f - 0.8f * c / kWidth;
      }
    }
    warp->state = 1;
    blend->state = 1;
  }
};

Export& TheExport() {
  static Export* made = new Export();
  return *made;
}

void BM_WarpBlendFile_ours(benchmark::State& state) {
  Export& e = TheExport();
  for (auto _ : state) {
    lw::SLWExportFileEntries files;
    int32_t error = 0;
    if (lw::WriteWarpBlendFile(&files, &e.writer, &e.calib, &e.task, &error) != 1) {
      state.SkipWithError("WriteWarpBlendFile failed");
      break;
    }
    lw::ReleaseExportFileEntries(&files);
  }
}

enum class Flush { kNone, kFile, kReplace };

// The container, block header and payload prepared beforehand and written with one fwrite, then
// the blend map converted to 8 bits and encoded as BMP by OpenCV and written behind it.
void WriteReference(benchmark::State& state, Flush flush) {
  Export& e = TheExport();
  const lw::SLWImage* image = &e.calib.displays.head->images[lw::kExportMapImage];
  std::vector<uint8_t> bytes(16 + lw::kWarpBlockHeaderBytes + size_t{kWidth} * kHeight * 16);
  const lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(image, 0);
  auto* points = reinterpret_cast<float*>(bytes.data() + 16 + lw::kWarpBlockHeaderBytes);
  const auto* source = reinterpret_cast<const float*>(warp->data);
  for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
    points[4 * i] = source[3 * i];
    points[4 * i + 1] = source[3 * i + 1];
    points[4 * i + 2] = source[3 * i + 2];
  }
  const cv::Mat blend(kHeight, kWidth, CV_32FC3, lw::SLWImage::GetPlane(image, 1)->data);
  const std::string path = Folder() + "ref.lbx";
  const std::string temporary = Folder() + ".ref.lbx.tmp";
  for (auto _ : state) {
    FILE* out = std::fopen(flush == Flush::kReplace ? temporary.c_str() : path.c_str(), "wb");
    std::fwrite(bytes.data(), bytes.size(), 1, out);
    cv::Mat grey;
    blend.convertTo(grey, CV_8UC3, 255.0);
    std::vector<uint8_t> bmp;
    cv::imencode(".bmp", grey, bmp);
    std::fwrite(bmp.data(), bmp.size(), 1, out);
    if (flush != Flush::kNone) {
      std::fflush(out);
      fsync(fileno(out));
    }
    std::fclose(out);
    if (flush == Flush::kReplace) {
      std::rename(temporary.c_str(), path.c_str());
      const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY);
      fsync(folder);
      close(folder);
    }
  }
}

void BM_WarpBlendFile_ref(benchmark::State& state) {
  WriteReference(state, Flush::kFile);
}
void BM_WarpBlendFileReplaced_ref(benchmark::State& state) {
  WriteReference(state, Flush::kReplace);
}
void BM_WarpBlendFileUnsynced_ref(benchmark::State& state) {
  WriteReference(state, Flush::kNone);
}

}  // namespace

BENCHMARK(BM_WarpBlendFile_ref)
    ->Name("WarpBlendFile1080p/ref")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBlendFile_ours)
    ->Name("WarpBlendFile1080p/ours")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBlendFileReplaced_ref)
    ->Name("WarpBlendFileReplaced1080p/ref")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBlendFile_ours)
    ->Name("WarpBlendFileReplaced1080p/ours")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBlendFileUnsynced_ref)
    ->Name("WarpBlendFileUnsynced1080p/ref")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpBlendFile_ours)
    ->Name("WarpBlendFileUnsynced1080p/ours")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
