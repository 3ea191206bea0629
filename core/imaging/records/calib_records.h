#pragma once
// The calibration record and its parts. A finished calibration of one display, of a display
// compound (several displays of one PC) or of a super compound (display compounds of several
// PCs joined into one canvas) lives in memory as one SLWCalibData: header, warp grid, masks, the
// homography between projector and camera, camera parameters, images, the content-space
// conversion and one display node per display (or per member compound).
//
// Every record owns its images, grids, masks, arrays and list nodes. Pattern: the constructor
// writes the size word behind the record's fixed part and builds the owned parts; Clear frees
// the owned parts and resets; Assign with a null source clears, otherwise copies deeply;
// CopyFrom / AssignFrom copy from a source that must be given. Copies return 1, or 0 at the
// first part that fails (the parts copied so far stay; callers clear the destination).
// Nothing here locks: records cross agents as copies made under their data set's lock.
#include <cstdint>
#include <cstdio>

#include "core/formats/scatter_point_set.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"
#include "platform/os/clock.h"

namespace lw {

// fExtCalib bits of the method description: the kind of a calibration record.
inline constexpr uint32_t kExtCalibCompoundMember = 0x1;
inline constexpr uint32_t kExtCalibDisplayCompound = 0x2;
inline constexpr uint32_t kExtCalibCompleteCompound = 0x100;
inline constexpr uint32_t kExtCalibSuperCompound = 0x800;
inline constexpr uint32_t kExtCalibNotListed = 0x1000;

// Display node kind: the node stands for a member display compound of a super compound.
inline constexpr int32_t kScatterCorrMemberCompound = 2;

// Change bits of a mask.
inline constexpr int32_t kMaskChangedData = 1;
inline constexpr int32_t kMaskChangedKind = 4;

using SLWMaskDefArray = SLWArray<uint16_t>;

// A display's mask: a small 8-bit bitmap (255 visible) over the view and the definitions it was
// drawn from.
struct SLWMask {
  int32_t state = 0;       // raised to 1 when the mask received data
  int32_t changeBits = 0;  // kMaskChanged...
  int32_t _ViewW = 0;      // never negative
  int32_t _ViewH = 0;
  int32_t _fKindOf = 0;  // kind bits
  SLWImage MaskBmp;
  SLWMaskDefArray MaskDef;  // its count is qMaskDef
  int32_t reserved[2] = {0, 0};

  SLWMask() { MaskDef.Init(); }
  SLWMask(const SLWMask&) = delete;
  SLWMask& operator=(const SLWMask&) = delete;

  int32_t qMaskDef() const { return MaskDef.count; }

  // Frees bitmap and definitions, header words 0.
  static void Clear(SLWMask* mask);
  // Clears, then for a view of w x h with withBitmap a bitmap of W x 128 pixels,
  // W = trunc(w / h x 128), filled with 255; view size max(w, 0) x max(h, 0); setKind sets
  // kind bit 0. 1; 0 for no mask; -1 when the bitmap cannot be created (mask left cleared).
  static int Init(SLWMask* mask, int32_t w, int32_t h, int setKind, int withBitmap);
  // Header words, bitmap (descriptor and planes) and definitions.
  static int CopyFrom(SLWMask* destination, const SLWMask* source);
  static int Assign(SLWMask* destination, const SLWMask* source);
  // 1 when the bitmap has a first plane and a positive size.
  static int HasBitmap(const SLWMask* mask);

  // Transfer form (calib_transfer.h): the mask is cleared, then read. 1; 0 bad arguments; -1
  // when the data end early, the bitmap cannot be created or the definitions cannot be had.
  static int ReadFromMemory(SLWMask* mask, const uint8_t** cursor, const uint8_t* end);
  static int ReadFromFile(SLWMask* mask, FILE* file);
  // Its writers (MappingMemorySize, MappingToMemory, MappingToFile): 152 + planes x plane bytes
  // + 2 x definitions; a plane slot without data goes as zeros.
  static uint64_t MemorySize(const SLWMask* mask);
  static int WriteToMemory(const SLWMask* mask, uint8_t** cursor, const uint8_t* end);
  static int WriteToFile(const SLWMask* mask, FILE* file);
};

// Fixed part of a display node (2960 bytes).
struct SLWCalibDisplayNodeHeader {
  uint64_t timeStamp;
  int32_t tScatterCorr;  // node kind; kScatterCorrMemberCompound
  float measuredPrimColor[4];
  float primColor[4];
  float topLevelPrimColor[4];
  SLWDeviceInfo dstPrjInfo;
  SLWDeviceInfo srcPrjInfo;  // resID: the display index
  int32_t tileID;            // kind 2: the member compound's compoundID; -1 none
};
static_assert(sizeof(SLWCalibDisplayNodeHeader) == 2960);

// Time 0, kind 0, the twelve colours 1.0, both devices reset, tileID -1.
void ResetDisplayNodeHeader(SLWCalibDisplayNodeHeader* header);
// The same reset of a node's head, under the name the record writers use.
void ResetDisplayNodeHead(SLWCalibDisplayNodeHeader* header);

// One display of a compound (or one member compound of a super compound).
struct SLWCalibDisplayNode : SLWCalibDisplayNodeHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWCalibDisplayNodeHeader));
  SLWScatterPointSet scatterCalib;
  SLWImage calibBMP;   // the display's calibration bitmap
  SLWImage secondBMP;  // not transferred
  SLWCalibDisplayNode* next = nullptr;
  SLWCalibDisplayNode* previous = nullptr;

  SLWCalibDisplayNode() { ResetDisplayNodeHeader(this); }
  SLWCalibDisplayNode(const SLWCalibDisplayNode&) = delete;
  SLWCalibDisplayNode& operator=(const SLWCalibDisplayNode&) = delete;

  // For lists of nodes: a deep copy, links kept.
  bool CopyFrom(const SLWCalibDisplayNode& other) { return CopyFrom(this, &other) == 1; }

  // Frees the scatter entries and both images' planes; header reset.
  static void Clear(SLWCalibDisplayNode* node);
  // Scatter data, calibration bitmap, second image, then the header.
  static int CopyFrom(SLWCalibDisplayNode* destination, const SLWCalibDisplayNode* source);
  // A node for a flat display: a 3-channel float bitmap of the display's size filled with
  // 128/255 and the two position entries of a flat arrangement (exchanged with swap). 0 for a
  // missing or unusable description (negative resID, empty uidStr, no positive size); -1 when
  // the bitmap or entries cannot be had (node cleared).
  static int InitPlanar(const SLWDeviceInfo* display, const SLWDeviceInfo* source,
                        SLWCalibDisplayNode* node, int swap);

  // Transfer form (calib_transfer.h), described by the node's compound entry: the node is
  // stamped now and takes kind, colours, tileID and devices from the entry, then reads its
  // scatter data and the planes of the bitmap the entry describes. 1; 0 bad arguments; -1 when
  // the data end early or the bitmap cannot be created.
  static int ReadFromMemory(SLWCalibDisplayNode* node, const uint8_t** cursor, const uint8_t* end,
                            const SLWScatterCalibInfo* entry);
  static int ReadFromFile(SLWCalibDisplayNode* node, FILE* file, const SLWScatterCalibInfo* entry);
  // Its writers (DisplayNodeMemorySize, DisplayNodeToMemory, DisplayNodeToFile): 48 + 28 x
  // entries + planes x plane bytes; a plane slot without data goes as zeros.
  static uint64_t MemorySize(const SLWCalibDisplayNode* node);
  static int WriteToMemory(const SLWCalibDisplayNode* node, uint8_t** cursor, const uint8_t* end);
  static int WriteToFile(const SLWCalibDisplayNode* node, FILE* file);
};

using SLWCalibDisplayNodeList = SLWList<SLWCalibDisplayNode>;

// Fixed part of a correction entry (388 bytes).
struct SLWMaskLayerHeader {
  int32_t displayId;  // -1 none
  int32_t kind;       // 0 single display, 3 display compound, 4 super compound
  char coreName[72];
  char16_t descStr[128];  // display description
  int32_t width;
  int32_t height;
  uint32_t stateBits;   // 1 colour, 4 mask to be written back into the calibration record
  uint32_t changeBits;  // kLayerChanged...
  float color[4];
  float baseColor[4];
  int32_t value;
};
static_assert(sizeof(SLWMaskLayerHeader) == 388);

inline constexpr uint32_t kLayerChangedColor = 1;
inline constexpr uint32_t kLayerChangedValue = 2;
inline constexpr uint32_t kLayerChangedMask = 4;
inline constexpr uint32_t kLayerChangedImage = 8;

// Id -1, kind 0, texts empty, sizes and bits 0, both colours (1, 1, 1, 1), value 0.
void ClearCorrectionHeader(SLWMaskLayerHeader* header);

// A correction entry of a display.
struct SLWCorrectionEntry : SLWMaskLayerHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWMaskLayerHeader));
  SLWMask mask;
  SLWImage image;
  SLWCorrectionEntry* next = nullptr;
  SLWCorrectionEntry* previous = nullptr;

  SLWCorrectionEntry() { ClearCorrectionHeader(this); }
  SLWCorrectionEntry(const SLWCorrectionEntry&) = delete;
  SLWCorrectionEntry& operator=(const SLWCorrectionEntry&) = delete;

  bool CopyFrom(const SLWCorrectionEntry& other) { return CopyFrom(this, &other) == 1; }

  // Mask cleared, image reset, header cleared.
  static void Reset(SLWCorrectionEntry* layer);
  // Frees the image and the mask's bitmap and definitions (the header stays).
  static void Clear(SLWCorrectionEntry* layer);
  // The 388-byte header, the mask and the image.
  static int CopyFrom(SLWCorrectionEntry* destination, const SLWCorrectionEntry* source);
  // A null source resets.
  static int Assign(SLWCorrectionEntry* destination, const SLWCorrectionEntry* source);
};

// The earlier name, kept for the code that still uses it.
using SLWMaskLayer = SLWCorrectionEntry;
using SLWMaskLayerList = SLWList<SLWCorrectionEntry>;

void FreeMaskLayerList(SLWMaskLayerList* list);
// A null source frees the destination's entries (1); otherwise an entry-by-entry copy, 1 or 0.
int AssignMaskLayerList(const SLWMaskLayerList* source, SLWMaskLayerList* destination);
// As AssignMaskLayerList with a source that must be given.
int CopyMaskLayerList(const SLWMaskLayerList* source, SLWMaskLayerList* destination);

// The pattern parameters of a camera (1024 bytes; the rest is kept whole).
struct SLWPatternParam {
  int32_t bFilled0;
  int32_t thresholdLnW0;
  float areaSize0;  // the method description's fGeomCorrAreaSz
  int32_t patternPadding0;
  int32_t vPatternCropL0;
  int32_t vPatternCropT0;
  int32_t vPatternCropR0;
  int32_t vPatternCropB0;
  uint8_t reserved[992];
};
static_assert(sizeof(SLWPatternParam) == 1024);

// Fixed part of the additional calibration parameters (11920 bytes).
struct SLWAdditionalCalibBlock {
  SLWCaptureDeviceInfo CamDevice;
  SLWPatternParam pattern;
};
static_assert(sizeof(SLWAdditionalCalibBlock) == 11920);

struct SLWAdditionalCalibParam : SLWAdditionalCalibBlock {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWAdditionalCalibBlock));
  SLWImage CamMask;

  SLWAdditionalCalibParam() { ClearBlock(this); }
  SLWAdditionalCalibParam(const SLWAdditionalCalibParam&) = delete;
  SLWAdditionalCalibParam& operator=(const SLWAdditionalCalibParam&) = delete;

  // Device reset and pattern block zeroed; ClearBlock keeps the camera mask, Clear frees it.
  static void ClearBlock(SLWAdditionalCalibParam* param);
  static void Clear(SLWAdditionalCalibParam* param);
  // The 11920-byte block and the camera mask.
  static int Assign(SLWAdditionalCalibParam* destination, const SLWAdditionalCalibParam* source);

  // Transfer form (calib_transfer.h). 1; 0 bad arguments; -1 short data or no memory.
  static int ReadFromMemory(SLWAdditionalCalibParam* param, const uint8_t** cursor,
                            const uint8_t* end);
  static int ReadFromFile(SLWAdditionalCalibParam* param, FILE* file);
};

// Zeroes the 1024-byte pattern block; the camera device and the camera mask stay.
void ClearCustomResourceBlock(SLWAdditionalCalibParam* param);

// Conversion into a content space: its size, a grid and a camera image.
struct SLWContentSpace3DConvert {
  int32_t cntSpaceW = 0;
  int32_t cntSpaceH = 0;
  int32_t headerSize = 8;
  SLWWarpGrid TransVC;
  SLWImage CamBm;

  SLWContentSpace3DConvert() = default;
  SLWContentSpace3DConvert(const SLWContentSpace3DConvert&) = delete;
  SLWContentSpace3DConvert& operator=(const SLWContentSpace3DConvert&) = delete;

  static void Clear(SLWContentSpace3DConvert* convert);
  static int Assign(SLWContentSpace3DConvert* destination, const SLWContentSpace3DConvert* source);

  // Transfer form (calib_transfer.h). 1; 0 bad arguments; -1 short data or no memory.
  static int ReadFromMemory(SLWContentSpace3DConvert* convert, const uint8_t** cursor,
                            const uint8_t* end);
  static int ReadFromFile(SLWContentSpace3DConvert* convert, FILE* file);
};

// Fixed part of a calibration record: everything up to and including the name.
struct SLWCalibDataHeader {
  uint64_t timeStamp;
  lwos::SYSTEMTIME tmCreated;
  int32_t index;  // -1 after reset
  SLWDeviceInfo PrjInfo;
  SLWDeviceInfo CamInfo;
  SLWColorFactors colorAdjustment;
  SLWMethDesc MethDesc;
  SLWEdgeBlendParam EdgeBlend;
  SLWPartCntInfo PartCntInfo;
  int32_t uidCompoundDS;
  int32_t compoundID;
  int32_t superCompoundID;
  char16_t name[260];
};

// Zero, index -1, both devices reset, colour factors, method description, edge blend and part
// content at their defaults, the three ids -1.
void ClearCalibDataHeader(SLWCalibDataHeader* header);

// Stamps the header now and takes the devices, creation time, method, blend, part content and
// ids from the compound the record belongs to; index -1.
void CopyCalibHeaderFromCompound(SLWCalibDataHeader* header, const SLWCalibCompound& compound);

struct SLWCalibData : SLWCalibDataHeader {
  SLWWarpGrid VCDef;
  SLWMask PrjMask;
  SLWMask PrjCalibMask;
  SLWHomography LoD0Plane{};
  int32_t lod0PlaneSize = static_cast<int32_t>(sizeof(SLWHomography));
  int32_t lod0Words[2] = {0, 0};
  SLWAdditionalCalibParam AdditionalCalibParam;
  SLWImage PrjBmp;
  SLWImage CamBmp;
  SLWImage Map3DBmp;
  SLWContentSpace3DConvert cntSpace3DConvert;
  SLWCalibDisplayNodeList ScatterCalib;
  SLWCalibData* next = nullptr;
  SLWCalibData* previous = nullptr;

  SLWCalibData() { ClearCalibDataHeader(this); }
  SLWCalibData(const SLWCalibData&) = delete;
  SLWCalibData& operator=(const SLWCalibData&) = delete;

  bool CopyFrom(const SLWCalibData& other) { return Assign(this, &other) == 1; }
  int32_t nScatterCalibs() const { return ScatterCalib.count; }

  static void Clear(SLWCalibData* record);
  // Grid, masks, homography, additional parameters, images, content-space conversion, display
  // nodes, and last the header. A null source clears (1).
  static int Assign(SLWCalibData* destination, const SLWCalibData* source);
  // The same copies without the header and without the display nodes.
  static int AssignParts(SLWCalibData* destination, const SLWCalibData* source);
  // 1 when the record holds a usable calibration of its kind.
  static int IsComplete(const SLWCalibData* record);
  // The record's projector-to-camera mapping in one image (calib_mapping_image.cpp): plane 0
  // of the projector map, with geometry kind 2 merged with its second mapping (plane 3 of the
  // map, else the zero-level homography applied to plane 0). 1 made; 0 when the record allows
  // none; -1 when the image cannot be made or the homography fails.
  static int MakeMappingImage(const SLWCalibData* record, SLWImage* out);
};

using SLWCalibDataList = SLWList<SLWCalibData>;

// The 160-byte parameter block of a step record, as 40 words: request bits (7 after reset), four
// words, four factors (1.0), a change word, the colour factors, the part-content and edge-blend
// blocks, ten words.
struct SLWCalibStepParams {
  uint32_t fRequest;
  int32_t iWords0[4];
  float fFactors[4];
  uint32_t fChanged;
  SLWColorFactors colorFactors;
  SLWPartCntInfo partCnt;
  SLWEdgeBlendParam edgeBlend;
  int32_t iWords1[10];
};
static_assert(sizeof(SLWCalibStepParams) == 160);

void ResetCalibStepParams(SLWCalibStepParams* params);

// The record a process agent takes from its data set and fills.
struct SLWCalibStepRecord {
  SLWCalibStepParams param;
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWCalibStepParams));
  SLWImage image;
  SLWWarpGrid grid;
  SLWMask mask;
  SLWCalibStepRecord* next = nullptr;
  SLWCalibStepRecord* previous = nullptr;

  SLWCalibStepRecord() { ResetCalibStepParams(&param); }
  SLWCalibStepRecord(const SLWCalibStepRecord&) = delete;
  SLWCalibStepRecord& operator=(const SLWCalibStepRecord&) = delete;

  bool CopyFrom(const SLWCalibStepRecord& other) { return AssignFrom(this, &other) == 1; }

  static void Clear(SLWCalibStepRecord* record);
  // A null source applies ResetCalibMethodRecord (1). Otherwise image, grid, mask, then the
  // block; a failure clears the destination and gives 0.
  static int Assign(SLWCalibStepRecord* destination, const SLWCalibStepRecord* source);
  static int AssignFrom(SLWCalibStepRecord* destination, const SLWCalibStepRecord* source);
};

// Light reset without freeing: grid emptied (storage kept), the image's content word 0, the
// mask's change bits 0, parameter block at its defaults.
void ResetCalibMethodRecord(SLWCalibStepRecord* record);

}  // namespace lw
