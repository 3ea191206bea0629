#pragma once
// The start configuration of lumadesk (LWStartupSettings), the file OrvaneLumadesk.ini: read once
// at start-up, completed with defaults, edited through a copy that is merged back, and written
// key by key where values changed. Every value has a presence bit (set) and a to-write bit
// (changed) in its section's pair of bit fields.
#include <cstdint>
#include <string>

namespace lumadesk {

class ProfileFile;

inline constexpr const char* kStartupSettingsName = "OrvaneLumadesk";

// A plain value: value-initialise it (LWStartupSettings s{}) for the zero-filled record.
struct LWStartupSettings {
  char16_t strFile[260];
  uint32_t fInstallationSet, fInstallationChanged;
  char16_t strVendorId[128];
  int32_t language;
  uint32_t fCommonSet, fCommonChanged;
  int32_t tGUIProfile;
  char16_t strPLFilePrefix[260];
  char16_t strStartupCalibFile[260];
  int32_t tPreferedInDevClass;
  int32_t tPreferedExtView;
  char16_t strDefaultSavePath[260];
  char16_t strTestPatternFile[260];
  uint32_t fOutputSet, fOutputChanged;
  int32_t bDx9_VSync;
  int32_t bDx9_ContRendering;
  uint8_t colDx9_Bg[4];  // red, green, blue, 0
  uint32_t fXmlFileSet, fXmlFileChanged;
  int32_t bSaveCompressed;
  int32_t compressLevel;
  uint32_t fStartupSet, fStartupChanged;
  int32_t bAllowMultiInst;
  uint32_t fNetworkSet, fNetworkChanged;
  int32_t bEnableHTTP;
  char16_t ipAddressHTTP[72];
  int32_t portNumberHTTP;
  int32_t bEnableUDP;
  char16_t ipAddressUDP[72];
  int32_t portNumberUDP;
  int32_t bEnableNCI;
  char16_t ipAddressNCI[72];
  int32_t portNumberNCI;
  int32_t portNumberNII;
  int32_t qNCIReceiveBuffer;
  uint32_t fCalibrationSet, fCalibrationChanged;
  int32_t fInteractLevel;
  int32_t tCalibMethod;
  int32_t tCamSpaceConvert;
  int32_t fCalibParam;
  int32_t calibGeomScanSize;
  int32_t tCalibCntAspectRatio;
  int32_t cameraLatencyFactor;
  int32_t qImgPerCamSample;
  int32_t tManualCameraAspectRatio;
  int32_t tManualCntAspectRatio;
  int32_t manualMarginPx;
  int32_t fGUICalibCtrl;

  // Reads the file at path (UTF-8); 1 read, 0 not read (the record then has no file). The
  // record is zero-filled first.
  int Read(const char* path);
  // Reads the keys of a file's text into the zero-filled record (which then has no file).
  void ReadFrom(const ProfileFile& file);
  // Gives every absent value its default; with a file, marks those values to be written.
  void SetDefaults();
  // Writes the marked values into the file; 1 when nothing is left to write, 0 otherwise (also
  // without a file, and for a file that is read-only or not a regular file, which is left as it
  // is), with the reason in *cause when given.
  int Write(std::string* cause = nullptr);
  // Takes the marked values of source; 0 (nothing merged) when this record has no file.
  int MergeFrom(LWStartupSettings& source, bool clearSource);
  bool HasChanges() const;
  void ClearChanges();
  bool HasFile() const { return strFile[0] != 0; }

  // "r g b": three blank-separated integers, each clamped to 0..255; 1 parsed.
  static int ParseColour(std::u16string_view text, uint8_t colour[4]);
  // The index 0..2 of a profile name (regardless of case), 0 for any other text.
  static int32_t ParseGUIProfile(std::u16string_view text);
  static bool SameColour(const uint8_t a[4], const uint8_t b[4]);
  // The name written for a profile index.
  static const char16_t* GUIProfileName(int32_t index);
};

}  // namespace lumadesk
