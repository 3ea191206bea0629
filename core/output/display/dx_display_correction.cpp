// The correction content jobs of the display output: the camera-map correction (kind 4) and the
// warp-map correction (kind 5) built from the display's calibration, the warp grids drawn into
// their map textures, the colour-correction image through the blend curve and the colour-map
// mask. Everything runs on the agent thread with the device's context current.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/imaging/analysis/map_reports.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/camera_map_pass.h"
#include "core/output/maps/content_rect_projection.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/output/maps/dense_maps.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/generated_textures.h"
#include "core/output/render/gl_device.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

// Fills contentJob, the render job that corrects the content picture on one display, in one of two
// layouts. BuildCameraCorrection keeps the camera map and the canvas map in separate slots, while
// BuildWarpCorrection merges both on the CPU into one map in slot 1. Both start with
// StartCorrectionJob, which has PrepareCorrection set the flags, colour mode, mask and calibCopy
// node before it adds the empty slots that later steps address by number. The drawing helpers
// serve both builders; without an own window they set a pending flag and report success instead of
// drawing. The remaining methods fill firstJob with a lookup image and read the finished map back
// for coverage analysis.
constexpr int32_t kKindCamera = 4;
constexpr int32_t kKindWarp = 5;
constexpr int32_t kKindPureGammaCurve = 22;
constexpr int32_t kKindCanvasLookup = 17;
constexpr int32_t kKindReduced = 13;
constexpr int32_t kKindCamToCanvas = 23;
constexpr int32_t kKindSmoothBorder = 25;
constexpr int32_t kContentCanvasMap = 12;  // an image's content kind: a canvas map
// Slots filled by number in this layout: 1 and 2 coordinates, 3 gamma curve, 5 and 6 the offset
// and gain maps, 7 canvas map, 8 colour image, 10 the source of the curve pass, 13 the second
// canvas input. Changing the count also changes the check in LoadColourCorrectionMaps.
constexpr int32_t kCameraSlots = 14;
constexpr int32_t kSecondCanvasSlot = 13;  // the content calibration's second canvas input
constexpr int32_t kWarpSlots = 7;
constexpr int32_t kGammaTexels = 256;
constexpr int32_t kWhiteSide = 64;
constexpr uint32_t kMapMode = 0x100;        // fExtCalib: the calibration is a map of its own
constexpr uint32_t kPairForm = 0x800;       // fExtCalib: colour maps in pairs, second brightness
constexpr uint32_t kMaskValid = 0x01;       // SLWMask::state
constexpr uint32_t kUsageRenderTarget = 1;  // SLWDeviceTexture usage bit

// Status words of the builders.
enum : int32_t {
  kStatusSize = 1,
  kStatusRerender = 2,
  kStatusCanvas = 3,
  kStatusPrepare = 4,
  kStatusTransform = 5,
  kStatusVertices = 6,
  kStatusColourKind = 7,
  kStatusSlots = 8,
  kStatusCoordA = 9,
  kStatusCoordB = 10,
  kStatusGamma = 11,
  kStatusConversion = 12,
  kStatusCanvasTexture = 15,
  kStatusCameraMap = 16,
  kStatusMapUpload = 17,
  kStatusDefaultImage = 18,
  kStatusColourTextures = 20,
  kStatusCanvasGrid = 24,
};

// Turns a status word into the builders' return value: Built(status, 11) stores 11 and returns 0,
// Built(status, 0) stores 0 and returns 1. Callers that don't want the word may pass a null
// status.
int Built(int32_t* status, int32_t value) {
  if (status != nullptr) *status = value;
  return value == 0 ? 1 : 0;
}

bool Describe(lw::SLWTextureDesc* desc, int32_t tImage, int32_t vendorClass) {
  desc->Reset();
  return lw::SLWTextureDesc::Describe(0, desc, tImage, vendorClass, 0, nullptr, tImage) == 1;
}

// Null covers both a plane that does not exist and one without bytes, so callers need a single
// test. It does not tell whether the content is valid; ValidPlane adds that.
const lw::SLWImageBuffer* PlaneWithData(const lw::SLWImage& image, int32_t index) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, index);
  return plane != nullptr && plane->data != nullptr ? plane : nullptr;
}

// Plane index of image when it is filled (marked valid), else null.
const lw::SLWImageBuffer* ValidPlane(const lw::SLWImage& image, int32_t index) {
  const lw::SLWImageBuffer* plane = PlaneWithData(image, index);
  return plane != nullptr && plane->state == 1 ? plane : nullptr;
}

// Plane index of image into rt, the texture made in the image's own format. 1 or not.
bool UploadPlane(lw::SLWRenderTexture* rt, const lw::SLWImage& image, int32_t index,
                 lw::SLWDxRenderContext* context) {
  const lw::SLWImageBuffer* plane = PlaneWithData(image, index);
  lw::SLWTextureDesc desc;
  // The plane is tested first, so plane->data is not read through a null pointer, and a format
  // that cannot be described stops before the upload.
  return plane != nullptr && Describe(&desc, image.desc.tImage, context->vendorClass) &&
         lw::UploadImageToRenderTexture(rt, &image.desc, plane->data, context, &desc, 0.0f, 0,
                                        nullptr, 0.0f, 0) == 1;
}

// Plane index of source converted into a new 32-bit BGRA plane appended to target (target takes
// the source's size). Float values are clamped before they become bytes.
bool AppendAsBgra(lw::SLWImage* target, const lw::SLWImage& source, int32_t index) {
  const lw::SLWImageBuffer* plane = PlaneWithData(source, index);
  if (plane == nullptr) return false;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "colour map", source.desc.Width, source.desc.Height,
                            lw::LW_PF_BGRA32, 1, 0, 0, 0) != 1) {
    return false;
  }
  // The old plane count is also the index of the new plane: a target with 2 planes grows to 3 and
  // the result goes into plane 2. An empty target is created with one plane instead.
  const int32_t planes = lw::SLWImage::PlaneCount(target);
  if (planes == 0 && lw::SLWImage::Create(target, &desc, 1) != 1) return false;
  // The new descriptor is not handed over here, so the target keeps the size from its first
  // append. Sources appended later must have that same size; PrepareCorrection meets this by
  // taking its planes from one image.
  if (planes > 0 && lw::SLWImage::SetPlaneCount(target, planes + 1) != 1) return false;
  lw::SLWImageBuffer* out = lw::SLWImage::GetPlane(target, planes == 0 ? 0 : planes);
  return out != nullptr && lw::ConvertImage(&desc, out, plane->data, &source.desc) == 1;
}

// A 64 x 64 opaque white image into rt.
bool UploadWhite(lw::SLWRenderTexture* rt, lw::SLWDxRenderContext* context) {
  lw::SLWImage white;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "white", kWhiteSide, kWhiteSide, lw::LW_PF_BGRA32, 1, 0, 0, 0) !=
          1 ||
      lw::SLWImage::Create(&white, &desc, 0) != 1) {
    return false;
  }
  // Setting every byte to 0xFF gives 255 in all four channels, so one fill makes colour and alpha
  // full at once.
  std::memset(lw::SLWImage::GetFirstPlane(&white)->data, 0xFF, static_cast<size_t>(desc.BytPerBm));
  return UploadPlane(rt, white, 0, context);
}

}  // namespace

// --- shared preparation ----------------------------------------------------------------------

// The steps both builders share; the job's header, the calibration copy's display node, the
// mask record and the transform block. 0 on success, else the status word.
int32_t CLWIA_DxDisplay::PrepareCorrection(int32_t kind, const lw::SLWCalibData* content,
                                           const lw::SLWCalibData& own, lw::SLWMask* mask,
                                           lw::SLWTextureDesc* format) {
  // The context and calibCopy are used without a test here, because StartCorrectionJob has checked
  // both before the call.
  lw::SLWDxRenderContext* context = Context();
  // The size the map must have: the client area when the display has its own window, else the size
  // in deviceInfo.
  const int32_t sw = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
  const int32_t sh = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
  const int32_t w = own.PrjBmp.desc.Width, h = own.PrjBmp.desc.Height;
  // The maps hold positions 0..1 across the content and the camera: the 32-bit float form
  // wherever the device has it. Halves step by 1/2048 of the content over its far half, about a
  // pixel at 1920, and the device truncates into them, so the picture would move by half that.
  const lw::SLWTextureDesc* mapFormat = lw::FloatMapTextureDesc(context);
  format->Reset();
  if (mapFormat != nullptr) *format = *mapFormat;
  // Without a device the limit is 0, so the test below refuses a map of any size.
  const int32_t maxSide = context->pDevice != nullptr ? context->pDevice->maxTextureSize() : 0;
  // The map must match the output pixel for pixel: a 1920 x 1080 map on a 1920 x 1200 output is
  // refused, not scaled. The same word is returned when no float map format was found. Later code
  // divides by these sizes and relies on both being at least 1.
  if (format->bValid == 0 || w != sw || h != sh || w < 1 || h < 1 || w > maxSide || h > maxSide) {
    return kStatusSize;
  }
  const lw::SLWMethDesc& method = own.MethDesc;
  // Needs geometry kind 5 as well as the flag. BuildCameraCorrection repeats this test, so the two
  // must stay the same.
  const bool mapMode = method.tCorrGeom == 5 && (method.fExtCalib & kMapMode) != 0;
  contentJob.tKind = kind;
  contentJob.tSubMode = method.tCorrColor;
  contentJob.tMode = method.tCorrGeom;
  // BuildWarpCorrection sets this back to 0 when it uploads an opaque mask.
  contentJob.maskParam = mapMode ? 1.0f : 0.0f;
  contentJob.extAdjust0 = 0.0f;
  // The factors come from the content calibration where there is one, else from the display's own.
  const lw::SLWCalibData& factors = content != nullptr ? *content : own;
  lw::SLWRenderJob::SetColorFactors(&factors.colorAdjustment, &contentJob);
  // The content calibration can switch on just the bits in kContentJobFlags. Without one the job
  // starts with no flags, and the builders then skip LoadColourCorrectionMaps.
  uint32_t flags = content != nullptr ? content->MethDesc.fDefRenderFeature & kContentJobFlags : 0;
  // Option bit 0x10 turns conversion A off even where the content calibration asks for it.
  if ((renderOptions & 0x10) != 0) flags &= ~kContentConversionA;
  contentJob.flags = static_cast<int32_t>(flags);
  // The calibration copy keeps the map; its display list holds the one node made below.
  calibCopy->ScatterCalib.Clear();
  auto* node = new (std::nothrow) lw::SLWCalibDisplayNode();
  if (node == nullptr) return kStatusPrepare;
  // The early returns below leave the node in the list and do not delete it; the next Clear of the
  // list removes it.
  calibCopy->ScatterCalib.PushBack(node);
  // In this combination plane 0 of PrjBmp is taken as the colour image, not as a position map. The
  // geometry then comes from a generated coordinate map in LoadCameraMap or MakeWarpMap.
  if (mapMode && method.tCorrColor == 3) {
    if (!AppendAsBgra(&node->calibBMP, own.PrjBmp, 0)) return kStatusPrepare;
  } else if (content != nullptr) {
    const lw::SLWCalibDisplayNode* source = FindDisplayNode(*content, own);
    const int32_t planes = source != nullptr ? lw::SLWImage::PlaneCount(&source->calibBMP) : 0;
    // Pairs need the flag and at least four planes, so that indexes 0 to 3 exist below. With the
    // flag set but three planes, two are copied.
    const bool pairs = (content->MethDesc.fExtCalib & kPairForm) != 0 && planes > 3;
    if (source == nullptr || planes < 2) return kStatusPrepare;
    // Copied because LoadColourCorrection reads the brightness values from this node and not from
    // the content calibration.
    std::copy(source->measuredPrimColor, source->measuredPrimColor + 4, node->measuredPrimColor);
    std::copy(source->primColor, source->primColor + 4, node->primColor);
    for (int32_t i = 0; i < (pairs ? 4 : 2); ++i) {
      if (!AppendAsBgra(&node->calibBMP, source->calibBMP, i)) return kStatusPrepare;
    }
  } else {
    // LoadColourCorrection finds the empty list and uploads a white image in place of a colour
    // map.
    calibCopy->ScatterCalib.Clear();  // no content calibration: no node
  }
  // The content's mask is used when it has a bitmap, is marked valid and option bit 0x20 is clear.
  // In all other cases a new mask of the map's size is set up.
  const bool contentMask = content != nullptr && lw::SLWMask::HasBitmap(&content->PrjMask) == 1 &&
                           (content->PrjMask.state & kMaskValid) != 0 &&
                           (renderOptions & 0x20) == 0;
  if (contentMask ? lw::SLWMask::CopyFrom(mask, &content->PrjMask) != 1
                  : lw::SLWMask::Init(mask, w, h, 0, 1) != 1) {
    return kStatusPrepare;
  }
  // Must come after the node is filled, since the mask is resampled to the size of the node's
  // colour map. The result can be ignored: on failure the second mask stays empty and
  // ApplySecondMask then leaves the colours as they are.
  if (kind == kKindCamera) PrepareColourMapMask(&own.PrjMask);
  // The coverage read-back is armed only with the partial-content option, which this platform's
  // options file does not carry.
  bCoverageArmed = 0;
  return 0;
}

// Brings contentJob to the point where its vertex buffer is built and its slots exist. The caller
// gets back the mask for a later ApplyMask and, in format, the float form for maps it draws.
// Returns 0, or the status word of the step that failed.
int32_t CLWIA_DxDisplay::StartCorrectionJob(int32_t kind, const lw::SLWCalibData* content,
                                            const lw::SLWCalibData* own, lw::SLWMask* mask,
                                            lw::SLWTextureDesc* format) {
  if (own == nullptr || Context() == nullptr || calibCopy == nullptr || !EnsureShaders()) {
    return kStatusSize;
  }
  if (const int32_t prepared = PrepareCorrection(kind, content, *own, mask, format))
    return prepared;
  // Colour kind 3 draws without the map planes; the camera maps also take kind 1.
  const int32_t colour = own->MethDesc.tCorrColor;
  // Colour kinds that pass: 0 and 3 for both builders, 1 for the camera kind alone. Kind 1 with
  // the warp builder, for example, ends with status 7.
  if (colour == 3) {
    // Replaces the 3 that PrepareCorrection stored, so this has to follow that call. The
    // calibration itself is not changed.
    contentJob.tSubMode = 0;
  } else if (colour != 0 && !(kind == kKindCamera && colour == 1)) {
    return kStatusColourKind;
  }
  const int32_t w = own->PrjBmp.desc.Width, h = own->PrjBmp.desc.Height;
  const lw::SLWQuadTexCoords quad{0, 1, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  if (lw::BuildQuadVertexBuffer(&contentJob.vertexBuffer, &contentJob.vbDesc, &quad) != 1) {
    return kStatusVertices;
  }
  // The copy length is that of quadParams, so SLWQuadTexCoords must be at least that large and
  // stay a plain struct of values.
  std::memcpy(contentJob.quadParams, &quad, sizeof(contentJob.quadParams));
  const int32_t slots = kind == kKindCamera ? kCameraSlots : kWarpSlots;
  // Slots are addressed by the order in which they are added here, so all of them must exist
  // before a builder fills the first.
  for (int32_t i = 0; i < slots; ++i) contentJob.AddTexture();
  return 0;
}

// Looks up the node whose resID equals this view's display id. The pointer leads into the
// calibration's own list, so it must not be deleted, and it is null when no node matches.
const lw::SLWCalibDisplayNode* CLWIA_DxDisplay::FindDisplayNode(const lw::SLWCalibData& content,
                                                                const lw::SLWCalibData& own) {
  const int32_t displayId = lw::ViewDisplayId(view());
  const auto inList =
      [displayId](const lw::SLWCalibData& record) -> const lw::SLWCalibDisplayNode* {
    for (const lw::SLWCalibDisplayNode* n = record.ScatterCalib.head; n != nullptr; n = n->next) {
      if (n->srcPrjInfo.resID == displayId) return n;
    }
    return nullptr;
  };
  if ((content.MethDesc.fExtCalib & kPairForm) == 0) return inList(content);
  // A super compound's colour maps lie with the display compounds of its chain: the one of the
  // own calibration's compound holds this display's node.
  const lw::SLWCalibData* record = &content;
  while (record->previous != nullptr) record = record->previous;
  // The scan starts at the head of the chain because content may be any record in it: given the
  // third of four records, all four are looked at.
  for (; record != nullptr; record = record->next) {
    if ((record->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0 ||
        record->compoundID != own.compoundID) {
      continue;
    }
    // A matching record without a node for this display does not end the search; a later record of
    // the same compound may have it.
    if (const lw::SLWCalibDisplayNode* node = inList(*record)) return node;
  }
  return nullptr;
}

// Slot 8 (kind 4) or 2 (kind 5): the colour-correction image and the job's brightness values.
int32_t CLWIA_DxDisplay::LoadColourCorrection(const lw::SLWCalibData* content, int32_t imageSlot,
                                              int32_t sourceSlot) {
  // Ends in one of three ways: a white image when there is no colour map, a direct upload of one
  // plane, or a pass that draws the plane into the slot. The vertex buffer made by
  // StartCorrectionJob must exist by now, as the pass checks for it.
  lw::SLWDxRenderContext* context = Context();
  lw::SLWCalibDisplayNode* node = calibCopy->ScatterCalib.head;
  const int32_t planes = node != nullptr ? lw::SLWImage::PlaneCount(&node->calibBMP) : 0;
  lw::SLWRenderTexture* image = contentJob.Texture(imageSlot);
  // Full brightness is the starting value and stays when there is no content calibration, no
  // colour plane or no measured-brightness option.
  std::fill(contentJob.finalScale, contentJob.finalScale + 4, 1.0f);
  if (planes == 0) return UploadWhite(image, context) ? 0 : kStatusDefaultImage;
  if (content != nullptr && lw::GlobalRuntimeOptions.bUseMeasuredBright != 0) {
    const float* set =
        (content->MethDesc.fExtCalib & kPairForm) != 0 ? node->primColor : node->measuredPrimColor;
    for (int i = 0; i < 3; ++i) {
      // The test for NaN comes first because clamp would let a NaN through. A value of 1.2 becomes
      // 1, and NaN becomes 0.
      contentJob.finalScale[i] = std::isnan(set[i]) ? 0.0f : std::clamp(set[i], 0.0f, 1.0f);
    }
    contentJob.finalScale[3] = set[3];
  }
  if ((renderOptions & 0x04) != 0) {
    // With conversion B set this is plane 0, else the last plane: index 1 of two, index 3 of four.
    const int32_t plane = (contentJob.flags & kContentConversionB) != 0 ? 0 : planes - 1;
    return UploadPlane(image, node->calibBMP, plane, context) ? 0 : kStatusPrepare;
  }
  // The CPU path: the plane goes through the blend curve of the content geometry.
  lw::SLWRenderTexture* source = contentJob.Texture(sourceSlot);
  lw::SLWTextureDesc desc;
  if (!Describe(&desc, lw::LW_PF_BGRA32, context->vendorClass)) return kStatusColourTextures;
  // RenderColourCurveImage refuses a target without this usage bit, so it must be set before the
  // textures are created.
  desc.usage |= kUsageRenderTarget;
  if (lw::CreateRenderTexture(context, &desc, node->calibBMP.desc.Width, node->calibBMP.desc.Height,
                              1, image) != 1 ||
      lw::CreateRenderTexture(context, &desc, node->calibBMP.desc.Width, node->calibBMP.desc.Height,
                              1, source) != 1) {
    return kStatusColourTextures;
  }
  // Without an own window this marks the pass as pending and still returns 1, so the build goes on
  // with the image not yet drawn.
  return RenderColourCurveImage(image, source, contentGeometry, &contentJob, 1) == 1
             ? 0
             : kStatusPrepare;
}

// --- camera-map correction -------------------------------------------------------------------

int CLWIA_DxDisplay::BuildCameraCorrection(const lw::SLWCalibData* content, int32_t* status,
                                           const lw::SLWCalibData* own) {
  lw::SLWMask mask;
  lw::SLWTextureDesc format;
  // On failure the builder stops at that step. Slots filled before it are not emptied here, so a
  // return of 0 means contentJob is incomplete.
  if (const int32_t started = StartCorrectionJob(kKindCamera, content, own, &mask, &format)) {
    return Built(status, started);
  }
  lw::SLWDxRenderContext* context = Context();
  const lw::SLWMethDesc& method = own->MethDesc;
  const bool mapMode = method.tCorrGeom == 5 && (method.fExtCalib & kMapMode) != 0;
  const int32_t w = own->PrjBmp.desc.Width, h = own->PrjBmp.desc.Height;
  // Slots 1 and 2: coordinate textures; 3: the gamma curve.
  const int32_t coordSide[2] = {(renderOptions & 0x01) != 0 ? 256 : w,
                                (renderOptions & 0x01) != 0 ? 256 : h};
  // Both textures have the same size: 256 x 256 with option bit 0x01, else one texel per output
  // pixel. The status word tells which of the two failed.
  for (int32_t slot = 1; slot <= 2; ++slot) {
    if (lw::FillCoordinateTexture(context, contentJob.Texture(slot), &context->texFmtFloat32,
                                  coordSide[0], coordSide[1]) != 1) {
      return Built(status, slot == 1 ? kStatusCoordA : kStatusCoordB);
    }
  }
  if (!MakeGammaTexture(contentJob.Texture(3))) return Built(status, kStatusGamma);
  // A result of 1 does not mean that the maps are loaded. With colour kind 3 the call clears the
  // flag and still succeeds, and the job then runs without this conversion.
  if ((contentJob.flags & kContentConversionA) != 0 && LoadColourCorrectionMaps() != 1) {
    return Built(status, kStatusConversion);
  }
  // Slot 7: the canvas map, drawn from the content warp grid.
  lw::SLWRenderTexture* canvas = contentJob.Texture(7);
  lw::SLWTextureDesc canvasDesc = format;
  canvasDesc.usage |= kUsageRenderTarget;
  // Creation is tried twice at most, with a pause of 200 ms in between, which blocks the agent
  // thread for that time.
  if (lw::CreateRenderTexture(context, &canvasDesc, w, h, 1, canvas) != 1) {
    usleep(200 * 1000);  // a device short of memory may have freed some by now
    if (lw::CreateRenderTexture(context, &canvasDesc, w, h, 1, canvas) != 1) {
      return Built(status, kStatusCanvasTexture);
    }
  }
  float rect[4];
  // Has to come before the canvas map is drawn, because that draw passes bContentMatrix as 1 and
  // so goes through contentMatrix.
  lw::ContentRectProjection(context, nullptr, contentMatrix, rect, w, h);
  lw::SLWRenderTexture* second = LoadSecondCanvasInput(content);
  // A negative selection counts as content 0. Both failure results, 0 and -1, end the build; a
  // draw left pending returns 1 and does not.
  if (ApplyWarpGridToTexture(canvas, &contentGridPending, &contentGrid,
                             std::max(selectedContent, 0), 0, second, 1) != 1) {
    return Built(status, kStatusCanvas);
  }
  if (const int32_t camera = LoadCameraMap(content, *own, mapMode, format)) {
    return Built(status, camera);
  }
  // Slot 8 receives the finished image and slot 10 the plane it is drawn from.
  if (const int32_t colour = LoadColourCorrection(content, 8, 10)) return Built(status, colour);
  if (ApplyMask(&mask) != 1) return Built(status, kStatusDefaultImage);
  // The program reads the camera map from slot 4 and the canvas map from slot 7.
  contentJob.flags |= 0x03;
  return Built(status, 0);
}

// Returns slot 13 filled with a plane of the content calibration's camera image, or null when the
// canvas map is to be drawn without it. The texture belongs to contentJob. A failed upload also
// gives null, so this step cannot fail the build.
lw::SLWRenderTexture* CLWIA_DxDisplay::LoadSecondCanvasInput(const lw::SLWCalibData* content) {
  const int32_t colour = calibCopy->MethDesc.tCorrColor;
  int32_t index = -1;
  // GetMapPlane3 also writes index, so index is used below just after a non-null result.
  if (content == nullptr || (colour != 0 && colour != 1) ||
      lw::GetMapPlane3(content, &index) == nullptr) {
    return nullptr;
  }
  if (lw::GlobalRuntimeOptions.bSaveDisplaySceneImage != 0) {
    SaveSceneImage(content->CamBmp, index);  // for inspection only: a failure changes nothing
  }
  lw::SLWRenderTexture* second = contentJob.Texture(kSecondCanvasSlot);
  if (UploadPlane(second, content->CamBmp, index, Context())) return second;
  second->Clear();  // the canvas map is then drawn without it
  return nullptr;
}

// Slot 4 by the geometry kind: the map plane itself, the map re-rendered from its base and delta
// planes, or a coordinate texture (map mode) or the canvas image's grid (geometry kind 5).
int32_t CLWIA_DxDisplay::LoadCameraMap(const lw::SLWCalibData* content, const lw::SLWCalibData& own,
                                       bool mapMode, const lw::SLWTextureDesc& format) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWRenderTexture* camera = contentJob.Texture(lw::kCameraMapSlot);
  const int32_t w = own.PrjBmp.desc.Width, h = own.PrjBmp.desc.Height;
  // The usage bit goes on a copy of the format and is needed where the map is drawn. Maps uploaded
  // with UploadPlane get their descriptor there instead.
  lw::SLWTextureDesc target = format;
  target.usage |= kUsageRenderTarget;
  switch (own.MethDesc.tCorrGeom) {
    case 2: {
      // The second mapping (the fourth plane where valid, else the zero-level homography of
      // plane 0) made on the CPU and composed with the delta map (plane 0) there.
      if (const int32_t composed = ComposeCameraMapOnCpu(own); composed >= 0) return composed;
      // Else base (the fourth plane where valid, else plane 0) and delta drawn together.
      const int32_t base = ValidPlane(own.PrjBmp, 3) != nullptr ? 3 : 0;
      // The camera texture is a render target, while base and delta are plain uploads. Without a
      // valid fourth plane base is 0, so plane 0 goes into both input slots.
      if (lw::CreateRenderTexture(context, &target, w, h, 1, camera) != 1 ||
          !UploadPlane(contentJob.Texture(lw::kBaseMapSlot), own.PrjBmp, base, context) ||
          !UploadPlane(contentJob.Texture(lw::kDeltaMapSlot), own.PrjBmp, 0, context)) {
        return kStatusCameraMap;
      }
      return RerenderCameraMap() == 1 ? 0 : kStatusRerender;
    }
    case 5: {
      // Map mode needs nothing from the content calibration, so content may be null here. The
      // other form of kind 5 cannot do without it.
      if (mapMode) {
        return lw::FillCoordinateTexture(context, camera, &context->texFmtFloat32, w, h) == 1
                   ? 0
                   : kStatusCoordA;
      }
      // Fills secondGrid, which the draw below reads, so the order matters. A null content ends
      // here with status 24.
      if (!ContentCanvasGrid(content, w, h)) return kStatusCanvasGrid;
      if (lw::CreateRenderTexture(context, &target, w, h, 1, camera) != 1) return kStatusCameraMap;
      // Drawn through the context's projection, since bContentMatrix is 0, and tracked by its own
      // pending flag, apart from that of the content grid.
      return ApplyWarpGridToTexture(camera, &secondGridPending, &secondGrid, 0, 1, nullptr, 0) == 1
                 ? 0
                 : kStatusCanvas;
    }
    default:
      return UploadPlane(camera, own.PrjBmp, 0, context) ? 0 : kStatusMapUpload;
  }
}

// Converts the content calibration's camera image into secondGrid, replacing what the grid held.
// The ratio is the output's aspect, 1920 x 1080 giving about 1.78, and is 1 when the height is 0,
// to avoid a division by zero.
bool CLWIA_DxDisplay::ContentCanvasGrid(const lw::SLWCalibData* content, int32_t w, int32_t h) {
  const float ratio = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
  return content != nullptr &&
         lw::ImageToWarpGrid(&content->CamBmp, &secondGrid, ratio, ratio) == 1;
}

// Three kinds of result: -1 when the CPU path does not apply and the caller should draw the map, 0
// when slot 4 is filled, and a positive status word on failure. The caller tells them apart by
// testing for 0 or more.
int32_t CLWIA_DxDisplay::ComposeCameraMapOnCpu(const lw::SLWCalibData& own) {
  const bool fourth = ValidPlane(own.PrjBmp, 3) != nullptr;
  // With a valid fourth plane this path needs option bit 0x02. Without one it needs a filled
  // LoD0Plane, and the option bit plays no part.
  if (!(fourth ? (renderOptions & 0x02) != 0 : own.LoD0Plane.bFilled != 0)) return -1;
  lw::SLWImage composed;
  if (!ComposeSecondMapping(own, &composed)) return kStatusTransform;
  return UploadPlane(contentJob.Texture(lw::kCameraMapSlot), composed, 0, Context())
             ? 0
             : kStatusCameraMap;
}

// Leaves in warp the camera position for each output pixel, before the content grid is applied.
// The geometry kinds are those of LoadCameraMap, but the result is an image in memory because
// BuildWarpCorrection composes it further on the CPU.
int32_t CLWIA_DxDisplay::MakeWarpMap(const lw::SLWCalibData* content, const lw::SLWCalibData& own,
                                     lw::SLWImage* warp) {
  const lw::SLWImage& map = own.PrjBmp;
  const int32_t w = map.desc.Width, h = map.desc.Height;
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "warp", w, h, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0) != 1) {
    return kStatusPrepare;
  }
  switch (own.MethDesc.tCorrGeom) {
    case 2:
      return ComposeSecondMapping(own, warp) ? 0 : kStatusTransform;
    case 5: {
      if (lw::SLWImage::Create(warp, &desc, 1) != 1) return kStatusPrepare;
      // The flag alone is enough here, since this case already means geometry kind 5.
      if ((own.MethDesc.fExtCalib & kMapMode) != 0) {
        return lw::FillIdentityMap(lw::SLWImage::GetFirstPlane(warp)->data, &warp->desc, nullptr,
                                   1.0f) == 1
                   ? 0
                   : kStatusCoordA;
      }
      // The content calibration's canvas image, as a grid, drawn into the map.
      if (!ContentCanvasGrid(content, w, h)) return kStatusCanvasGrid;
      // The image must have been created above, because the grid is drawn into its existing plane.
      // secondGrid has just been filled by ContentCanvasGrid.
      return RenderWarpGridMap(0, warp, &secondGrid, 0, 1, 0) == 1 ? 0 : kStatusCoordA;
    }
    default: {
      const lw::SLWImageBuffer* plane = PlaneWithData(map, 0);
      // The map is converted and not just copied, as its stored format may differ from the
      // four-channel float form of warp.
      return plane != nullptr && lw::SLWImage::Create(warp, &desc, 0) == 1 &&
                     lw::ConvertImage(&desc, lw::SLWImage::GetFirstPlane(warp), plane->data,
                                      &map.desc) == 1
                 ? 0
                 : kStatusPrepare;
    }
  }
}

// Both builders come through here for geometry kind 2 on the CPU, so they get the same mapping
// from the same planes.
bool CLWIA_DxDisplay::ComposeSecondMapping(const lw::SLWCalibData& own, lw::SLWImage* composed) {
  // The second mapping: the fourth plane where valid, else the zero-level homography.
  return lw::ComposeSecondMapping(own.PrjBmp, PlaneWithData(own.PrjBmp, 0),
                                  ValidPlane(own.PrjBmp, 3), own.LoD0Plane, composed);
}

// A strip of 256 x 1 single-channel floats filled from contentGamma. The values are fixed when the
// job is built, so a later change of contentGamma needs the texture filled again.
bool CLWIA_DxDisplay::MakeGammaTexture(lw::SLWRenderTexture* rt) {
  lw::SLWTextureDesc desc;
  return Describe(&desc, lw::LW_PF_FLOAT_GREY, Context()->vendorClass) &&
         lw::CreateRenderTexture(Context(), &desc, kGammaTexels, 1, 1, rt) == 1 &&
         lw::FillGammaCurve(rt, contentGamma) == 1;
}

// --- warp-map correction ---------------------------------------------------------------------

int CLWIA_DxDisplay::BuildWarpCorrection(const lw::SLWCalibData* content, int32_t* status,
                                         const lw::SLWCalibData* own) {
  lw::SLWMask mask;
  lw::SLWTextureDesc format;
  // The mask and the map format are filled by this call; the mask is needed again at the end for
  // slot 6.
  if (const int32_t started = StartCorrectionJob(kKindWarp, content, own, &mask, &format)) {
    return Built(status, started);
  }
  lw::SLWDxRenderContext* context = Context();
  const lw::SLWMethDesc& method = own->MethDesc;
  if (!MakeGammaTexture(contentJob.Texture(3))) return Built(status, kStatusGamma);
  if ((contentJob.flags & kContentConversionA) != 0 && LoadColourCorrectionMaps() != 1) {
    return Built(status, kStatusConversion);
  }
  // The warp map: the camera position each output pixel sees (by the geometry kind), composed
  // with the content grid's canvas map into the content position it shows.
  lw::SLWImage warp;
  if (const int32_t made = MakeWarpMap(content, *own, &warp)) return Built(status, made);
  // The order is left, top, right, bottom, as ComposeCanvasMap receives them in one array.
  const float bounds[4] = {method.vP2CMapBoundL, method.vP2CMapBoundT, method.vP2CMapBoundR,
                           method.vP2CMapBoundB};
  int32_t canvasSize[2];
  WarpCanvasSize(content, *own, canvasSize);
  // Works in place: before the call warp holds camera positions, after it content positions. The
  // upload to slot 1 must therefore come after this step.
  if (ComposeCanvasMap(0, &warp, &contentGrid, 0, 0, 0, bounds, canvasSize) != 1) {
    return Built(status, kStatusCanvasTexture);
  }
  if (!UploadPlane(contentJob.Texture(1), warp, 0, context)) return Built(status, kStatusCanvas);
  if (const int32_t colour = LoadColourCorrection(content, 2, 4)) return Built(status, colour);
  contentJob.Texture(4)->Clear();  // the source of the curve pass is not kept
  // Slot 6: the mask, or an opaque one when masks are off or the mask is not valid.
  if ((renderOptions & 0x20) != 0 || lw::SLWMask::HasBitmap(&mask) != 1) {
    // All texels are 255, so the size has no effect on the sampled value and 64 x 64 can stand in
    // for a mask of the output's size.
    lw::SLWImage grey;
    lw::SLWImageDesc greyDesc;
    if (lw::SLWImageDesc::Set(&greyDesc, "mask", kWhiteSide, kWhiteSide, lw::LW_PF_GREY8, 1, 0, 0,
                              0) != 1 ||
        lw::SLWImage::Create(&grey, &greyDesc, 0) != 1 ||
        lw::SLWImage::FillPlaneGrey(&grey, 0, 255) != 1 ||
        !UploadPlane(contentJob.Texture(6), grey, 0, context)) {
      return Built(status, kStatusDefaultImage);
    }
    // Overrides the 1 that PrepareCorrection sets in map mode.
    contentJob.maskParam = 0.0f;
  } else if (ApplyMask(&mask) != 1) {
    return Built(status, kStatusDefaultImage);
  }
  return Built(status, 0);
}

// Chooses the canvas size in pixels for ComposeCanvasMap. In map mode it is the map's size.
// Otherwise geometry kind 5 uses the content calibration's space or, without one, the grid's
// aspect; the other kinds use the content's view aspect or, without content, the space of the own
// calibration.
void CLWIA_DxDisplay::WarpCanvasSize(const lw::SLWCalibData* content, const lw::SLWCalibData& own,
                                     int32_t size[2]) {
  const lw::SLWMethDesc& method = own.MethDesc;
  const int32_t mapW = own.PrjBmp.desc.Width, mapH = own.PrjBmp.desc.Height;
  // The width limit is at least 640, even when the option is unset or smaller.
  const int32_t limit = std::max(lw::GlobalRuntimeOptions.MaxMultiPrjVCWidth, 640);
  // A content space of its own, else the map's size.
  const auto spaceOf = [&](const lw::SLWCalibData& calib) {
    const lw::SLWContentSpace3DConvert& space = calib.cntSpace3DConvert;
    // Both sides must be positive; with one of them missing, the pair is replaced by the map's
    // size as a whole.
    const bool own = space.cntSpaceW > 0 && space.cntSpaceH > 0;
    size[0] = own ? space.cntSpaceW : mapW;
    size[1] = own ? space.cntSpaceH : mapH;
  };
  // The canvas width limit at the content's aspect (a usable one), else the map's size.
  const auto atAspect = [&](float aspect) {
    // NaN fails the first comparison and infinity the second, so a bad aspect falls back to the
    // map's size on both sides.
    const bool usable = aspect > 1e-7f && std::isfinite(aspect);
    size[0] = usable ? limit : mapW;
    // With a limit of 1920 and an aspect of 1.6 the height is 1200. The clamp comes before the
    // cast: an aspect of 0.0000005 would give 3.84e9, which does not fit an int32.
    size[1] = usable
                  ? static_cast<int32_t>(std::clamp(static_cast<float>(limit) / aspect, 1.0f, 1e9f))
                  : mapH;
  };
  if (method.tCorrGeom == 5) {
    if ((method.fExtCalib & kMapMode) != 0) {
      size[0] = mapW;
      size[1] = mapH;
    } else if (content != nullptr) {
      spaceOf(*content);
    } else {
      atAspect(contentGrid.viewRatio);
    }
  } else if (content != nullptr) {
    atAspect(content->VCDef.viewRatio);
  } else {
    spaceOf(own);
  }
  // Within the device's textures, at the same aspect.
  const lw::SLWDxRenderContext* context = Context();
  // A missing context or a limit of 0 counts as no limit in the scale below.
  const int32_t maxW = context != nullptr ? context->caps.maxTextureWidth : 0;
  const int32_t maxH = context != nullptr ? context->caps.maxTextureHeight : 0;
  // One scale for both sides keeps the aspect: 8192 x 4096 with limits of 4096 gives min(1, 0.5,
  // 1) = 0.5 and so 4096 x 2048. The sizes are divisors and at least 1, because PrepareCorrection
  // has refused smaller maps and the other sources are positive.
  const double scale = std::min({1.0, maxW > 0 ? static_cast<double>(maxW) / size[0] : 1.0,
                                 maxH > 0 ? static_cast<double>(maxH) / size[1] : 1.0});
  if (scale < 1.0) {
    // A very long, thin canvas could round down to 0 on its short side, so each side is kept at 1
    // or more.
    size[0] = std::max(1, static_cast<int32_t>(size[0] * scale));
    size[1] = std::max(1, static_cast<int32_t>(size[1] * scale));
  }
}

// --- texture conversions ---------------------------------------------------------------------

int CLWIA_DxDisplay::ApplyWarpGridToTexture(lw::SLWRenderTexture* target, int32_t* pending,
                                            const lw::SLWWarpGrid* grid, int32_t contentIndex,
                                            int32_t flags, lw::SLWRenderTexture* translation,
                                            int32_t bContentMatrix) {
  // Results: 0 for a target that has no texture, -1 when the draw fails, 1 when the grid is drawn
  // or left pending.
  if (target == nullptr || target->texture == nullptr) return 0;
  // Without an own window nothing is drawn and the target keeps its content. The pending flag
  // records that the draw is still due.
  if (bOwnWindow == 0) {
    if (pending != nullptr) *pending = 1;
    if (bCoverageArmed != 0) bCoveragePending = 1;
    return 1;
  }
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || !EnsureShaders()) return -1;
  lw::SLWRenderJob model;
  // The model is sized by the used area of the target, contentWidth by contentHeight.
  if (BuildModelJob(grid, &model, static_cast<int32_t>(target->contentWidth),
                    static_cast<int32_t>(target->contentHeight), contentIndex, flags, 0,
                    translation) != 1) {
    return -1;
  }
  const int drawn = lw::RenderJobIntoTexture(
      target, &shaders, &model, bContentMatrix != 0 ? contentMatrix : context->projection);
  // Cleared before the result is tested, so that the temporary job is released after a failed draw
  // as well.
  lw::SLWRenderJob::Clear(&model);
  if (drawn != 1) return -1;
  // Reset after a successful draw only, so a failed one leaves an earlier request standing.
  if (pending != nullptr) *pending = 0;
  if (bCoverageArmed != 0) bCoveragePending = 1;
  return 1;
}

// Loads planes 1 and 2 of the calibration map as the offset and gain textures of conversion A.
// Returns 1 when the maps are loaded or the job can go on without them, else 0. The flag
// kContentConversionA stays set in one case only, when both uploads succeeded.
int CLWIA_DxDisplay::LoadColourCorrectionMaps() {
  int32_t offset = -1, gain = -1;
  // The test of the texture count makes the slot numbers valid before Texture() is called with
  // them.
  if (contentJob.tKind == kKindCamera && (contentJob.tSubMode == 0 || contentJob.tSubMode == 1) &&
      contentJob.TextureCount() >= kCameraSlots) {
    offset = 5;
    gain = 6;
  } else if (contentJob.tKind == kKindWarp && contentJob.TextureCount() >= kWarpSlots) {
    offset = 4;
    gain = 5;
  } else {
    contentJob.flags &= ~static_cast<int32_t>(kContentConversionA);
    return 0;
  }
  int result = 0;
  // A missing calibCopy gives -1, which matches no colour kind, so the result stays 0.
  const int32_t colour = calibCopy != nullptr ? calibCopy->MethDesc.tCorrColor : -1;
  if (colour == 0 || colour == 1) {
    const lw::SLWImage& map = calibCopy->PrjBmp;
    const bool planes = lw::SLWImage::PlaneCount(&map) >= 3 && PlaneWithData(map, 1) != nullptr &&
                        PlaneWithData(map, 2) != nullptr;
    // When one of the two uploads fails, control drops out of this branch with result still 0 and
    // reaches the clean-up below.
    if (planes && (contentJob.flags & kContentConversionA) != 0) {
      if (UploadPlane(contentJob.Texture(offset), map, 1, Context()) &&
          UploadPlane(contentJob.Texture(gain), map, 2, Context())) {
        return 1;  // the maps stay with the job and the flag stays set
      }
    } else if (planes) {
      result = 1;
    }
  } else if (colour == 3) {
    result = 1;
  }
  // Reached whenever slots were chosen but the maps were not both loaded. Clearing both textures
  // together with the flag keeps the program from using an offset without its gain.
  contentJob.Texture(offset)->Clear();
  contentJob.Texture(gain)->Clear();
  contentJob.flags &= ~static_cast<int32_t>(kContentConversionA);
  return result;
}

// Multiplies the colours in source by the factors that PrepareColourMapMask left in calibCopy,
// reading the texture back and writing it again. It returns without a change when there are no
// factors.
void CLWIA_DxDisplay::ApplySecondMask(lw::SLWRenderTexture* source, const lw::SLWImageDesc& plane) {
  const lw::SLWImage& mask = calibCopy->PrjCalibMask.MaskBmp;
  const lw::SLWImageBuffer* factors = PlaneWithData(mask, 0);
  // The loops below index both buffers by the plane's size, so the mask must match it exactly and
  // the texture must be at least that large. The formats are checked because the loops assume four
  // bytes per texel and three floats per factor.
  if (source->tImage != lw::LW_PF_BGRA32 || factors == nullptr ||
      mask.desc.tImage != lw::LW_PF_FLOAT_RGB || mask.desc.Width != plane.Width ||
      mask.desc.Height != plane.Height || source->texture->width() < plane.Width ||
      source->texture->height() < plane.Height) {
    return;
  }
  // The texels' colours times the mask's factors; a texture that cannot be read keeps its own.
  std::vector<uint8_t> texels(static_cast<size_t>(source->texture->pitch()) *
                              source->texture->height());
  if (!source->texture->ReadRows(texels.data(), source->texture->pitch())) return;
  // Texture rows advance by the pitch and mask rows by BytPerLn. The two can differ, so each row
  // pointer is worked out from its own stride.
  for (int32_t y = 0; y < plane.Height; ++y) {
    uint8_t* row = texels.data() + static_cast<size_t>(y) * source->texture->pitch();
    const auto* f =
        reinterpret_cast<const float*>(factors->data + static_cast<size_t>(y) * mask.desc.BytPerLn);
    for (int32_t x = 0; x < plane.Width; ++x) {
      // Three channels only; the fourth byte, alpha, keeps its value.
      for (int c = 0; c < 3; ++c) {
        // Factors outside 0..1 (or no number) must not make the byte conversion undefined.
        const float v = static_cast<float>(row[x * 4 + c]) * f[x * 3 + c];
        // A byte of 200 times 0.5 becomes 100; times 1.5 it would be 300 and is held at 255.
        // Fractions are cut off, not rounded.
        row[x * 4 + c] = static_cast<uint8_t>(std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f));
      }
    }
  }
  source->texture->WriteRows(texels.data(), source->texture->pitch());
}

int CLWIA_DxDisplay::RenderColourCurveImage(lw::SLWRenderTexture* target,
                                            lw::SLWRenderTexture* source, const float* curve,
                                            lw::SLWRenderJob* job, int32_t bUpload) {
  // As with the warp grids, the pass is noted as pending and reported as done when there is no own
  // window.
  if (bOwnWindow == 0) {
    colourCurvePending = 1;
    return 1;
  }
  // With this option LoadColourCorrection has uploaded the plane directly, so there is nothing to
  // draw.
  if ((renderOptions & 0x04) != 0) return 1;
  lw::SLWCalibDisplayNode* node = calibCopy != nullptr ? calibCopy->ScatterCalib.head : nullptr;
  const int32_t planes = node != nullptr ? lw::SLWImage::PlaneCount(&node->calibBMP) : 0;
  int32_t plane = -1;
  // With two planes this gives 0 when conversion B is set, else 1. With no planes it stays -1,
  // which selects the white pass below.
  if (planes > 0) plane = (job->flags & kContentConversionB) != 0 ? 0 : (planes >= 2 ? 1 : -1);
  const bool targetUsable = target != nullptr && target->texture != nullptr &&
                            (target->texture->usage() & kUsageRenderTarget) != 0;
  // A return of 0 means that the inputs cannot be used, -1 that a step of the pass failed.
  if (!targetUsable || !EnsureShaders()) return 0;
  lw::SLWDxRenderContext* context = Context();
  lw::SLWRenderJob pass;
  if (plane < 0) {
    // No colour-map plane: the image becomes white.
    pass.tKind = 1;
    // Takes the descriptor first and the buffer second, the reverse of BuildQuadVertexBuffer
    // below.
    if (lw::BuildColourQuadVertexBuffer(&pass.vbDesc, &pass.vertexBuffer) != 1) return -1;
  } else {
    // A zero glName means that the job has no vertex buffer yet, so the pass is refused for a job
    // that is not built.
    if (source == nullptr || source->texture == nullptr || job->vertexBuffer.glName == 0) return 0;
    const lw::SLWImageBuffer* bytes = PlaneWithData(node->calibBMP, plane);
    if (bUpload != 0 && (bytes == nullptr || lw::UploadImageToRenderTexture(
                                                 source, &node->calibBMP.desc, bytes->data, context,
                                                 nullptr, 0.0f, 0, nullptr, 0.0f, 0) != 1)) {
      return -1;
    }
    // Tied to the upload on purpose: with bUpload 0 the texels in source already carry the
    // factors, and a second call would multiply them again.
    if (bUpload != 0) ApplySecondMask(source, node->calibBMP.desc);
    pass.tKind = kKindPureGammaCurve;
    // The pass borrows the caller's texture. Each way out from here calls ForgetLentTexture before
    // the pass is cleared or goes out of scope, so that the caller's texture is not released with
    // it.
    lw::LendTexture(pass.AddTexture(), source);
    const lw::SLWQuadTexCoords quad = lw::QuadTexCoordsOf(*target);
    if (lw::BuildQuadVertexBuffer(&pass.vertexBuffer, &pass.vbDesc, &quad) != 1) {
      lw::ForgetLentTexture(pass.Texture(0));
      return -1;
    }
    // The curve's values 1 to 3 travel in the scale fields of the pass; curve[0] is not used here.
    pass.finalScale[0] = curve[1];
    pass.finalScale[1] = curve[2];
    pass.finalScale[2] = curve[3];
  }
  const int drawn = lw::RenderJobIntoTexture(target, &shaders, &pass, context->projection);
  // The white pass has no texture, so slot 0 must not be touched without this test.
  if (pass.TextureCount() > 0) lw::ForgetLentTexture(pass.Texture(0));
  lw::SLWRenderJob::Clear(&pass);
  return drawn == 1 ? 1 : -1;
}

// Puts an image into firstJob, which holds a content texture and a canvas map for a lookup draw.
// The two images arrive in separate calls, in either order, and the job is set up by whichever
// comes first. Returns 1 on success and 0 on failure.
int CLWIA_DxDisplay::UploadCanvasLookupImage(const lw::SLWImage* image,
                                             const lw::SLWColorFactors* factors,
                                             uint32_t borderColor) {
  lw::SLWDxRenderContext* context = Context();
  if (image == nullptr || image->desc.Width < 1 || image->desc.Height < 1 ||
      PlaneWithData(*image, 0) == nullptr || context == nullptr) {
    return 0;
  }
  // The set-up runs when firstJob is of another kind; later calls replace one texture and keep the
  // other.
  if (firstJob.tKind != kKindCanvasLookup) {
    lw::SLWRenderJob::Clear(&firstJob);
    firstJob.AddTexture();  // the content
    firstJob.AddTexture();  // the canvas map
    firstJob.tKind = kKindCanvasLookup;
    const float w = static_cast<float>(bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW);
    const float h = static_cast<float>(bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH);
    const lw::SLWQuadTexCoords quad{0, 1, w, h, 1.0f, 1.0f};
    std::memcpy(firstJob.quadParams, &quad, sizeof(firstJob.quadParams));
    if (lw::BuildQuadVertexBuffer(&firstJob.vertexBuffer, &firstJob.vbDesc, &quad) != 1) {
      lw::SLWRenderJob::Clear(&firstJob);
      return 0;
    }
    lw::SLWRenderJob::ResetColorFactors(&firstJob);
  }
  // A canvas map (content kind 12) goes into the second texture, any other image into the first.
  const bool canvas = image->desc.tContent == kContentCanvasMap;
  // The colour is packed as alpha, red, green, blue from the high byte down and is passed on as
  // red, green, blue, alpha. 0xFF800000 gives about 0.502, 0, 0, 1.
  const float border[4] = {static_cast<float>((borderColor >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((borderColor >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(borderColor & 0xFF) / 255.0f,
                           static_cast<float>((borderColor >> 24) & 0xFF) / 255.0f};
  lw::SLWTextureDesc desc;
  desc.Reset();
  const lw::SLWImageBuffer* plane = PlaneWithData(*image, 0);
  if (image->desc.tImage > 17 ||
      lw::SLWTextureDesc::Describe(0, &desc, image->desc.tImage, context->vendorClass, 0, border,
                                   image->desc.tImage) != 1 ||
      lw::UploadImageToRenderTexture(firstJob.Texture(canvas ? 1 : 0), &image->desc, plane->data,
                                     context, &desc, 0.0f, 0, nullptr, 0.0f, 1) != 1) {
    // A failed upload drops the whole job, including the texture from an earlier successful call,
    // so both images have to be supplied again.
    lw::SLWRenderJob::Clear(&firstJob);
    return 0;
  }
  // Left out for a canvas map, so that its call does not replace the factors set with the content
  // image.
  if (!canvas) lw::SLWRenderJob::SetColorFactors(factors, &firstJob);
  return 1;
}

// Reads the job's position map back from the device and analyses which part of the content it
// covers. Returns 1 with coverage filled, 0 when the current job has no map to read, and -1 when a
// draw, read or conversion fails.
int CLWIA_DxDisplay::ReadCoverage(lw::SLWMapCoverage* coverage) {
  if (coverage == nullptr) return 0;
  // Cleared first, so that a return of 0 or -1 cannot leave an earlier result looking valid.
  coverage->bValid = 0;
  lw::SLWDxRenderContext* context = Context();
  const bool drawable = context != nullptr && lw::SLWRenderJob::IsDrawable(&contentJob) == 1;
  // The camera kind draws into the first texture of antiAliasJob, so that job must be of the
  // smooth-border kind and drawable as well.
  const bool target = drawable && bOwnWindow != 0 && antiAliasJob.tKind == kKindSmoothBorder &&
                      lw::SLWRenderJob::IsDrawable(&antiAliasJob) == 1;
  const lw::SLWRenderTexture* map = nullptr;
  switch (contentJob.tKind) {
    case kKindWarp:
      map = drawable ? contentJob.Texture(1) : nullptr;
      break;
    case kKindReduced:
      map = target ? contentJob.Texture(2) : nullptr;
      break;
    case kKindCamera: {
      // This kind has no single map from output to content, as its two maps sit in separate slots.
      // They are combined by a draw first.
      if (!target || !EnsureShaders()) return 0;
      // The camera-to-canvas map drawn over the projector into the anti-aliasing texture.
      lw::SLWRenderJob pass;
      pass.tKind = kKindCamToCanvas;
      lw::LendTexture(pass.AddTexture(), contentJob.Texture(lw::kCameraMapSlot));
      lw::LendTexture(pass.AddTexture(), contentJob.Texture(7));
      // Copies the handle, not the buffer, so both jobs refer to the same GL buffer until the pass
      // gives it up below.
      pass.vertexBuffer = contentJob.vertexBuffer;
      pass.vbDesc = contentJob.vbDesc;
      std::memcpy(pass.quadParams, contentJob.quadParams, sizeof(pass.quadParams));
      const int drawn =
          lw::RenderJobIntoTexture(antiAliasJob.Texture(0), &shaders, &pass, context->projection);
      lw::ForgetLentTexture(pass.Texture(0));
      lw::ForgetLentTexture(pass.Texture(1));
      pass.vertexBuffer = lw::SLWVertexBuffer{};  // the content job keeps its buffer
      // Tested after the borrowed textures and buffer are given up, so a failed draw does not take
      // them from contentJob.
      if (drawn != 1) return -1;
      map = antiAliasJob.Texture(0);
      break;
    }
    default:
      return 0;
  }
  if (map == nullptr || map->texture == nullptr) return 0;
  lw::SLWImage read, points;
  // Copies the texture into memory; the analysis below works on these rows and not on the device.
  if (lw::ReadRenderTexture(&read, context, map) != 1) return -1;
  const lw::SLWImage* source = &read;
  // Three- and four-channel float maps are analysed as they were read, without a copy.
  if (read.desc.tImage != lw::LW_PF_FLOAT_RGB && read.desc.tImage != lw::LW_PF_FLOAT_RGBA) {
    // Maps of other formats are analysed as float points.
    lw::SLWImageDesc desc;
    if (lw::SLWImageDesc::Set(&desc, nullptr, read.desc.Width, read.desc.Height,
                              lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0) != 1 ||
        lw::SLWImage::Create(&points, &desc, 0) != 1 ||
        lw::ConvertImage(&desc, lw::SLWImage::GetFirstPlane(&points),
                         lw::SLWImage::GetFirstPlane(&read)->data, &read.desc) != 1) {
      return -1;
    }
    source = &points;
  }
  lw::AnalyzeMapCoverage(&coverageColumns, source->desc.tImage, coverage, source->desc.Width,
                         source->desc.Height, source->desc.BytPerLn,
                         lw::SLWImage::GetFirstPlane(source)->data, nullptr);
  // Cleared after a completed analysis only, so a failed read leaves the request pending.
  bCoveragePending = 0;
  return 1;
}

// Makes the per-texel factors that ApplySecondMask multiplies into the colour map. Returns 1 when
// they are ready; on 0 the second mask is left empty.
int CLWIA_DxDisplay::PrepareColourMapMask(const lw::SLWMask* mask) {
  if (calibCopy == nullptr) return 0;
  lw::SLWImage& second = calibCopy->PrjCalibMask.MaskBmp;
  // Emptied before anything is checked, so that no early return leaves factors from an earlier
  // calibration in place.
  lw::SLWImage::Reset(&second);
  const lw::SLWCalibDisplayNode* node = calibCopy->ScatterCalib.head;
  // A mask marked valid is turned away here as well: the factors are made for a mask with a bitmap
  // whose valid bit is clear.
  if (node == nullptr || mask == nullptr || lw::SLWMask::HasBitmap(mask) != 1 ||
      (mask->state & kMaskValid) != 0) {
    return 0;
  }
  const lw::SLWImageDesc& colour = node->calibBMP.desc;
  if (colour.Width < 1 || colour.Height < 1) return 0;
  lw::SLWImageDesc rgb, factors;
  lw::SLWImage resampled;
  // Both images take the colour map's size, which ApplySecondMask requires of its factors. The
  // first holds the resampled bytes, the second the floats made from them.
  if (lw::SLWImageDesc::Set(&rgb, "mask", colour.Width, colour.Height, lw::LW_PF_BGR24, 1, 0, 0,
                            0) != 1 ||
      lw::SLWImageDesc::Set(&factors, "mask factors", colour.Width, colour.Height,
                            lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&resampled, &rgb, 0) != 1 ||
      lw::SLWImage::Create(&second, &factors, 0) != 1) {
    lw::SLWImage::Reset(&second);
    return 0;
  }
  const lw::SLWImageBuffer* maskPlane = lw::SLWImage::GetFirstPlane(&mask->MaskBmp);
  // The mask is scaled as bytes first and then converted to floats. maskPlane is used without a
  // test because HasBitmap has been checked above.
  if (lw::ResizeImageBuffer(&mask->MaskBmp.desc, lw::SLWImage::GetFirstPlane(&resampled), &rgb,
                            maskPlane->data) != 1 ||
      lw::ConvertImage(&factors, lw::SLWImage::GetFirstPlane(&second),
                       lw::SLWImage::GetFirstPlane(&resampled)->data, &rgb) != 1) {
    // Drops the allocated but unfilled factors, which ApplySecondMask would otherwise take as
    // usable because their size and format match.
    lw::SLWImage::Reset(&second);
    return 0;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
