/*
 * Small queries and resets on calibration records and correction lists, and the merge of two
 * mapping planes. The list functions walk from head through next and return the first match, so
 * list order decides between several. The plane getters pick an image and plane index by the
 * record's colour kind and share one bounds check in PlaneOf. Null records and lists are answered
 * with null, 0 or no action.
 */
#include "core/imaging/records/calib_record_queries.h"

#include <cstring>

namespace lw {

void ResetCalibDataHead(SLWCalibDataHeader* header) {
  ClearCalibDataHeader(header);
}

void ResetCalibMethodDefaults(SLWCalibStepParams* params) {
  ResetCalibStepParams(params);
}

void ResetCompoundPart(SLWTransferCalib* record) {
  if (record == nullptr) return;
  // Resets these parts only; other fields of the record keep their values.
  record->iReserved[0] = 0;
  record->iReserved[1] = 0;
  record->compound = SLWCalibCompound();
  record->colorFactors = SLWColorParams::Defaults();
}

void CopyColorParamsToSet(SLWCalibDataHeader* header, const SLWColorParams* source) {
  // The address of a member is taken below, so the record must not be null; source is passed on as
  // it came.
  if (header == nullptr) return;
  CopyColorParamsToItem(&header->colorAdjustment, source);
}

void CopyColorParamsToTransfer(SLWTransferCalib* record, const SLWColorParams* source) {
  if (record == nullptr) return;
  CopyColorParamsToItem(&record->colorFactors, source);
}

void CommitCorrectionEntryFlags(SLWCorrectionEntry* entry) {
  if (entry == nullptr) return;
  // Pending bits join the state bits, then the blend value bit is removed from the sum, even if it
  // was in the state before. The merge must come before changeBits is cleared, or the pending bits
  // would be lost.
  entry->stateBits = (entry->stateBits | entry->changeBits) & ~kCorrectionBlendValue;
  entry->changeBits = 0;
}

void CommitCorrectionFlags(SLWMaskLayerList* list) {
  if (list == nullptr) return;
  for (SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) CommitCorrectionEntryFlags(e);
}

uint32_t CorrectionStateUnion(const SLWMaskLayerList* list) {
  uint32_t bits = 0;
  if (list == nullptr) return 0;
  for (const SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) bits |= e->stateBits;
  return bits;
}

// Like CorrectionStateUnion but over changeBits, so it drops to 0 once CommitCorrectionFlags has
// run.
uint32_t CorrectionPendingUnion(const SLWMaskLayerList* list) {
  uint32_t bits = 0;
  if (list == nullptr) return 0;
  for (const SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) bits |= e->changeBits;
  return bits;
}

SLWCorrectionEntry* FirstPendingCorrection(const SLWMaskLayerList* list) {
  if (list == nullptr) return nullptr;
  for (SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) {
    if (e->changeBits != 0) return e;
  }
  return nullptr;
}

SLWCorrectionEntry* FirstFlaggedCorrection(const SLWMaskLayerList* list) {
  if (list == nullptr) return nullptr;
  for (SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) {
    if (e->stateBits != 0) return e;
  }
  return nullptr;
}

// Ignores the core name: when entries of several cores share id and kind, the first in the list is
// returned. Negative ids match nothing, even an entry that stores the same negative id.
SLWCorrectionEntry* FindCorrectionById(const SLWMaskLayerList* list, int32_t id, int32_t kind) {
  if (list == nullptr || id < 0) return nullptr;
  for (SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) {
    if (e->displayId == id && e->kind == kind) return e;
  }
  return nullptr;
}

SLWCorrectionEntry* FindCorrectionRecord(const SLWMaskLayerList* list, int32_t id,
                                         const char* name) {
  if (list == nullptr || id < 0) return nullptr;
  for (SLWCorrectionEntry* e = list->head; e != nullptr; e = e->next) {
    if (e->displayId != id) continue;
    // Without a name the id alone decides.
    if (name == nullptr) return e;
    // A name as long as the field or longer matches no stored (terminated) name.
    if (strnlen(name, sizeof e->coreName) < sizeof e->coreName &&
        std::strncmp(e->coreName, name, sizeof e->coreName) == 0) {
      return e;
    }
  }
  return nullptr;
}

SLWCalibDisplayNode* FindDisplayNodeByResId(int32_t* index, const SLWCalibDisplayNodeList* list,
                                            int32_t resID) {
  // Set before any return, so that the caller reads -1 whenever no node is found.
  if (index != nullptr) *index = -1;
  if (list == nullptr) return nullptr;
  int32_t i = 0;
  for (SLWCalibDisplayNode* n = list->head; n != nullptr; n = n->next, ++i) {
    if (n->srcPrjInfo.resID == resID) {
      if (index != nullptr) *index = i;
      return n;
    }
  }
  return nullptr;
}

namespace {

enum class MapImage { kFirst, kSecond };

// The plane at index when the image has more than index planes and the plane exists.
SLWImageBuffer* PlaneOf(const SLWCalibData* record, MapImage which, int32_t planeIndex,
                        int32_t* index) {
  if (index != nullptr) *index = -1;
  if (planeIndex < 0) return nullptr;
  // kFirst is the projector map and kSecond the camera map.
  const SLWImage& image = which == MapImage::kFirst ? record->PrjBmp : record->CamBmp;
  if (image.planes.count <= planeIndex) return nullptr;
  SLWImageBuffer* plane = image.planes.data[planeIndex];
  // The index is reported only with an existing plane; an empty slot inside the range gives null
  // and leaves -1.
  if (plane != nullptr && index != nullptr) *index = planeIndex;
  return plane;
}

bool HasMapFlag(const SLWCalibData* record) {
  return (record->MethDesc.fExtCorrColor & 1u) != 0;
}

}  // namespace

// Like the getters below, this does not look at the plane's state or data, so the plane may be
// unfilled; GetCompletePlane1 shows a full check.
SLWImageBuffer* GetSecondMapPlane(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  const int32_t kind = record->MethDesc.tCorrColor;
  return kind == 0 || kind == 1 ? PlaneOf(record, MapImage::kFirst, 1, index) : nullptr;
}

// For colour kinds 0 and 1 this is plane 3, the one MakeMappingImage uses as second mapping; for
// kind 2 with the flag it is plane 1, which is there the first.
SLWImageBuffer* GetAuxMapPlane(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  const int32_t kind = record->MethDesc.tCorrColor;
  if (kind == 0 || kind == 1) return PlaneOf(record, MapImage::kFirst, 3, index);
  if (kind == 2 && HasMapFlag(record)) return PlaneOf(record, MapImage::kFirst, 1, index);
  return nullptr;
}

SLWImageBuffer* GetMapPlane2(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  // Kind 0 alone has this plane; kind 1, treated alike in the other getters, gives null.
  return record->MethDesc.tCorrColor == 0 ? PlaneOf(record, MapImage::kSecond, 2, index) : nullptr;
}

SLWImageBuffer* GetMapPlane4(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  const int32_t kind = record->MethDesc.tCorrColor;
  if (kind == 0 || kind == 1) return PlaneOf(record, MapImage::kSecond, 4, index);
  // For kind 3 the plane sits at index 1 of the camera map instead of 4.
  if (kind == 3) return PlaneOf(record, MapImage::kSecond, 1, index);
  return nullptr;
}

SLWImageBuffer* GetMapPlane3(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  const int32_t kind = record->MethDesc.tCorrColor;
  return kind == 0 || kind == 1 ? PlaneOf(record, MapImage::kSecond, 3, index) : nullptr;
}

SLWImageBuffer* GetMapPlane0(const SLWCalibData* record, int32_t* index) {
  if (index != nullptr) *index = -1;
  if (record == nullptr) return nullptr;
  const int32_t kind = record->MethDesc.tCorrColor;
  if (kind == 0 || kind == 1) return PlaneOf(record, MapImage::kSecond, 0, index);
  if (kind == 2 && HasMapFlag(record)) return PlaneOf(record, MapImage::kSecond, 1, index);
  return nullptr;
}

namespace {

// Where the second triple is valid the first becomes its x and y weighted by its own third
// value plus the second's, valid; elsewhere it becomes 0.
void MergeTriples(float* first, const float* second) {
  // The third value is a validity, taken as set above 0.5. For example (0.1, 0.2, 1) and (3.1,
  // 3.2, 1) give (3.2, 3.4, 1). With a first validity of 0 the first drops out and the second's x
  // and y remain.
  if (second[2] > 0.5f) {
    first[0] = first[0] * first[2] + second[0];
    first[1] = first[1] * first[2] + second[1];
    first[2] = 1.0f;
  } else {
    first[0] = first[1] = first[2] = 0.0f;
  }
}

// Plane index of the map holds every line of floats of the descriptor's channels.
float* LinesOf(SLWImage* map, int32_t index, int32_t channels) {
  const SLWImageDesc& d = map->desc;
  if (index >= map->planes.count) return nullptr;
  SLWImageBuffer* plane = map->planes.data[index];
  // Widened to 64 bits before multiplying, so that large sizes do not overflow and pass the check
  // below. The last row needs only its pixels, not the full line: 4 pixels of 3 floats take 48
  // bytes, so 3 rows at 64 bytes per line need 2 x 64 + 48 = 176.
  const uint64_t lineBytes = static_cast<uint64_t>(d.Width) * channels * sizeof(float);
  if (plane == nullptr || plane->data == nullptr || d.BytPerLn <= 0 ||
      static_cast<uint64_t>(d.BytPerLn) < lineBytes ||
      static_cast<uint64_t>(d.BytPerLn) * static_cast<uint64_t>(d.Height - 1) + lineBytes >
          plane->size) {
    return nullptr;
  }
  return reinterpret_cast<float*>(plane->data);
}

}  // namespace

// Works in place: the result overwrites the first triple, and the second stays as it was. A second
// run would add the second mapping again, so call it once per image. Each return of 0 comes before
// anything is written.
int MergeMappingPlanes(SLWImage* map) {
  if (map == nullptr) return 0;
  const SLWImageDesc& d = map->desc;
  const int32_t channels = d.ChnPerPx;
  // 32 bits per channel is what lets the pixels be read as floats, for example 96 bits for 3
  // channels.
  if (d.Width <= 0 || d.Height <= 0 || d.BitPerPx != channels * 32 || map->planes.count < 1) {
    return 0;
  }
  // Six floats per pixel carry both triples; three or four carry one per plane, the second in
  // plane 1.
  const bool packed = channels == 6;
  if (!packed && !((channels == 3 || channels == 4) && map->planes.count >= 2)) return 0;
  float* first = LinesOf(map, 0, channels);
  float* second = packed ? first : LinesOf(map, 1, channels);
  if (first == nullptr || second == nullptr) return 0;
  // Counted in floats, because it is added to float pointers; using BytPerLn keeps any padding at
  // the line ends out of the pixels.
  const size_t stride = size_t(d.BytPerLn) / sizeof(float);
  for (int32_t y = 0; y < d.Height; ++y) {
    for (int32_t x = 0; x < d.Width; ++x) {
      const size_t at = size_t(y) * stride + size_t(x) * channels;
      // When packed, both pointers start at plane 0 and the second triple lies three floats
      // further on. With four channels the fourth float is not touched.
      MergeTriples(first + at, second + at + (packed ? 3 : 0));
    }
  }
  return 1;
}

// Hands out plane 1 only when it is marked filled and has bytes, rows and a row table, so a caller
// can read it without further checks.
SLWImageBuffer* GetCompletePlane1(const SLWImage* image) {
  if (image == nullptr || image->planes.count < 2 || image->planes.data == nullptr) return nullptr;
  SLWImageBuffer* plane = image->planes.data[1];
  if (plane == nullptr || plane->state != 1 || plane->data == nullptr || plane->size == 0 ||
      plane->rowCount <= 0 || plane->rows == nullptr) {
    return nullptr;
  }
  return plane;
}

}  // namespace lw
