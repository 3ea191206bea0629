#pragma once
// A display's outside calibration files (projector pose and intrinsics files, X and Y
// displacement files) and its extended parameters (image centre, device position), in the
// devices file's Display element as text, as DOM nodes and read back. Both records travel byte
// for byte in the output-device transfer buffer, so their layouts are binding.
#include <cstdint>

#include "core/imaging/grid/warp_grid_xml.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The extern-parameter part of a remote device description (1052 bytes), as the network
// calibration and the remote-core selection send it between cores.
struct SLWExternParamDevicePart {
  int32_t fPresent;  // kExternPresent..., always with kExternPartValid
  int32_t reserved;  // 0
  char strPoseFile[260];
  char strIntrinsicFile[260];
  char strDisplacementFileX[260];
  char strDisplacementFileY[260];
  int32_t fExtParam;
};
static_assert(sizeof(SLWExternParamDevicePart) == 1052);

inline constexpr int32_t kExternPresentIntrinsic = 1;
inline constexpr int32_t kExternPresentPose = 2;
inline constexpr int32_t kExternPresentDisplacementX = 4;
inline constexpr int32_t kExternPresentDisplacementY = 8;
inline constexpr int32_t kExternPartValid = 16;

// An empty name (first character 0) means the file is not given.
struct SLWExternParameter {
  char strPoseFile[260];
  char strIntrinsicFile[260];
  char strDisplacementFileX[260];
  char strDisplacementFileY[260];
  int32_t fExtParam;  // stored and written unchanged

  // Clears every given name whose file grants no read access. 1 when none was dropped, else 0.
  static int DropUnreadable(SLWExternParameter* record);
  // Fills the device description's part: presence flags, the given names (cut to 259
  // characters), the others cleared. 1; 0 for a null description or record.
  static int CopyToDeviceRecord(SLWExternParamDevicePart* device, const SLWExternParameter* record);
};
static_assert(sizeof(SLWExternParameter) == 1044);
using SLWExternParam = SLWExternParameter;

inline constexpr int32_t kExtendedImageCenter = 1;
inline constexpr int32_t kExtendedDevicePos = 2;

struct SLWExtendedParameter {
  int32_t fParam;  // kExtendedImageCenter, kExtendedDevicePos; other bits kept
  int32_t reserved;
  double vImageCenter[2];
  double vDevicePos[3];
};
static_assert(sizeof(SLWExtendedParameter) == 48);

// Text forms (names escaped for their attributes); 1, or -1 when the text cannot grow.
int WriteExternParameter(const SLWExternParameter* record, XmlTextBuffer* text);
int WriteExtendedParameter(const SLWExtendedParameter* record, XmlTextBuffer* text);
// DOM forms under node; 1, 0 for no node. The extended record keeps only Z of its position.
int AppendExternParameter(const SLWExternParameter* record, lwos::xml::Node node);
int AppendExtendedParameter(const SLWExtendedParameter* record, lwos::xml::Node node);
// The record zeroed, then read from the node's child; 0 without node or child. The extern
// names are cut to 259 bytes and emptied when their files cannot be opened for reading.
int ReadExternParameter(SLWExternParameter* record, const lwos::xml::Node& node);
// -1 when fParam is missing or no number; a bit whose values are missing is cleared.
int ReadExtendedParameter(SLWExtendedParameter* record, const lwos::xml::Node& node);

// Empties every name of the record whose file cannot be opened for reading
// (SLWExternParameter::DropUnreadable without its answer).
void ClearUnreadableExternFiles(SLWExternParameter* record);

}  // namespace lw
