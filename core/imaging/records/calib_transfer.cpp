/*
 * Moves calibration records between their structs and a flat byte sequence, in memory or in a
 * FILE. The Put and Get templates hold one layout for both carriers; WriteWith and ReadWith check
 * carrier and record and turn the outcome into 1, 0 or -1. No tags are put between the blocks, so
 * a reader has to take them in the writer's order, and the size functions must add up the same
 * blocks. Part of the payload's description travels apart from it: MakeCalibCompound puts bitmap
 * descriptors and node entries into a compound, which GetCalibData needs to read the payload back.
 */
#include "core/imaging/records/calib_transfer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/imaging/images/image_files.h"
#include "core/imaging/records/transfer_blocks.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

// ---------------------------------------------------------------------------------------------
// Building blocks

uint64_t RawPlanesSize(const SLWImageDesc* desc) {
  // Both factors are widened before the product, which can pass 32 bits: 5 planes of 1,000,000,000
  // bytes give 5,000,000,000. A descriptor without planes or bytes gives 0, and the raw-plane
  // writer and reader both take 0 to mean that no plane bytes follow.
  if (desc == nullptr || desc->tDesired < 1 || desc->BytPerBm <= 0) return 0;
  return uint64_t{static_cast<uint32_t>(desc->tDesired)} * static_cast<uint32_t>(desc->BytPerBm);
}

template <typename Writer>
bool PutImageDesc(Writer& writer, const SLWImageDesc& desc) {
  return writer.Put(&desc, sizeof(SLWImageDesc));
}

// Writes exactly RawPlanesSize bytes whatever state the planes are in, because the reader works
// out the length from the descriptor alone. A missing plane becomes zeros, a short one is padded
// and a longer one is cut. With BytPerBm 100 and a plane of 60 bytes, 60 are copied and 40 zeros
// follow.
template <typename Writer>
bool PutRawPlanes(Writer& writer, const SLWImage& image) {
  const SLWImageDesc& d = image.desc;
  if (RawPlanesSize(&d) == 0) return true;
  const uint64_t bytes = static_cast<uint32_t>(d.BytPerBm);
  for (int32_t i = 0; i < d.tDesired; ++i) {
    const SLWImageBuffer* plane = SLWImage::GetPlane(&image, i);
    const uint64_t have =
        plane != nullptr && plane->data != nullptr ? std::min<uint64_t>(plane->size, bytes) : 0;
    if ((have != 0 && !writer.Put(plane->data, have)) || !writer.PutZeros(bytes - have)) {
      return false;
    }
  }
  return true;
}

// Image and grid blocks have separate writers for memory and for files, so each carrier gets a
// specialization instead of one shared body. The call is handed the carrier's own cursor or file,
// since the next block has to follow directly.
template <>
bool PutImageBlock(MemoryTransferWriter& writer, const SLWImage& image) {
  return WriteImageToMemory(&image, writer.Cursor(), writer.End()) == 1;
}

template <>
bool PutImageBlock(StreamTransferWriter& writer, const SLWImage& image) {
  return WriteImageToStream(&image, writer.File()) == 1;
}

template <>
bool PutGridBlock(MemoryTransferWriter& writer, const SLWWarpGrid& grid) {
  return WarpGridToMemory(writer.Cursor(), writer.End(), &grid) == 1;
}

template <>
bool PutGridBlock(StreamTransferWriter& writer, const SLWWarpGrid& grid) {
  return WarpGridToFile(writer.File(), &grid) == 1;
}

// Layout: five int32 fields (20 bytes), the bitmap's descriptor, its raw planes, an int32 count
// and that many uint16 entries. MaskSize adds up the same parts and GetMaskBlock reads them in
// this order, so the three change together. A negative count is written as 0.
template <typename Writer>
bool PutMaskBlock(Writer& writer, const SLWMask& mask) {
  const int32_t header[5] = {mask.state, mask.changeBits, mask._ViewW, mask._ViewH, mask._fKindOf};
  const int32_t count = std::max(mask.MaskDef.count, 0);
  return writer.Put(header, sizeof(header)) && PutImageDesc(writer, mask.MaskBmp.desc) &&
         PutRawPlanes(writer, mask.MaskBmp) && writer.PutValue(count) &&
         writer.Put(mask.MaskDef.data, uint64_t{sizeof(uint16_t)} * count);
}

// Fills the image from the plane bytes that come next in the reader; the descriptor is the
// caller's, either read just before or kept in a compound or one of its entries. On every -1 the
// image has been reset, so no half-read planes are left in it.
template <typename Reader>
int GetRawPlanes(Reader& reader, SLWImage* image, const SLWImageDesc& desc) {
  if (RawPlanesSize(&desc) == 0) {
    // No plane bytes follow here, so nothing is taken from the carrier. A descriptor that is valid
    // in itself gives an image created with tDesired -1; one that is not is only copied into the
    // reset image, which still counts as success.
    if (IsValidImageDesc(&desc)) {
      SLWImageDesc none = desc;
      none.tDesired = -1;
      if (SLWImage::Create(image, &none, 1) != 1) {
        SLWImage::Reset(image);
        return -1;
      }
    } else {
      SLWImage::Reset(image);
      CopyImageDesc(&image->desc, &desc);
    }
    return 1;
  }
  // The planes are laid out only once the descriptor is one its format lays out (so its row
  // count is bounded by its bytes) and every announced plane's bytes are there to fill them.
  const uint32_t bytes = static_cast<uint32_t>(desc.BytPerBm);
  if (!IsConsistentImageDesc(&desc) ||
      !RoomFor(reader, static_cast<uint32_t>(desc.tDesired), bytes) ||
      SLWImage::Create(image, &desc, 0) != 1) {
    SLWImage::Reset(image);
    return -1;
  }
  for (int32_t i = 0; i < desc.tDesired; ++i) {
    SLWImageBuffer* plane = SLWImage::GetPlane(image, i);
    // The size must match exactly: a plane smaller than the announced bytes would be overrun by
    // Get, and a larger one would keep a tail that was never read. The plane's state becomes 1
    // only after its bytes are in.
    if (plane == nullptr || plane->size != bytes || !reader.Get(plane->data, bytes)) {
      SLWImage::Reset(image);
      return -1;
    }
    plane->state = 1;
  }
  return 1;
}

template <>
int GetImageBlock(MemoryTransferReader& reader, SLWImage* image) {
  return ReadImageFromMemory(reader.Cursor(), image, reader.End()) == 1 ? 1 : -1;
}

template <>
int GetImageBlock(StreamTransferReader& reader, SLWImage* image) {
  return ReadImageFromStream(image, reader.File()) == 1 ? 1 : -1;
}

template <>
int GetGridBlock(MemoryTransferReader& reader, SLWWarpGrid* grid) {
  return SLWWarpGrid::ReadFromMemory(grid, reader.Cursor(), reader.End()) == 1 ? 1 : -1;
}

template <>
int GetGridBlock(StreamTransferReader& reader, SLWWarpGrid* grid) {
  return SLWWarpGrid::ReadFromFile(grid, reader.File()) == 1 ? 1 : -1;
}

// Clears the mask first and assigns the fields only once header and descriptor are both read, so
// data that ends inside them leaves a cleared mask. A later failure returns -1 with the fields
// already set, so the caller must go by the result.
template <typename Reader>
int GetMaskBlock(Reader& reader, SLWMask* mask) {
  SLWMask::Clear(mask);
  int32_t header[5];
  SLWImageDesc desc;
  if (!reader.Get(header, sizeof(header)) || !reader.Get(&desc, sizeof(desc))) return -1;
  mask->state = header[0];
  mask->changeBits = header[1];
  mask->_ViewW = header[2];
  mask->_ViewH = header[3];
  mask->_fKindOf = header[4];
  int32_t count = 0;
  if (GetRawPlanes(reader, &mask->MaskBmp, desc) != 1 || !reader.GetValue(&count)) return -1;
  if (count > 0) {
    // The count comes from the data, so the bytes for it must be there before Resize allocates: a
    // count of 1,000,000 needs 2,000,000 bytes left. Resize can fail by returning false or by
    // throwing, and both end as -1.
    if (!RoomFor(reader, static_cast<uint32_t>(count), sizeof(uint16_t))) return -1;
    try {
      if (!mask->MaskDef.Resize(count)) return -1;
    } catch (const std::bad_alloc&) {
      return -1;
    }
    if (!reader.Get(mask->MaskDef.data, uint64_t{sizeof(uint16_t)} * count)) {
      // Some entries may hold nothing from the carrier, so the count goes back to 0 and none of
      // them are seen.
      mask->MaskDef.count = 0;
      return -1;
    }
  }
  return 1;
}

// The template bodies stand in this .cpp, so code elsewhere links only to the instances listed
// here. A further carrier type would need its own line for each template, besides specializations
// for the image and grid blocks.
template bool PutImageDesc(MemoryTransferWriter&, const SLWImageDesc&);
template bool PutImageDesc(StreamTransferWriter&, const SLWImageDesc&);
template bool PutRawPlanes(MemoryTransferWriter&, const SLWImage&);
template bool PutRawPlanes(StreamTransferWriter&, const SLWImage&);
template bool PutMaskBlock(MemoryTransferWriter&, const SLWMask&);
template bool PutMaskBlock(StreamTransferWriter&, const SLWMask&);
template int GetRawPlanes(MemoryTransferReader&, SLWImage*, const SLWImageDesc&);
template int GetRawPlanes(StreamTransferReader&, SLWImage*, const SLWImageDesc&);
template int GetMaskBlock(MemoryTransferReader&, SLWMask*);
template int GetMaskBlock(StreamTransferReader&, SLWMask*);

namespace {

// Scatter data through their own writers and readers, on the carrier's position.
bool PutScatter(MemoryTransferWriter& writer, const SLWScatterPointSet& data) {
  return WriteScatterPointSet(writer.Cursor(), &data, writer.End()) == 1;
}
bool PutScatter(StreamTransferWriter& writer, const SLWScatterPointSet& data) {
  return WriteScatterPointSetFile(writer.File(), &data) == 1;
}
int GetScatter(MemoryTransferReader& reader, SLWScatterPointSet* data) {
  return ReadScatterPointSet(reader.Cursor(), data, reader.End()) == 1 ? 1 : -1;
}
int GetScatter(StreamTransferReader& reader, SLWScatterPointSet* data) {
  return ReadScatterPointSetFile(reader.File(), data) == 1 ? 1 : -1;
}

// Writes one block with a carrier's contract: 0 for a carrier or record that is not there,
// -1 when the block does not fit or a write is short.
template <typename Writer, typename Record, typename Body>
int WriteWith(Writer writer, const Record* record, Body body) {
  if (!writer.Usable() || record == nullptr) return 0;
  return body(writer, *record) ? 1 : -1;
}

// The body reports 1 for success and any other value becomes -1, which keeps 0 for one meaning:
// the carrier or the record was not there and nothing was read.
template <typename Reader, typename Record, typename Body>
int ReadWith(Reader reader, Record* record, Body body) {
  if (!reader.Usable() || record == nullptr) return 0;
  return body(reader, record) == 1 ? 1 : -1;
}

const auto kMaskWriter = [](auto& writer, const SLWMask& mask) {
  return PutMaskBlock(writer, mask);
};
const auto kMaskReader = [](auto& reader, SLWMask* mask) { return GetMaskBlock(reader, mask); };

// Only the scatter points and the bitmap's planes are written. The colour arrays, dstPrjInfo,
// srcPrjInfo, tileID and the bitmap's descriptor travel in the node's SLWScatterCalibInfo entry,
// so these bytes can be read back only together with that entry.
const auto kNodeWriter = [](auto& writer, const SLWCalibDisplayNode& node) {
  return PutScatter(writer, node.scatterCalib) && PutRawPlanes(writer, node.calibBMP);
};

// The reverse of kNodeWriter: the fields come from the entry, then the points and planes from the
// carrier, the planes laid out by the entry's calibBMPDef. The node gets the time of reading as
// its time stamp; the entry's timeStamp is not taken over.
template <typename Reader>
int GetNode(Reader& reader, SLWCalibDisplayNode* node, const SLWScatterCalibInfo& entry) {
  node->timeStamp = GetTimeStamp100ns();
  node->tScatterCorr = entry.tScatterCorr;
  std::memcpy(node->measuredPrimColor, entry.measuredPrimColor, sizeof(node->measuredPrimColor));
  std::memcpy(node->primColor, entry.primColor, sizeof(node->primColor));
  std::memcpy(node->topLevelPrimColor, entry.topLevelPrimColor, sizeof(node->topLevelPrimColor));
  node->tileID = entry.tileID;
  node->dstPrjInfo = entry.dstPrjInfo;
  node->srcPrjInfo = entry.srcPrjInfo;
  if (GetScatter(reader, &node->scatterCalib) != 1) return -1;
  return GetRawPlanes(reader, &node->calibBMP, entry.calibBMPDef);
}

// The cast to the base block limits the raw copy to the plain fields; the mask image, whose planes
// are separate buffers, follows as descriptor and planes. The descriptor is written here because
// MakeCalibCompound passes none on for this image.
const auto kAdditionalWriter = [](auto& writer, const SLWAdditionalCalibParam& param) {
  return writer.Put(static_cast<const SLWAdditionalCalibBlock*>(&param),
                    sizeof(SLWAdditionalCalibBlock)) &&
         PutImageDesc(writer, param.CamMask.desc) && PutRawPlanes(writer, param.CamMask);
};

const auto kAdditionalReader = [](auto& reader, SLWAdditionalCalibParam* param) {
  SLWImageDesc desc;
  if (!reader.Get(static_cast<SLWAdditionalCalibBlock*>(param), sizeof(SLWAdditionalCalibBlock)) ||
      !reader.Get(&desc, sizeof(desc))) {
    return -1;
  }
  return GetRawPlanes(reader, &param->CamMask, desc);
};

// The two size values come first, the 8 bytes in ConvertSize, then the grid and the image. The
// image goes through PutImageBlock, not PutRawPlanes, so no descriptor has to be supplied for
// reading it.
const auto kConvertWriter = [](auto& writer, const SLWContentSpace3DConvert& convert) {
  return writer.PutValue(convert.cntSpaceW) && writer.PutValue(convert.cntSpaceH) &&
         PutGridBlock(writer, convert.TransVC) && PutImageBlock(writer, convert.CamBm);
};

const auto kConvertReader = [](auto& reader, SLWContentSpace3DConvert* convert) {
  if (!reader.GetValue(&convert->cntSpaceW) || !reader.GetValue(&convert->cntSpaceH) ||
      GetGridBlock(reader, &convert->TransVC) != 1) {
    return -1;
  }
  return GetImageBlock(reader, &convert->CamBm);
};

// Writes the payload in a fixed order that GetCalibData repeats and CalibDataMemorySize adds up; a
// change to one needs the same change in the others. PrjBmp, CamBmp and Map3DBmp go out as bare
// planes, as the compound carries their descriptors.
template <typename Writer>
bool PutCalibData(Writer& writer, const SLWCalibData& record) {
  if (!writer.Put(&record.colorAdjustment, sizeof(SLWColorFactors)) ||
      !PutGridBlock(writer, record.VCDef) || !PutMaskBlock(writer, record.PrjMask) ||
      !PutMaskBlock(writer, record.PrjCalibMask) ||
      !writer.Put(&record.LoD0Plane, sizeof(SLWHomography)) ||
      !kAdditionalWriter(writer, record.AdditionalCalibParam) ||
      !PutRawPlanes(writer, record.PrjBmp) || !PutRawPlanes(writer, record.CamBmp) ||
      !PutRawPlanes(writer, record.Map3DBmp) || !kConvertWriter(writer, record.cntSpace3DConvert)) {
    return false;
  }
  int32_t written = 0;
  // Nodes past kCompoundMaxDisplays are left out, the same limit that MakeCalibCompound uses for
  // its entries: a node without an entry could not be read back.
  for (const SLWCalibDisplayNode* node = record.ScatterCalib.head;
       node != nullptr && written < kCompoundMaxDisplays; node = node->next, ++written) {
    if (!kNodeWriter(writer, *node)) return false;
  }
  return true;
}

// The compound must describe these very bytes, since its descriptors set how many plane bytes are
// read and its entries how many nodes follow. A failure returns -1 at once and leaves what was
// read before it in the record, including nodes already appended.
template <typename Reader>
int GetCalibData(Reader& reader, SLWCalibData* record, const SLWCalibCompound& compound) {
  // The record is filled as it stands (its owner clears it between uses); nodes are appended.
  CopyCalibHeaderFromCompound(record, compound);
  if (!reader.Get(&record->colorAdjustment, sizeof(SLWColorFactors)) ||
      GetGridBlock(reader, &record->VCDef) != 1 || GetMaskBlock(reader, &record->PrjMask) != 1 ||
      GetMaskBlock(reader, &record->PrjCalibMask) != 1 ||
      !reader.Get(&record->LoD0Plane, sizeof(SLWHomography)) ||
      kAdditionalReader(reader, &record->AdditionalCalibParam) != 1 ||
      GetRawPlanes(reader, &record->PrjBmp, compound.PrjBmp) != 1 ||
      GetRawPlanes(reader, &record->CamBmp, compound.CamBmp) != 1 ||
      GetRawPlanes(reader, &record->Map3DBmp, compound.Map3DBmp) != 1 ||
      kConvertReader(reader, &record->cntSpace3DConvert) != 1) {
    return -1;
  }
  for (int32_t i = 0; i < kCompoundMaxDisplays; ++i) {
    const SLWScatterCalibInfo& entry = compound.ScatterCalibInfo[i];
    // Entries are filled from the front and MakeCalibCompound zeroes the rest, so the first one
    // with bSuitable 0 ends the nodes.
    if (entry.bSuitable == 0) break;
    // The id that decides depends on the entry's kind: tileID for a member compound,
    // srcPrjInfo.resID for the others. With srcPrjInfo.resID -1 and szDynData 500 in one of the
    // others, 500 bytes are passed over and no node is made, so that the next entry starts at its
    // own data.
    const bool skipped = entry.tScatterCorr == kScatterCorrMemberCompound
                             ? entry.tileID < 0
                             : entry.srcPrjInfo.resID < 0;
    if (skipped) {
      // An entry without data (szDynData not positive) takes no bytes.
      if (entry.szDynData > 0 && !reader.Skip(static_cast<uint32_t>(entry.szDynData))) return -1;
      continue;
    }
    SLWCalibDisplayNode* node = new (std::nothrow) SLWCalibDisplayNode();
    if (node == nullptr) return -1;
    if (GetNode(reader, node, entry) != 1) {
      delete node;
      return -1;
    }
    record->ScatterCalib.PushBack(node);
  }
  return 1;
}

// 152 is the fixed part of PutMaskBlock's output: 20 bytes of header fields, the descriptor and
// the 4-byte count. The planes and 2 bytes for each entry come on top; 10 entries and no planes
// give 172.
uint64_t MaskSize(const SLWMask& mask) {
  return 152 + RawPlanesSize(&mask.MaskBmp.desc) +
         uint64_t{sizeof(uint16_t)} * std::max(mask.MaskDef.count, 0);
}

uint64_t NodeSize(const SLWCalibDisplayNode& node) {
  return GetScatterPointSetSize(&node.scatterCalib) + RawPlanesSize(&node.calibBMP.desc);
}

uint64_t AdditionalSize(const SLWAdditionalCalibParam& param) {
  return sizeof(SLWAdditionalCalibBlock) + sizeof(SLWImageDesc) +
         RawPlanesSize(&param.CamMask.desc);
}

uint64_t ConvertSize(const SLWContentSpace3DConvert& convert) {
  return 8 + WarpGridTransferSize(&convert.TransVC) + GetImageMemorySize(&convert.CamBm);
}

// Correction entries.
template <typename Writer>
bool PutCorrectionEntry(Writer& writer, const SLWCorrectionEntry& entry, bool full) {
  // The header goes first because the reader takes changeBits from it to know which parts follow.
  // With full set both parts are written whatever the bits say; otherwise an entry with only
  // kLayerChangedMask set is header plus mask.
  if (!writer.Put(static_cast<const SLWMaskLayerHeader*>(&entry), sizeof(SLWMaskLayerHeader))) {
    return false;
  }
  if ((full || (entry.changeBits & kLayerChangedMask) != 0) && !PutMaskBlock(writer, entry.mask)) {
    return false;
  }
  return !(full || (entry.changeBits & kLayerChangedImage) != 0) ||
         PutImageBlock(writer, entry.image);
}

// A full read resets the entry and replaces both parts. A partial read lays the header over the
// existing entry and replaces just the parts whose bits are set, so an unmarked mask or image
// keeps what it had. The bits tested are those just read, not the ones the entry held before.
template <typename Reader>
int GetCorrectionEntry(Reader& reader, SLWCorrectionEntry* entry, bool full) {
  if (full) SLWCorrectionEntry::Reset(entry);
  if (!reader.Get(static_cast<SLWMaskLayerHeader*>(entry), sizeof(SLWMaskLayerHeader))) return -1;
  if ((full || (entry->changeBits & kLayerChangedMask) != 0) &&
      GetMaskBlock(reader, &entry->mask) != 1) {
    return -1;
  }
  if ((full || (entry->changeBits & kLayerChangedImage) != 0) &&
      GetImageBlock(reader, &entry->image) != 1) {
    return -1;
  }
  return 1;
}

// The smallest unconditional entry: header, an empty mask and an image with no planes.
constexpr uint64_t kSmallestFullEntry = sizeof(SLWMaskLayerHeader) + 152 + 132;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Masks

uint64_t MappingMemorySize(const SLWMask* mask) {
  return mask != nullptr ? MaskSize(*mask) : 0;
}

int MappingToMemory(uint8_t** cursor, const uint8_t* end, const SLWMask* mask) {
  return WriteWith(MemoryTransferWriter(cursor, end), mask, kMaskWriter);
}

int MappingToFile(FILE* file, const SLWMask* mask) {
  return WriteWith(StreamTransferWriter(file), mask, kMaskWriter);
}

int HasMappingData(const SLWMask* mask) {
  return SLWMask::HasBitmap(mask);
}

uint64_t SLWMask::MemorySize(const SLWMask* mask) {
  return MappingMemorySize(mask);
}

int SLWMask::WriteToMemory(const SLWMask* mask, uint8_t** cursor, const uint8_t* end) {
  return MappingToMemory(cursor, end, mask);
}

int SLWMask::WriteToFile(const SLWMask* mask, FILE* file) {
  return MappingToFile(file, mask);
}

int SLWMask::ReadFromMemory(SLWMask* mask, const uint8_t** cursor, const uint8_t* end) {
  return ReadWith(MemoryTransferReader(cursor, end), mask, kMaskReader);
}

int SLWMask::ReadFromFile(SLWMask* mask, FILE* file) {
  return ReadWith(StreamTransferReader(file), mask, kMaskReader);
}

// ---------------------------------------------------------------------------------------------
// Display nodes

uint64_t DisplayNodeMemorySize(const SLWCalibDisplayNode* node) {
  return node != nullptr ? NodeSize(*node) : 0;
}

int DisplayNodeToMemory(uint8_t** cursor, const uint8_t* end, const SLWCalibDisplayNode* node) {
  return WriteWith(MemoryTransferWriter(cursor, end), node, kNodeWriter);
}

int DisplayNodeToFile(FILE* file, const SLWCalibDisplayNode* node) {
  return WriteWith(StreamTransferWriter(file), node, kNodeWriter);
}

uint64_t SLWCalibDisplayNode::MemorySize(const SLWCalibDisplayNode* node) {
  return DisplayNodeMemorySize(node);
}

int SLWCalibDisplayNode::WriteToMemory(const SLWCalibDisplayNode* node, uint8_t** cursor,
                                       const uint8_t* end) {
  return DisplayNodeToMemory(cursor, end, node);
}

int SLWCalibDisplayNode::WriteToFile(const SLWCalibDisplayNode* node, FILE* file) {
  return DisplayNodeToFile(file, node);
}

int SLWCalibDisplayNode::ReadFromMemory(SLWCalibDisplayNode* node, const uint8_t** cursor,
                                        const uint8_t* end, const SLWScatterCalibInfo* entry) {
  if (entry == nullptr) return 0;
  return ReadWith(
      MemoryTransferReader(cursor, end), node,
      [entry](auto& reader, SLWCalibDisplayNode* n) { return GetNode(reader, n, *entry); });
}

int SLWCalibDisplayNode::ReadFromFile(SLWCalibDisplayNode* node, FILE* file,
                                      const SLWScatterCalibInfo* entry) {
  if (entry == nullptr) return 0;
  return ReadWith(StreamTransferReader(file), node, [entry](auto& reader, SLWCalibDisplayNode* n) {
    return GetNode(reader, n, *entry);
  });
}

// Call it after the record's last change: bitmap descriptors, node sizes and bytPerCalib are taken
// as they stand now, and GetCalibData relies on the descriptors and entries to split the payload's
// bytes.
void MakeCalibCompound(const SLWCalibData* record, SLWCalibCompound* compound) {
  if (record == nullptr || compound == nullptr) return;
  compound->timeStamp = record->timeStamp;
  compound->tmCreated = record->tmCreated;
  compound->PrjInfo = record->PrjInfo;
  compound->CamInfo = record->CamInfo;
  const auto describe = [](const SLWImage& image, SLWImageDesc* desc) {
    if (SLWImage::IsValid(&image)) *desc = image.desc;
  };
  describe(record->PrjBmp, &compound->PrjBmp);
  describe(record->CamBmp, &compound->CamBmp);
  describe(record->Map3DBmp, &compound->Map3DBmp);
  compound->MethDesc = record->MethDesc;
  compound->EdgeBlend = record->EdgeBlend;
  compound->PartCntInfo = record->PartCntInfo;
  // Zeroing the whole array first gives the entries past the last node bSuitable 0, the mark at
  // which GetCalibData stops; entries from an earlier, longer record would otherwise be taken for
  // nodes.
  std::memset(static_cast<void*>(compound->ScatterCalibInfo), 0,
              sizeof(compound->ScatterCalibInfo));
  int32_t i = 0;
  for (const SLWCalibDisplayNode* n = record->ScatterCalib.head;
       n != nullptr && i < kCompoundMaxDisplays; n = n->next, ++i) {
    MakeScatterCalibInfo(n, &compound->ScatterCalibInfo[i]);
  }
  compound->prjMaskKindOf = record->PrjMask._fKindOf;
  compound->uidCompoundDS = record->uidCompoundDS;
  compound->compoundID = record->compoundID;
  compound->superCompoundID = record->superCompoundID;
  std::memcpy(compound->name, record->name, sizeof(compound->name));
  compound->listIndex = 0;
  // The 64-bit size is capped for the int32 field: a payload of 3,000,000,000 bytes is stored as
  // 2,147,483,647. CalibDataMemorySize gives the full value.
  compound->bytPerCalib =
      static_cast<int32_t>(std::min<uint64_t>(CalibDataMemorySize(record), INT32_MAX));
}

// Clears the entry, then sets bSuitable to 1, without which GetCalibData would take the entry for
// the end of the nodes. Whatever GetNode needs and kNodeWriter leaves out has to be copied here.
void MakeScatterCalibInfo(const SLWCalibDisplayNode* node, SLWScatterCalibInfo* entry) {
  if (node == nullptr || entry == nullptr) return;
  std::memset(static_cast<void*>(entry), 0, sizeof(*entry));
  entry->bSuitable = 1;
  entry->timeStamp = node->timeStamp;
  entry->tScatterCorr = node->tScatterCorr;
  std::memcpy(entry->measuredPrimColor, node->measuredPrimColor, sizeof(entry->measuredPrimColor));
  std::memcpy(entry->primColor, node->primColor, sizeof(entry->primColor));
  std::memcpy(entry->topLevelPrimColor, node->topLevelPrimColor, sizeof(entry->topLevelPrimColor));
  entry->dstPrjInfo = node->dstPrjInfo;
  entry->srcPrjInfo = node->srcPrjInfo;
  const SLWScatterPointArray& positions = node->scatterCalib.points;
  // The ids of the first two points, in that order, with 1 where the point is missing: a single
  // point with id 4 gives fDstPrjPos 4 and fSrcPrjPos 1.
  entry->fDstPrjPos = positions.count > 0 ? positions.data[0].id : 1;
  entry->fSrcPrjPos = positions.count > 1 ? positions.data[1].id : 1;
  entry->calibBMPDef = node->calibBMP.desc;
  entry->tileID = node->tileID;
  entry->szDynData = static_cast<int32_t>(std::min<uint64_t>(NodeSize(*node), INT32_MAX));
}

void DisplayNodeToCompoundEntry(const SLWCalibDisplayNode* node, SLWScatterCalibInfo* entry) {
  MakeScatterCalibInfo(node, entry);
}

// ---------------------------------------------------------------------------------------------
// Additional parameters and the content-space conversion

uint64_t AdditionalCalibParamMemorySize(const SLWAdditionalCalibParam* param) {
  return param != nullptr ? AdditionalSize(*param) : 0;
}

uint64_t CustomResourceSize(const SLWAdditionalCalibParam* param) {
  return AdditionalCalibParamMemorySize(param);
}

int AdditionalCalibParamToMemory(uint8_t** cursor, const uint8_t* end,
                                 const SLWAdditionalCalibParam* param) {
  return WriteWith(MemoryTransferWriter(cursor, end), param, kAdditionalWriter);
}

int AdditionalCalibParamToFile(FILE* file, const SLWAdditionalCalibParam* param) {
  return WriteWith(StreamTransferWriter(file), param, kAdditionalWriter);
}

int SLWAdditionalCalibParam::ReadFromMemory(SLWAdditionalCalibParam* param, const uint8_t** cursor,
                                            const uint8_t* end) {
  return ReadWith(MemoryTransferReader(cursor, end), param, kAdditionalReader);
}

int SLWAdditionalCalibParam::ReadFromFile(SLWAdditionalCalibParam* param, FILE* file) {
  return ReadWith(StreamTransferReader(file), param, kAdditionalReader);
}

uint64_t ContentSpace3DConvertMemorySize(const SLWContentSpace3DConvert* convert) {
  return convert != nullptr ? ConvertSize(*convert) : 0;
}

int ContentSpace3DConvertToMemory(uint8_t** cursor, const uint8_t* end,
                                  const SLWContentSpace3DConvert* convert) {
  return WriteWith(MemoryTransferWriter(cursor, end), convert, kConvertWriter);
}

int ContentSpace3DConvertToFile(FILE* file, const SLWContentSpace3DConvert* convert) {
  return WriteWith(StreamTransferWriter(file), convert, kConvertWriter);
}

int SLWContentSpace3DConvert::ReadFromMemory(SLWContentSpace3DConvert* convert,
                                             const uint8_t** cursor, const uint8_t* end) {
  return ReadWith(MemoryTransferReader(cursor, end), convert, kConvertReader);
}

int SLWContentSpace3DConvert::ReadFromFile(SLWContentSpace3DConvert* convert, FILE* file) {
  return ReadWith(StreamTransferReader(file), convert, kConvertReader);
}

// ---------------------------------------------------------------------------------------------
// Correction entries and lists

uint64_t CorrectionEntryMemorySize(const SLWCorrectionEntry* entry) {
  // Follows the partial form of PutCorrectionEntry, where changeBits decide: with neither bit set
  // the entry is the bare header. The size holds only if the bits stay the same until the write.
  if (entry == nullptr) return 0;
  uint64_t size = sizeof(SLWMaskLayerHeader);
  if ((entry->changeBits & kLayerChangedMask) != 0) size += MaskSize(entry->mask);
  if ((entry->changeBits & kLayerChangedImage) != 0) size += GetImageMemorySize(&entry->image);
  return size;
}

int CorrectionEntryToMemory(uint8_t** cursor, const uint8_t* end, const SLWCorrectionEntry* entry) {
  return WriteWith(MemoryTransferWriter(cursor, end), entry,
                   [](auto& writer, const SLWCorrectionEntry& e) {
                     return PutCorrectionEntry(writer, e, false);
                   });
}

int ReadCorrectionEntry(const uint8_t** cursor, const uint8_t* end, SLWCorrectionEntry* entry) {
  return ReadWith(
      MemoryTransferReader(cursor, end), entry,
      [](auto& reader, SLWCorrectionEntry* e) { return GetCorrectionEntry(reader, e, false); });
}

uint64_t CorrectionEntryFullMemorySize(const SLWCorrectionEntry* entry) {
  if (entry == nullptr) return 0;
  return sizeof(SLWMaskLayerHeader) + MaskSize(entry->mask) + GetImageMemorySize(&entry->image);
}

int CorrectionEntryFullToMemory(uint8_t** cursor, const uint8_t* end,
                                const SLWCorrectionEntry* entry) {
  return WriteWith(MemoryTransferWriter(cursor, end), entry,
                   [](auto& writer, const SLWCorrectionEntry& e) {
                     return PutCorrectionEntry(writer, e, true);
                   });
}

int ReadCorrectionEntryFull(const uint8_t** cursor, const uint8_t* end, SLWCorrectionEntry* entry) {
  return ReadWith(
      MemoryTransferReader(cursor, end), entry,
      [](auto& reader, SLWCorrectionEntry* e) { return GetCorrectionEntry(reader, e, true); });
}

uint64_t CorrectionListMemorySize(const SLWMaskLayerList* list) {
  if (list == nullptr) return 0;
  // Starts with the 4-byte entry count, so an empty list takes 4 bytes and only a null one 0. The
  // entries of a list are full ones, whatever their changeBits.
  uint64_t size = 4;
  for (const SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) {
    size += CorrectionEntryFullMemorySize(e);
  }
  return size;
}

int CorrectionListToMemory(uint8_t** cursor, const uint8_t* end, const SLWMaskLayerList* list) {
  return WriteWith(MemoryTransferWriter(cursor, end), list,
                   [](auto& writer, const SLWMaskLayerList& l) {
                     int32_t count = 0;
                     for (const SLWCorrectionEntry* e = l.head; e != nullptr; e = e->next) ++count;
                     if (!writer.PutValue(count)) return false;
                     for (const SLWCorrectionEntry* e = l.head; e != nullptr; e = e->next) {
                       if (!PutCorrectionEntry(writer, *e, true)) return false;
                     }
                     return true;
                   });
}

int ReadCorrectionList(const uint8_t** cursor, const uint8_t* end, SLWMaskLayerList* list) {
  return ReadWith(MemoryTransferReader(cursor, end), list, [](auto& reader, SLWMaskLayerList* l) {
    // The old entries go before anything is read, so even a failed read leaves none of them.
    // Entries read before a failure stay in the list.
    l->Clear();
    int32_t count = 0;
    if (!reader.GetValue(&count)) return -1;
    // The count is held against the bytes left before any entry is created: 1000 entries need at
    // least 1000 times kSmallestFullEntry. A count of 0 or less gives an empty list and 1.
    if (count > 0 && !RoomFor(reader, static_cast<uint32_t>(count), kSmallestFullEntry)) {
      return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
      SLWCorrectionEntry* entry = new (std::nothrow) SLWCorrectionEntry();
      if (entry == nullptr) return -1;
      if (GetCorrectionEntry(reader, entry, true) != 1) {
        delete entry;
        return -1;
      }
      l->PushBack(entry);
    }
    return 1;
  });
}

// ---------------------------------------------------------------------------------------------
// Calibration payload

uint64_t CalibDataMemorySize(const SLWCalibData* record) {
  // The parts match those of PutCalibData, with the same node limit, so that a buffer of this size
  // can take the whole payload.
  if (record == nullptr) return 0;
  uint64_t size = sizeof(SLWColorFactors) + WarpGridTransferSize(&record->VCDef) +
                  MaskSize(record->PrjMask) + MaskSize(record->PrjCalibMask) +
                  sizeof(SLWHomography) + AdditionalSize(record->AdditionalCalibParam) +
                  RawPlanesSize(&record->PrjBmp.desc) + RawPlanesSize(&record->CamBmp.desc) +
                  RawPlanesSize(&record->Map3DBmp.desc) + ConvertSize(record->cntSpace3DConvert);
  int32_t counted = 0;
  for (const SLWCalibDisplayNode* node = record->ScatterCalib.head;
       node != nullptr && counted < kCompoundMaxDisplays; node = node->next, ++counted) {
    size += NodeSize(*node);
  }
  return size;
}

int CalibDataToMemory(uint8_t** cursor, const uint8_t* end, const SLWCalibData* record) {
  return WriteWith(MemoryTransferWriter(cursor, end), record,
                   [](auto& writer, const SLWCalibData& r) { return PutCalibData(writer, r); });
}

int CalibDataToFile(FILE* file, const SLWCalibData* record) {
  return WriteWith(StreamTransferWriter(file), record,
                   [](auto& writer, const SLWCalibData& r) { return PutCalibData(writer, r); });
}

int ReadCalibDataFromMemory(SLWCalibData* record, const uint8_t** cursor, const uint8_t* end,
                            const SLWCalibCompound* compound) {
  if (compound == nullptr) return 0;
  return ReadWith(
      MemoryTransferReader(cursor, end), record,
      [compound](auto& reader, SLWCalibData* r) { return GetCalibData(reader, r, *compound); });
}

int ReadCalibDataFromFile(SLWCalibData* record, FILE* file, const SLWCalibCompound* compound) {
  // A null compound gives 0 before the file is touched, so its position stays.
  if (compound == nullptr) return 0;
  return ReadWith(StreamTransferReader(file), record, [compound](auto& reader, SLWCalibData* r) {
    return GetCalibData(reader, r, *compound);
  });
}

}  // namespace lw
