/*
 * Moves the correction data of a calibration record into child elements and back. The writer
 * appends the children in a fixed order, while the reader looks them up by name; just the
 * ScatterCalib elements depend on position, since each is paired with the compound entry of the
 * same index. Reading copies the compound's header first, because the method description in it
 * later decides whether the camera image may be reduced. On saving, a reduced camera image is a
 * separate object handed to the caller's save; on loading, the record's own image is changed.
 */
#include "core/calibset_xml/calib_payload_record.h"

#include <algorithm>
#include <new>

#include "core/calibset_xml/additional_calib_param_record.h"
#include "core/calibset_xml/content_space_convert_record.h"
#include "core/calibset_xml/homography_record.h"
#include "core/calibset_xml/mask_record.h"
#include "core/calibset_xml/prj_topology_record.h"
#include "core/calibset_xml/warp_grid_record.h"
#include "core/imaging/images/image_xml.h"
#include "core/imaging/images/transport_scaling.h"
#include "core/runtime/files/record_xml.h"

namespace lw {

using lwos::xml::DomError;
using lwos::xml::Node;

namespace {

// A method description whose camera image is needed whole (no reduced set touches it).
constexpr int32_t kCorrGeomKeepsCamera = 5;

// Pairs an attribute name with its member, so that writing, reading, defaulting and nudging go
// through one table. A colour value added to the table takes part in all four.
struct ColourField {
  const char* name;
  float SLWColorFactors::*field;
};

constexpr ColourField kColourFields[] = {
    {"red", &SLWColorFactors::red},
    {"green", &SLWColorFactors::green},
    {"blue", &SLWColorFactors::blue},
    {"contrast", &SLWColorFactors::contrast},
    {"blacklevel", &SLWColorFactors::blacklevel},
    {"lod", &SLWColorFactors::lod},
    {"primRed", &SLWColorFactors::primRed},
    {"primGreen", &SLWColorFactors::primGreen},
    {"primBlue", &SLWColorFactors::primBlue},
    {"blDarkMaintain", &SLWColorFactors::blDarkMaintain},
    {"blBrightMaintain", &SLWColorFactors::blBrightMaintain},
};

// Lower bound for one side of the transport size: a requested 40 becomes 100, while 640 stays 640.
int32_t TransportMinimum(int32_t value) {
  return std::max(value, 100);
}

// The stand-in of a camera image without its pixels: same descriptor, zero planes not marked
// filled. Null when it cannot be made.
std::unique_ptr<SLWImage> ImageWithoutPixels(const SLWImage& camera) {
  const SLWImageDesc& d = camera.desc;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, d.Name, d.Width, d.Height, d.tImage, 1, d.TmPerBm, d.tOrientate,
                        0) != 1) {
    return nullptr;
  }
  std::unique_ptr<SLWImage> image(new (std::nothrow) SLWImage);
  if (!image || SLWImage::Create(image.get(), &desc, 1) != 1) return nullptr;
  // Create made the planes, so their state is set to 0 here to have them written as not filled.
  // Null plane entries are passed over.
  for (int32_t i = 0; i < image->planes.count; ++i) {
    if (SLWImageBuffer* plane = image->planes.data[i]) plane->state = 0;
  }
  return image;
}

// The scaled-down copy of the camera image; the live record is only read. Null when the copy
// cannot be made.
std::unique_ptr<SLWImage> ScaledCopy(const SLWImage& camera, int32_t minWidth, int32_t minHeight) {
  std::unique_ptr<SLWImage> image(new (std::nothrow) SLWImage);
  if (!image || CopyImage(&camera, image.get()) != 1) return nullptr;
  // The scaling works in place, which is why it is given the copy and not the record's image.
  ScaleImageForTransport(image.get(), TransportMinimum(minWidth), TransportMinimum(minHeight));
  return image;
}

// Chooses the image that goes into the element. Bit 0 is tested first, so flags of 3 give the
// image without pixels and no scaled copy is made. When no reduced image results, for whatever
// reason, reduced stays null and control falls through to the record's own image.
void WriteCameraImage(const SLWCalibData* record, Node element, int reducedFlags,
                      SLWCalibPayloadSave* save) {
  std::unique_ptr<SLWImage> reduced;
  if (save != nullptr && ReducedSetApplies(record)) {
    if ((reducedFlags & kReducedSetNoCameraPixels) != 0) {
      reduced = ImageWithoutPixels(record->CamBmp);
    } else if ((reducedFlags & kReducedSetScaledCamera) != 0) {
      reduced = ScaledCopy(record->CamBmp, save->minImageWidth, save->minImageHeight);
    }
  }
  if (reduced) {
    WriteImageToXml(reduced.get(), element);
    // The element is written first because the move empties reduced. The image object keeps its
    // heap address when the vector grows, so its planes remain in place until save is destroyed.
    save->images.push_back(std::move(reduced));
    return;
  }
  WriteImageToXml(&record->CamBmp, element);
}

// The display nodes of the compound's suitable entries, element i with entry i.
int ReadDisplayNodes(SLWCalibData* record, const Node& element, const SLWCalibCompound& compound,
                     BinSectionMap* blocks) {
  const lwos::xml::NodeList elements = FindRecordChildren(element, "ScatterCalib");
  // Limits the walk to kCompoundMaxDisplays entries, however many elements the file holds.
  const size_t k = std::min<size_t>(elements.size(), kCompoundMaxDisplays);
  for (size_t i = 0; i < k; ++i) {
    const SLWScatterCalibInfo& entry = compound.ScatterCalibInfo[i];
    // The first unsuitable entry ends the walk, so suitable entries behind it are not looked at.
    if (entry.bSuitable == 0) break;
    const int32_t reference =
        entry.tScatterCorr == kScatterCorrMemberCompound ? entry.tileID : entry.srcPrjInfo.resID;
    // A negative reference drops this entry together with its element, and the later pairs keep
    // their indices. With references -1, 1 and 2, the nodes come from elements 1 and 2.
    if (reference < 0) continue;
    std::unique_ptr<SLWCalibDisplayNode> node(new (std::nothrow) SLWCalibDisplayNode);
    if (!node) return -1;
    if (ReadPrjTopologyRecord(node.get(), elements[i], &entry, blocks) != 1) return -1;
    // The list takes the node over on success, hence the release below. On an earlier return the
    // unique_ptr deletes the node, while nodes appended in previous rounds stay in the record.
    if (!record->ScatterCalib.PushBack(node.get())) return -1;
    node.release();
  }
  return 1;
}

// An attribute missing from an existing child takes its default value. When the child itself is
// missing, the record's present colours stay. Both cases end in the nudge, which turns 0.75 into
// 0.7500001 and leaves 1.0 and 2.0 as they are.
void ReadColourAdjustment(SLWColorFactors* colours, const Node& element) {
  if (const Node child = FindRecordChild(element, "colorAdjustment")) {
    const SLWColorFactors& defaults = SLWColorFactors::Defaults();
    for (const ColourField& f : kColourFields) {
      if (!ReadRecordAttribute(child, f.name, &(colours->*f.field))) {
        colours->*f.field = defaults.*f.field;
      }
    }
  }
  for (const ColourField& f : kColourFields) NudgeFraction(&(colours->*f.field));
}

// Changes the record's image itself, so the pixels that are dropped or scaled away are gone from
// the loaded record. MethDesc must already hold the compound's values when this runs.
void ApplyLoadReduction(SLWCalibData* record, int reducedFlags, int32_t minImageWidth,
                        int32_t minImageHeight) {
  if (!ReducedSetApplies(record)) return;
  if ((reducedFlags & kReducedSetNoCameraPixels) != 0) {
    SLWImage::FreePlanes(&record->CamBmp);
  } else if ((reducedFlags & kReducedSetScaledCamera) != 0) {
    ScaleImageForTransport(&record->CamBmp, TransportMinimum(minImageWidth),
                           TransportMinimum(minImageHeight));
  }
}

}  // namespace

// A null record answers false, and so does an image that has no planes left to copy or scale.
// Formats 33 to 35 are excluded with both ends, so 32 and 36 still allow a reduction.
bool ReducedSetApplies(const SLWCalibData* record) {
  if (record == nullptr || record->CamBmp.planes.count < 1) return false;
  if (record->MethDesc.tCorrGeom == kCorrGeomKeepsCamera) return false;
  const int32_t format = record->CamBmp.desc.tImage;
  return format < 33 || format > 35;
}

int WriteCalibPayload(const SLWCalibData* record, Node element, int reducedFlags,
                      SLWCalibPayloadSave* save) {
  if (record == nullptr || element.IsEmpty()) throw DomError(lwos::xml::E_POINTER);
  const int32_t n = record->ScatterCalib.count;
  SetRecordAttribute(element, "nScatterCalibs", RecordValue::I4(n));
  WriteWarpGridRecord(&record->VCDef, AppendRecordElement(element, "VCDef"));
  WriteMaskRecord(&record->PrjMask, AppendRecordElement(element, "PrjMask"));
  WriteMaskRecord(&record->PrjCalibMask, AppendRecordElement(element, "PrjCalibMask"));
  WriteHomographyRecord(&record->LoD0Plane, AppendRecordElement(element, "LoD0Plane"));
  // A failure here returns before the images, the display nodes and the colours are written, so
  // the element then ends with AdditionalCalibParam.
  if (WriteAdditionalCalibParam(&record->AdditionalCalibParam,
                                AppendRecordElement(element, "AdditionalCalibParam")) != 1) {
    return -1;
  }
  WriteImageToXml(&record->PrjBmp, AppendRecordElement(element, "PrjBmp"));
  WriteCameraImage(record, AppendRecordElement(element, "CamBmp"), reducedFlags, save);
  WriteImageToXml(&record->Map3DBmp, AppendRecordElement(element, "Map3DBmp"));
  WriteCntSpace3DConvert(&record->cntSpace3DConvert,
                         AppendRecordElement(element, "cntSpace3DConvert"));
  int32_t i = 0;
  // Stops at the end of the list or after n nodes, whichever comes first, so there are never more
  // ScatterCalib elements than nScatterCalibs says.
  for (const SLWCalibDisplayNode* node = record->ScatterCalib.head; node != nullptr && i < n;
       node = node->next, ++i) {
    WritePrjTopologyRecord(node, AppendRecordElement(element, "ScatterCalib"));
  }
  Node colours = AppendRecordElement(element, "colorAdjustment");
  for (const ColourField& f : kColourFields) {
    SetRecordAttribute(colours, f.name, RecordValue::Float(record->colorAdjustment.*f.field));
  }
  return 1;
}

int ReadCalibPayload(SLWCalibData* record, const Node& element, const SLWCalibCompound* compound,
                     BinSectionMap* blocks, int reducedFlags, int32_t minImageWidth,
                     int32_t minImageHeight) {
  if (record == nullptr || compound == nullptr || element.IsEmpty()) {
    throw DomError(lwos::xml::E_POINTER);
  }
  // Must come before the camera image is read: ApplyLoadReduction looks at the tCorrGeom copied
  // here.
  CopyCalibHeaderFromCompound(record, *compound);
  if (const Node grid = FindRecordChild(element, "VCDef")) {
    ReadWarpGridRecord(&record->VCDef, grid, blocks);
  } else {
    SLWWarpGrid::Clear(&record->VCDef);
  }
  if (const Node mask = FindRecordChild(element, "PrjMask")) {
    ReadMaskRecord(&record->PrjMask, mask, blocks);
  } else {
    SLWMask::Clear(&record->PrjMask);
  }
  if (const Node mask = FindRecordChild(element, "PrjCalibMask")) {
    ReadMaskRecord(&record->PrjCalibMask, mask, blocks);
  } else {
    SLWMask::Clear(&record->PrjCalibMask);
  }
  if (const Node plane = FindRecordChild(element, "LoD0Plane")) {
    ReadHomographyRecord(&record->LoD0Plane, plane);
  } else {
    record->LoD0Plane = SLWHomography{};
  }
  if (const Node param = FindRecordChild(element, "AdditionalCalibParam")) {
    // Returning here leaves the record partly filled: the grid, the masks and the plane are
    // already replaced, while the display nodes, colours and images have not been read.
    if (ReadAdditionalCalibParam(&record->AdditionalCalibParam, param, blocks) != 1) return -1;
  } else {
    SLWAdditionalCalibParam::Clear(&record->AdditionalCalibParam);
  }
  if (ReadDisplayNodes(record, element, *compound, blocks) != 1) return -1;
  ReadColourAdjustment(&record->colorAdjustment, element);
  if (const Node image = FindRecordChild(element, "PrjBmp")) {
    ReadImageFromXml(blocks, &record->PrjBmp, image);
  }
  if (const Node image = FindRecordChild(element, "CamBmp")) {
    ReadImageFromXml(blocks, &record->CamBmp, image);
    // Runs just for an image that was read now; a camera image kept because its element is absent
    // is not reduced. The mask of 3 lets the two reduced-set bits through and drops higher ones.
    ApplyLoadReduction(record, reducedFlags & 3, minImageWidth, minImageHeight);
  }
  if (const Node image = FindRecordChild(element, "Map3DBmp")) {
    ReadImageFromXml(blocks, &record->Map3DBmp, image);
  } else {
    SLWImage::Reset(&record->Map3DBmp);
  }
  if (const Node convert = FindRecordChild(element, "cntSpace3DConvert")) {
    ReadCntSpace3DConvert(&record->cntSpace3DConvert, convert, blocks);
  } else {
    SLWContentSpace3DConvert::Clear(&record->cntSpace3DConvert);
  }
  return 1;
}

}  // namespace lw
