#pragma once
// Records that describe what a correction agent applies to a display output: the colour factor
// block, the per-output render parameters and the network-correction state exchanged between
// cores (whose byte positions are fixed because other cores read them).
#include <cstddef>
#include <cstdint>

namespace lw {

// Colour factors handed to the renderer: two groups of four factors, each followed by one word,
// then a final word.
struct SLWColorFactors {
  float red;
  float green;
  float blue;
  float contrast;
  float blacklevel;
  float lod;
  float primRed;
  float primGreen;
  float primBlue;
  float blDarkMaintain;
  float blBrightMaintain;

  // The built-in factors used wherever none are given: {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0}.
  static const SLWColorFactors& Defaults();
  void SetDefaults() { *this = Defaults(); }
};
static_assert(sizeof(SLWColorFactors) == 44);

// Copies 44 bytes of factors. 0 when either pointer is missing, else 1.
int CopyColorFactors(const SLWColorFactors* source, SLWColorFactors* target);

struct SLWCorrectionRenderParam {
  uint32_t fFeatures;       // correction features asked for
  uint32_t fFeaturesAvail;  // features that may be applied
  int32_t iWord2;
  int32_t iCalibSet;  // calibration set in use, -1 none
  int32_t iWord4;
  int32_t iWord5;
  int32_t iWord6;
  SLWColorFactors colorFactors;
  int32_t iModeValue;  // passed on according to tMode
  int32_t tMode;
  int32_t iWords[5];

  SLWCorrectionRenderParam() { SetDefaults(); }

  // Clears the record, then iCalibSet -1, iModeValue 1 and the built-in colour factors.
  void SetDefaults();
  void ResetColorFactors() { colorFactors.SetDefaults(); }
  // Copies the given factors, the built-in ones when factors is null.
  void SetColorFactors(const SLWColorFactors* factors);
};
static_assert(sizeof(SLWCorrectionRenderParam) == 100);
static_assert(offsetof(SLWCorrectionRenderParam, colorFactors) == 28);

// The state a network correction sends to the core that owns the target display. Little-endian
// and 4-byte aligned, so the in-memory form is the wire form.
struct SLWNetCorrectionState {
  int32_t tCode;     // code of the target, 39 none
  int32_t iDisplay;  // display index on the target core
  char szName[72];   // entity name on the target core
  int32_t tCommand;
  int32_t iCommandParam;
  uint8_t block[260];
  int32_t iValue1;
  int32_t iValue2;
  int32_t iValue3;
  int32_t iValue4;
  int32_t iValue5;
  SLWColorFactors colorFactors;
  int32_t iWord412;
  int32_t iWord416;
  int32_t iWord420;
  int32_t iWord424;  // size or kind word of the message

  SLWNetCorrectionState() { Reset(); }

  // Clears the record, then tCode 39, iDisplay, iValue2 and iValue3 -1 and the default factors.
  void Reset();
  void SetDefaults() { colorFactors.SetDefaults(); }
  void SetColorFactors(const SLWColorFactors* factors);
  // Addresses the state to a display of a remote core. 0 (record unchanged) when name is missing
  // or does not fit the 72-character field, or when the display index is negative; else 1.
  int SetTarget(const char* name, int32_t display, int32_t code, int32_t value1, int32_t value2);
};
static_assert(sizeof(SLWNetCorrectionState) == 428);
static_assert(offsetof(SLWNetCorrectionState, tCommand) == 80);
static_assert(offsetof(SLWNetCorrectionState, block) == 88);
static_assert(offsetof(SLWNetCorrectionState, iValue1) == 348);
static_assert(offsetof(SLWNetCorrectionState, colorFactors) == 368);
static_assert(offsetof(SLWNetCorrectionState, iWord412) == 412);
static_assert(offsetof(SLWNetCorrectionState, iWord424) == 424);

// One remote core a network correction sends to: the values SLWNetCorrectionState::SetTarget
// receives and the connection they go through.
struct SLWRemoteCorrectionEntry {
  char szName[72];
  int32_t tCode;
  int32_t iDisplay;
  int32_t iValue2;
  int32_t iValue1;
  void* connection;  // the network calibration connection, owned by the network subsystem
};

// First entry of entries[0..count) whose name equals name; null when there is none or name is
// missing.
const SLWRemoteCorrectionEntry* FindRemoteEntry(const SLWRemoteCorrectionEntry* entries,
                                                size_t count, const char* name);
// True when the entry can be addressed: display index and second value not negative, a name and
// a connection.
bool IsRemoteEntryUsable(const SLWRemoteCorrectionEntry* entry);

}  // namespace lw
