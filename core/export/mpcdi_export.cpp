/*
 * Builds an MPCDI package: a ZIP archive with the description mpcdi.xml and up to two maps for a
 * display, the warp as PFM and the blend as PNG. The regions are gathered in list order, their
 * maps encoded in parallel, and the results then added in order to the document and the file list.
 * The archive is made in memory and written only when no map failed, so a failed map leaves an
 * earlier package in place. The helpers report failure as an empty string, which WriteMpcdiExport
 * turns into counts and one error code.
 */
#include "core/export/mpcdi_export.h"

#include <zip.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/export/content_rect.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/point_map_sampling.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

// One file of the package: its name inside the archive and its bytes.
struct PackageFile {
  std::string name;
  std::string bytes;
  // True for XML and raw floats, which shrink; false for PNG.
  bool compress;
};

std::string Fixed(float value) {
  return ExportFormatted("%f", static_cast<double>(value));
}

// The geometry warp: (columns - 1) x (rows - 1) samples of the warp map over the region, valid
// ones as (x, 1 - y, 0), invalid ones as (NaN, NaN, 1). Empty when the map cannot be sampled.
std::string PfmOf(SLWImage* image, const SLWExportRegion& region, int32_t columns, int32_t rows) {
  if (!IsExportGridSize(columns, rows)) return {};
  // The sizes count grid lines, the file holds one less each way: 33 x 17 gives 32 x 16 = 512
  // samples, or 6144 bytes of floats.
  const size_t count = static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1);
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
  // All bits set is a NaN in single precision. The pattern is spelled out so that the file's bytes
  // are fixed, and memcpy brings it into the float without breaking the aliasing rules.
  uint32_t nanBits = 0xFFFFFFFFu;
  float nan;
  std::memcpy(&nan, &nanBits, sizeof nan);
  // PF stands for three channels, and the negative scale in the last header line marks
  // little-endian floats.
  std::string bytes = ExportFormatted("PF\n%i %i\n-1\n", columns - 1, rows - 1);
  const size_t head = bytes.size();
  // Sized once before the address is taken, since a later growth could move the text and leave out
  // dangling.
  bytes.resize(head + count * 3 * sizeof(float));
  auto* out = reinterpret_cast<uint8_t*>(bytes.data() + head);
  for (const SLWGridSample& s : samples) {
    // z is the validity mark; a NaN there compares false and so counts as invalid. A valid y of
    // 0.25 is written as 0.75.
    const bool valid = s.z > 0.5f;
    const float point[3] = {valid ? s.x : nan, valid ? 1.0f - s.y : nan, valid ? 0.0f : 1.0f};
    std::memcpy(out, point, sizeof point);  // the system is little-endian, as the format wants
    out += sizeof point;
  }
  return bytes;
}

// The alpha map: the blend plane in 8 bits (three channels), 0 where the warp point at the same
// pixel is invalid. Empty when the plane cannot be taken or encoded.
std::string PngOf(const SLWImage* image) {
  const cv::Mat blend = PlaneMat(image, kExportBlendPlane);
  if (blend.empty() || blend.depth() != CV_32F || blend.channels() < 3) return {};
  try {
    cv::Mat rgb;
    // The fourth channel is dropped, because the masking below steps three bytes for a pixel.
    if (blend.channels() == 4) {
      cv::cvtColor(blend, rgb, cv::COLOR_BGRA2BGR);
    } else {
      // This shares the pixels of the blend plane, so rgb must not be written to; convertTo puts
      // its result into a Mat of its own.
      rgb = blend;
    }
    cv::Mat bytes;
    // The conversion rounds and saturates: 1.0 becomes 255, and so does 1.2.
    rgb.convertTo(bytes, CV_8U, 255.0);
    if (HasUsableWarpMap(image)) {
      const cv::Mat warp = PlaneMat(image, kExportWarpPlane);
      const int channels = warp.channels();
      for (int r = 0; r < bytes.rows; ++r) {
        const auto* w = warp.ptr<float>(r);
        auto* b = bytes.ptr<uint8_t>(r);
        for (int c = 0; c < bytes.cols; ++c) {
          // Written as a negated comparison so that a NaN mark also blacks out the pixel, which a
          // plain "<= 0.5" would let through.
          if (!(w[c * channels + 2] > 0.5f)) b[3 * c] = b[3 * c + 1] = b[3 * c + 2] = 0;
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
  // Borrowed from the export's list, so displays must not leave it while the regions are in use.
  SLWExportDisplay* display = nullptr;
  SLWExportRegion region;
  // A set flag with an empty file means a failed map; a clear flag means that none was wanted.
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
    // Such a display gets no region at all and does not count as failed. One with both planes but
    // no usable map still gets a region and an empty fileset.
    if (SLWImage::PlaneCount(image) < 2) continue;
    RegionFiles r;
    r.display = d;
    r.region = ExportRegionOf(d, content, virtualRect);
    r.warpTried = HasUsableWarpMap(image);
    r.alphaTried = ExportPlaneFilled(image, kExportBlendPlane);
    regions.push_back(std::move(r));
  }
  // The vector no longer grows and each worker writes only to its own indexes, so no lock is
  // needed.
  cv::parallel_for_(cv::Range(0, static_cast<int>(regions.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      RegionFiles& r = regions[i];
      SLWImage* image = &r.display->images[kExportMapImage];
      // Nothing may leave the worker: a file that could not be made stays empty (failed).
      try {
        if (r.warpTried) r.pfm = PfmOf(image, r.region, task->qGridDimX, task->qGridDimY);
        if (r.alphaTried) r.png = PngOf(image);
      } catch (const std::exception&) {
        // Both are cleared, so an exception in the second map also drops a finished first one, and
        // each map that was tried counts as failed.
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
  // localtime_r fills this local struct; localtime would use one shared by all threads.
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give 2024-01.
  return ExportFormatted("%04i-%02i-%02i %02i:%02i:%02i", local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Serves plain values such as the bit depth as well as paths.
void AppendPathElement(xml::Node parent, const char* name, const std::string& path) {
  parent.AppendElement(name).SetText(path);
}

// The region of one display in the buffer and its colour block.
void AppendRegion(xml::Node buffer, const std::string& id, const SLWExportRegion& region,
                  const SLWImageDesc& desc) {
  xml::Node element = buffer.AppendElement("region");
  element.SetAttribute("id", id);
  element.SetAttribute("x", Fixed(region.x));
  element.SetAttribute("y", Fixed(region.y));
  element.SetAttribute("xSize", Fixed(region.xSize));
  element.SetAttribute("ySize", Fixed(region.ySize));
  // The resolution is the size of the display's map image, not a value of the region.
  element.SetAttribute("xResolution", desc.Width);
  element.SetAttribute("yResolution", desc.Height);
  xml::Node color = element.AppendElement("color");
  for (const char* name : {"decode", "encode"}) {
    xml::Node gamma = color.AppendElement(name);
    gamma.SetAttribute("type", "gamma");
    gamma.SetAttribute("gamma", "1");
  }
}

// The archive of the files, built in memory; empty when libzip fails.
std::string ZipOf(const std::vector<PackageFile>& packageFiles) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (memory == nullptr) return {};
  // On success the archive takes over the source; on failure it stays with the caller, which is
  // why it is freed below.
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    zip_source_free(memory);
    return {};
  }
  // This second reference outlives the archive's own, so each exit from here on has to free memory
  // once.
  zip_source_keep(memory);  // read back after the archive is closed
  bool ok = true;
  for (const PackageFile& f : packageFiles) {
    // The final 0 leaves the bytes with the caller. libzip reads them only in zip_close, so the
    // files must stay alive and unmoved until then.
    zip_source_t* source = zip_source_buffer(archive, f.bytes.data(), f.bytes.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, f.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // Once added, a source belongs to the archive; only one that was refused is freed here.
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
  // The entries are compressed and written in this call, so their errors show up here. A failed
  // close leaves the archive open, and it still has to be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(memory);
    return {};
  }
  std::string bytes;
  zip_stat_t stat;
  // The size may be used only when libzip marks it as valid, as it decides how much is read.
  if (zip_source_stat(memory, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
      zip_source_open(memory) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    // A short read gives an empty result, so a cut archive never reaches the disk.
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) bytes.clear();
    zip_source_close(memory);
  }
  zip_source_free(memory);
  return bytes;
}

// Turns an error code into the return value, 0 into 1 and others into 0; the caller may pass no
// place for the code.
int Finish(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
  return code == 0 ? 1 : 0;
}

}  // namespace

// A task without a file name gives an empty package name, which WriteMpcdiExport treats as a
// failure; "show" gives show.mpcdi in the task's folder.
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
  // The same choice sets the buffer size and goes to ExportRegionOf, so the regions and their
  // buffer refer to one rectangle.
  const bool virtualRect = (task->fCommonParam & kExportVirtualContentRect) != 0;
  SLWExportContentRect content;
  ComputeExportContentRect(calib, &content);
  const int32_t bufferWidth = virtualRect ? content.width : UnionWidth(content);
  const int32_t bufferHeight = virtualRect ? content.height : UnionHeight(content);

  std::vector<PackageFile> packageFiles;
  // Filled along the way but reported only after the package is written, so a failed export lists
  // nothing.
  std::vector<const SLWDeviceInfo*> listed;
  try {
    xml::Document document;
    document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\"");
    xml::Node root = document.AppendElement("MPCDI");
    root.SetAttribute("profile", "2d");
    // Both sizes must be at most 32 for a 1: 32 x 32 gives 1, 33 x 20 gives 2.
    root.SetAttribute("geometry", task->qGridDimX <= 32 && task->qGridDimY <= 32 ? 1 : 2);
    root.SetAttribute("color", 4);
    root.SetAttribute("date", DateText());
    root.SetAttribute("version", "1.0");
    xml::Node buffer = root.AppendElement("display").AppendElement("buffer");
    buffer.SetAttribute("id", task->szFileName);
    buffer.SetAttribute("xResolution", bufferWidth);
    buffer.SetAttribute("yResolution", bufferHeight);
    xml::Node fileSets = root.AppendElement("files");

    std::vector<RegionFiles> regions = BuildRegionFiles(calib, content, virtualRect, task);
    for (RegionFiles& r : regions) {
      SLWExportDisplay* d = r.display;
      const SLWDeviceInfo* info = &d->compound.PrjInfo;
      // The tag ties the parts together: it is the region's id, the fileset's reference to it and
      // the stem of both file names.
      const std::string id = ExportDisplayTag(info);
      AppendRegion(buffer, id, r.region, d->images[kExportMapImage].desc);
      xml::Node fileSet = fileSets.AppendElement("fileset");
      fileSet.SetAttribute("region", id);
      bool any = false;
      if (r.warpTried) {
        if (r.pfm.empty()) {
          // Counted without leaving the loop, so the counts also cover the displays that follow.
          ++count.failed;
        } else {
          // The bytes are moved out, so r.pfm must not be tested again after this.
          packageFiles.push_back({id + ".pfm", std::move(r.pfm), true});
          ++count.written;
          any = true;
          // Added only along with the file itself, so the document names no map that the package
          // lacks.
          xml::Node warp = fileSet.AppendElement("geometryWarpFile");
          AppendPathElement(warp, "path", id + ".pfm");
          AppendPathElement(warp, "interpolation", "smooth");
        }
      }
      if (r.alphaTried) {
        if (r.png.empty()) {
          ++count.failed;
        } else {
          packageFiles.push_back({id + ".png", std::move(r.png), false});
          ++count.written;
          any = true;
          xml::Node alpha = fileSet.AppendElement("alphaMap");
          AppendPathElement(alpha, "path", id + ".png");
          AppendPathElement(alpha, "bitDepth", "8");
          AppendPathElement(alpha, "componentDepth", "3");
          AppendPathElement(alpha, "gammaEmbedded", "1");
        }
      }
      // One entry for a display, whether it gave one map or two.
      if (any) listed.push_back(info);
    }
    // The description is complete only after the loop, yet goes to the front so that it is the
    // archive's first entry.
    packageFiles.insert(packageFiles.begin(),
                        PackageFile{"mpcdi.xml", WithCrLf(document.ToUtf8(true)), true});
  } catch (const std::exception&) {
    return Finish(error, kWarpBlendErrorFile);
  }
  // A package with a map missing would mislead its readers: the old one stays instead.
  if (count.failed > 0 || package.empty()) return Finish(error, kWarpBlendErrorFile);
  const std::string bytes = ZipOf(packageFiles);
  // The archive holds at least mpcdi.xml, so empty bytes can only mean a failure.
  if (bytes.empty() || !WriteWholeExportFile(package, bytes)) {
    return Finish(error, kWarpBlendErrorFile);
  }
  for (const SLWDeviceInfo* info : listed) {
    // The entries share one path, the package, and differ in the display they name.
    ListExportedFile(files, package, info, writer != nullptr ? writer->coreName : nullptr);
  }
  return Finish(error, 0);
}

}  // namespace lw
