/*
 * Writes the files of a projector-processor installation, display by display.
 * WriteMipsInstallation drives the work: it settles the content rectangle, builds each display's
 * XML with InstallationXmlOf and its colour table with ColourTableOf, writes them and keeps count.
 * The two builders touch no files and return an empty string when they cannot produce a result,
 * which the driver counts as a failed file before going on. The text of the definition file grows
 * during the same loop and is written after it.
 */
#include "core/export/writers/installation_export.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/export/writers/text_grid_export.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_map_sampling.h"
#include "core/runtime/display/display_number.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

void AppendText(xml::Node parent, const char* name, const std::string& text) {
  parent.AppendElement(name).SetText(text);
}

// The DOM's indented text in the installation's layout: one tab per level and an empty line
// after every line.
std::string InstallationLayout(const std::string& indented) {
  // Two leading blanks of the indented text stand for one level, so four blanks before a tag
  // become two tabs. A last line without a line break is handled like the others and also gets its
  // empty line.
  std::string out;
  size_t start = 0;
  while (start < indented.size()) {
    size_t end = indented.find('\n', start);
    if (end == std::string::npos) end = indented.size();
    size_t blanks = start;
    while (blanks < end && indented[blanks] == ' ') ++blanks;
    out.append((blanks - start) / 2, '\t');
    out.append(indented, blanks, end - blanks);
    out += "\n\n";
    start = end + 1;
  }
  return out;
}

// The high byte goes first whatever the machine's byte order: 1920 is 0x0780 and gives the bytes
// 07 and 80. Bits above the sixteenth are dropped.
void PutBigEndian16(std::string* out, uint32_t value) {
  *out += static_cast<char>((value >> 8) & 0xFF);
  *out += static_cast<char>(value & 0xFF);
}

// trunc(v) for the colour table's bytes and words; 0 for what has no value.
int64_t Truncated(float v) {
  // The negated comparison also catches NaN, which std::pow yields for a negative factor with the
  // exponent 2.2.
  if (!(v > 0.0f)) return 0;
  // Converting a float beyond the range of int64_t is undefined in C++, so large values and
  // infinity stop here.
  if (v >= 9.2e18f) return INT64_MAX;
  return static_cast<int64_t>(v);
}

}  // namespace

std::string InstallationXmlOf(const SLWImage* image, const SLWDeviceInfo* display,
                              const std::string& path, const SLWExportRegion& region,
                              int32_t columns, int32_t rows) {
  // The grid size is checked before it is used to allocate memory.
  if (!IsExportGridSize(columns, rows)) return {};
  std::vector<float> grid;
  try {
    // Each grid point takes three floats: the pixel's x and y, and a validity value. A 21 x 21
    // grid takes 1323. The cast comes first so that the product is not computed in 32 bits.
    grid.resize(static_cast<size_t>(columns) * rows * 3);
  } catch (const std::exception&) {
    return {};
  }
  if (SampleInverseGrid(image, grid.data(), columns, rows, region.xSize, region.ySize, region.x,
                        region.y) != 1) {
    return {};
  }
  try {
    xml::Document document;
    document.AppendProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\"");
    xml::Node root = document.AppendElement("MIPSInstallation");
    root.SetAttribute("XsdVersion", "VER_0_1");
    root.SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root.SetAttribute("xsi:noNamespaceSchemaLocation", "MIPSInstallation.xsd");
    xml::Node channel = root.AppendElement("Channel");
    AppendText(channel, "Name", path);
    AppendText(channel, "Id",
               ExportFormatted("%d-%d-%d", GetDisplayNumber(*display), display->splitRow,
                               display->splitCol));
    xml::Node resolution = root.AppendElement("Resolution");
    AppendText(resolution, "X", std::to_string(image->desc.Width));
    AppendText(resolution, "Y", std::to_string(image->desc.Height));
    xml::Node geometry = root.AppendElement("AttGeometry");
    AppendText(geometry, "Algorithm", "MESH_WARP");
    xml::Node array = geometry.AppendElement("ControlPointArray");
    // The array size is written as the highest index, not the number of points: 21 columns give
    // 20, and the ArrayPosition values below run from 0 to 20.
    AppendText(array, "Column", std::to_string(columns - 1));
    AppendText(array, "Row", std::to_string(rows - 1));
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t j = 0; j < columns; ++j) {
        const float* p = &grid[(static_cast<size_t>(i) * columns + j) * 3];
        // A grid position that no pixel of this display shows gets no element. The remaining
        // points carry their own column and row, so gaps do not shift them. The negated test drops
        // a NaN validity too.
        if (!(p[2] > 0.5f)) continue;
        xml::Node point = geometry.AppendElement("ControlPointList");
        xml::Node at = point.AppendElement("ArrayPosition");
        AppendText(at, "Column", std::to_string(j));
        AppendText(at, "Row", std::to_string(i));
        xml::Node pixel = point.AppendElement("PixelPosition");
        AppendText(pixel, "X", ExportFormatted("%f", static_cast<double>(p[0])));
        AppendText(pixel, "Y", ExportFormatted("%f", static_cast<double>(p[1])));
      }
    }
    // The layout step has to run before WithCrLf, because it splits at bare line feeds and adds
    // line feeds of its own.
    return WithCrLf(InstallationLayout(document.ToUtf8(true)));
  } catch (const std::exception&) {
    return {};
  }
}

// Builds the whole table in memory: nine header bytes, then nine bytes per pixel. The level is
// colourLevel times the blend value, and the factor is the blend value reduced by the level's
// share s.
std::string ColourTableOf(const SLWImage* image, float colourLevel, const SLWColorFactors& record) {
  // The pixels are read as floats with at least three channels, and both sides have to fit the
  // header's 16-bit fields, so anything else yields an empty table.
  if (!ExportPlaneFilled(image, kExportBlendPlane) || image->desc.tChannel != LW_CH_FLOAT ||
      image->desc.ChnPerPx < 3 || image->desc.Width > 0xFFFF || image->desc.Height > 0xFFFF ||
      !PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, kExportBlendPlane))) {
    return {};
  }
  const SLWImageDesc& d = image->desc;
  // Without a filled warp plane that matches the description there is no validity to go by, and
  // every pixel counts as shown.
  const bool masked = ExportPlaneFilled(image, kExportWarpPlane) &&
                      PlaneMatchesDesc(d, SLWImage::GetPlane(image, kExportWarpPlane));
  const float c9 = record.blDarkMaintain;
  const float s = c9 * record.blBrightMaintain;
  std::string out = "CCT";
  PutBigEndian16(&out, static_cast<uint32_t>(d.Width));
  PutBigEndian16(&out, static_cast<uint32_t>(d.Height));
  out += '\x02';
  out += '\x0F';
  out.reserve(out.size() + static_cast<size_t>(d.Width) * d.Height * 9);
  const SLWImageBuffer* blend = SLWImage::GetPlane(image, kExportBlendPlane);
  const SLWImageBuffer* warp = SLWImage::GetPlane(image, kExportWarpPlane);
  for (int32_t r = 0; r < d.Height; ++r) {
    const auto* b = reinterpret_cast<const float*>(blend->rows[r]);
    const auto* w = reinterpret_cast<const float*>(warp->rows[r]);
    // Both pointers advance by the channel count, so a fourth channel is stepped over and never
    // written.
    for (int32_t c = 0; c < d.Width; ++c, b += d.ChnPerPx, w += d.ChnPerPx) {
      float level[3], factor[3];
      const bool shown = !masked || w[2] > 0.5f;
      for (int k = 0; k < 3; ++k) {
        level[k] = colourLevel * b[k];
        // With a blend value of 1, a colourLevel of 0.5 and s of 0.2 the factor is (1 - 0.5 * 0.2)
        // * 1 = 0.9. A pixel with an invalid warp point gets factor 0 but keeps its level.
        factor[k] = shown ? (1.0f - level[k] * s) * b[k] : 0.0f;
      }
      // All three level bytes precede the three factor words of a pixel, hence two loops instead
      // of one.
      for (int k = 0; k < 3; ++k) out += static_cast<char>(Truncated(level[k] * c9) & 0xFF);
      for (int k = 0; k < 3; ++k) {
        // A factor of 1 becomes 32767, written as 7F FF; the power 2.2 is applied before scaling.
        PutBigEndian16(
            &out, static_cast<uint32_t>(Truncated(std::pow(factor[k], 2.2f) * 32767.0f) & 0xFFFF));
      }
    }
  }
  return out;
}

int WriteMipsInstallation(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                          SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                          SLWExportWriteCounts* counts) {
  SLWExportWriteCounts local;
  // The local record is handed over as well because counts may be null, as it is when the format
  // table's adapter calls this.
  SLWExportWriteCounts* started = StartExportWrite(calib, task, counts, &local, error);
  if (started == nullptr) return 0;
  SLWExportWriteCounts& count = *started;
  const char* coreName = writer != nullptr ? writer->coreName : nullptr;
  const bool virtualRect = (task->fCommonParam & kExportVirtualContentRect) != 0;
  // A content size and display places given by the task instead of those the maps imply.
  const bool given = task->vParam0[0] > 1e-7f && task->vParam0[1] > 1e-7f;
  SLWExportContentRect content;
  std::string definition;
  if (virtualRect) {
    // The computed rectangle is filled in first; a size given by the task then replaces only its
    // width and height.
    ComputeExportContentRect(calib, &content);
    if (given) {
      content.width = static_cast<int32_t>(task->vParam0[0]);
      content.height = static_cast<int32_t>(task->vParam0[1]);
    }
    definition = ContentSizeLine(content);
  }
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    SLWImage* image = &d->images[kExportMapImage];
    // A display without a usable warp map is passed over entirely: no file, no scanout line, no
    // colour table, and no failure counted.
    if (!HasUsableWarpMap(image)) continue;
    const SLWDeviceInfo* info = &d->compound.PrjInfo;
    SLWExportRegion region = ExportRegionOf(d, content, virtualRect);
    // The given place is in content pixels, and the region's origin is its share of the content:
    // 1920 of 3840 gives x = 0.5. The far edges add the map's size, so a map 40 wide ends at 1960.
    // The size check keeps the divisions from dividing by zero.
    if (virtualRect && given && content.width > 0 && content.height > 0) {
      region.rect[0] = static_cast<int32_t>(task->vParam0[2]);
      region.rect[1] = static_cast<int32_t>(task->vParam0[3]);
      region.rect[2] = region.rect[0] + image->desc.Width;
      region.rect[3] = region.rect[1] + image->desc.Height;
      region.x = static_cast<float>(region.rect[0]) / content.width;
      region.y = static_cast<float>(region.rect[1]) / content.height;
    }
    if (virtualRect) definition += ScanoutLine(info, region);
    const std::string path = DisplayExportFileName(task, calib, info, ".xml");
    const std::string text = path.empty() ? std::string()
                                          : InstallationXmlOf(image, info, path, region,
                                                              task->qGridDimX, task->qGridDimY);
    if (text.empty() || !WriteWholeExportFile(path, text)) {
      ++count.failed;
    } else {
      ListExportedFile(files, path, info, coreName);
      ++count.written;
    }
    // The colour table does not depend on the XML's outcome; it is attempted even when the XML has
    // failed.
    if (!ExportPlaneFilled(image, kExportBlendPlane)) continue;
    const std::string table = DisplayExportFileName(task, calib, info, ".cct");
    if (table.empty()) {
      ++count.failed;
      continue;
    }
    // The preview is an aid: it is listed when written and not counted either way.
    const std::string preview = table + ".bmp";
    if (SaveImagePlaneBmp(image, kExportBlendPlane, preview.c_str(), 0) == 1) {
      ListExportedFile(files, preview, info, coreName);
    }
    const float sum = d->colorFactors[0] + d->colorFactors[1] + d->colorFactors[2];
    // The display's level is the root of its mean colour factor times the black level: factors of
    // 1, 1, 1 and a black level of 0.25 give 0.5. The lower bound of 0 keeps the root from being
    // taken of a negative number.
    const float level = std::sqrt(std::max(0.0f, sum * calib->colorFactors.blacklevel / 3.0f));
    const std::string bytes = ColourTableOf(image, level, calib->colorFactors);
    if (bytes.empty() || !WriteWholeExportFile(table, bytes)) {
      ++count.failed;
    } else {
      ListExportedFile(files, table, info, coreName);
      ++count.written;
    }
  }
  if (virtualRect) {
    const std::string path = DefinitionFileName(task, calib);
    if (WriteWholeExportFile(path, WithCrLf(definition))) {
      ListExportedFile(files, path, &calib->displays.head->compound.PrjInfo, coreName);
    }
  }
  return FinishExportWrite(count, error);
}

}  // namespace lw
