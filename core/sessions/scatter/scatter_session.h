#pragma once
// The scatter calibration: displays that no single camera view shows together, related pair by
// pair. The pair table (filled by the device selection) gives every display a camera and a
// reference point set; the reference points come from the point file "CaveLB.pts". The session
// opens a display output per display of the table and the camera of its first entry, lays out a
// camera-sized and a display-sized map, and for every ordered pair of displays that take part
// stores a scatter node (both displays, the scatter parameters, the pair's two reference points
// and the display-sized map). Each source display's calibration record, carrying its nodes, goes
// into MANAGE_ABSRESOURCE.
//
// Workflow steps 0..14: 0 initialise, 1 device selection, 2/3 a display output per pair, 4 the
// camera, 5 capture on, 6 describe the maps, 7..9 stages, 10 initialise the maps, 11 the target's
// map grey, 12 the pair's parameters, 13 store the pair, 14 end.
#include <cstdint>
#include <vector>

#include "core/formats/scatter_point_set.h"
#include "core/imaging/records/calib_records.h"
#include "core/sessions/frame/camera_session.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/scatter/scatter_pairs.h"

namespace LWRunTimeEnvironement {

// The camera-sized map's cells (j/W, i/H, 1) in a plane of W x H three-float cells; with
// centres, the display-sized map's cell centres (j/W + 1/2W, i/H + 1/2H, 1). false when the
// plane is smaller than the map.
bool FillScatterMapCells(lw::SLWImageBuffer* plane, int32_t width, int32_t height, bool centres);

// A scatter node of a pair: both displays, the first eleven words of the scatter parameters, the
// two reference points and a one-plane copy of the display map (map's plane 0). 1; -1 with fewer
// than two points or when memory runs out (the node is then cleared).
int BuildScatterNode(const lw::SLWDeviceInfo& source, const lw::SLWDeviceInfo& target,
                     const lw::SLWScatterCalibParam& param, const lw::SLWScatterPointArray& points,
                     const lw::SLWImage& displayMap, lw::SLWCalibDisplayNode* node);

class CLWSA_ScatterCalib : public CLWCameraSessionAgent {
 public:
  static constexpr int32_t kAgentType = 26;
  static constexpr int32_t kLastWorkflowStep = 14;
  // The camera number stored for a camera that is not in the camera list.
  static constexpr int32_t kUnlistedCamera = 0x7FFFFFFE;

  int32_t tCalibKind = 2;
  int32_t iThirdWord = 0;
  lw::SLWScatterPointSet points;
  // Where the point file is read: its bare name, in the current folder.
  const char* pointFileName = lw::kScatterPointFileName;
  lw::SLWSessionEntryArray pairTable;
  SLWDeviceInfoArray displayList;
  SLWDeviceInfoArray cameraList;
  int32_t iPair = -1;
  int32_t iReference = -1;
  SLWScatterPairWalk walk;
  std::vector<SLWDisplayAgentEntry> vDisplays;
  // The camera image and display size of the current source.
  lw::SLWImageDesc cameraImage;
  int32_t displaySize[2] = {};
  // The record of the current source display, with its nodes so far.
  lw::SLWCalibData record;
  // The records stored (their numbers in MANAGE_ABSRESOURCE) and the nodes made, this run.
  std::vector<int32_t> vStored;

  CLWSA_ScatterCalib();
  ~CLWSA_ScatterCalib() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnActivate(int* error) override;
  int OnRelease() override;

  bool Interactive() const { return (fRunFlags & (kRunInteractive | kRunManualFine)) != 0; }

 protected:
  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  int32_t BackStep(int32_t workflowStep) const override;
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  int OnDeviceGranted(int* error) override;
  // The display and camera lists in the own data set (held by the caller). 1, or -1.
  int RebuildDeviceLists(int* error) override;
  bool IsDeviceAgent(const CLWAgent* agent) const override;
  bool ReleaseDeviceAgents() override;

 private:
  int RunFrom(int32_t workflowStep, int* error);
  int InitChannels(int* error);
  int StartDeviceSelection(int* error);
  int ReadPairTable(int* error);
  int PrepareDisplay(int* error);
  int ConfigureDisplayView(int32_t entry);
  int OpenCamera(int* error);
  int DescribeMaps(int* error);
  int InitMaps(int* error);
  int FillDisplayMapGrey(int* error);
  int WritePairParameters(int* error);
  int StorePairResult(int* error);
  int StoreSourceRecord(int32_t sourcePair, int* error);
  bool GetTargetPairDevices(CLWAgent** agent, CLWDataSet** dataSet) const;
  bool TargetTakesPart() const;
  const lw::SLWDeviceInfo* PairDisplay(int32_t pair) const;
  int32_t displayFailures = 0;
};

// Registers CLWSA_ScatterCalib with the agent factory. 1 when registered.
int RegisterScatterCalibClass();

}  // namespace LWRunTimeEnvironement
