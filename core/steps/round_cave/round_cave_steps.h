#pragma once
// The round cave's two steps: a curved (cylindrical) screen is calibrated from numbers the user
// enters instead of camera measurements. CLWPA_CalibRoundCaveMeasure shows a line pattern to
// measure the screen by and takes the geometry (radius, heights between the red lines, chord,
// angle, projector and eye positions); CLWPA_CalibRoundCaveAdjust shows a grid and takes the
// projector adjustment values, storing every change at once as a calibration compound so that
// the output shows it. The two are twins: the same binding, workflow and answer handling, with
// their own pattern, dialog and handling of a change.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/round_cave_record.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// The camera device id a round-cave calibration stores: it has no camera.
inline constexpr int32_t kRoundCaveNoCamera = 0x7FFFFFFE;

// The measurement pattern (512 x 512, 24-bit): white lines on rows and columns 0, 256 and 511,
// red ones on 77 and 435, the lines between which the heights are measured.
int DrawRoundCaveMeasurePattern(lw::SLWImage* image);
// The adjustment pattern (800 x 800, 32-bit): a white grid of 18 cells but its middle lines, a
// blue centre cross, a magenta border and the edge-zone markers of the record's left and right
// edges (rows in portrait, else columns).
int DrawRoundCaveAdjustPattern(lw::SLWImage* image, const lw::SLWRoundCaveRecord& record);

// The calibration record of a round cave on one display: the display, no camera, the method, a
// map image of the display's size (the map descriptor, when it is valid), a regular 2 x 2 grid with
// interpolation, the time stamp and the round-cave record in a 10 x 1 float image. 1, -1 when an
// image cannot be made.
int BuildRoundCaveCalib(const lw::SLWDeviceInfo& display, const lw::SLWMethDesc& method,
                        const lw::SLWImageDesc& mapDesc, uint32_t interpolation,
                        const lw::SLWRoundCaveRecord& record, lw::SLWCalibData* out);
// The round-cave record a calibration record holds (its 10 x 1 float image). false when it holds
// none.
bool RoundCaveOfCalib(const lw::SLWCalibData& calib, lw::SLWRoundCaveRecord* record);
// Writes the record into MANAGE_ABSRESOURCE (held exclusively by agent), notifying its readers
// when it was taken; the compound number, -1 when it was not.
int32_t StoreRoundCaveCalib(CLWDataSet* absResource, CLWAgent* agent, lw::SLWCalibData* calib,
                            uint32_t timeout);
// The display of that resource id in MANAGE_RESOURCE's display list (read under its shared
// lock). 1 found, 0 not listed, -1 when the list cannot be read.
int FindDisplayResource(CLWDataSet* resources, CLWAgent* agent, int32_t resId, uint32_t timeout,
                        lw::SLWDeviceInfo* display);

class CLWPA_CalibRoundCave : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 40;
  enum class Kind { kMeasure, kAdjust };

  const Kind kind;
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  int32_t displayRect[4] = {};
  SLWCommandPair message{-1, 7};
  lw::SLWRoundCaveRecord record;
  lw::SLWMethDesc methDesc;
  int32_t compoundNumber = -1;

  explicit CLWPA_CalibRoundCave(Kind stepKind);
  ~CLWPA_CalibRoundCave() override;

  int OnCreate(CLWParam* param) override;
  // The frame's handling; an ending agent the step relies on also leaves the message pair {4, 2}.
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

 protected:
  int OnCycle(int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  bool ReliesOn(int32_t agentId) const override;
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int Prepare(int* error);
  int Open(int* error);
  int ShowPattern();
  // The display's content flags set (under an exclusive hold, readers notified). 1, 0 when the
  // display's record cannot be had.
  int SetContentFlags(uint32_t flags);
  int StoreCompound(CLWDataSet* session);
};

class CLWPA_CalibRoundCaveMeasure : public CLWPA_CalibRoundCave {
 public:
  static constexpr int32_t kInteraction = 15;
  static constexpr int32_t kCtrlType = 19;
  CLWPA_CalibRoundCaveMeasure() : CLWPA_CalibRoundCave(Kind::kMeasure) {}
  static CLWAgent* Make();
};

class CLWPA_CalibRoundCaveAdjust : public CLWPA_CalibRoundCave {
 public:
  static constexpr int32_t kInteraction = 16;
  static constexpr int32_t kCtrlType = 20;
  CLWPA_CalibRoundCaveAdjust() : CLWPA_CalibRoundCave(Kind::kAdjust) {}
  static CLWAgent* Make();
};

}  // namespace LWRunTimeEnvironement
