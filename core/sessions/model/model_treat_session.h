#pragma once
// The 3D-model treating: a finished (network) calibration mapped onto a 3D model of the screen.
// The session takes the calibration set a calibration stored, collects the parts the other cores
// took (through the network controller in "NETWORK_CONFIG"), assembles them with this core's part
// into one calibration set, loads the 3D model and runs the 3D-model computation over every
// display of the set.
//
// Workflow steps 0..20: 0 prepare, 1 device selection, 2 the set path checked, 3 the set loaded
// by IDLE, 4 the remote cores collected from the loaded set, 5..7 each remote core connected and
// asked for its compounds, 8 the session's watcher in the cores' feature data sets, 9/10 the
// remote cores' sets loaded, 11 the set assembled, 12 the model view output, 13 model selection
// (the session waits there between computations), 14 the model loaded, 15/16 per-display masks,
// 17 the computation, 18 its end, 19/20 the static computation.
//
// A set that only this core took part in (or a core without the network controller) has no
// remote cores: steps 5 to 10 pass and the set is assembled from this core's own compounds.
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/dx_display_param.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/sessions/frame/session_agent.h"

namespace LWRunTimeEnvironement {

class CLWDS_3DModelTreatingExchange;

// What the session keeps of a remote core besides the shared node.
struct SLWTreatCoreState {
  std::string alternativeName;  // the bare file name of this core's set path
  bool bLoadPending = false;
  bool bRegistered = false;  // the session's watcher is in the core's feature data set
};

class CLWSA_3DModelTreating : public CLWSessionAgent {
 public:
  static constexpr int32_t kAgentType = 19;
  static constexpr int32_t kLastWorkflowStep = 20;
  // Bits of the treatment parameters' flags word.
  static constexpr uint32_t kFlagFetchMasks = 1u << 3;
  static constexpr uint32_t kFlagContentSpacePerDisplay = 1u << 7;

  int32_t tOrigin = 0;
  lw::SLW3DModelTreatParam treatParam;
  bool bTreatParamDirty = false;
  int32_t modelMode = 0;
  CLWDS_3DModelTreatingExchange* pExchange = nullptr;
  CLWInterOb* linkExchange = nullptr;
  CLWDataSet* dsNetworkConfig = nullptr;
  CLWInterOb* linkNetwork = nullptr;
  bool bNetworkUsable = false;
  lw::SLWRemoteExportState remote;
  std::vector<SLWTreatCoreState> coreStates;  // by list position
  lw::SLWCalibSetContent assembled;
  std::string setFolder;  // the assembled set's folder, with a trailing '/'
  // The model view output.
  CLWAgent* pModelView = nullptr;
  int32_t iModelViewDisplay = -1;
  CLWDataSet* dsModelView = nullptr;
  lw::SLWDxDisplayParam dxParam;
  int32_t iLoop = 0;

  CLWSA_3DModelTreating();
  ~CLWSA_3DModelTreating() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  int32_t RemoteCoreCount() const { return remote.remoteCores.count; }

 protected:
  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  int32_t BackStep(int32_t) const override { return -1; }
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  int OnDeviceGranted(int* error) override;
  bool IsDeviceAgent(const CLWAgent* agent) const override;
  bool ReleaseDeviceAgents() override;
  bool StepNeedsDevices(int32_t workflowStep) const override { return workflowStep >= 12; }

 private:
  int Handle(int* error, int32_t* result, int32_t newCycle, int32_t code, intptr_t parameter);
  int OnSetLoaded(intptr_t parameter, int* error);
  int OnModelChanged(int* error);
  int ReportError(int32_t code);
  int PublishTreatParam();
  int ReadTreatParam(int* error);
  // --- preparation and the step agents (model_treat_session.cpp) -----------------------------
  int PrepareSession(int* error);
  int StartDevSelStep(int* error);
  int StartModelSelStep(int* error);
  // Stops the step agents and lets the model view output and the remote cores go.
  bool ReleaseRun();
  // The set the core's last load or save used, when the parameters name none.
  void CopyLastSetPath();
  // --- the set and the remote cores (model_treat_steps.cpp) ----------------------------------
  int CheckSetPath(int* error);
  int RequestSetLoad(int* error);
  void MarkStoredSets();
  int CollectRemoteCores(int* error);
  int ConnectRemoteCore(int* error);
  int RequestRemoteCompounds(int* error);
  int RequestRemoteSetLoads(int* error);
  bool AllRemoteSetsLoaded() const;
  // Command 10 for the node's set path: 1 handed to the controller, 0 not.
  int SendSetLoad(const lw::SLWRemoteCore& node);
  // A refused load is asked once more under the alternative name: 1 asked, -1 (48) none left.
  int RetryRemoteSetLoad(lw::SLWRemoteCore* node, int* error);
  int OnNetworkReply(int* error);
  // --- the remote cores' reports (model_treat_features.cpp) ----------------------------------
  // Step 8: the session's watcher in every connected core's feature data set, so that the core's
  // processes started for this session and its served load requests are reported to it.
  int RegisterRemoteFeatures(int* error);
  int RegisterWithFeatures(lw::SLWRemoteCore* node, SLWTreatCoreState* state, int* error);
  // AM_FEATURE_EVENT from the feature data set of that id: what the core reported is taken
  // over (processes, a load done or refused, changed compounds). 1, or -1 with the error.
  int OnRemoteNotification(int32_t featureId, int* error);
  // The index of the node in the list, -1 when it is not there.
  int32_t IndexOfCore(const lw::SLWRemoteCore* node) const;
  int ApplyReply(const lw::SLWNetCtrlRequest& reply, int* error);
  int AssembleCalibSet(int* error);
  // Adds this core's part of the loaded set (the stored super compound) to the assembled set.
  int AddLocalCompound(int* error);
  int ReleaseRemoteCores();
  // --- custom content spaces per display (model_treat_spaces.cpp) ----------------------------
  // With flags bit 7: the spaces of the set's displays made again from the view assignments
  // (channel 205). 1, or -1 with 74 (not read or not stored) or 43.
  int MakeDisplaySpaces(int* error);
  // "<display's wide name> @ <core>".
  static std::string DisplaySpaceName(const lw::SLWCalibSetDisplay& d);
  // A view name, a pose file, a target of kind 0..4, a unit and a positive view size.
  static bool UsableAssignment(const lw::SLWViewAssignment& a);
  // The displays of the set the assignment places (none for target kinds 1 and 2).
  std::vector<lw::SLWCalibSetDisplay*> AssignedDisplays(const lw::SLWViewAssignment& a);
  // --- the model and the computation (model_treat_steps.cpp) ---------------------------------
  int CreateModelView(int* error);
  bool ReleaseModelView();
  int LoadModel(int* error);
  void ResetDisplayMasks();
  // Asks the core of the display at the loop index for its mask: 0 asked, 1 nothing to ask.
  int RequestDisplayMask(int* error);
  // The mask answer, written beside the display's pose file (".umsk"): 1 stored or not this
  // display's, 0 a short or wrong answer or a file that could not be written.
  int StoreDisplayMask(const lw::SLWNetCtrlRequest& reply);
  // The running presenters hear that the model is computed anew (through IDLE).
  void NotifyPresenters();
  int StartComputation(bool interactiveUpdate, int* error);
  int EndComputation(int* error);
};

// Registers CLWSA_3DModelTreating with the agent factory. 1 when registered.
int Register3DModelTreatingClass();

}  // namespace LWRunTimeEnvironement
