// The two roads of a network calibration after the cores' compounds were collected: the display
// pose files of a display-pose run, or the blend across cores. Each step hands one request to a
// core and waits for its answer; the answer stores what the core sent and goes on.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_correction.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_prepare.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_pose_files.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// Both roads leave for this step: the pose loop and the second blend loop when no display is left,
// and a run that gathered no display node straight away.
constexpr int32_t kSuperCompoundStep = 64;
constexpr int32_t kNetGuiSynchronising = 17;
constexpr int kErrPoseFolder = 16;

// The sender keeps only the raw session pointer, so it must not outlive the session. Both roads
// build it anew for the call that uses it.
SLWNetCommandSender Commands(CLWSA_NetCalib* session) {
  return [session](const char* core, const SLWRemoteEntry& entry) {
    return session->SendRoadRequest(kNetCtrlReadCalibItem, core, &entry, sizeof entry);
  };
}

SLWNetBlockSender Blocks(CLWSA_NetCalib* session) {
  return [session](const char* core, const std::vector<uint8_t>& block) {
    return session->SendRoadRequest(kNetCtrlChangeCompounds, core, block.data(),
                                    static_cast<uint32_t>(block.size()));
  };
}

// The steps at which a core answers with data to store.
bool StoresData(int32_t step) {
  // These are exactly the steps whose cases send through Commands. Steps 51, 57 and 62 send
  // through Blocks, and TakeRoadAnswer leaves their answers to its caller. A new step that asks a
  // core for data has to be added here, or its answer is not stored.
  return step == 49 || step == 50 || step == 53 || step == 56 || step == 60 || step == 61;
}

// Joins the two 32-bit halves into one count of 100-nanosecond ticks: high 1 and low 5 give
// 4294967301. A time that cannot be converted gives 0.
uint64_t StampOf(const lwos::SYSTEMTIME& time) {
  lwos::FILETIME converted{};
  if (!lwos::SystemTimeToFileTime(&time, &converted)) return 0;
  return (static_cast<uint64_t>(converted.dwHighDateTime) << 32) | converted.dwLowDateTime;
}

const SLWNetDisplayNode* DisplayAt(const std::vector<SLWNetDisplayNode*>& nodes, size_t i) {
  return i < nodes.size() ? nodes[i] : nullptr;
}

// Takes null so that it can be chained with DisplayAt: an empty list gives a null display and then
// a null compound, which step 57 turns into a dilation of 0.
const SLWNetCompoundNode* CompoundOf(const SLWNetDisplayNode* display) {
  return display != nullptr ? display->compound : nullptr;
}

// The correction entry of the core's display whose mask holds a camera-to-projector mapping:
// its image; null without one.
const lw::SLWImage* MappingOf(const lw::SLWDisplayCorrection* record, const std::string& coreName,
                              int32_t display) {
  if (record == nullptr) return nullptr;
  for (const lw::SLWCorrectionEntry* entry = record->corrections.head; entry != nullptr;
       entry = entry->next) {
    // The stored name may fill its field without a terminator, so its length is bounded by the
    // field. Comparing lengths also rejects a core name longer than the field, which strncmp alone
    // would accept on its first characters.
    if (entry->displayId == display &&
        strnlen(entry->coreName, sizeof entry->coreName) == coreName.size() &&
        std::strncmp(entry->coreName, coreName.c_str(), sizeof entry->coreName) == 0 &&
        lw::HasMappingData(&entry->mask) != 0) {
      // The image still belongs to the record, so the pointer may be used only while the data set
      // holding that record stays held.
      return &entry->image;
    }
  }
  return nullptr;
}

}  // namespace

// Returns 1 once the request is out and counted as pending, and 0 when the core is unknown, not
// connected or the send failed.
int CLWSA_NetCalib::SendRoadRequest(int32_t code, const char* coreName, const void* payload,
                                    uint32_t size) {
  SLWNetCalibCoreNode* node = CoreNamed(&remoteCores, coreName);
  if (node == nullptr || node->bConnected == 0) return 0;
  // Only the first request of a batch clears the last error. While other answers are still due, an
  // error one of them has stored must survive until OnRoadAnswer looks at it.
  if (qPending == 0) {
    iCoreError = 0;
    strFailedCore.clear();
  }
  if (SendRemoteRequest(code, coreName, 1, size, payload) != 1) return 0;
  NotePending(node, code);
  return 1;
}

// Returns 1 with an empty strPoseFolder when the run saves no set or uses no display poses. A
// folder that is wanted but cannot be had is a failure.
int CLWSA_NetCalib::PreparePoseFolder(int* error) {
  strPoseFolder.clear();
  if (bSaveSuperSet == 0 || !UsesDisplayPoses()) return 1;
  char data[260] = {};
  int err = 0;
  if (core == nullptr || core->frontend.GetDataFolder(data, sizeof data, &err, timeout) != 1) {
    return StepFailure(error, kErrPoseFolder);
  }
  const std::string own = OwnCoreName();
  std::string set = strSuperSetFile;
  for (const SLWNetCalibCoreNode& node : remoteCores) {
    // The set file noted for this machine's own core takes precedence over the session's, which
    // serves when the core has none.
    if (node.name == own && !node.strSetFile.empty()) set = node.strSetFile;
  }
  // The set's name names one folder inside the data folder, whatever a descriptor says.
  const std::string folder = PoseFolderName(std::string(data, strnlen(data, sizeof data)), set);
  if (folder.empty()) return StepFailure(error, kErrPoseFolder);
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  // create_directories reports no error for a folder that already exists, so its result is not
  // used; the error code and the directory test decide.
  if (failed || !std::filesystem::is_directory(folder, failed)) {
    return StepFailure(error, kErrPoseFolder);
  }
  // Set only after the folder was found on disk, so a non-empty strPoseFolder means that it
  // existed at this point.
  strPoseFolder = folder;
  return 1;
}

int CLWSA_NetCalib::NoDisplayNodes() {
  // The collection leaves none only when it gathers nothing: no pose file and nothing to blend.
  qCoreIndex = 0;
  iJumpStep = kSuperCompoundStep;
  return 1;
}

// Handles one display per round, with qCoreIndex as the position in vCompounds rather than of a
// core: ask for its pose (49), reset its blend (50), write its file and send its values (51). The
// default step then goes back to 49 for the next display or leaves for 64.
int CLWSA_NetCalib::RunPoseRoadStep(int32_t step, int* error) {
  int err = 0;
  int result = 1;
  switch (step) {
    case 49:
      if (workingSet.vCompounds.empty()) return NoDisplayNodes();
      // One folder serves all displays, so it is prepared in the first round only. The direct
      // return keeps the error PreparePoseFolder has set; the common exit below would overwrite it
      // with err, still 0.
      if (qCoreIndex == 0 && PreparePoseFolder(error) != 1) return -1;
      result = RequestDisplayPose(workingSet, qCoreIndex, strPoseFolder, geoParam.CalibType(),
                                  Commands(this), &err);
      break;
    case 50:
      // Not sent (no display or no folder): only the pose file's step fails.
      result = ResetDisplayBlend(&workingSet, qCoreIndex, strPoseFolder, Commands(this), &err);
      if (result == 1) err = 0;
      break;
    case 51: {
      SLWNetDisplayNode* display =
          qCoreIndex < workingSet.vCompounds.size() ? workingSet.vCompounds[qCoreIndex] : nullptr;
      SLWNetPoseFileRequest request;
      request.folder = strPoseFolder;
      request.position = qCoreIndex;
      const lw::SLWPoseFileParam& options = lw::GlobalPoseFileParam;
      request.options.rootName = options.rootName;
      request.options.fileExtension = options.fileExtension;
      request.options.bWithIntrinsic = options.bWithIntrinsic;
      request.options.bSymmetricFrustrum = options.bSymmetricFrustrum;
      request.options.bClearedDistorsion = options.bClearedDistorsion;
      request.options.bTransposed = options.bTransposed;
      {
        // The display's mapping is read where the preview keeps it, while the file is written.
        SLWDataSetHold hold(pOwnDs, false, this, timeout);
        lw::SLWDisplayCorrection* record = nullptr;
        // If the data set cannot be held or has no record, the mapping stays unset and the file is
        // written without it.
        if (hold.IsHeld() && display != nullptr && display->compound != nullptr &&
            pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) == 1) {
          request.mapping =
              MappingOf(record, display->compound->coreName, display->displayIndex);
        }
        // Must stay inside the hold's scope, because request.mapping points into the held record.
        // The values are sent after the scope closes, so the data set is not kept locked for the
        // network.
        result = WriteDisplayPoseFile(request, display, &err);
      }
      if (result == 1) result = SendDisplayValues(&workingSet, qCoreIndex, Blocks(this), &err);
      if (result == 1) err = 0;
      break;
    }
    default:
      iJumpStep = NetLoopNext(&qCoreIndex, workingSet.vCompounds.size()) ? 49 : kSuperCompoundStep;
      return 1;
  }
  if (error != nullptr) *error = err;
  return result;
}

// Runs three loops in turn: steps 53 and 54 over the received sets, 55 to 58 over the displays,
// and from 59 over the displays again. qCoreIndex counts each of them, while qPartIndex counts the
// super parts inside the display loops (56 and 57, 61 and 62).
int CLWSA_NetCalib::RunBlendRoadStep(int32_t step, int* error) {
  const size_t displays = workingSet.vCompounds.size();
  const size_t parts = workingSet.vSuperParts.size();
  // Read before the switch, as are the two counts. CollectOverlaps gets the working set for
  // writing, so steps 55 and 59 must not rely on these values after calling it.
  const SLWNetCompoundNode* compound = CompoundOf(DisplayAt(workingSet.vSuperParts, 0));
  // Adding to the index instead of subtracting from the count avoids unsigned wrap-around: with no
  // displays this is true, where displays - 1 would be a huge number.
  const bool lastDisplay = qCoreIndex + 1 >= displays;
  int err = 0;
  int result = 1;
  switch (step) {
    case 53:
      WriteGuiMode(kNetGuiDataProcessing);
      // The index goes in by address, so the call itself can move past sets that need no request.
      result = RequestCompoundBoundaries(receivedSets, &qCoreIndex, Commands(this), &err);
      // No compound left to ask: the loop ends at the next step.
      if (result == 1) err = 0;
      break;
    case 54:
      if (NetLoopNext(&qCoreIndex, receivedSets.size())) {
        iJumpStep = 53;
      } else if (!vProgressImages.empty()) {
        AdvanceProgressImages(kNetTextRemoteData);
      }
      return 1;
    case 55:
    case 59:
      // Step 59 needs no such test, since an empty set has already jumped from here past the
      // second loop.
      if (step == 55 && displays == 0) return NoDisplayNodes();
      WriteGuiMode(kNetGuiDataProcessing);
      qPartIndex = 0;
      result = CollectOverlaps(&workingSet, qCoreIndex, &err);
      SetTaskState(kTaskStateRunning, static_cast<int32_t>(qCoreIndex));
      break;
    case 56:
      result = RequestDisplayBlend(workingSet, qPartIndex, Commands(this), &err);
      break;
    case 57: {
      AdvanceProgress(NetStageProgress(qCoreIndex, parts, 25, 25), 50);
      // Returns to 56 until every part was asked for, so the blend images are sent once per
      // display, after the last part. With three parts, steps 56 and 57 run three times and the
      // sending once.
      if (NetLoopNext(&qPartIndex, parts)) {
        iJumpStep = 56;
        return 1;
      }
      SLWNetBlendImagesRequest request;
      request.blendValue = NetBlendValue(geoParam, compound);
      // The overlap codes dilate as a one-core compound of the same method dilates them.
      request.dilation = compound != nullptr ? compound->compound.MethDesc.fEdgeBlendLinearize : 0;
      request.send = Blocks(this);
      std::vector<uint8_t> buffer;
      result = SendBlendImages(&workingSet, request, &buffer, &err);
      break;
    }
    case 58:
      WriteGuiMode(kNetGuiDataProcessing);
      if (!vProgressImages.empty()) AdvanceProgressImages(lastDisplay ? kNetTextBlending : nullptr);
      // The first pass goes through all displays before step 59 starts the second, so every
      // display's blend images are handled before any merge begins.
      if (NetLoopNext(&qCoreIndex, displays)) {
        iJumpStep = 55;
      } else {
        NextProgressRow();
      }
      return 1;
    case 60:
      result = PrepareDisplayBlend(workingSet, Commands(this), &err);
      break;
    case 61:
      result = FinishDisplayBlend(workingSet, qPartIndex, Commands(this), &err);
      break;
    case 62: {
      AdvanceProgress(NetStageProgress(qPartIndex, parts, 25, 50), 75);
      // The same pattern as step 57: one request per part, then a single merge for the whole
      // display.
      if (NetLoopNext(&qPartIndex, parts)) {
        iJumpStep = 61;
        return 1;
      }
      SLWNetMergeRequest request;
      request.arrangement = NetBlendValue(geoParam, compound);
      request.options = ClampNetBlendOptions(lw::GlobalCalibSetHandlingOptions);
      request.send = Blocks(this);
      std::vector<uint8_t> message;
      result = MergeBlends(&workingSet, request, &message, &err);
      break;
    }
    default:
      if (!vProgressImages.empty()) {
        AdvanceProgressImages(lastDisplay ? kNetTextSynchronizing : nullptr);
      }
      WriteGuiMode(kNetGuiSynchronising);
      AdvanceProgress(NetStageProgress(qCoreIndex, displays, 20, 75), 95);
      iJumpStep = NetLoopNext(&qCoreIndex, displays) ? 59 : kSuperCompoundStep;
      return 1;
  }
  if (error != nullptr) *error = err;
  return result;
}

// Returns true when the answer belonged to a storing step, even if storing failed; OnRoadAnswer
// then reports the failure.
bool CLWSA_NetCalib::TakeRoadAnswer(const lw::SLWNetCtrlRequest& answer) {
  const int32_t step = LoadStep();
  if (!StoresData(step)) return false;
  SLWNetDataTarget target;
  target.step = step;
  // The answer is filed under the current positions, so neither index may move between sending a
  // request and taking its answer. The loops advance them only in a later step.
  target.qCoreIndex = qCoreIndex;
  target.qPartIndex = qPartIndex;
  target.set = &workingSet;
  target.receivedSets = &receivedSets;
  target.startStamp = StampOf(startTime);
  target.cores = &remoteCores;
  int err = 0;
  // A blend image that cannot be stored leaves the pose file without it.
  if (StoreDataAnswer(target, answer, &err) != 1 && step != kNetStepDisplayBlend &&
      iCoreError == 0) {
    iCoreError = err;
    strFailedCore.assign(answer.remoteCore, strnlen(answer.remoteCore, sizeof answer.remoteCore));
  }
  return true;
}

int CLWSA_NetCalib::OnRoadAnswer(int* error) {
  // Checked before the next step runs, because that step's first request would clear the error and
  // the run would go on without the data.
  if (iCoreError != 0) {
    if (error != nullptr) *error = iCoreError;
    return EndRun(kNetAnswerRefused, LoadStep(), error);
  }
  NextStep();
  return RunStepMachine(error);
}

}  // namespace LWRunTimeEnvironement
