// Writes the MPCDI package of a two-display compound into the folder given as its argument, and
// beside it the maps it came from, for the package check (check_mpcdi.py): per display
// "<region>.warp" and "<region>.blend" (width and height as two 32-bit words, then three floats
// a pixel, row after row) and one line per display in "regions.txt": region id, width, height,
// and whether it blends. The warp maps are curved and hold invalid points, so the check samples
// them rather than a formula; some valid points hold the validity 2 of a filled point.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/export/writers/mpcdi_export.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"

namespace {

bool WritePlane(const std::string& path, const lw::SLWImage* image, int32_t plane) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const int32_t size[2] = {image->desc.Width, image->desc.Height};
  bool ok = std::fwrite(size, sizeof size, 1, file) == 1;
  const lw::SLWImageBuffer* buffer = lw::SLWImage::GetPlane(image, plane);
  for (int r = 0; r < image->desc.Height && ok; ++r) {
    ok = std::fwrite(buffer->rows[r], sizeof(float) * 3, image->desc.Width, file) ==
         static_cast<size_t>(image->desc.Width);
  }
  return std::fclose(file) == 0 && ok;
}

void AddDisplay(lw::SLWExportCalib* calib, int32_t number, int32_t width, int32_t height,
                float xFrom) {
  auto* display = new lw::SLWExportDisplay();
  lw::AddExportDisplay(display, calib);
  lw::SLWDeviceInfo& info = display->compound.PrjInfo;
  // No monitor: the display number is the enumeration index (the resource id is another).
  info.iSysEnum = number;
  info.resID = 10 + number;
  info.rDimX = (number - 1) * width;
  info.rDimW = width;
  info.rDimH = height;
  info.descStr[0] = u'P';
  lw::SLWImage* image = &display->images[1];
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGB, 2, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  lw::SLWImageBuffer* warp = lw::SLWImage::GetPlane(image, 0);
  lw::SLWImageBuffer* blend = lw::SLWImage::GetPlane(image, 1);
  for (int r = 0; r < height; ++r) {
    auto* w = reinterpret_cast<float*>(warp->rows[r]);
    auto* b = reinterpret_cast<float*>(blend->rows[r]);
    for (int c = 0; c < width; ++c) {
      const float s = (c + 0.5f) / width, t = (r + 0.5f) / height;
      w[3 * c] = xFrom + 0.55f * s + 0.01f * std::sin(3.0f * t);
      w[3 * c + 1] = 0.05f + 0.9f * t + 0.02f * s * s;
      // Measured points hold 1, filled ones 2 (both valid), holes 0.
      w[3 * c + 2] = (c * 7 + r * 3) % 53 == 0 ? 0.0f : c % 11 == 0 ? 2.0f : 1.0f;
      for (int k = 0; k < 3; ++k) b[3 * c + k] = std::fmod(0.2f + 0.8f * s + 0.1f * k, 1.0f);
    }
  }
  warp->state = 1;
  blend->state = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mpcdi_package_writer FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  lw::SLWExportCalib calib;
  calib.compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  calib.compound.compoundID = 1;
  AddDisplay(&calib, 1, 160, 90, 0.0f);
  AddDisplay(&calib, 2, 160, 90, 0.45f);
  lw::SLWExportOpDef task;
  lw::InitExportOpDef(&task);
  task.tFormat = 7;
  task.fCommonParam = lw::kExportVirtualContentRect;
  std::snprintf(task.szFolder, sizeof task.szFolder, "%s", folder.c_str());
  std::snprintf(task.szFileName, sizeof task.szFileName, "hall");
  lw::SLWExportFileEntries files;
  int32_t error = -1;
  const int result = lw::WriteMpcdiExport(&files, nullptr, &calib, &task, &error, nullptr);
  lw::ReleaseExportFileEntries(&files);
  if (result != 1) {
    std::fprintf(stderr, "export failed with error %d\n", error);
    return 1;
  }
  FILE* regions = std::fopen((folder + "regions.txt").c_str(), "w");
  if (regions == nullptr) return 1;
  for (const lw::SLWExportDisplay* d = calib.displays.head; d != nullptr; d = d->next) {
    const std::string id = "Display" + std::to_string(d->compound.PrjInfo.iSysEnum);
    const lw::SLWImage* image = &d->images[1];
    if (!WritePlane(folder + id + ".warp", image, 0) ||
        !WritePlane(folder + id + ".blend", image, 1)) {
      return 1;
    }
    std::fprintf(regions, "%s %d %d\n", id.c_str(), image->desc.Width, image->desc.Height);
  }
  return std::fclose(regions) == 0 ? 0 : 1;
}
