#pragma once
// The device parameter lists of the core: per camera (input device) its intrinsic models, poses
// and camera-space conversions by resolution, per display (output device, keyed by display and
// core name) its intrinsic models, poses, extern files and extended parameters. The front-end
// object holds one list of each and guards them with its lock; the lists take none. Both travel
// between cores as flat transfer buffers (little-endian, no padding) whose layouts are binding.
//
// Results: 1 done, 0 refused, -1 failure; error numbers 0 ok, 1 nothing given, 13 bad argument,
// 21 not found, 37 creation or copy failed, 43 out of memory. Names are compared exactly,
// case-sensitive.
#include <cstdint>
#include <string>

#include "core/formats/camera_space_convert.h"
#include "core/formats/extern_param_xml.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

inline constexpr size_t kDeviceNameBytes = 72;
// One 72-byte device name of ListDevices.
struct SLWDeviceName {
  char text[kDeviceNameBytes];
};
using DeviceNameArray = SLWArray<SLWDeviceName>;

struct SLWInputDeviceParam {
  char name[kDeviceNameBytes] = {};
  char16_t desc[72] = {};
  int32_t sizeWord = 216;
  SLWArray<SLWIntrinsicParameter> intrinsics;
  SLWArray<SLWPoseRecord> poses;
  SLWArray<SLWCameraSpaceConvertParam> conversions;
  SLWInputDeviceParam* next = nullptr;
  SLWInputDeviceParam* previous = nullptr;

  SLWInputDeviceParam();
  SLWInputDeviceParam(const SLWInputDeviceParam&) = delete;
  SLWInputDeviceParam& operator=(const SLWInputDeviceParam&) = delete;

  // Frees the arrays, clears name and description.
  void Reset();
  // Name, description and the three arrays of source (null: reset, 1); 0 when a copy fails.
  int Assign(const SLWInputDeviceParam* source);
  bool CopyFrom(const SLWInputDeviceParam& source) { return Assign(&source) == 1; }
  // Source's valid entries overwrite those of the same key or are appended. No source: error 1,
  // 1; other name: 13, 0; failed append: 43, 0.
  int Merge(const SLWInputDeviceParam* source, int* error);
  // Index of the entry of that key (1), or -1 (0) for none or a size not positive.
  int FindIntrinsics(int32_t width, int32_t height, int32_t* index) const;
  int FindPoseRecord(int32_t width, int32_t height, int32_t* index) const;
  int FindConvertParam(int32_t width, int32_t height, int32_t* index) const;
};

struct SLWInputDeviceParamList {
  SLWList<SLWInputDeviceParam> list;

  SLWInputDeviceParam* Find(const char* name) const;
  uint64_t GetSerializedSize() const;
  int Serialize(uint8_t** cursor, const uint8_t* end) const;
  int Deserialize(const uint8_t** cursor, const uint8_t* end);
  int GetIntrinsics(const char* name, int32_t width, int32_t height, SLWIntrinsicParameter* out,
                    int* error) const;
  int GetPoseRecord(const char* name, int32_t width, int32_t height, SLWPoseRecord* out,
                    int* error) const;
  int GetConvertParam(const char* name, int32_t width, int32_t height,
                      SLWCameraSpaceConvertParam* out) const;
  int StoreIntrinsics(const char* name, const SLWIntrinsicParameter& entry);
  int StorePoseRecord(const char* name, const SLWPoseRecord& record, int* error);
  int StoreConvertParam(const char* name, const SLWCameraSpaceConvertParam& entry);
  // The names of the named nodes holding an intrinsic model of width x height.
  int ListDevices(DeviceNameArray* names, int32_t width, int32_t height, int* error) const;
  // Named source nodes merge into the destination node of the same name or move over.
  static int Merge(SLWInputDeviceParamList* source, SLWInputDeviceParamList* destination,
                   int* error);
  // The destination becomes a copy of the named source nodes with an intrinsic model.
  static int CopyFrom(SLWInputDeviceParamList* destination, const SLWInputDeviceParamList* source,
                      int* error);
  void Clear() { list.Clear(); }
};

struct SLWOutputDeviceParam {
  char name[kDeviceNameBytes] = {};
  char coreName[kDeviceNameBytes] = {};
  char16_t desc[72] = {};
  SLWExtendedParameter extended = {};
  SLWExternParameter externParam = {};
  int32_t sizeWord = 1380;
  SLWArray<SLWIntrinsicParameter> intrinsics;
  SLWArray<SLWPoseRecord> poses;
  SLWOutputDeviceParam* next = nullptr;
  SLWOutputDeviceParam* previous = nullptr;

  SLWOutputDeviceParam();
  SLWOutputDeviceParam(const SLWOutputDeviceParam&) = delete;
  SLWOutputDeviceParam& operator=(const SLWOutputDeviceParam&) = delete;

  void Reset();
  int Assign(const SLWOutputDeviceParam* source);
  bool CopyFrom(const SLWOutputDeviceParam& source) { return Assign(&source) == 1; }
  // As the input node's merge, matched by display and core name; the extended and extern
  // records are overwritten unconditionally.
  int Merge(const SLWOutputDeviceParam* source, int* error);
  int FindIntrinsics(int32_t width, int32_t height, int32_t* index) const;
  int FindPoseRecord(int32_t width, int32_t height, int32_t* index) const;
};
// The header that the transfer buffer carries as it stands.
inline constexpr size_t kOutputDeviceHeaderBytes = 1380;

struct SLWOutputDeviceParamList {
  SLWList<SLWOutputDeviceParam> list;

  // With a core name: display and core name equal; without (null or empty): the first node of
  // that display name that has no core name.
  SLWOutputDeviceParam* FindDisplay(const char* name, const char* coreName) const;
  uint64_t GetSerializedSize(int coreNamedOnly) const;
  int Serialize(uint8_t** cursor, const uint8_t* end, int coreNamedOnly) const;
  int Deserialize(const uint8_t** cursor, const uint8_t* end);
  int GetExternParameter(const char* name, const char* coreName, SLWExternParameter* out,
                         int* error) const;
  int GetExtendedParameter(const char* name, const char* coreName, SLWExtendedParameter* out,
                           int* error) const;
  int GetIntrinsics(const char* name, const char* coreName, int32_t width, int32_t height,
                    SLWIntrinsicParameter* out, int* error) const;
  int GetPoseRecord(const char* name, const char* coreName, int32_t width, int32_t height,
                    SLWPoseRecord* out, int* error) const;
  // Blanks the record's unreadable file names (the caller's record changes), then stores it.
  int StoreExternParameter(const char* name, const char* coreName, SLWExternParameter* record,
                           int* error);
  int StoreIntrinsics(const char* name, const char* coreName, const SLWIntrinsicParameter& entry);
  int StorePoseRecord(const char* name, const char* coreName, const SLWPoseRecord& record,
                      int* error);
  int SetMissingCoreNames(const char* coreName);
  static int Merge(SLWOutputDeviceParamList* source, SLWOutputDeviceParamList* destination,
                   int* error);
  // The destination becomes a copy of the named source nodes with a pose and an intrinsic model.
  static int CopyFrom(SLWOutputDeviceParamList* destination, const SLWOutputDeviceParamList* source,
                      int* error);
  void Clear() { list.Clear(); }
};

// The name a display's device parameters are kept under: its description, else its device
// path, as UTF-8. False for a display without a name or one that does not convert.
bool DisplayParameterName(const SLWDeviceInfo& display, std::string* name);

}  // namespace lw
