// The record elements of a calibration set with their binary blocks: every record reader takes
// the child of the root element it reads. The input is laid out as a stored set file is: the XML
// text, a zero byte, then the blocks, each as a 32-bit length and its bytes; a block is known by
// the input offset of its bytes, which the data elements' binOffset names (the seeds are made
// that way).
#include <cstring>
#include <memory>
#include <string_view>

#include "core/calibset_xml/additional_calib_param_record.h"
#include "core/calibset_xml/calib_payload_record.h"
#include "core/calibset_xml/compound_info_record.h"
#include "core/calibset_xml/compound_part_records.h"
#include "core/calibset_xml/content_space_convert_record.h"
#include "core/calibset_xml/device_info_record.h"
#include "core/calibset_xml/homography_record.h"
#include "core/calibset_xml/mask_record.h"
#include "core/calibset_xml/meth_desc_record.h"
#include "core/calibset_xml/warp_grid_record.h"
#include "core/formats/text_helpers.h"
#include "core/runtime/files/record_xml.h"
#include "fuzz/fuzz_support.h"

namespace {

// Reads the root as a compound's CalibSet element: its information, then its payload (which
// takes the blocks first).
void ReadCompound(const lwos::xml::Node& root, lw::BinSectionMap* blocks) {
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  for (const lw::SLWFileVersion version :
       {lw::SLWFileVersion{3, 0, 0, 0}, lw::SLWFileVersion{3, 1, 0, 0}}) {
    lw::ReadCompoundInfo(compound.get(), root, version);
  }
  lw::SLWCalibData payload;
  lw::ReadCalibPayload(&payload, root, compound.get(), blocks, 0);
  volatile int32_t sum = 0;
  for (const lw::SLWCalibDisplayNode* node = payload.ScatterCalib.head; node != nullptr;
       node = node->next) {
    for (int32_t i = 0; i < node->scatterCalib.points.count; ++i) {
      sum = sum + node->scatterCalib.points.data[i].b[2];
    }
    lw::fuzz::UseImage(&node->calibBMP);
  }
  lw::fuzz::UseImage(&payload.CamBmp);
  (void)sum;
}

// Reads each known child with its reader, the way the payload reader hands them over.
void ReadRecords(const lwos::xml::Node& root, lw::BinSectionMap* blocks) {
  lw::SLWCalibData record;
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "PrjInfo")) {
    lw::ReadDeviceInfoRecord(&record.PrjInfo, e);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "MethDesc")) {
    lw::ReadMethDescRecord(&record.MethDesc, e);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "EdgeBlend")) {
    lw::ReadEdgeBlendRecord(&record.EdgeBlend, e);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "PartCntInfo")) {
    lw::ReadPartContentRecord(&record.PartCntInfo, e);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "LoD0Plane")) {
    lw::ReadHomographyRecord(&record.LoD0Plane, e);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "VCDef")) {
    lw::ReadWarpGridRecord(&record.VCDef, e, blocks);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "PrjMask")) {
    lw::ReadMaskRecord(&record.PrjMask, e, blocks);
    lw::fuzz::UseImage(&record.PrjMask.MaskBmp);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "cntSpace3DConvert")) {
    lw::ReadCntSpace3DConvert(&record.cntSpace3DConvert, e, blocks);
    lw::fuzz::UseImage(&record.cntSpace3DConvert.CamBm);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "AdditionalCalibParam")) {
    lw::ReadAdditionalCalibParam(&record.AdditionalCalibParam, e, blocks);
    lw::fuzz::UseImage(&record.AdditionalCalibParam.CamMask);
  }
  if (const lwos::xml::Node e = lw::FindRecordChild(root, "File")) {
    lw::SLWFileVersion version;
    lw::ReadVersionBuild(e, &version);
  }
  // Every point and entry the readers kept is touched, so that a count larger than what was
  // filled shows.
  volatile float sum = 0.0f;
  for (int32_t i = 0; i < record.VCDef.points.count; ++i)
    sum = sum + record.VCDef.points.data[i].reserved;
  for (int32_t i = 0; i < record.PrjMask.MaskDef.count; ++i)
    sum = sum + record.PrjMask.MaskDef.data[i];
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::BinSectionMap blocks;
  const size_t textSize = lw::fuzz::SplitTextAndBlocks(data, size, &blocks);
  lwos::xml::Document document;
  if (!document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), textSize))) return 0;
  try {
    ReadCompound(document.DocumentElement(), &blocks);
  } catch (const lwos::xml::DomError&) {
    // As below.
  }
  try {
    ReadRecords(document.DocumentElement(), &blocks);
  } catch (const lwos::xml::DomError&) {
    // A DOM failure ends the load at the agent's exception guard; a reader may raise one.
  }
  return 0;
}
