#pragma once
// Records built around the compound record that travel in the binary transfer form: the
// transferable calibration sent to other cores, the per-display intermediate record of the
// multi-projector calibration (parked in a temporary file) and the per-device record of the
// 3D-model measurement (with its grid file). Results as in calib_transfer.h.
#include <cstdint>
#include <memory>
#include <new>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"

namespace lw {

// Bytes of the transferable calibration's fixed part: two words, the compound, colour factors.
inline constexpr uint32_t kTransferCalibFixedBytes = 103684;

struct SLWTransferCalib {
  int32_t iReserved[2] = {0, 0};
  SLWCalibCompound compound;
  SLWColorFactors colorFactors = SLWColorFactors::Defaults();
  int32_t headerSize = static_cast<int32_t>(kTransferCalibFixedBytes);
  SLWWarpGrid grid;
  SLWMaskLayerList corrections;
  SLWMask mask;
  SLWImage image1;
  SLWImage image2;
  SLWTransferCalib* next = nullptr;
  SLWTransferCalib* previous = nullptr;

  SLWTransferCalib() = default;
  SLWTransferCalib(const SLWTransferCalib&) = delete;
  SLWTransferCalib& operator=(const SLWTransferCalib&) = delete;

  // Grid, correction list, mask and both images freed; words 0, the compound as constructed,
  // colour factors at their defaults.
  static void Clear(SLWTransferCalib* record);
  // The fixed part, grid, correction list, mask, then each image as its descriptor and planes.
  static uint64_t GetBinarySize(const SLWTransferCalib* record);
  static int WriteToMemory(const SLWTransferCalib* record, uint8_t** cursor, const uint8_t* end);
  // The record is cleared first.
  static int ReadFromMemory(const uint8_t** cursor, SLWTransferCalib* record, const uint8_t* end);
};

// A transferable calibration on the heap (it is large), cleared and deleted with its owner.
struct SLWTransferCalibRelease {
  void operator()(SLWTransferCalib* record) const {
    SLWTransferCalib::Clear(record);
    delete record;
  }
};
using SLWTransferCalibPtr = std::unique_ptr<SLWTransferCalib, SLWTransferCalibRelease>;
// Null when memory runs out.
inline SLWTransferCalibPtr MakeTransferCalib() {
  return SLWTransferCalibPtr(new (std::nothrow) SLWTransferCalib());
}

// Part bits of a temporary display record.
inline constexpr uint32_t kCalibTempImage1 = 1;
inline constexpr uint32_t kCalibTempImage2 = 2;
inline constexpr uint32_t kCalibTempImage3 = 4;
inline constexpr uint32_t kCalibTempImage4 = 8;
inline constexpr uint32_t kCalibTempGrid = 16;
inline constexpr uint32_t kCalibTempColor1 = 32;
inline constexpr uint32_t kCalibTempColor2 = 64;
inline constexpr uint32_t kCalibTempValues = 128;
inline constexpr uint32_t kCalibTempImage5 = 256;

// Fixed part of the temporary display record (4992 bytes).
struct SLWDisplayCalibTempHeader {
  SLWDeviceInfo devices[3];
  int32_t iWord0;
  char paths[2][260];
  uint8_t reserved[16];
  uint32_t partBits;  // kCalibTemp...
  float colors[2][11];
  uint64_t values[2];
};
static_assert(sizeof(SLWDisplayCalibTempHeader) == 4992);

// The fixed part of a node with three device parts: each device reset, the flag word, both
// paths, the 20-byte block and the two trailing values 0, and each 44-byte colour block
// {0, 0, 0, 1.0, 0, 0.5, 1.0, 0, 0, 1.0, 0}.
void ResetTripleDeviceNode(SLWDisplayCalibTempHeader* header);

struct SLWDisplayCalibTemp : SLWDisplayCalibTempHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWDisplayCalibTempHeader));
  SLWImage images[4];
  SLWWarpGrid grid;
  SLWImage image5;
  int32_t iWords[2] = {0, 0};

  SLWDisplayCalibTemp();
  SLWDisplayCalibTemp(const SLWDisplayCalibTemp&) = delete;
  SLWDisplayCalibTemp& operator=(const SLWDisplayCalibTemp&) = delete;

  // Part bits 0, images and grid freed, colour blocks and values at their defaults.
  static void Clear(SLWDisplayCalibTemp* record);
  // The parts alone: images and grid freed, part bits 0; devices, paths, colour blocks and
  // values stay.
  static void ClearParts(SLWDisplayCalibTemp* record);
  // The 4992 fixed bytes, then the parts its bits name (images as their memory form, the grid
  // as its transfer form). 1; 0 for an empty path, a file that cannot be opened or a part that
  // fails (no partly written file is left behind).
  static int WriteFile(const SLWDisplayCalibTemp* record, const char* path);
  // The record is cleared; it takes the part bits, the fixed sub-blocks its bits name and the
  // parts. 1; 0 (record cleared) for an empty path, a file that cannot be opened, a short read
  // or a part that fails.
  static int ReadFile(SLWDisplayCalibTemp* record, const char* path);
};

struct SLWMarkerPoint;

// Per-device record of the 3D-model measurement.
struct SLW3DMeasureHeader {
  int32_t id;    // -1 none
  int32_t kind;  // 0..4
  uint8_t pose[432];
  SLWCaptureDeviceInfo device;
  char name[72];
};
static_assert(sizeof(SLW3DMeasureHeader) == 11408);

struct SLW3DMeasureRecord : SLW3DMeasureHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLW3DMeasureHeader));
  SLWWarpGrid grid;
  SLW3DMeasureRecord* next = nullptr;
  SLW3DMeasureRecord* previous = nullptr;

  SLW3DMeasureRecord();
  SLW3DMeasureRecord(const SLW3DMeasureRecord&) = delete;
  SLW3DMeasureRecord& operator=(const SLW3DMeasureRecord&) = delete;

  // The header as initialised, the grid emptied.
  static void Clear(SLW3DMeasureRecord* record);
  // Header and grid of source, links kept. 1; 0 for a null argument or when the grid cannot be
  // copied (the header is then already copied).
  static int Copy(SLW3DMeasureRecord* destination, const SLW3DMeasureRecord* source);
  // For lists of records (SLWList::Assign).
  bool CopyFrom(const SLW3DMeasureRecord& other) { return Copy(this, &other) == 1; }
  // Copy under the record pattern's names: AssignFrom needs a source, Assign clears for a null
  // one (1).
  static int AssignFrom(SLW3DMeasureRecord* destination, const SLW3DMeasureRecord* source) {
    return Copy(destination, source);
  }
  static int Assign(SLW3DMeasureRecord* destination, const SLW3DMeasureRecord* source);

  // Keeps the grid (1) only when it is a marker grid (topology 6) with one point per reference
  // marker, each point's fPos naming the index of a reference marker; otherwise the grid is
  // emptied (points 0, header cleared) and the result is 0.
  static int CheckMarkers(SLW3DMeasureRecord* record, const SLWMarkerPoint* references,
                          int32_t count);

  // Writes folder + name + ".dat": int32 byte count N of the grid block, then the block. 0 for a
  // negative id, a kind outside 0..4 or a name that is empty or is no plain file name; -1 when
  // the path is too long, memory runs out, the file cannot be opened or a write fails.
  static int WriteGridFile(const SLW3DMeasureRecord* record, const char* folder);
  // 0 for an empty path, a file shorter than 4 bytes, or an N that is not positive or larger
  // than the bytes that follow; -1 when the file cannot be read or its grid is refused; else 1.
  static int ReadGridFile(SLW3DMeasureRecord* record, const char* path);
};

// Id -1, kind 0, pose zeroed, device reset, name empty.
void Init3DMeasureRecord(SLW3DMeasureHeader* header);

}  // namespace lw
