// The overlay job of the display output (grid lines with markers, numbered point markers, a
// caption, a black quad) built on the agent's thread from the output's warp grid or its
// adjustment record, and the statistics text drawn over each frame.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_overlays.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/warp/warp_mesh.h"
#include "core/runtime/records/runtime_option_values.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// Fallback for ViewProjection when there is no context or device, so callers can pass the result
// on without a null test.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kContentInputBuffer = 0x10;
constexpr int32_t kKindAntiAlias = 25;

// The view-projection matrix of the device: the device keeps no view of its own, so it is the
// projection.
const float* ViewProjection(const lw::SLWDxRenderContext* context) {
  // The pointer is borrowed from the device, or from kIdentity, and must not be kept past the
  // build that asked for it.
  return context != nullptr && context->pDevice != nullptr ? context->pDevice->projection
                                                           : kIdentity;
}

// The job's two marker textures from the pictures (black transparent); the job is emptied and
// they are made anew when it held another kind or another texture count. 1, -1 when a texture
// cannot be made (the job emptied).
int EnsureMarkerTextures(lw::SLWDxRenderContext* context, lw::SLWRenderJob* job, int32_t kind,
                         const lw::SLWImage* pictures[2]) {
  // Reuse is decided by kind and texture count alone. On a hit the job's items and lines stay as
  // they were, so the caller has to refill what it needs.
  if (job->tKind == kind && job->TextureCount() == 2) return 1;
  lw::SLWRenderJob::Clear(job);
  lw::SLWTextureDesc desc;
  desc.Reset();
  if (lw::SLWTextureDesc::Describe(0, &desc, lw::LW_PF_BGRA32, context->vendorClass, 0, nullptr,
                                   lw::LW_PF_BGRA32) != 1) {
    return -1;
  }
  // Picture 0 becomes texture 0 and picture 1 becomes texture 1. PlaceMarkers relies on this order
  // when it turns a point's fUse bit into a texture index.
  for (int i = 0; i < 2; ++i) {
    lw::SLWImage keyed;
    const lw::SLWImage* picture = pictures[i];
    if (lw::KeyOutBlack(picture->desc, lw::SLWImage::GetFirstPlane(picture)->data, &keyed) != 1 ||
        lw::UploadImageToRenderTexture(job->AddTexture(), &keyed.desc,
                                       lw::SLWImage::GetFirstPlane(&keyed)->data, context, &desc,
                                       0.0f, 0, nullptr, 0.0f, 0) != 1) {
      lw::SLWRenderJob::Clear(job);
      return -1;
    }
  }
  // The kind is written last, once both textures exist, so a job that failed halfway is not
  // labelled as a finished one.
  job->tKind = kind;
  return 1;
}

// A resource picture as an image of its own (the wrappers' memory is only lent).
bool CopyPicture(int (*load)(const lw::SLWImageDesc**, const uint8_t**), lw::SLWImage* out) {
  const lw::SLWImageDesc* desc = nullptr;
  const uint8_t* pixels = nullptr;
  // The new image is created from the lent description, and the same description's BytPerBm sets
  // how much is copied below, so the two have to stay in step.
  if (load(&desc, &pixels) != 1 || lw::SLWImage::Create(out, desc, 0) != 1) return false;
  std::memcpy(lw::SLWImage::GetFirstPlane(out)->data, pixels, static_cast<size_t>(desc->BytPerBm));
  return true;
}

// Half the back buffer's size for the screen placement (at least 1 x 1; less one pixel for the
// grid lines).
void HalfSize(const lw::SLWDxRenderContext* context, int32_t less, float* hw, float* hh) {
  // The sizes are made signed before less is taken off: an unsigned 0 minus 1 would wrap to a huge
  // width instead of being raised to 1. A 1920 x 1080 buffer gives 960 and 540 with less = 0, and
  // 959.5 and 539.5 with less = 1.
  const auto w = static_cast<int32_t>(context->presentParams.backBufferWidth);
  const auto h = static_cast<int32_t>(context->presentParams.backBufferHeight);
  *hw = static_cast<float>(std::max(1, w - less)) / 2.0f;
  *hh = static_cast<float>(std::max(1, h - less)) / 2.0f;
}

// One marker item per point, centred on the point's screen place.
int PlaceMarkers(lw::SLWRenderJob* job, const lw::SLWWarpGrid& grid, int32_t count,
                 const float* viewProj, float hw, float hh) {
  // The caller must have run EnsureMarkerTextures with success, because texture 0 is used below
  // without a test, and count must not exceed the grid's points.
  if (job->spriteItems.Resize(count) != 1) return -1;
  const lw::SLWRenderTexture* marker = job->Texture(0);
  // Texture 0 gives the half size for both markers, so centring holds for the second one only if
  // the two pictures are equally large.
  const int32_t halfW = marker->texture->width() / 2, halfH = marker->texture->height() / 2;
  for (int32_t i = 0; i < count; ++i) {
    const lw::SLWGridEntry& point = grid.points.data[i];
    lw::SLWSpriteItem& item = job->spriteItems.data[i];
    // The item starts from its defaults, so no label or text flag of an earlier build is carried
    // over.
    item = lw::SLWSpriteItem{};
    // Only the lowest bit of fUse picks the marker: 2 gives texture 0, 3 gives texture 1.
    item.textureIndex = point.fUse & 1;
    float x = 0, y = 0;
    lw::PlaceOnScreen(viewProj, hw, hh, point.Position.X, point.Position.Y, point.Position.Z, &x,
                      &y);
    // The screen place is cut to a whole pixel before the half size is taken off, which keeps the
    // marker on the pixel grid. With x = 100.7 and a marker 15 wide, halfW is 7 and the left edge
    // is 93.
    item.position[0] = static_cast<float>(static_cast<int32_t>(x) - halfW);
    item.position[1] = static_cast<float>(static_cast<int32_t>(y) - halfH);
    item.position[2] = 0.0f;
  }
  return 1;
}

void CopyLabel(const std::string& text, char16_t (&label)[72]) {
  const std::u16string wide = lwos::Utf8ToUtf16(text);
  // One of the 72 units is kept for the terminator. A text of 80 units keeps its first 71, and the
  // zero goes to index 71.
  const size_t n = std::min<size_t>(wide.size(), 71);
  std::copy_n(wide.data(), n, label);
  label[n] = u'\0';
}

}  // namespace

int CLWIA_DxDisplay::BuildBlackQuad(lw::SLWRenderJob* job) {
  if (job == nullptr) return 0;
  lw::SLWRenderJob::Clear(job);
  // The chain stops at the first failure, and the colours can be set only after the vertex buffer
  // has been built. 0xFF000000 is black with full alpha.
  if (Context() == nullptr ||
      lw::BuildColourQuadVertexBuffer(&job->vbDesc, &job->vertexBuffer) != 1 ||
      lw::SetVertexColours(&job->vertexBuffer, 0xFF000000u, &job->vbDesc) != 1) {
    lw::SLWRenderJob::Clear(job);
    return 0;
  }
  job->tKind = lw::kOverlayBlackQuad;
  return 1;
}

int CLWIA_DxDisplay::BuildCaption(const char* prefix, const char16_t* caption) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr) return 0;
  // The large font is preferred and the normal one stands in for it; with neither, the overlay job
  // is left untouched and 0 is returned.
  lw::SLWOverlayFont* font = context->pFontLarge != nullptr ? context->pFontLarge : context->pFont;
  if (font == nullptr) return 0;
  lw::SLWRenderJob& job = overlayJob;
  // A caption job that already has its single item is refilled in place. Anything else is emptied
  // first, which also drops the marker textures of another overlay kind.
  if (job.tKind != lw::kOverlayCaption || job.spriteItems.count != 1) {
    lw::SLWRenderJob::Clear(&job);
    if (job.spriteItems.Resize(1) != 1) return 0;
    // The text block: four values, the first 16.
    std::fill_n(job.finalScale, 4, 0.0f);
    job.finalScale[0] = 16.0f;
  }
  job.tKind = lw::kOverlayCaption;
  const std::string text = lw::CaptionText(prefix, caption, lw::ViewDisplayId(view()));
  int32_t width = 0, height = 0;
  // The measured size feeds CaptionRect below, so the text has to be composed and measured before
  // the rectangle is set.
  font->text.Measure(text.c_str(), 0, 0, &width, &height);
  lw::SLWSpriteItem& item = job.spriteItems.data[0];
  item = lw::SLWSpriteItem{};
  // A caption has no marker picture, and this job holds no textures to index, so the item carries
  // text alone.
  item.textureIndex = -1;
  item.bHasText = 1;
  item.textRect =
      lw::CaptionRect(static_cast<int32_t>(context->presentParams.backBufferWidth),
                      static_cast<int32_t>(context->presentParams.backBufferHeight), width, height);
  CopyLabel(text, item.text);
  item.textColor = lw::kCaptionColour;
  lw::SetOverlayLineParams(&job, lw::GlobalRuntimeOptions.directWarp.lineSize);
  return 1;
}

// Returns 0 when there is no context or fewer than four points, with the job untouched; -1 when a
// step fails, with the job emptied; and 1 otherwise.
int CLWIA_DxDisplay::BuildPointMarkers(const lw::SLWWarpGrid* grid) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || grid == nullptr || grid->points.count < 4) return 0;
  // The copy serves later calls of RebuildOverlay. This build goes on reading the caller's grid,
  // so a failed copy does not stop it.
  KeepOverlayGrid(grid);
  lw::SLWImage pictures[2];
  const lw::SLWImage* pair[2] = {&pictures[0], &pictures[1]};
  if (!CopyPicture(&lw::LoadPointMarkerRGB64, &pictures[0]) ||
      !CopyPicture(&lw::LoadPointMarkerRGB64Inverse, &pictures[1]) ||
      EnsureMarkerTextures(context, &overlayJob, lw::kOverlayPointMarkers, pair) != 1) {
    lw::SLWRenderJob::Clear(&overlayJob);
    return -1;
  }
  lw::SetOverlayLineParams(&overlayJob, lw::GlobalRuntimeOptions.directWarp.lineSize);
  // Grids of another topology end here with success: the textures and line parameters are set, but
  // no markers are placed or labelled.
  if (grid->tPtTopo != lw::kGridTopoMarkerList) return 1;
  const int32_t n = grid->points.count;
  float hw = 0, hh = 0;
  HalfSize(context, 0, &hw, &hh);
  if (PlaceMarkers(&overlayJob, *grid, n, ViewProjection(context), hw, hh) != 1) {
    lw::SLWRenderJob::Clear(&overlayJob);
    return -1;
  }
  // Every label is as large as the widest number the list can hold.
  int32_t labelW = 0, labelH = 0;
  if (context->pFont != nullptr) {
    // With 16 points the text measured is "160". Without a font both sizes stay 0 and the label
    // rectangles below are empty.
    context->pFont->text.Measure(std::to_string(10 * n).c_str(), lwos::gfx::kTextSingleLine, 0,
                                 &labelW, &labelH);
  }
  const lw::SLWRenderTexture* marker = overlayJob.Texture(0);
  const int32_t markerW = marker->texture->width(), markerH = marker->texture->height();
  for (int32_t i = 0; i < n; ++i) {
    lw::SLWSpriteItem& item = overlayJob.spriteItems.data[i];
    // The label shows the point's own fPos, not its index in the list.
    CopyLabel(std::to_string(grid->points.data[i].fPos), item.text);
    item.bHasText = 1;
    item.textColor = lw::kMarkerLabelColour;
    // The label starts two pixels right of the marker and shares its bottom edge. A 15 x 15 marker
    // at (93, 50) with a label 12 high gives left 110, bottom 65 and top 53.
    item.textRect.left = static_cast<int32_t>(item.position[0]) + markerW + 2;
    item.textRect.right = item.textRect.left + labelW;
    item.textRect.bottom = static_cast<int32_t>(item.position[1]) + markerH;
    item.textRect.top = item.textRect.bottom - labelH;
  }
  return 1;
}

int CLWIA_DxDisplay::BuildGridOverlay(const lw::SLWWarpGrid* grid, int32_t pointsOnly) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || grid == nullptr || grid->points.count < 4) return 0;
  KeepOverlayGrid(grid);
  const bool regular = grid->tPtTopo == lw::kGridTopoRegular;
  const lw::SLWImage* pair[2] = {&lw::GridMarkerPicture(regular, 0),
                                 &lw::GridMarkerPicture(regular, 1)};
  // No Clear is needed on this path, since EnsureMarkerTextures has already emptied the job when
  // it fails.
  if (EnsureMarkerTextures(context, &overlayJob, lw::kOverlayGridLines, pair) != 1) return -1;
  lw::SLWRenderJob& job = overlayJob;
  lw::SetOverlayLineParams(&job, lw::GlobalRuntimeOptions.directWarp.lineSize);
  const float* viewProj = ViewProjection(context);
  float hw = 0, hh = 0;
  HalfSize(context, 1, &hw, &hh);
  int built = 1;
  if (regular) {
    // The product is taken in 64 bits so that large column and row counts cannot overflow before
    // the range test. A 5 x 4 grid needs at least 20 stored points; any beyond those are ignored.
    // Passing the test also makes the narrowing cast below lossless.
    const int64_t points = static_cast<int64_t>(grid->qPtCols) * grid->qPtRows;
    if (points < 4 || points > grid->points.count) return 0;
    built = PlaceMarkers(&job, *grid, static_cast<int32_t>(points), viewProj, hw, hh);
    // Lines of an earlier build are dropped here, so a reused job shows markers alone when
    // pointsOnly is set.
    job.linePoints.count = job.lineStrips.count = 0;
    if (built == 1 && pointsOnly == 0) {
      // Lines follow the mesh's curved cell edges; between the points of a linear grid the
      // mesh's edges are the straight lines.
      const bool curved = grid->tPtInterpolate == lw::kInterpCubic ||
                          grid->tPtInterpolate == lw::kInterpPerspective;
      // The mesh is built only for a curved grid with the option on, and its state is read only
      // after a successful build. If any condition fails, a failed mesh build included, the
      // straight lines are drawn instead and no error is reported.
      if (lw::GlobalRuntimeOptions.directWarp.bShowGridLines != 0 && curved &&
          lw::SLWWarpMesh::BuildFromGrid(
              &overlayMesh, grid, 1, 0, nullptr, 0,
              static_cast<float>(context->presentParams.backBufferWidth),
              static_cast<float>(context->presentParams.backBufferHeight)) == 1 &&
          overlayMesh.state > 1) {
        built = lw::BuildCellEdgeStrips(&overlayMesh, &job.linePoints, &job.lineStrips, viewProj,
                                        hw, hh);
      } else {
        built = lw::BuildStraightGridLines(&job, *grid, viewProj, hw, hh);
      }
    }
  } else if (grid->tPtTopo == 0 || grid->tPtTopo == lw::kGridTopoPointList) {
    built = PlaceMarkers(&job, *grid, 4, viewProj, hw, hh);
    if (built == 1) built = lw::BuildQuadOutline(&job, *grid, viewProj, hw, hh);
  }
  // Markers and lines succeed or fail together: a failure in either empties the whole job,
  // textures included.
  if (built != 1) {
    lw::SLWRenderJob::Clear(&job);
    return -1;
  }
  return 1;
}

void CLWIA_DxDisplay::KeepOverlayGrid(const lw::SLWWarpGrid* grid) {
  // RebuildOverlay passes overlayGrid itself, so the address test avoids copying the grid onto
  // itself. After a failed copy the kept grid is cleared rather than left partly filled or out of
  // date.
  if (grid != &overlayGrid && lw::SLWWarpGrid::CopyFrom(&overlayGrid, grid) != 1) {
    lw::SLWWarpGrid::Clear(&overlayGrid);
  }
}

int CLWIA_DxDisplay::RebuildOverlay(int32_t kind, int32_t pointsOnly) {
  switch (kind) {
    case lw::kOverlayGridLines:
      return BuildGridOverlay(&overlayGrid, pointsOnly);
    case lw::kOverlayPointMarkers:
      return BuildPointMarkers(&overlayGrid);
    case lw::kOverlayCaption:
      // BuildCaption does not store its prefix or caption, so a rebuild has none to pass and the
      // text is composed without them.
      return BuildCaption(nullptr, nullptr);
    default:
      // Kinds without a builder here, the black quad among them, report 0 and leave the overlay
      // job alone.
      return 0;
  }
}

int CLWIA_DxDisplay::DrawStatistics(lw::SLWRenderJob* drawn, const lw::SLWRenderTexture* content,
                                    double secondsPerFrame) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || context->pFont == nullptr || context->pSprite == nullptr) return 0;
  lw::SLWStatisticsFigures f;
  f.secondsPerFrame = secondsPerFrame;
  const lw::SLWRenderTexture* drawnFirst = drawn != nullptr ? drawn->Texture(0) : nullptr;
  if (content != nullptr) {
    f.contentWidth = static_cast<int32_t>(content->contentWidth);
    f.contentHeight = static_cast<int32_t>(content->contentHeight);
  }
  // The format comes from the first texture of the drawn job if there is one, else from the
  // content, while the size above comes from the content alone.
  const int32_t format = drawnFirst != nullptr ? drawnFirst->tImage
                         : content != nullptr  ? content->tImage
                                               : lw::kTexImageNone;
  // The name is looked up only for formats 0 to 46; any other value gives an empty name.
  f.formatName = format >= 0 && format <= 46 ? lw::GetImageFormatName(format) : "";
  f.bInputBuffer = (contentFlags & kContentInputBuffer) != 0 ? 1 : 0;
  f.bTimeSync = windowState.view.iWords[5] != 0 ? 1 : 0;
  // The flag alone is not enough: the compose job must also be of the anti-alias kind at this
  // moment.
  f.bAntiAlias = bAntiAlias != 0 && composeJob.tKind == kKindAntiAlias ? 1 : 0;
  std::copy_n(statistics.fill, 3, f.fill);
  f.counterFrequency = statistics.counterFrequency;
  f.bMapping = statistics.bMapping;
  // The mapping figures are filled only while mapping is on; otherwise they keep the defaults of
  // the structure.
  if (f.bMapping != 0) {
    std::copy_n(statistics.usedRect, 4, f.usedRect);
    f.spanX = statistics.spanX;
    f.spanY = statistics.spanY;
    f.usedPixels = statistics.usedPixels;
    // Without content the default rectangle stands in, so the copy below has four values to read
    // either way.
    const float* rect = content != nullptr ? content->subRect : statistics.defaultContentRect;
    std::copy_n(rect, 4, f.contentRect);
    f.outputWidth = static_cast<int32_t>(context->presentParams.backBufferWidth);
    f.outputHeight = static_cast<int32_t>(context->presentParams.backBufferHeight);
  }
  const std::string text = lw::StatisticsText(f);
  lwos::gfx::OverlayBatch& batch = context->pSprite->batch;
  // End must follow only a Begin that succeeded, so a failed Begin leaves before any drawing.
  if (!batch.Begin(false)) return 0;
  const lwos::RECT& box = statistics.box;
  const int32_t rect[4] = {box.left, box.top, box.right, box.bottom};
  context->pFont->text.Draw(&batch, text.c_str(), rect, 0, lw::kStatisticsColour);
  batch.End();
  // The text was drawn through the sprite batch and not through the shaders, so their record of
  // the fixed values is marked as unknown once the batch has ended.
  shaders.fixedValuesKnown = false;
  return 1;
}

}  // namespace LWRunTimeEnvironement
