// The display output's calibration compounds and content selection: its own compound found in
// "MANAGE_ABSRESOURCE", the calibration it shows chosen by the view's tCalibContent, and the
// content job built for the path the device can draw.
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/data_set.h"
#include "core/agents/runtime_services.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/dense_maps.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/warp/content_mesh.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kKindPlainColoured = 14;
constexpr uint32_t kCompoundSingle = 0x1;
constexpr uint32_t kCompoundDisplay = 0x2;
constexpr uint32_t kCompoundSuper = 0x800;
constexpr uint32_t kOwnMap = 0x100;  // fExtCalib: the calibration is a map of its own
constexpr uint32_t kSourceNotifyMask = 10;
constexpr int32_t kKindSmoothBorder = 25;
constexpr int32_t kKindGammaContent = 12;
constexpr int32_t kKindReduced = 13;
// Status words of the reduced correction.
constexpr int32_t kReducedNothing = 1;
constexpr int32_t kReducedWarpMap = 3;
constexpr int32_t kReducedVertices = 6;
constexpr int32_t kReducedGamma = 11;
constexpr int32_t kReducedMask = 22;
constexpr int32_t kPictureFormat = 1;               // 32-bit BGRA, the back buffer's
constexpr uint32_t kStereoSignature = 0x4433564Eu;  // the bytes N, V, 3, D

// The two identity words at a compound's start.
uint64_t IdentityOf(const lw::SLWCalibCompound& compound) {
  return compound.timeStamp;
}

// The content's aspect over the aspect of its part (1 without a usable part).
float PartAspectFactor(const lw::SLWPartCntInfo& part) {
  const float w = part.vRelPartCntPos2 - part.vRelPartCntPos0;
  const float h = part.vRelPartCntPos3 - part.vRelPartCntPos1;
  return part.bAvailable != 0 && w > 1e-7f && h > 1e-7f ? h / w : 1.0f;
}

}  // namespace

int32_t CLWIA_DxDisplay::ReadOwnCompound(CLWInterOb* link) {
  if (link == nullptr || link->Read(kChannelCalibCompounds, &compounds) != 1) return -1;
  const int32_t displayId = lw::ViewDisplayId(view());
  for (int32_t i = 0; i < compounds.count; ++i) {
    if (compounds.data[i].PrjInfo.resID == displayId) return i;
  }
  return -1;
}

int CLWIA_DxDisplay::OnCompoundsChanged(CLWInterOb* link, int32_t compare) {
  const auto release = [link]() {
    if (link != nullptr) link->Unlock();
  };
  const uint64_t remembered = compare != 0 && ownCompound >= 0 && ownCompound < compounds.count
                                  ? IdentityOf(compounds.data[ownCompound])
                                  : 0;
  int checkError = 0;
  const int checked = device && device->Exists() ? CheckDevice(&checkError) : 1;
  if (checked != 1) {
    release();
    return checked < 0 ? -1 : 1;
  }
  const int32_t found = ReadOwnCompound(link);
  if (found >= 0) {
    ownCompound = found;
    if (IdentityOf(compounds.data[found]) != remembered && Context() != nullptr) {
      SelectContent(link, nullptr);
      if (bOwnWindow != 0) windowState.postToAgent(lw::kAgentMsgRender, 0);
    }
  } else if (ownCompound >= 0) {
    if (Context() != nullptr) {
      lw::SLWRenderJob::Clear(&contentJob);
      lw::SLWRenderJob::Clear(&antiAliasJob);
      lw::SLWRenderJob::Clear(&stereoJob);
    }
    ReleaseContentSource();
    // The colour layers went with the content job: their board slots are let go.
    RegisterBoardLayers(nullptr, 0);
    colourLayerIds.count = 0;
    delete calibCopy;
    calibCopy = nullptr;
    std::memcpy(contentGeometry, SLWDxContent().geometry, sizeof(contentGeometry));
    ResetContentAspect();
    ownCompound = -1;
  }
  release();
  return 1;
}

int CLWIA_DxDisplay::LinkContentSource(int32_t id) {
  if (id < 0) return 0;
  if (pSourceLink != nullptr) {
    if (id == idSource) return 1;  // the linked data set stays, registered as it is
    ReleaseContentSource();
  }
  CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (DataSetRegistryOf(core).FindById(id, &dataSet, timeout, &error) != 1 || dataSet == nullptr) {
    return 0;
  }
  SLWNotifyParam notify;
  notify.fMask = kSourceNotifyMask;
  if (links.Connect(&error, dataSet, &notify, kLinkPlain) != 1) return 0;
  pSourceLink = links.links.tail;
  idSource = id;
  if (LoadLifeState() == kLifeStarted && pSourceLink->LoadLifeState() == kLifeCreated &&
      pSourceLink->Start(nullptr) != 1) {
    return 0;
  }
  RegisterWithContentSource(true);
  if (LoadActivity() == kActivityActive) pSourceLink->Activate();
  // The source may hold its content since before this output showed it, and tells only of its
  // next change: the content it holds is taken before the next frame.
  bTakeSourceContent = 1;
  CLWAgent::PostMessage(this, lw::kAgentMsgRender, 0, nullptr, timeout);
  return 1;
}

void CLWIA_DxDisplay::RegisterWithContentSource(bool on) {
  if (bOwnWindow == 0 || pSourceLink == nullptr || LockLinkForWrite(pSourceLink) != 1) return;
  // The data set keeps the registration only with an exchange slot (texture filling).
  SLWDisplayRegistration registration{this, hFrameEvent, on ? SlotForRegistration() : nullptr};
  if (pSourceLink->Write(kChannelRegistration, on ? &registration : nullptr) != 1) {
    pSourceLink->DiscardNotify();
  }
  pSourceLink->Unlock();
}

void* CLWIA_DxDisplay::SlotForRegistration() {
  lw::SLWDxRenderContext* context = Context();
  if (bOwnWindow == 0 || context == nullptr || context->bFillWorkers == 0) return nullptr;
  if (exchangeSlot.ownerId == 0) {
    const int32_t width = window.wClient;
    const int32_t height = window.hClient;
    if (lw::SLWContentExchangeSlot::Open(&exchangeSlot, context, entityId, context->vendorClass,
                                         height > 0 ? static_cast<float>(width) / height : 0.0f) ==
        1) {
      // Textures are made on the device's thread only: the slot's content texture comes with the
      // slot, of the output's size, ready for the first frame a source hands in.
      lw::SLWTextureDesc desc;
      desc.Reset();
      if (lw::SLWTextureDesc::Describe(0, &desc, lw::LW_PF_BGRA32, context->vendorClass, 0, nullptr,
                                       lw::LW_PF_BGRA32) == 1) {
        lw::CreateJobContentTexture(context, &desc, width, height, 1, &exchangeSlot.job);
      }
    }
  }
  return exchangeSlot.ownerId == entityId ? &exchangeSlot : nullptr;
}

int CLWIA_DxDisplay::ReleaseContentSource() {
  bTakeSourceContent = 0;
  if (pSourceLink == nullptr) {
    idSource = -1;
    return 1;
  }
  // The registration goes with the link.
  RegisterWithContentSource(false);
  int error = 0;
  const int removed = links.RemoveLink(&pSourceLink, timeout, &error);
  pSourceLink = nullptr;
  idSource = -1;
  return removed == 1 ? 1 : 0;
}

int CLWIA_DxDisplay::ApplyMask(const lw::SLWMask* mask) {
  if (mask == nullptr) return 0;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&mask->MaskBmp);
  if (plane == nullptr || plane->data == nullptr || mask->MaskBmp.desc.Width < 1 ||
      mask->MaskBmp.desc.Height < 1) {
    return 0;
  }
  lw::SLWRenderTexture* target = lw::SLWRenderJob::MaskTexture(&contentJob);
  lw::SLWDxRenderContext* context = Context();
  // The mask texture is made (or kept) in the mask's own format at its size.
  lw::SLWTextureDesc desc;
  desc.Reset();
  if (target == nullptr || context == nullptr ||
      lw::SLWTextureDesc::Describe(0, &desc, mask->MaskBmp.desc.tImage, context->vendorClass, 0,
                                   nullptr, mask->MaskBmp.desc.tImage) != 1 ||
      lw::UploadImageToRenderTexture(target, &mask->MaskBmp.desc, plane->data, context, &desc, 0.0f,
                                     0, nullptr, 0.0f, 1) != 1) {
    return 0;
  }
  if (contentJob.tKind == 4 || contentJob.tKind == 5 || contentJob.tKind == kKindReduced) {
    contentJob.maskParam = (mask->state & 0x01) != 0 ? 1.0f : 0.0f;
  }
  return 1;
}

int CLWIA_DxDisplay::SelectContent(CLWInterOb* link, const lw::SLWRenderJob* keep) {
  const int32_t keptRefresh = windowState.bContinuousRefresh;
  const int32_t width = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
  const int32_t height = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
  if (keep == nullptr) lw::SLWWarpGrid::Clear(&contentGrid);
  lw::SLWRenderJob::Clear(&contentJob);
  lw::SLWRenderJob::Clear(&antiAliasJob);
  lw::SLWRenderJob::Clear(&stereoJob);
  delete calibCopy;
  calibCopy = nullptr;
  ResetContentAspect();
  // A colour-layer job follows its layers' board slots; the layers of the one before go.
  RegisterBoardLayers(nullptr, 0);
  colourLayerIds.count = 0;
  const auto finish = [&](int result) {
    windowState.bContinuousRefresh = keptRefresh;
    if (contentJob.tKind == kContentKindColourLayers) RegisterBoardLayers(&colourLayerIds, 1);
    return result;
  };
  const int32_t calibContent = windowState.view.iWords[4];
  if (calibContent != 0 && calibContent != 3 && calibContent != 4) return finish(1);
  // A content source fills frames straight into the slot where the device has fill workers.
  SlotForRegistration();
  if (ownCompound < 0 || link == nullptr) return finish(0);
  SLWCalibEntryAccess own;
  own.index = ownCompound;
  if (link->Read(kChannelCalibEntryAddress, &own) != 1 || own.pRecord == nullptr) return finish(0);
  // The content calibration of a display or super compound this display belongs to.
  const lw::SLWCalibData* content = nullptr;
  const uint32_t kinds = own.pRecord->MethDesc.fExtCalib;
  int32_t contentIndex = -1;
  if (calibContent == 3 && (kinds & (kCompoundSingle | kCompoundDisplay)) != 0 &&
      (kinds & kCompoundSuper) == 0) {
    lw::FindCalibSet(&contentIndex, &compounds, compounds.data[ownCompound].compoundID,
                     lw::kCalibKindDisplayCompound);
  } else if (calibContent == 4 && (kinds & (kCompoundSingle | kCompoundDisplay | kCompoundSuper))) {
    lw::FindCalibSet(&contentIndex, &compounds, compounds.data[ownCompound].superCompoundID,
                     lw::kCalibKindSuperCompound);
  }
  SLWCalibEntryAccess other;
  other.index = contentIndex;
  if (contentIndex >= 0 && link->Read(kChannelCalibEntryAddress, &other) == 1) {
    content = other.pRecord;
  }
  // The display compound's data set feeds this output with the compound's content.
  if (content == nullptr || LinkContentSource(compounds.data[contentIndex].uidCompoundDS) != 1) {
    ReleaseContentSource();
  }
  calibCopy = new (std::nothrow) lw::SLWCalibData();
  if (calibCopy == nullptr) return finish(-1);
  if (!calibCopy->CopyFrom(*own.pRecord)) {
    delete calibCopy;
    calibCopy = nullptr;
    return finish(-1);
  }
  if (keep == nullptr) {
    const lw::SLWWarpGrid& grid =
        content != nullptr && (kinds & kOwnMap) == 0 ? content->VCDef : own.pRecord->VCDef;
    lw::SLWWarpGrid::CopyFrom(&contentGrid, &grid);
    if ((kinds & kOwnMap) != 0) lw::IntoContentPart(&contentGrid, own.pRecord->PartCntInfo);
  }
  // The full correction where the device has its programs, else (or when it cannot be built)
  // the reduced one where the device draws gamma inline, else the plain job.
  // A round cave has no camera maps: its screen's map comes from the geometry it carries.
  bool built = BuildRoundCaveCorrection(own.pRecord, width, height) == 1 ||
               BuildFullCorrection(content, own.pRecord) == 1;
  if (!built && shaders.bGammaContent != 0) built = BuildReducedPath(own.pRecord, width, height);
  if (built) {
    if ((renderOptions & 0x40) == 0) BuildAntiAliasJob(width, height);
    if (param.stereoMode == 1) BuildStereoJob(width, height);
  } else {
    lw::SLWRenderJob::Clear(&contentJob);
    if (BuildPlainJob(own.pRecord, width, height) != 1) return finish(-1);
  }
  if (keep != nullptr && keep->tKind == contentJob.tKind) {
    contentJob.flags = keep->flags;
    lw::SLWRenderJob::SetColorFactors(&keep->colorFactors, &contentJob);
  } else if (bCalibContentFlags != 0) {
    contentJob.flags = ContentJobFlags(own.pRecord->MethDesc.fDefRenderFeature & kContentJobFlags);
  }
  // The content's aspect: the output's for the jobs drawn over it, else the content space of the
  // calibration shown where it has one.
  int32_t aspectW = width, aspectH = height;
  const lw::SLWContentSpace3DConvert& space =
      (content != nullptr ? content : own.pRecord)->cntSpace3DConvert;
  if (contentJob.tKind != kKindGammaContent && contentJob.tKind != kKindReduced &&
      space.cntSpaceW > 0 && space.cntSpaceH > 0) {
    aspectW = space.cntSpaceW;
    aspectH = space.cntSpaceH;
  }
  if (aspectW > 0 && aspectH > 0) {
    contentAspectFactor = 1.0f;
    contentAspect = static_cast<float>(aspectW) / static_cast<float>(aspectH);
    // The output shows only its part of the content: the content is as much wider (or higher)
    // than the output as the part is narrower (or lower) than the content.
    if (aspectW == width && aspectH == height && (kinds & kOwnMap) != 0) {
      contentAspect *= PartAspectFactor(own.pRecord->PartCntInfo);
    }
  }
  return finish(1);
}

int CLWIA_DxDisplay::BuildFullCorrection(const lw::SLWCalibData* content,
                                         const lw::SLWCalibData* own) {
  if (!EnsureShaders() || shaders.correctionLevel != 2) return 0;
  const lw::SLWMethDesc& method = own->MethDesc;
  // Colour kind 2 is drawn by the colour layers where the calibration asks for them, else not
  // by a full correction; colour kind 3 only with geometry kinds 3 and 5.
  if ((method.tCorrColor == 2 && (method.fExtCorrColor & 0x01) == 0) ||
      (method.tCorrColor == 3 && method.tCorrGeom != 5 && method.tCorrGeom != 3)) {
    return 0;
  }
  correctionStatus = 0;
  const bool bicubic = method.tCorrColor == 3 && method.tCorrGeom == 3;
  const int built = method.tCorrColor == 2 ? BuildColourLayers(own)
                    : bicubic              ? BuildBicubicCorrection(own)
                    : (renderOptions & 0x08) != 0
                        ? BuildWarpCorrection(content, &correctionStatus, own)
                        : BuildCameraCorrection(content, &correctionStatus, own);
  if (built == 1) return 1;
  // A failed build leaves nothing of itself: the job, its layers, the copy's derived parts and
  // the geometry. The content source stays: the reduced or plain path that takes over shows the
  // compound's content through it.
  lw::SLWRenderJob::Clear(&contentJob);
  colourLayerIds.count = 0;
  if (!calibCopy->CopyFrom(*own)) return -1;
  std::memcpy(contentGeometry, SLWDxContent().geometry, sizeof(contentGeometry));
  return 0;
}

bool CLWIA_DxDisplay::BuildReducedPath(const lw::SLWCalibData* own, int32_t width, int32_t height) {
  correctionStatus = 0;
  if (BuildReducedCorrection(own, width, height, &correctionStatus) == 1) return true;
  // The content through the gamma texture over the content mesh.
  lw::SLWRenderJob::Clear(&contentJob);
  contentJob.tKind = kKindGammaContent;
  lw::SLWRenderJob::SetColorFactors(&own->colorAdjustment, &contentJob);
  contentJob.AddTexture();  // the content's slot, lent by each draw
  const lw::SLWQuadTexCoords quad = lw::ContentQuadTexCoords(kKindGammaContent, width, height);
  if (!MakeGammaTexture(contentJob.AddTexture()) ||
      BuildContentMesh(&contentJob, &contentGrid, width, height, &quad, 0, 0) != 1) {
    lw::SLWRenderJob::Clear(&contentJob);
    return false;
  }
  return true;
}

int CLWIA_DxDisplay::BuildReducedCorrection(const lw::SLWCalibData* own, int32_t width,
                                            int32_t height, int32_t* status) {
  lw::SLWDxRenderContext* context = Context();
  const auto done = [&](int32_t value) {
    *status = value;
    if (value != 0) lw::SLWRenderJob::Clear(&contentJob);
    return value == 0 ? 1 : 0;
  };
  // The warp map in 32-bit floats where the device has them (halves are too coarse for it).
  lw::SLWTextureDesc format;
  format.Reset();
  if (const lw::SLWTextureDesc* map = lw::FloatMapTextureDesc(context)) format = *map;
  if (own->MethDesc.tCorrGeom != 0 || lw::SLWMask::HasBitmap(&own->PrjMask) != 1 ||
      format.bValid == 0) {
    return done(kReducedNothing);
  }
  lw::SLWRenderJob::Clear(&contentJob);
  contentJob.tKind = kKindReduced;
  contentJob.tSubMode = own->MethDesc.tCorrColor;
  contentJob.tMode = own->MethDesc.tCorrGeom;
  lw::SLWRenderJob::SetColorFactors(&own->colorAdjustment, &contentJob);
  const lw::SLWQuadTexCoords quad{0,    1,   static_cast<float>(width), static_cast<float>(height),
                                  1.0f, 1.0f};
  if (lw::BuildQuadVertexBuffer(&contentJob.vertexBuffer, &contentJob.vbDesc, &quad) != 1) {
    return done(kReducedVertices);
  }
  std::memcpy(contentJob.quadParams, &quad, sizeof(contentJob.quadParams));
  // Slot 0 the content (lent by each draw), 1 the gamma curve, 2 the warp map, 3 the mask.
  for (int i = 0; i < 4; ++i) contentJob.AddTexture();
  if (!MakeGammaTexture(contentJob.Texture(1))) return done(kReducedGamma);
  std::memcpy(contentMatrix, context->projection, sizeof(contentMatrix));
  format.usage |= 1;  // render target
  if (lw::CreateRenderTexture(context, &format, width, height, 1, contentJob.Texture(2)) != 1 ||
      ApplyWarpGridToTexture(contentJob.Texture(2), &contentGridPending, &contentGrid, 0, 0,
                             nullptr, 1) != 1) {
    return done(kReducedWarpMap);
  }
  bCoverageArmed = 0;  // the partial-content option is not carried by this platform
  return done(ApplyMask(&own->PrjMask) == 1 ? 0 : kReducedMask);
}

int CLWIA_DxDisplay::BuildAntiAliasJob(int32_t width, int32_t height) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWRenderJob::Clear(&antiAliasJob);
  lw::SLWTextureDesc desc;
  desc.Reset();
  if (context == nullptr ||
      lw::SLWTextureDesc::Describe(0, &desc, kPictureFormat, context->vendorClass, 0, nullptr,
                                   kPictureFormat) != 1) {
    return 0;
  }
  desc.usage |= 1;  // render target
  antiAliasJob.tKind = kKindSmoothBorder;
  for (int i = 0; i < 2; ++i) {
    if (lw::CreateRenderTexture(context, &desc, width, height, 1, antiAliasJob.AddTexture()) != 1) {
      lw::SLWRenderJob::Clear(&antiAliasJob);
      return 0;
    }
  }
  // Linear filtering, whole steps, a kernel of five by five.
  const float pass[3] = {1.0f, 0.0f, 5.0f};
  std::memcpy(&antiAliasJob.passParams[1], pass, sizeof(pass));
  const lw::SLWQuadTexCoords quad{0,    1,   static_cast<float>(width), static_cast<float>(height),
                                  1.0f, 1.0f};
  if (lw::BuildQuadVertexBuffer(&antiAliasJob.vertexBuffer, &antiAliasJob.vbDesc, &quad) != 1) {
    lw::SLWRenderJob::Clear(&antiAliasJob);
    return 0;
  }
  std::memcpy(antiAliasJob.quadParams, &quad, sizeof(antiAliasJob.quadParams));
  return 1;
}

int CLWIA_DxDisplay::BuildStereoJob(int32_t width, int32_t height) {
  lw::SLWDxRenderContext* context = Context();
  lw::SLWRenderJob::Clear(&stereoJob);
  lw::SLWTextureDesc desc;
  desc.Reset();
  if (context == nullptr || width < 1 || height < 1 ||
      lw::SLWTextureDesc::Describe(0, &desc, kPictureFormat, context->vendorClass, 1, nullptr,
                                   kPictureFormat) != 1) {
    return 0;
  }
  desc.usage |= 1;  // render target
  const int32_t w = 2 * width, h = height + 1;
  // The header in the extra last row: signature "NV3D", width, height, bits per pixel, flags.
  std::vector<uint32_t> rows(static_cast<size_t>(w) * h, 0u);
  const uint32_t header[5] = {kStereoSignature, static_cast<uint32_t>(w),
                              static_cast<uint32_t>(height), 32u, param.stereoFlags != 0 ? 1u : 0u};
  std::copy(header, header + 5, rows.begin() + static_cast<ptrdiff_t>(height) * w);
  stereoJob.tKind = kKindSmoothBorder;
  for (int i = 0; i < 2; ++i) {
    lw::SLWRenderTexture* rt = stereoJob.AddTexture();
    if (lw::CreateRenderTexture(context, &desc, w, h, 1, rt) != 1 ||
        !rt->texture->WriteRows(rows.data(), static_cast<ptrdiff_t>(w) * 4)) {
      lw::SLWRenderJob::Clear(&stereoJob);
      return 0;
    }
  }
  return 1;
}

int CLWIA_DxDisplay::BuildPlainJob(const lw::SLWCalibData* own, int32_t width, int32_t height) {
  // The plain path: the content drawn in the calibration's colours over the content mesh.
  contentJob.tKind = kKindPlainColoured;
  lw::SLWRenderJob::SetColorFactors(&own->colorAdjustment, &contentJob);
  contentJob.AddTexture();  // the content's slot, lent by each draw
  const lw::SLWQuadTexCoords quad = lw::ContentQuadTexCoords(kKindPlainColoured, width, height);
  if (BuildContentMesh(&contentJob, &contentGrid, width, height, &quad, 0, 0) != 1) {
    lw::SLWRenderJob::Clear(&contentJob);
    lw::SLWWarpGrid::Clear(&contentGrid);
    return -1;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
