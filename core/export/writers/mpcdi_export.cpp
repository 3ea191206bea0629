#include "core/export/writers/mpcdi_export.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/export/writers/content_rect.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/point_map_sampling.h"
#include "core/imaging/images/point_maps.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

// One file of the package: its name inside the archive and its bytes.
struct PackageFile {
  std::string name;
  std::string bytes;
  bool compress;
};

std::string Fixed(float value) {
  return ExportFormatted("%f", static_cast<double>(value));
}

// The geometry warp: (columns - 1) x (rows - 1) samples of the warp map over the region, valid
// ones as (x, 1 - y, 0), invalid ones as (NaN, NaN, 1). The PFM raster runs from the bottom row
// up, so the samples of the display's lowest row come first; together with the mirrored y the
// content's origin is the lower left corner, as the package's readers take it. Empty when the
// map cannot be sampled.
std::string PfmOf(SLWImage* image, const SLWExportRegion& region, int32_t columns, int32_t rows) {
  if (!IsExportGridSize(columns, rows)) return {};
  const size_t width = static_cast<size_t>(columns - 1);
  const size_t height = static_cast<size_t>(rows - 1);
  const size_t count = width * height;
  std::vector<SLWGridSample> samples;
  try {
    samples.resize(count);
  } catch (const std::exception&) {
    return {};
  }
  if (SampleMapGrid(image, samples.data(), columns, rows, region.xSize, region.ySize, region.x,
                    region.y, 0) != 1) {
    return {};
  }
  uint32_t nanBits = 0xFFFFFFFFu;
  float nan;
  std::memcpy(&nan, &nanBits, sizeof nan);
  std::string bytes = ExportFormatted("PF\n%i %i\n-1\n", columns - 1, rows - 1);
  const size_t head = bytes.size();
  bytes.resize(head + count * 3 * sizeof(float));
  auto* out = reinterpret_cast<uint8_t*>(bytes.data() + head);
  for (size_t row = height; row-- > 0;) {
    for (size_t column = 0; column < width; ++column) {
      const SLWGridSample& s = samples[row * width + column];
      const bool valid = s.z > kPointValidAbove;
      const float point[3] = {valid ? s.x : nan, valid ? 1.0f - s.y : nan, valid ? 0.0f : 1.0f};
      std::memcpy(out, point, sizeof point);  // the system is little-endian, as the format wants
      out += sizeof point;
    }
  }
  return bytes;
}

// The alpha map: the blend plane in 8 bits with its own channel count (three or four), 0 in
// every channel where the warp point at the same pixel is invalid; a four-channel map holds 1 in
// the fourth byte of every other pixel. Empty when the plane cannot be taken or encoded.
std::string PngOf(const SLWImage* image) {
  const cv::Mat blend = PlaneMat(image, kExportBlendPlane);
  if (blend.empty() || blend.depth() != CV_32F ||
      (blend.channels() != 3 && blend.channels() != 4)) {
    return {};
  }
  try {
    cv::Mat bytes;
    blend.convertTo(bytes, CV_8U, 255.0);
    const int depth = bytes.channels();
    if (HasUsableWarpMap(image)) {
      const cv::Mat warp = PlaneMat(image, kExportWarpPlane);
      const int channels = warp.channels();
      for (int r = 0; r < bytes.rows; ++r) {
        const auto* w = warp.ptr<float>(r);
        auto* b = bytes.ptr<uint8_t>(r);
        for (int c = 0; c < bytes.cols; ++c) {
          uint8_t* pixel = b + depth * c;
          if (!(w[c * channels + 2] > kPointValidAbove)) {
            std::fill(pixel, pixel + depth, uint8_t{0});
          } else if (depth == 4) {
            pixel[3] = 1;
          }
        }
      }
    }
    std::vector<uint8_t> encoded;
    if (!cv::imencode(".png", bytes, encoded)) return {};
    return std::string(encoded.begin(), encoded.end());
  } catch (const std::exception&) {
    return {};
  }
}

// The files of one region, made before the document is written.
struct RegionFiles {
  SLWExportDisplay* display = nullptr;
  SLWExportRegion region;
  bool warpTried = false;   // the display has a usable warp map
  bool alphaTried = false;  // the display has a blend map
  std::string pfm, png;     // empty when not made
};

// The regions of the displays with a warp and a blend plane, in list order, their files encoded
// side by side (each touches only its own display's maps).
std::vector<RegionFiles> BuildRegionFiles(SLWExportCalib* calib,
                                          const SLWExportContentRect& content, bool virtualRect,
                                          const SLWExportOpDef* task) {
  std::vector<RegionFiles> regions;
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    SLWImage* image = &d->images[kExportMapImage];
    if (SLWImage::PlaneCount(image) < 2) continue;
    RegionFiles r;
    r.display = d;
    r.region = ExportRegionOf(d, content, virtualRect);
    r.warpTried = HasUsableWarpMap(image);
    r.alphaTried = ExportPlaneFilled(image, kExportBlendPlane);
    regions.push_back(std::move(r));
  }
  cv::parallel_for_(cv::Range(0, static_cast<int>(regions.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      RegionFiles& r = regions[i];
      SLWImage* image = &r.display->images[kExportMapImage];
      // Nothing may leave the worker: a file that could not be made stays empty (failed).
      try {
        if (r.warpTried) r.pfm = PfmOf(image, r.region, task->qGridDimX, task->qGridDimY);
        if (r.alphaTried) r.png = PngOf(image);
      } catch (const std::exception&) {
        r.pfm.clear();
        r.png.clear();
      }
    }
  });
  return regions;
}

std::string DateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ExportFormatted("%04i-%02i-%02i %02i:%02i:%02i", local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// The file name is the user's and may hold any character: the document must stay well-formed.
std::string XmlText(std::string_view text) {
  return lwos::xml::EscapeXmlAttribute(text);
}

// The region of one display in the buffer and its colour block (the blank before xResolution's
// "=" is the document's own).
std::string RegionText(const std::string& id, const SLWExportRegion& region,
                       const SLWImageDesc& desc) {
  return "\t\t\t<region id=\"" + XmlText(id) + "\" x=\"" + Fixed(region.x) + "\" y=\"" +
         Fixed(region.y) + "\" xSize=\"" + Fixed(region.xSize) + "\" ySize=\"" +
         Fixed(region.ySize) + "\" xResolution =\"" + std::to_string(desc.Width) +
         "\" yResolution=\"" + std::to_string(desc.Height) +
         "\">\n"
         "\t\t\t\t<color>\n"
         "\t\t\t\t\t<decode type=\"gamma\" gamma=\"1\"></decode>\n"
         "\t\t\t\t\t<encode type=\"gamma\" gamma=\"1\"></encode>\n"
         "\t\t\t\t</color>\n";
}

std::string WarpFileText(const std::string& id) {
  return "\t\t\t<geometryWarpFile>\n\t\t\t\t<path>" + XmlText(id) +
         ".pfm</path>\n\t\t\t\t<interpolation>smooth</interpolation>\n\t\t\t</geometryWarpFile>\n";
}

std::string AlphaMapText(const std::string& id) {
  return "\t\t\t<alphaMap>\n\t\t\t\t<path>" + XmlText(id) +
         ".png</path>\n\t\t\t\t<bitDepth>8</bitDepth>\n\t\t\t\t<componentDepth>3</componentDepth>\n"
         "\t\t\t\t<gammaEmbedded>1</gammaEmbedded>\n\t\t\t</alphaMap>\n";
}

// The archive of the files, built in memory; empty when libzip fails.
std::string ZipOf(const std::vector<PackageFile>& packageFiles) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory == nullptr) return {};
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(memory);
    return {};
  }
  zip_source_keep(memory);  // read back after the archive is closed
  bool ok = true;
  for (const PackageFile& f : packageFiles) {
    zip_source_t* source = zip_source_buffer(archive, f.bytes.data(), f.bytes.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, f.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (source != nullptr) zip_source_free(source);
      ok = false;
      break;
    }
    // An alpha map is compressed already: stored, it costs no second deflate.
    if (!f.compress && zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) != 0) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    zip_discard(archive);
    zip_source_free(memory);
    return {};
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(memory);
    return {};
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(memory, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
      zip_source_open(memory) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) bytes.clear();
    zip_source_close(memory);
  }
  zip_source_free(memory);
  return bytes;
}

int Finish(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
  return code == 0 ? 1 : 0;
}

}  // namespace

std::string MpcdiPackageName(const SLWExportOpDef* task) {
  if (task->szFileName[0] == '\0') return {};
  return ExportPathInFolder(task, std::string(task->szFileName) + ".mpcdi");
}

int WriteMpcdiExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                     SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                     SLWExportWriteCounts* counts) {
  SLWExportWriteCounts local;
  SLWExportWriteCounts* started = StartExportWrite(calib, task, counts, &local, error);
  if (started == nullptr) return 0;
  SLWExportWriteCounts& count = *started;
  const std::string package = MpcdiPackageName(task);
  const bool virtualRect = (task->fCommonParam & kExportVirtualContentRect) != 0;
  SLWExportContentRect content;
  ComputeExportContentRect(calib, &content);
  const int32_t bufferWidth = virtualRect ? content.width : UnionWidth(content);
  const int32_t bufferHeight = virtualRect ? content.height : UnionHeight(content);

  std::vector<PackageFile> packageFiles;
  // The display of each map file the package holds, in the package's order.
  std::vector<const SLWDeviceInfo*> listed;
  try {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MPCDI profile=\"2d\" geometry=\"" +
        std::to_string(task->qGridDimX <= 32 && task->qGridDimY <= 32 ? 1 : 2) +
        "\" color=\"4\" date=\"" + DateText() +
        "\" version=\"1.0\">\n\t<display>\n\t\t<buffer id=\"" + XmlText(task->szFileName) +
        "\" xResolution=\"" + std::to_string(bufferWidth) + "\" yResolution=\"" +
        std::to_string(bufferHeight) + "\">\n";
    std::string fileSets = "\t<files>\n";

    std::vector<RegionFiles> regions = BuildRegionFiles(calib, content, virtualRect, task);
    for (RegionFiles& r : regions) {
      SLWExportDisplay* d = r.display;
      const SLWDeviceInfo* info = &d->compound.PrjInfo;
      const std::string id = ExportDisplayTag(info);
      document += RegionText(id, r.region, d->images[kExportMapImage].desc);
      fileSets += "\t\t<fileset region=\"" + XmlText(id) + "\">\n";
      if (r.warpTried) {
        if (r.pfm.empty()) {
          ++count.failed;
        } else {
          packageFiles.push_back({id + ".pfm", std::move(r.pfm), true});
          ++count.written;
          listed.push_back(info);
          fileSets += WarpFileText(id);
        }
      }
      if (r.alphaTried) {
        if (r.png.empty()) {
          ++count.failed;
        } else {
          packageFiles.push_back({id + ".png", std::move(r.png), false});
          ++count.written;
          listed.push_back(info);
          fileSets += AlphaMapText(id);
        }
      }
      fileSets += "\t\t</fileset>\n";
      document += "\t\t\t</region>\n";
    }
    fileSets += "\t</files>\n";
    document += "\t\t</buffer>\n\t</display>\n" + fileSets + "</MPCDI>\n";
    packageFiles.insert(packageFiles.begin(), PackageFile{"mpcdi.xml", WithCrLf(document), true});
  } catch (const std::exception&) {
    return Finish(error, kWarpBlendErrorFile);
  }
  // A package with a map missing would mislead its readers: the old one stays instead.
  if (count.failed > 0 || package.empty()) return Finish(error, kWarpBlendErrorFile);
  const std::string bytes = ZipOf(packageFiles);
  if (bytes.empty() || !WriteWholeExportFile(package, bytes)) {
    return Finish(error, kWarpBlendErrorFile);
  }
  for (const SLWDeviceInfo* info : listed) {
    ListExportedFile(files, package, info, writer != nullptr ? writer->coreName : nullptr);
  }
  return Finish(error, 0);
}

}  // namespace lw
