// The MPCDI package of two 1920 x 1080 displays, written by the export, next to libzip storing
// the same files made with OpenCV's encoders (the alpha maps as PNG, the warp samples as PFM)
// and a document of the same size, synced to disk as the atomic writer syncs: what the writer
// adds is its content rectangle, its sampling and masking, the document and the deflate of the
// small files.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bench/bench_ratio.h"
#include "core/export/writers/mpcdi_export.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const std::string& Folder() {
  static const std::string* folder = [] {
    auto* made = new std::string("/tmp/lw_bench_mpcdi_" + std::to_string(getpid()) + "/");
    std::filesystem::create_directories(*made);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return made;
  }();
  return *folder;
}

// Two displays side by side, overlapping by a tenth of the content, with a few invalid points
// and a blend map falling off towards the overlap.
struct Export {
  lw::SLWExportCalib calib;
  lw::SLWExportOpDef task;

  Export() {
    lw::InitExportOpDef(&task);
    task.tFormat = 7;
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s", Folder().c_str());
    std::snprintf(task.szFileName, sizeof task.szFileName, "wall");
    calib.compound.MethDesc.fExtCalib = 0x2;
    for (int d = 0; d < 2; ++d) {
      auto* display = new lw::SLWExportDisplay();
      lw::AddExportDisplay(display, &calib);
      display->compound.PrjInfo.iSysEnum = d + 1;  // its display number: each region its own
      display->compound.PrjInfo.resID = d + 1;
      display->compound.PrjInfo.rDimX = d * kWidth;
      display->compound.PrjInfo.rDimW = kWidth;
      display->compound.PrjInfo.rDimH = kHeight;
      display->compound.PrjInfo.descStr[0] = u'D';
      lw::SLWImage* image = &display->images[1];
      lw::SLWImageDesc desc;
      lw::SLWImageDesc::Set(&desc, "map", kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 2, 0, 0, 0);
      lw::SLWImage::Create(image, &desc, 1);
      lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(image, 0);
      lw::SLWImageBuffer* blend = lw::SLWImage::GetPlane(image, 1);
      for (int r = 0; r < kHeight; ++r) {
        auto* w = reinterpret_cast<float*>(warp->rows[r]);
        auto* b = reinterpret_cast<float*>(blend->rows[r]);
        for (int c = 0; c < kWidth; ++c) {
          w[3 * c] = 0.45f * d + 0.55f * c / kWidth;
          w[3 * c + 1] = static_cast<float>(r) / kHeight;
          w[3 * c + 2] = (c + r) % 101 == 0 ? 0.0f : 1.0f;
          const float s = static_cast<float>(c) / kWidth;
          for (int k = 0; k < 3; ++k) b[3 * c + k] = d == 0 ? 1.0f - 0.8f * s : 0.2f + 0.8f * s;
        }
      }
      warp->state = 1;
      blend->state = 1;
    }
  }
};

Export& TheExport() {
  static Export* made = new Export();
  return *made;
}

void BM_Mpcdi_ours(benchmark::State& state) {
  Export& e = TheExport();
  for (auto _ : state) {
    lw::SLWExportFileEntries files;
    int32_t error = 0;
    if (lw::WriteMpcdiExport(&files, nullptr, &e.calib, &e.task, &error, nullptr) != 1) {
      state.SkipWithError("WriteMpcdiExport failed");
      break;
    }
    lw::ReleaseExportFileEntries(&files);
  }
}

void BM_Mpcdi_ref(benchmark::State& state) {
  Export& e = TheExport();
  const std::string path = Folder() + "ref.mpcdi";
  const std::string document(4000, ' ');
  // The blend maps masked by the warp maps as the package holds them.
  std::vector<cv::Mat> masked;
  for (const lw::SLWExportDisplay* d = e.calib.displays.head; d != nullptr; d = d->next) {
    const lw::SLWImage* image = &d->images[1];
    cv::Mat blend =
        cv::Mat(kHeight, kWidth, CV_32FC3, lw::SLWImage::GetPlane(image, 1)->data).clone();
    const cv::Mat warp(kHeight, kWidth, CV_32FC3, lw::SLWImage::GetPlane(image, 0)->data);
    for (int r = 0; r < kHeight; ++r) {
      for (int c = 0; c < kWidth; ++c) {
        if (!(warp.at<cv::Vec3f>(r, c)[2] > 0.5f)) blend.at<cv::Vec3f>(r, c) = cv::Vec3f();
      }
    }
    masked.push_back(blend);
  }
  for (auto _ : state) {
    std::vector<std::vector<uint8_t>> encoded;
    for (const cv::Mat& blend : masked) {
      cv::Mat bytes;
      blend.convertTo(bytes, CV_8UC3, 255.0);
      encoded.emplace_back();
      cv::imencode(".png", bytes, encoded.back());
      cv::Mat samples(20, 20, CV_32FC3, cv::Scalar(0.5f, 0.5f, 0.0f));
      encoded.emplace_back();
      cv::imencode(".pfm", samples, encoded.back());
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (size_t i = 0; i <= encoded.size(); ++i) {
      const void* data = i == 0 ? static_cast<const void*>(document.data()) : encoded[i - 1].data();
      const size_t size = i == 0 ? document.size() : encoded[i - 1].size();
      zip_source_t* source = zip_source_buffer(archive, data, size, 0);
      const zip_int64_t index = zip_file_add(archive, ("f" + std::to_string(i)).c_str(), source, 0);
      zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    FILE* out = std::fopen(path.c_str(), "rb+");
    fsync(fileno(out));
    std::fclose(out);
  }
}

}  // namespace

BENCHMARK(BM_Mpcdi_ref)->Name("MpcdiTwo1080p/ref")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpcdi_ours)->Name("MpcdiTwo1080p/ours")->UseRealTime()->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
