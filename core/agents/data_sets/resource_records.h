#pragma once
// The nodes that the limited-resources data set "MANAGE_RESOURCE" keeps: display outputs and
// capture devices of this PC, each with a stable resource number and at most one holder. Only
// the fields the data set reads, matches or converts are spelled out.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/agents/entity.h"
#include "core/agents/interface_agent_params.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/capture/camera_props.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/capture_records.h"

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

// One display output, in the record's fixed layout: the definition proper (2480 bytes, as its
// size word says), then the trailing block of the data set: view record, five-word record,
// holder entry and the links.
struct SLWOutputWindowDef {
  static constexpr int32_t kDefinitionSize = 2480;
  int32_t resID = -1;
  char16_t uidStr[kResourcePathLength] = {};  // the matching key (identification string)
  lw::SLWDeviceInterfaceName interfaceName{};
  int32_t iMonitor = -1;  // the monitor record's index in "DEVINFO_OUT"
  int32_t firstWord = 0;  // the monitor handle: the first word of a converted device record
  int32_t rMonX = 0, rMonY = 0, rMonW = 0, rMonH = 0;  // the monitor's full rectangle
  int32_t rDimX = 0, rDimY = 0, rDimW = 0, rDimH = 0;  // the work area
  // The monitor's current mode (a 220-byte display mode record) lies in the next 55 words; its
  // bits per pixel and refresh rate are the two named ones (Mode, SetMode).
  int32_t modeHead[42] = {};
  int32_t extWord0 = 0;  // bits per pixel
  int32_t modeMiddle[3] = {};
  int32_t extWord1 = 0;  // refresh rate
  int32_t modeTail[8] = {};
  int32_t iModeWords[2] = {};  // the words the monitor record holds behind its mode
  int32_t tDevClass = 2;
  int32_t iClassWord = 10;  // the word behind tDevClass there
  int32_t extWord2 = 0;     // 1 on the primary monitor
  int32_t bPresent = 0;
  int32_t extWord3 = 0;  // 1 on the display that is off the front end
  char16_t descStr[kResourceNameLength] = {};
  char16_t orgDescStr[kResourceNameLength] = {};  // the base name
  int32_t splitRow = 0, splitCol = 0, splitRowQ = 0, splitColQ = 0;
  int32_t splitOrgDispW = 0, splitOrgDispH = 0;
  int32_t iSysEnum = -1;  // the adapter's index in the OS-information agent's list
  lw::SLWOSDisplayDeviceDesc displayDevice{sizeof(lw::SLWOSDisplayDeviceDesc), {}, {}, 0, {}, {}};
  int32_t sizeWord = kDefinitionSize;

  // The trailing block.
  SLWDisplayViewRecord view;
  int64_t fiveWords[5] = {};
  SLWEntityRef trailFlag;  // the holder entry: bInUse is the held flag, entityId the holder
  SLWOutputWindowDef* next = nullptr;
  SLWOutputWindowDef* previous = nullptr;

  lw::SLWOSDisplayMode Mode() const;
  void SetMode(const lw::SLWOSDisplayMode& mode);

  // The definition proper of source; resource number, view, five words, holder and links stay.
  void CopyDefinition(const SLWOutputWindowDef& source);
  // Definition proper with its size word and the trailing block but the links; 1.
  int CopyFrom(const SLWOutputWindowDef& source);
  // Holder entry cleared (holder id -1), view record reset, five-word record zeroed.
  void Release();
  // Everything to its reset value (display and monitor index -1, no texts, device class 2 and
  // its word 10, enumeration index -1, the adapter description's size word 840, the size word
  // 2480) and the trailing block reset. The links stay: a node is reset inside its list.
  void Reset();
  // The trailing block but the links (view record with display index -1, five-word record,
  // holder entry with its indices -1) to its defaults; -1.
  int ResetTrailer();
  // Fills every word of a device record: the texts, interface name, first word, enumeration
  // index, display index and class; then 1, extWord3, extWord2, the held flag and the holder's
  // id (-1 when not held); the work area; extWord0 and extWord1; the five-word record as the
  // five status values; the split words; the last word 0. 1; 0 without target.
  int ToDeviceInfo(lw::SLWDeviceInfo* info) const;
};
static_assert(offsetof(SLWOutputWindowDef, interfaceName) == 524);
static_assert(offsetof(SLWOutputWindowDef, rDimX) == 836);
static_assert(offsetof(SLWOutputWindowDef, extWord0) == 1020);
static_assert(offsetof(SLWOutputWindowDef, extWord1) == 1036);
static_assert(offsetof(SLWOutputWindowDef, iModeWords) - offsetof(SLWOutputWindowDef, modeHead) ==
              sizeof(lw::SLWOSDisplayMode));
static_assert(offsetof(SLWOutputWindowDef, modeHead) +
                  offsetof(lw::SLWOSDisplayMode, dmBitsPerPel) ==
              offsetof(SLWOutputWindowDef, extWord0));
static_assert(offsetof(SLWOutputWindowDef, modeHead) +
                  offsetof(lw::SLWOSDisplayMode, dmDisplayFrequency) ==
              offsetof(SLWOutputWindowDef, extWord1));
static_assert(offsetof(SLWOutputWindowDef, tDevClass) == 1080);
static_assert(offsetof(SLWOutputWindowDef, extWord3) == 1096);
static_assert(offsetof(SLWOutputWindowDef, descStr) == 1100);
static_assert(offsetof(SLWOutputWindowDef, iSysEnum) == 1636);
static_assert(offsetof(SLWOutputWindowDef, sizeWord) == SLWOutputWindowDef::kDefinitionSize);
static_assert(offsetof(SLWOutputWindowDef, view) == SLWOutputWindowDef::kDefinitionSize + 4);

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
