#pragma once
// Create parameters of the scheduler agents, one class per scheduler. The root scheduler fills
// the added words from the behaviour request and its own state and creates the scheduler with
// them; LWInit creates the root scheduler itself from CLWSAP_IdleCreate. Each scheduler accepts
// only its own class (AcceptParam, create_params.h).
//
// Reset(false) puts the added fields back to their defaults; Reset(true) also the base part.
#include <cstdint>

#include "core/agents/create_params.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"

namespace LWRunTimeEnvironement {

struct SLWAppFrontendData;

// Root scheduler IDLE (kept name).
class CLWSAP_IdleCreate : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 1;
  // The front end's start record, read while LWInit creates the root scheduler.
  const SLWAppFrontendData* pFrontendData = nullptr;

  CLWSAP_IdleCreate() { paramType = kType; }
  int Reset(bool full) override;
};

// Words common to the session schedulers: run flags (only the low 5 bits count), output mode
// (1 or 2; 3 until the creator sets it), and the start mode copied into the session-info record
// (3: started by a process-interface task).
inline constexpr int32_t kDefaultOutputMode = 3;

// The single, round-cave and network calibrations share one layout of five words.
class CLWSessionCreateParam : public CLWAgentCreateParam {
 public:
  int32_t fRunFlags = 0;
  int32_t tOutputMode = kDefaultOutputMode;
  int32_t bShowStream = 0;     // show the camera stream in a camera-view agent
  int32_t iInterpolation = 0;  // handed to the geometry step
  int32_t tStartMode = 0;

  int Reset(bool full) override;
};

class CLWSAP_SingleCalib : public CLWSessionCreateParam {
 public:
  static constexpr int32_t kType = 3;
  CLWSAP_SingleCalib() { paramType = kType; }
};

class CLWSAP_RoundCaveCalib : public CLWSessionCreateParam {
 public:
  static constexpr int32_t kType = 7;
  CLWSAP_RoundCaveCalib() { paramType = kType; }
};

class CLWSAP_NetCalib : public CLWSessionCreateParam {
 public:
  static constexpr int32_t kType = 8;
  CLWSAP_NetCalib() { paramType = kType; }
};

// Three words: run flags, output mode and a third word (the start mode of the scatter and 3D
// model calibrations and of the networked presenter, the front-end flag of the presenter).
class CLWShortSessionCreateParam : public CLWAgentCreateParam {
 public:
  int32_t fRunFlags = 0;
  int32_t tOutputMode = kDefaultOutputMode;
  int32_t iThirdWord = 0;

  int Reset(bool full) override;
};

class CLWSAP_ScatterCalib : public CLWShortSessionCreateParam {
 public:
  static constexpr int32_t kType = 4;
  CLWSAP_ScatterCalib() { paramType = kType; }
};

class CLWSAP_3DModelCalib : public CLWShortSessionCreateParam {
 public:
  static constexpr int32_t kType = 6;
  CLWSAP_3DModelCalib() { paramType = kType; }
};

class CLWSAP_Presenter : public CLWShortSessionCreateParam {
 public:
  static constexpr int32_t kType = 9;
  CLWSAP_Presenter() { paramType = kType; }
};

class CLWSAP_NetPresenter : public CLWShortSessionCreateParam {
 public:
  static constexpr int32_t kType = 10;
  CLWSAP_NetPresenter() { paramType = kType; }
};

// The 56-byte calibration-option block of the multi-display calibration, taken from the request.
// With bit 0 of fFlags set, qIds entity ids starting at idFirst were appended to the parameter's id
// list.
struct SLWCalibRequestOptions {
  uint32_t fFlags = 0;
  int32_t iWords1[4] = {};
  float fDefCntRatio = 4.0f / 3.0f;  // byte 20
  float fGeomCorrAreaSz = 1.2f;      // byte 24
  int32_t iWords7[5] = {};
  int32_t qIds = 0;      // 13th word
  int32_t idFirst = -1;  // 14th word

  // All zero except a content ratio of 4/3, an area factor of 1.2 and -1 in the last word.
  void SetDefaults() { *this = SLWCalibRequestOptions{}; }
};
static_assert(sizeof(SLWCalibRequestOptions) == 56);

using IdValueArray = lw::SLWArray<int32_t, lw::ZeroFilledValues<int32_t>>;

// The session words of the other calibrations, then the request's start block and the display
// ids it named.
class CLWSAP_MultiCalib : public CLWSessionCreateParam {
 public:
  static constexpr int32_t kType = 5;
  SLWCalibRequestOptions startBlock;
  IdValueArray vIds;  // room for 5

  CLWSAP_MultiCalib();
  ~CLWSAP_MultiCalib() override;
  // Also empties vIds, leaving its room.
  int Reset(bool full) override;
};

// The GUI service, the network controller and the export scheduler reset nothing of their own:
// Reset(false) changes nothing.
class CLWSAP_GUIService : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 11;
  // Bit 0: open the display-configuration interaction. Left alone by Reset.
  int32_t fFlags = 0;
  CLWSAP_GUIService() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWSAP_NetworkController : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 12;
  // Left alone by Reset: the root scheduler sets 1 before every creation.
  int32_t fFlags = 0;

  CLWSAP_NetworkController() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWSAP_InterfaceStorage : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 13;
  int32_t iWord1 = 3;

  CLWSAP_InterfaceStorage() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWSAP_DirectRenderer : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 14;
  int32_t fFlags = 0;  // stored by the scheduler

  CLWSAP_DirectRenderer() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWSAP_CalibCommerce : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 15;
  CLWSAP_CalibCommerce() { paramType = kType; }
  int Reset(bool full) override;
};

class CLWSAP_3DModelTreating : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 16;
  int32_t fRunFlags = 0;
  int32_t tOutputMode = kDefaultOutputMode;
  int32_t tStartMode = 0;
  int32_t iExtra = 1;

  CLWSAP_3DModelTreating() { paramType = kType; }
  int Reset(bool full) override;
};

inline constexpr int kScriptPathSize = 260;

class CLWSAP_ScriptHost : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 17;
  int32_t fScriptFlags = 0;
  char szScriptPath[kScriptPathSize] = {};  // empty: no script

  CLWSAP_ScriptHost() { paramType = kType; }
  int Reset(bool full) override;
  // Copies path with its terminator. False (path unchanged) when it is null or does not fit 260
  // characters with the terminator.
  bool SetScriptPath(const char* path) { return CopyFixedText(szScriptPath, path); }
};

}  // namespace LWRunTimeEnvironement
