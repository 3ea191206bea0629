/*
 * Turns the warp map of each display into a DirectX text mesh and writes it to disk.
 * WriteDirectXMeshExport walks the calibration's display list, works out a display's content
 * region and its mesh step (MeshStepOf), and hands both to DirectXMeshOf, which triangulates the
 * map and returns the whole text. A failed file is counted and the loop goes on, so one display
 * doesn't stop the others. The text of the definition file is gathered in the same loop and
 * written after it.
 */
#include "core/export/writers/mesh_export.h"

#include <cmath>
#include <vector>

#include "core/export/writers/text_grid_export.h"
#include "core/imaging/analysis/point_map_mesh.h"

namespace lw {
namespace {

// Frame and Mesh stay open here; their closing braces stand at the very end of DirectXMeshOf.
constexpr const char* kMeshHead =
    "xof 0302txt 0032\nHeader {\n1;\n0;\n1;\n}\nFrame Plane {\nFrameTransformMatrix {\n"
    "1.0,0.0,0.0,0.0,\n0.0,1.0,0.0,0.0,\n0.0,0.0,1.0,0.0,\n0.0,0.0,0.0,1.0;;\n}\nMesh Plane {\n";

// Begins with the ";" that ends the list before it, so it must directly follow a last entry, and
// leaves its own list for the next section's ";" to end.
void AppendFaces(std::string* text, const std::vector<int32_t>& triangles) {
  *text += ExportFormatted(";\n%lu; // Amount of faces, followed by face list\n",
                           static_cast<unsigned long>(triangles.size() / 3));
  for (size_t t = 0; t < triangles.size(); t += 3) {
    *text += ExportFormatted(t == 0 ? "3;%d,%d,%d;" : ",\n3;%d,%d,%d;", triangles[t],
                             triangles[t + 1], triangles[t + 2]);
  }
}

}  // namespace

uint32_t MeshStepOf(const SLWExportOpDef* task, int32_t width, int32_t height) {
  if (task->qGridDimX < 2 || task->qGridDimY < 2) return 50;
  // At least one cell here, so the division is defined; taking the products in double keeps large
  // sizes from overflowing.
  const double cells = static_cast<double>(task->qGridDimX - 1) * (task->qGridDimY - 1);
  return static_cast<uint32_t>(std::sqrt(static_cast<double>(width) * height / cells));
}

std::string DirectXMeshOf(const SLWImage* image, const SLWExportRegion& region, uint32_t step) {
  SLWGridEntryArray vertices;
  SLWArray<int32_t> indices;
  if (TriangulatePointMap(&vertices, &indices, image, step) != 1 || indices.count < 3) return {};
  // The vertices in the order the triangles first use them; unused ones are left out.
  std::vector<int32_t> number(static_cast<size_t>(vertices.count), -1);
  std::vector<int32_t> order, triangles;
  triangles.reserve(static_cast<size_t>(indices.count - indices.count % 3));
  for (int32_t k = 0; k + 2 < indices.count; k += 3) {
    for (int32_t m = k; m < k + 3; ++m) {
      const int32_t v = indices.data[m];
      // Triangles (7, 3, 9) and (3, 9, 5) become (0, 1, 2) and (1, 2, 3), with order holding 7, 3,
      // 9, 5.
      if (number[v] < 0) {
        number[v] = static_cast<int32_t>(order.size());
        order.push_back(v);
      }
      triangles.push_back(number[v]);
    }
  }
  const double W = image->desc.Width, H = image->desc.Height;
  const unsigned long count = order.size();
  std::string text = kMeshHead;
  text += ExportFormatted("%lu; // Amount of vertices, followed by vertex list\n", count);
  for (size_t k = 0; k < order.size(); ++k) {
    const SLWGridEntry& v = vertices.data[order[k]];
    // Both axes are scaled by 16 / W, which keeps pixels square: at 48 x 27, pixel (0, 0) lands at
    // (-8, 4.5).
    const double x = v.Position.X * 16.0 / W - 8.0;
    const double y = -v.Position.Y * 16.0 / W + H * 8.0 / W;
    text += ExportFormatted(k == 0 ? "%.5f;%.5f;0.0;" : ",\n%.5f;%.5f;0.0;", x, y);
  }
  AppendFaces(&text, triangles);
  text += ExportFormatted(";\nMeshNormals {\n%ld; // Amount of vertex normals\n",
                          static_cast<long>(count));
  // One normal per vertex, in vertex order, lets the same face list index both.
  for (size_t k = 0; k < order.size(); ++k) text += k == 0 ? "0.0;0.0;-1.0;" : ",\n0.0;0.0;-1.0;";
  AppendFaces(&text, triangles);
  text += ExportFormatted(";\n}\nMeshTextureCoords {\n%ld; // Amount of uv pairs\n",
                          static_cast<long>(count));
  for (size_t k = 0; k < order.size(); ++k) {
    const SLWGridEntry& v = vertices.data[order[k]];
    // With a region x of 0.4 and xSize of 0.6, content position 0.7 becomes 0.5.
    const double u = (v.Texture.X - region.x) / region.xSize;
    const double w = (v.Texture.Y - region.y) / region.ySize;
    text += ExportFormatted(k == 0 ? "%.5f;%.5f;" : ",\n%.5f;%.5f;", u, w);
  }
  text += ";\n}\n}\n}\n";
  return WithCrLf(text);
}

int WriteDirectXMeshExport(SLWExportFileEntries* files, const SLWWarpBlendWriter* writer,
                           SLWExportCalib* calib, const SLWExportOpDef* task, int32_t* error,
                           SLWExportWriteCounts* counts) {
  SLWExportWriteCounts local;
  SLWExportWriteCounts* started = StartExportWrite(calib, task, counts, &local, error);
  if (started == nullptr) return 0;
  SLWExportWriteCounts& count = *started;
  const char* coreName = writer != nullptr ? writer->coreName : nullptr;
  const bool virtualRect = (task->fCommonParam & kExportVirtualContentRect) != 0;
  SLWExportContentRect content;
  ComputeExportContentRect(calib, &content);
  std::string definition = ContentSizeLine(content);

  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    SLWImage* image = &d->images[kExportMapImage];
    if (SLWImage::PlaneCount(image) < 2) continue;
    const SLWDeviceInfo* info = &d->compound.PrjInfo;
    if (HasUsableWarpMap(image)) {
      const SLWExportRegion region = ExportRegionOf(d, content, virtualRect);
      const std::string path = DisplayExportFileName(task, calib, info, ".x");
      const std::string mesh =
          path.empty() ? std::string()
                       : DirectXMeshOf(image, region,
                                       MeshStepOf(task, image->desc.Width, image->desc.Height));
      // An empty path fails before any write, while an empty mesh is still written as a file.
      if (path.empty() || !WriteWholeExportFile(path, mesh)) {
        ++count.failed;
      } else {
        if (virtualRect) definition += ScanoutLine(info, region);
        if (!mesh.empty()) {
          ListExportedFile(files, path, info, coreName);
          ++count.written;
        }
      }
    }
    // Doesn't depend on the warp map: a display without a usable one can still get its bitmap.
    if (ExportPlaneFilled(image, kExportBlendPlane)) {
      WriteBlendBitmap(files, writer, task, calib, d, &count);
    }
  }
  // The definition file is an aid beside the meshes: it is not counted either way.
  const std::string path = DefinitionFileName(task, calib);
  // Listed under the first display, as one file serves them all.
  if (WriteWholeExportFile(path, WithCrLf(definition)) && calib->displays.head != nullptr) {
    ListExportedFile(files, path, &calib->displays.head->compound.PrjInfo, coreName);
  }
  return FinishExportWrite(count, error);
}

}  // namespace lw
