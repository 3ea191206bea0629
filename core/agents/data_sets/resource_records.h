#pragma once
// The nodes that the limited-resources data set "MANAGE_RESOURCE" keeps: display outputs and
// capture devices of this PC, each with a stable resource number and at most one holder. Only
// the fields the data set reads, matches or converts are spelled out.
#include <cstdint>
#include <new>

#include "core/agents/entity.h"
#include "core/agents/interface_agent_params.h"
#include "core/runtime/array.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/camera_device_desc.h"
#include "core/runtime/camera_props.h"
#include "core/runtime/capture_device_info.h"
#include "core/runtime/capture_records.h"
#include "core/runtime/element_policies.h"

namespace LWRunTimeEnvironement {

inline constexpr int kResourcePathLength = 260;
inline constexpr int kResourceNameLength = 128;

// The view a display agent applies: the nine words it takes at creation, copied as a whole.
// Reset gives all zero and display index -1.
struct SLWDisplayViewRecord {
  SLWInitialView initial;

  void Reset() { *this = SLWDisplayViewRecord{}; }
};
static_assert(sizeof(SLWDisplayViewRecord) == 36);

// One display output. The definition proper (what a merge copies over a matched node) runs up to
// `view`; view record, five-word record, holder entry and links belong to the data set.
struct SLWOutputWindowDef {
  int32_t resID = -1;
  int32_t firstWord = 0;  // the first word of a converted device record
  int32_t tDevClass = 0;
  int32_t iSysEnum = -1;  // the adapter's index in the OS-information agent's list
  int32_t bPresent = 0;
  int32_t bOffFrontend = 0;
  char16_t uidStr[kResourcePathLength] = {};  // the matching key (identification string)
  char16_t descStr[kResourceNameLength] = {};
  char16_t orgDescStr[kResourceNameLength] = {};  // the base name
  lw::SLWDeviceInterfaceName interfaceName{};
  int32_t rDimX = 0, rDimY = 0, rDimW = 0, rDimH = 0;  // the work area
  // What the display set-up takes from the monitor and its adapter.
  int32_t iMonitor = -1;  // the monitor record's index in "DEVINFO_OUT"
  int32_t rMonX = 0, rMonY = 0, rMonW = 0, rMonH = 0;
  lw::SLWOSDisplayMode mode{};  // the monitor's current mode
  int32_t iModeWords[2] = {};   // the words the monitor record holds behind its mode
  int32_t iClassWord = 10;      // the word behind tDevClass there
  int32_t bPrimary = 0;
  int32_t splitRow = 0, splitCol = 0, splitRowQ = 0, splitColQ = 0;
  int32_t splitOrgDispW = 0, splitOrgDispH = 0;
  lw::SLWOSDisplayDeviceDesc displayDevice{};

  SLWDisplayViewRecord view;
  int64_t fiveWords[5] = {};
  SLWEntityRef holder;  // bInUse is the held flag
  SLWOutputWindowDef* next = nullptr;
  SLWOutputWindowDef* previous = nullptr;

  // The definition proper of source; resource number, view, five words, holder and links stay.
  void CopyDefinition(const SLWOutputWindowDef& source);
  // Definition proper, view record, five-word record and holder entry; links stay.
  bool CopyFrom(const SLWOutputWindowDef& source);
  // Holder entry cleared (holder id -1), view record reset, five-word record zeroed.
  void Release();
  // Everything to its reset value (display index -1, no texts, device class 2 and its word 10,
  // enumeration index -1, the adapter description's size word 840) and the trailing part reset;
  // links stay.
  void Reset();
  // The trailing part (view record, five-word record, holder entry with its indices -1) to its
  // defaults; -1.
  int ResetTrailer();
  // Fills a device record for the display-resource list: the texts, interface name, first
  // word, enumeration index, display index and class; then 1, the node word, the further word,
  // the held flag and the holder's id (-1 when not held); the rectangle; bits per pixel and
  // frequency; the split words; the last word 0. 1; 0 without target.
  int ToDeviceInfo(lw::SLWDeviceInfo* info) const;
};

// A capture resource's mode table: the device's capture modes.
using SLWCaptureModeTable = lw::SLWArray<lw::SLWCaptureMode>;

// One capture device.
struct SLWCaptureResource {
  struct Plain {
    int32_t iResource = -1;
    int32_t tDevClass = 0;
    int32_t iWords[2] = {};
    int32_t bPresent = 0;
    int32_t bDefaultDevice = 0;  // the first device found
    int32_t iSysEnum = -1;
    char16_t devicePath[kResourcePathLength] = {};  // the matching key
    char16_t displayName[kResourceNameLength] = {};
    char16_t name[kResourceNameLength] = {};
    lw::SLWCameraProps props;
  };
  // The size word of the header: everything up to and including the properties.
  static constexpr int32_t kHeaderSize = 1684;
  Plain plain;
  int32_t iWordA = kHeaderSize;  // the header size word
  SLWCaptureModeTable modes;
  int32_t iWordB = 0;
  lw::SLWCaptureDevice device;
  SLWEntityRef holder;  // bInUse is the held flag
  SLWCaptureResource* next = nullptr;
  SLWCaptureResource* previous = nullptr;

  // Copies plain part, mode table, capture device and holder entry into target (links stay);
  // 0 when the mode table cannot be copied, the target is then reset.
  int CopyTo(SLWCaptureResource* target) const;
  bool CopyFrom(const SLWCaptureResource& source) { return source.CopyTo(this) == 1; }
  // Header cleared with resource number and system index -1, the header size word, no modes,
  // the capture device reset, the reservation cleared and no next entry.
  void Init();
  // Holder entry cleared: holder id and index -1.
  void Release() { holder.Clear(); }
  void ReleaseReservation() { holder.Clear(); }
  // The header (except this entry's resource number) and the modes of source; 0 when the modes
  // cannot be copied, this entry then keeps its own.
  int CopyHeaderFrom(const SLWCaptureResource& source);
  void FreeModes() { modes.Reserve(0, false); }
  // Mode table freed, holder entry cleared, plain part zeroed with resource number and system
  // index -1.
  void Reset();
  // Copies a capture device in, keeping the node's own device information when the source says
  // it brings none of its own (second word not 0).
  void TakeDevice(const lw::SLWCaptureDevice& source);
  // Fills a device record for the capture-resource list.
  void ToDeviceInfo(lw::SLWDeviceInfo* info) const;
};

static_assert(sizeof(SLWCaptureResource::Plain) == SLWCaptureResource::kHeaderSize);

// A device description from a capture resource: path, system index, class, bus, kind, the
// friendly name (narrowed to the description's 72 characters), properties and modes. 0 when the
// modes cannot be copied (the description is then unchanged).
int FillFromResource(lw::SLWCameraDeviceDesc* desc, const SLWCaptureResource& resource);

// A custom name or capture-device setting for one resource (display settings).
struct SLWCustomResource {
  int32_t bActive = 0;
  int32_t tResource = 4;  // no kind (valid kinds 0..3)
  // Which identity fields hold values: 0x1 uid, 0x2 uidStr, 0x4 device word, 0x8 iSysEnum, 0x10
  // orgDesc, 0x20 tDevClass.
  uint32_t fIdentify = 0;
  uint32_t fParam = 0;  // bit 0: strDesc, bit 1: capture-device information
  int32_t uid = -1;
  char16_t uidStr[kResourcePathLength] = {};
  int32_t iDeviceWord = 0;
  int32_t iSysEnum = -1;
  char16_t orgDesc[kResourceNameLength] = {};  // the first description or name it was given
  int32_t tDevClass = -1;
  char16_t strDesc[kResourceNameLength] = {};  // the user-visible name
  lw::SLWCaptureDeviceInfo info;               // its state (iMode) is -5, unset
  int32_t bInUse = 0;
  int32_t iUnused = 0;

  void Reset() { *this = SLWCustomResource{}; }
  // Element initialiser of the resource array: builds the capture-device part and gives the
  // defaults above, whatever the slot held.
  void Init() { new (this) SLWCustomResource(); }
};
// Cores exchange the record as raw bytes, so its layout is fixed: the first 1064 bytes as an item
// of the type-14 control data, then the capture-device information.
static_assert(sizeof(SLWCustomResource) == 11968);
static_assert(offsetof(SLWCustomResource, orgDesc) == 548);
static_assert(offsetof(SLWCustomResource, strDesc) == 808);
static_assert(offsetof(SLWCustomResource, info) == 1064);
static_assert(offsetof(SLWCustomResource, bInUse) == 11960);
using SLWCustomResourceArray =
    lw::SLWArray<SLWCustomResource,
                 lw::ElementsInitializedBy<SLWCustomResource, &SLWCustomResource::Init>>;

inline constexpr uint32_t kCustomResourceName = 0x1;
inline constexpr uint32_t kCustomResourceCaptureInfo = 0x2;
inline constexpr uint32_t kCustomIdentifyId = 0x1;
inline constexpr uint32_t kCustomIdentifyUidStr = 0x2;
inline constexpr uint32_t kCustomIdentifyDeviceWord = 0x4;
inline constexpr uint32_t kCustomIdentifySysEnum = 0x8;
inline constexpr uint32_t kCustomIdentifyDisplayName = 0x10;
inline constexpr uint32_t kCustomIdentifyClass = 0x20;
inline constexpr int32_t kCustomKindInput = 0;
inline constexpr int32_t kCustomKindDisplay = 1;
inline constexpr int32_t kCustomKindCompound = 2;
inline constexpr int32_t kCustomKindAgent = 3;

}  // namespace LWRunTimeEnvironement
