#pragma once
// The items of a stored calibration that a controller reads (code 16) and writes (code 17): the
// records an item lives in, found under the caller's hold of the calibration store, and the
// writers that put a controller's item into them in the form its reader sends it.
#include <cstdint>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/imaging/records/calib_records.h"
#include "core/network/link/nci_payloads.h"
#include "core/runtime/records/pose_record.h"
#include "platform/os/clock.h"

namespace lw {

// Items of a single display's record: its blend data (its coverage of the camera), its
// projector map, its 3D positions, the display's mask as one image plane, and its two mapping
// records (the projector mask and the calibration mask) in their memory form.
inline constexpr int32_t kNciItemBlendData = 0;
inline constexpr int32_t kNciItemProjectorMap = 2;
inline constexpr int32_t kNciItem3DPositions = 6;
inline constexpr int32_t kNciItemDisplayMask = 8;
inline constexpr int32_t kNciItemMask = 9;
inline constexpr int32_t kNciItemCalibMask = 10;
// Items of one display node of a display or super compound: its image (of a display compound's
// node: the blend image a blend across cores keeps there, which item 1 then answers with), its
// two map planes, its blend weights and its second blend set.
inline constexpr int32_t kNciItemNodeImage = 1;
inline constexpr int32_t kNciItemNodeMaps = 3;
inline constexpr int32_t kNciItemBlendMap = 4;
inline constexpr int32_t kNciItemSecondBlend = 5;
// A display compound's bounds item: each display's valid map area.
inline constexpr int32_t kNciItemDisplayBounds = 11;
// A display compound's manual displays item: its displays adjusted by hand, transferable.
inline constexpr int32_t kNciItemManualDisplays = 15;
// A calibration's mask, carried by a transfer record.
inline constexpr int32_t kNciItemTransferMask = 16;
// Items of a single display that travel in other forms: its displacement image (written only:
// how far each of its pixels lands from the pinhole projection of its pose), and its display
// pose record (read only; 19 is what a calibration against an external model asks for, the same
// record: the core answers with the pose it keeps for the display, whichever run left it).
inline constexpr int32_t kNciItemDisplacement = 7;
inline constexpr int32_t kNciItemDisplayPose = 18;
inline constexpr int32_t kNciItemModelPose = 19;

// A compound that renders with the second blend set of its nodes.
inline constexpr uint32_t kRenderFeatureSecondBlend = 0x40;
// The geometry kind of a display adjusted by hand (calibration kind 5).
inline constexpr int32_t kGeometryManual = 5;

// The creation time of the display compound the single display belongs to, under the caller's
// hold; the display's own when it belongs to none that is stored.
lwos::SYSTEMTIME DisplayCompoundCreated(LWRunTimeEnvironement::CLWDataSet* dataSet,
                                        LWRunTimeEnvironement::CLWAgent* identity,
                                        const SLWCalibData& display);

// Items 18 and 19: the display pose record (kDisplayPoseSize bytes, as a display pose file keeps
// it) of a single display: the creation time of its compound, this core's name, the display's
// device record, the pose and the lens the core keeps for it; its image descriptors stay empty
// and no image follows.
std::vector<uint8_t> MakeNciDisplayPose(const SLWCalibData& display,
                                        const lwos::SYSTEMTIME& created, const char* coreName,
                                        const SLWPoseRecord& pose,
                                        const SLWIntrinsicParameter& lens);

// The index of the plane a single display's image item (0, 2, 6, 8) travels in, and the image it
// belongs to; -1 when the record has no such plane.
int32_t ItemPlaneIndex(const SLWCalibData& record, int32_t kind, const SLWImage** image);

// The display compound's (kind 3) or super compound's (kind 4) record of that number, under the
// caller's hold; null when none.
SLWCalibData* FindCompoundRecord(LWRunTimeEnvironement::CLWDataSet* dataSet,
                                 LWRunTimeEnvironement::CLWAgent* identity, int32_t kind,
                                 int32_t number);
// The single display's record of that resource id, under the caller's hold; null when none.
SLWCalibData* FindDisplayRecord(LWRunTimeEnvironement::CLWDataSet* dataSet,
                                LWRunTimeEnvironement::CLWAgent* identity, int32_t displayId);

// The plane index of a node's blend weights: the second set's (2) when a super compound renders
// with it and the node's image holds it (four planes or more), else the first (0).
int32_t NodeBlendPlane(const SLWCalibData& compound, const SLWImage& image);

// Code 17 item 4 as a blend across cores sends a display its merged blend: the plane count in
// the selector's word 10 and the size of one plane in word 11, then the display's three colour
// factors and normalised word (16 bytes), the image's 128-byte head and its planes one after
// another. A selector whose word 11 is 0 carries the node's blend weights in the form its reader
// sends them instead. False unless the head describes planes of that size and every plane
// follows whole.
struct SLWNciMergedBlend {
  float factors[3] = {};
  int32_t normalised = 0;
  SLWImageDesc head;
  int32_t planeCount = 0;
  const uint8_t* planes = nullptr;  // planeCount planes of head.BytPerBm bytes, one after another
};
bool IsNciMergedBlend(const SLWNciSelector& in);
bool ReadNciMergedBlend(const SLWNciSelector& in, SLWNciMergedBlend* out);

// The blend images a blend across cores keeps in the compound's display nodes (item 1 of a
// display compound, kept in each node's second image, which is neither transferred nor stored)
// let go: the exchange ended (the super compound of the run took the compound in).
void ForgetKeptBlendImages(SLWCalibData* compound);

// What a writer reports besides a refusal: the item is in place, and whether the core's current
// calibration set is to be written again from the store.
inline constexpr int32_t kNciItemWritten = 1;
inline constexpr int32_t kNciItemWrittenSetStale = 2;

// Code 17's update of an item of the calibration the selector names, with the store held
// exclusively by the caller. kNciItemWritten or kNciItemWrittenSetStale; or the refusal: 21 no
// such calibration, display or node; 79 an item this core does not write, or one the selected
// kind of calibration does not have; 74 data that do not hold the item's form, or no memory.
int32_t WriteNciCalibItem(LWRunTimeEnvironement::CLWDataSet* dataSet,
                          LWRunTimeEnvironement::CLWAgent* identity, const SLWNciSelector& in);

}  // namespace lw
