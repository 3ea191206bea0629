/*
 * Starts the process agents through which a user makes the choices and adjustments of a network
 * calibration, and prepares the data those agents work on. Every start ends in StartNetStepAgent,
 * which stops the running agents, creates the new one, links it to the session and starts all;
 * SessionStart supplies these steps for a session. Stages that hand over data hold the session's
 * own data set, fill it in place and let go of it before the agent is created. The start methods
 * return 0 when the agent was started, 1 when there was nothing to start and -1 with an error code
 * on failure.
 */
#include "core/sessions/network/network_step_agents.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "core/agents/data_set_hold.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/process_kinds.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/network/compound/network_compound_stamps.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_manual_preset.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

// Stores the code and yields the -1, so each failing step below is a single return.
int Failed(int error, int* out) {
  *out = error;
  return -1;
}

}  // namespace

// Runs the four steps in a fixed order and stops at the first that fails, reporting that step's
// code from errors. A step whose function is not set counts as failed. The link comes before the
// start, so the agent does not begin without the connection that carries its message to the
// session.
int StartNetStepAgent(bool interactive, const SLWStepAgentErrors& errors,
                      const SLWStepAgentStart& start, int* out) {
  // Decided before anything is stopped, so a run without a user leaves the running agents alone;
  // both the code and the result are 1.
  if (!interactive) {
    *out = 1;
    return 1;
  }
  if (!start.stopAll || start.stopAll() != 1) return Failed(errors.stop, out);
  CLWAgent* agent = nullptr;
  // The code the creator reports is dropped: the caller sees the stage's own create error instead.
  int ignored = 0;
  // A creator that reports success but delivers no agent counts as failed too, since the link
  // needs the pointer.
  if (!start.create || start.create(&agent, &ignored) != 1 || agent == nullptr) {
    return Failed(errors.create, out);
  }
  if (!start.link || start.link(agent) != 1) return Failed(errors.link, out);
  if (!start.startAll || start.startAll() != 1) return Failed(errors.start, out);
  *out = 0;
  return 0;
}

// --- the session's stages ------------------------------------------------------------------------

namespace {

constexpr const char* kCalibChoiceName = "PA_MULTICALIBSEL_NC";
constexpr const char* kExternParamName = "PA_EXTERNDISPPARAMSEL_NC";
constexpr int32_t kRoleExternParams = 5;
constexpr const char* kManualAdjustName = "PA_MANUALMPADJUST_NC";

// The session's own points of a start: its process agents, and the link that brings the
// agent's message 48 to the session.
SLWStepAgentStart SessionStart(CLWSA_NetCalib* session,
                               std::function<int(CLWAgent**, int*)> create) {
  // The functions keep the plain session pointer and read its timeout when they are called. The
  // creators passed in capture locals of the calling method by reference, so a start must be used
  // up before that method returns.
  SLWStepAgentStart start;
  start.stopAll = [session] { return session->processAgents.StopAll(session->timeout); };
  start.create = std::move(create);
  start.link = [session](CLWAgent* agent) {
    const SLWAgentLinkEntry entry{session, agent, session, 2, AM_TICK, 0, 1};
    // Anything but a successful PushBack becomes 0, which StartNetStepAgent reports as the stage's
    // link error.
    return session->processAgents.startMessages.PushBack(entry) == 1 ? 1 : 0;
  };
  start.startAll = [session] { return session->processAgents.StartAll(session->timeout); };
  return start;
}

}  // namespace

namespace {

// A choice agent (the remote-core selection class) of that name and role, with the stage's
// errors.
int StartChoice(CLWSA_NetCalib* session, const char* name, int32_t role,
                const SLWStepAgentErrors& errors, int* error) {
  // One of the two flags is enough to count as a run with a user.
  const bool interactive =
      (session->netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0;
  // An id of -1 stands for a resource data set that does not exist.
  const int32_t resources =
      session->dsManageResource != nullptr ? session->dsManageResource->entityId : -1;
  int out = 0;
  const int started = StartNetStepAgent(
      interactive, errors,
      SessionStart(session,
                   [&](CLWAgent** agent, int* e) {
                     // Written inside the creator, so the GUI changes to choosing only after the
                     // old agents were stopped, and not at all in a run without a user.
                     session->WriteGuiMode(kNetGuiChoosing);
                     return session->CreateRemoteCoreSelAgent(
                         name, resources, session->OwnDataSetId(), session->GuiDataSetId(), role,
                         session->netState.startMode, agent, e);
                   }),
      &out);
  if (error != nullptr) *error = out;
  return started;
}

}  // namespace

int CLWSA_NetCalib::StartChoiceAgent(const char* name, int32_t role, int* error) {
  return StartChoice(this, name, role, kChoiceAgentErrors, error);
}

// Does not look at the run flags: the adjustment starts in any run. It needs a valid manual state
// in the session's own data set and fails with 5 when there is none.
int CLWSA_NetCalib::StartManualMPAdjust(int* error) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return -1;
  };
  if (processAgents.StopAll(timeout) != 1) return fail(kManualAgentErrors.stop);
  {
    // The inner block bounds the hold, so the set is no longer held here when the agent is created
    // and started.
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return fail(kErrNetOwnSetNotHeld);
    lw::SLWManualMPState* state = nullptr;
    // The channel yields the address of the state inside the set, not a copy. The grid taken over
    // below therefore changes the set directly, which is why it happens under the hold.
    if (pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 || state == nullptr ||
        state->bValid == 0) {
      return fail(5);
    }
    // A previous calibration's grid stands for the adjustment's common grid.
    if (TakePreviousGrid(extCompound, state) < 0) return fail(74);
    // Comes after the grid, so the GUI mode is announced only once the state is ready for the
    // agent.
    const SLWCommandPair pair{0, kNetStateGuiMode};
    if (pOwnDs->WriteLocked(this, kChannelCommandKind, &pair) != 1) return fail(74);
  }
  CLWPAP_NetManualMPAdjust param;
  param.bContinue = 0;  // the adjustment itself, not its preset
  param.idGuiSet = GuiDataSetId();
  param.idSessionSet = OwnDataSetId();
  // Without a network configuration set the agent gets -1 for its id.
  param.idRemoteSet = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
  SLWStepAgentStart start = SessionStart(this, [&](CLWAgent** agent, int* e) {
    return CreateNetManualMPAdjustAgent(kManualAdjustName, &param, agent, e);
  });
  start.stopAll = [] { return 1; };  // stopped above, before the state was read
  int out = 0;
  const int started = StartNetStepAgent(true, kManualAgentErrors, start, &out);
  if (error != nullptr) *error = out;
  return started;
}

int CLWSA_NetCalib::StartMultiCalibSel(int32_t role, int* error) {
  const int started = StartChoiceAgent(kCalibChoiceName, role, error);
  // Results 1 and -1 leave here, so the presenters are told of a choice only when one was really
  // started.
  if (started != 0) return started;
  // The cores' presenters show what is chosen: the displays or the correction.
  constexpr int32_t kRoleCorrection = 6;
  // Role 6 announces the correction, every other role the displays. The outcome of the broadcast
  // does not change the result of the start.
  BroadcastCorrectionState(role == kRoleCorrection ? kCorrectionChoosingCorrection
                                                   : kCorrectionChoosingDisplays);
  return started;
}

int CLWSA_NetCalib::StartExternDispParamSel(int* error) {
  return StartChoiceAgent(kExternParamName, kRoleExternParams, error);
}



// --- the manual adjustment's preset ----------------------------------------------------------------

namespace {

constexpr const char* kManualPresetName = "PA_MANUALMP_NC";
constexpr int32_t kPresenterAgentKind = kProcessKindNetPresenter;
// The method's blend value (1 grid, 2 row, 3 column) as the preset's arrangement.
int32_t ArrangementOfBlendValue(int32_t blend) {
  // Every value other than 1 and 2 ends as the column arrangement, not only 3.
  return blend == 1 ? kPresetGrid : blend == 2 ? kPresetRow : kPresetColumn;
}

}  // namespace

// Either kind is enough: grid points, or at least one element in the scatter calibration's list.
bool HoldsCalibration(const lw::SLWCalibData& calibration) {
  return calibration.VCDef.points.count > 0 || calibration.ScatterCalib.head != nullptr;
}

// Returns 1 when the grid was copied, 0 when there was none to take and -1 when the copy failed.
// The caller treats only the -1 as an error, so the state keeps its own grid on 0.
int TakePreviousGrid(const lw::SLWCalibData& previous, lw::SLWManualMPState* state) {
  constexpr int32_t kFewestPoints = 4;
  // The point count is tested separately because HoldsCalibration also accepts a calibration with
  // scatter data alone. Such a one has 0 points, fewer than 4, and gives no grid. A state in
  // rectangle mode keeps its grid as well.
  if (!HoldsCalibration(previous) || state->bRectMode != 0 ||
      previous.VCDef.points.count < kFewestPoints) {
    return 0;
  }
  return lw::SLWWarpGrid::CopyFrom(&state->grid, &previous.VCDef) == 1 ? 1 : -1;
}

// Rebuilds the preset from the chosen displays of the connected cores. Returns 1 when the previous
// calibration stays in use, 0 when the layout starts afresh and -1 with err on failure. The
// previous calibration may be null and may be cleared here, which is why it is not const.
int FillManualPreset(const std::vector<SLWNetCalibCoreNode>& cores, const SLWNetGeoMethod& geo,
                     lw::SLWCalibData* previous, lw::SLWManualMPPreset* preset, int* err) {
  preset->Reset();
  // Counts across all cores and does not restart for each: with two displays on the first core and
  // three on the second, the second core's entries are 2, 3 and 4. Cores that are not connected
  // use up no number.
  int32_t number = 0;
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0) continue;
    for (const lw::SLWRemoteDisplayEntry& display : core.selected) {
      lw::SLWManualMPEntry entry;
      lw::SLWManualMPEntry::InitFromRemoteDisplay(number++, &display, &entry, core.name.c_str());
      // The displays are shown through the core's network presenter.
      entry.processKind = kPresenterAgentKind;
      // Set after the entry was initialised from the display, so the presenter's kind and id
      // replace whatever that call put there.
      entry.iIndex2 = core.idPresenter;
      if (preset->entries.PushBack(entry) != 1) {
        *err = lw::kErrArrayGrowFailed;
        return -1;
      }
    }
  }
  // Tested before the previous calibration is touched, so a run without any chosen display fails
  // with 13 and leaves that calibration as it was.
  if (number == 0) {
    *err = 13;
    return -1;
  }
  bool previousStays = false;
  if (previous != nullptr && HoldsCalibration(*previous)) {
    constexpr uint32_t kAdjustedByHand = 0x100;
    // Clearing acts on the caller's own object, in StartManualMP the session's extCompound.
    // previousStays remains false, so the blend value below can set the arrangement.
    if ((previous->MethDesc.fExtCalib & kAdjustedByHand) != 0) {
      // A previous layout adjusted by hand is laid out afresh.
      lw::SLWCalibData::Clear(previous);
    } else {
      // A kept calibration fixes the arrangement to one per core; the blend value of the geometry
      // is then not consulted.
      PresetFirstMode(*preset) = 1;
      PresetSecondMode(*preset) = kPresetPerCore;
      previousStays = true;
    }
  }
  // The blend field counts only when its flag is set; otherwise the second mode stays as Reset
  // left it. A flagged blend of 2, for example, gives the row arrangement.
  if (!previousStays && (geo.fFlags & lw::kNetCalibValueFlags[kNetGeoFieldBlend]) != 0)
    PresetSecondMode(*preset) = ArrangementOfBlendValue(geo.fields[kNetGeoFieldBlend]);
  // Marked valid last, so a preset whose filling failed halfway does not pass for a finished one.
  preset->bValid = 1;
  *err = 0;
  return previousStays ? 1 : 0;
}

// Prepares the preset in every run, then decides whether a user has to see it. The agents are
// stopped first, so none of them works on the set while the old state is cleared and the preset
// rebuilt.
int CLWSA_NetCalib::StartManualMP(int* error) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return -1;
  };
  if (processAgents.StopAll(timeout) != 1) return fail(kManualAgentErrors.stop);
  bool previousStays = false;
  {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return fail(kErrNetOwnSetNotHeld);
    // What an earlier adjustment left: its state, its command words, its picture.
    pOwnDs->WriteLocked(this, kChannelManualMPState, nullptr);
    pOwnDs->WriteLocked(this, kChannelSelectionWords, nullptr);
    pOwnDs->WriteLocked(this, kChannelImageDescriptor, nullptr);
    lw::SLWManualMPPreset* preset = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelManualMPPresetAddress, &preset) != 1 || preset == nullptr)
      return fail(kErrNetNoAnswer);
    int err = 0;
    // The preset is filled in place inside the set. The call can also clear extCompound, so a
    // failure or a fresh layout must not be followed by code that counts on the old calibration.
    const int filled = FillManualPreset(remoteCores, geoParam, &extCompound, preset, &err);
    if (filled < 0) return fail(err);
    previousStays = filled == 1;
    const SLWCommandPair pair{0, kNetStateGuiMode};
    if (pOwnDs->WriteLocked(this, kChannelCommandKind, &pair) != 1) return fail(74);
  }
  const bool interactive = (netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0;
  // Only a previous calibration that stays spares the agent in a run without a user. With a fresh
  // layout the agent is started even then, which is why true is passed below. By this point the
  // old agents are stopped and the GUI mode is written.
  if (!interactive && previousStays) {
    if (error != nullptr) *error = 1;
    return 1;
  }
  CLWPAP_NetManualMPAdjust param;
  // The same agent class serves both manual stages; this word alone selects the preset, and
  // StartManualMPAdjust passes 0.
  param.bContinue = 1;  // the preset, not the adjustment itself
  param.idGuiSet = GuiDataSetId();
  param.idSessionSet = OwnDataSetId();
  param.idRemoteSet = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
  SLWStepAgentStart start = SessionStart(this, [&](CLWAgent** agent, int* e) {
    return CreateNetManualMPAdjustAgent(kManualPresetName, &param, agent, e);
  });
  start.stopAll = [] { return 1; };  // stopped above, before the preset was made
  int out = 0;
  const int started = StartNetStepAgent(true, kManualAgentErrors, start, &out);
  if (error != nullptr) *error = out;
  return started;
}

// --- the choice of a core's calibration -----------------------------------------------------------

std::u16string DescribeCompound(const std::string& coreName, const lw::SLWCalibCompound& compound) {
  const lwos::SYSTEMTIME& t = compound.tmCreated;
  // Large enough for the longest text: two numbers of up to 11 characters, the brackets and the x
  // make 25.
  char size[48];
  // One missing dimension is enough to call the whole size unknown.
  if (compound.CamBmp.Width < 1 || compound.CamBmp.Height < 1) {
    std::snprintf(size, sizeof size, "\"unknown\"");
  } else {
    std::snprintf(size, sizeof size, "(%ix%i)", compound.CamBmp.Width, compound.CamBmp.Height);
  }
  char head[200];
  // The core name is cut at 72 bytes and the year at its last two digits, padded to two places, so
  // 2007 shows as 07. Even with the longest fields the line stays below the 200 bytes of head.
  std::snprintf(head, sizeof head, "(%.72s) \"%.2i%.2i%.2i %.2i:%.2i:%.2i\" camera size: %s name: ",
                coreName.c_str(), t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                size);
  std::u16string text(head, head + std::strlen(head));
  text += u'"';
  if (compound.name[0] != 0) {
    // The search stops at the first zero or at the end of the array, so a name that fills the
    // array without a terminator is read no further.
    text.append(compound.name, std::find(compound.name, std::end(compound.name), u'\0'));
  } else {
    char fallback[40];
    std::snprintf(fallback, sizeof fallback, "Display Compound %i", compound.compoundID);
    text.append(fallback, fallback + std::strlen(fallback));
  }
  text += u'"';
  // An entry starts with 8 bytes of words, each character takes 2 bytes and one place is kept for
  // the terminator. An entry of 408 bytes, for example, would leave (408 - 8) / 2 - 1 = 199
  // characters.
  constexpr size_t kMost = (kCompoundListEntrySize - 8) / 2 - 1;
  if (text.size() > kMost) text.resize(kMost);
  return text;
}

// Turns the compound records of a core, stored back to back as bytes, into the list a GUI control
// shows. Unlike the start methods it returns 1 on success and 0 on failure.
int DescribeCompounds(const std::string& coreName, const std::vector<uint8_t>* compounds,
                      int32_t kindWord, lw::SLWUMA_GUICtrlData* block, int* err) {
  if (compounds == nullptr || block == nullptr) {
    *err = 5;
    return 0;
  }
  constexpr size_t kRecord = sizeof(lw::SLWCalibCompound);
  // The division rounds down, so an incomplete record at the end is left out of the list.
  const auto count = static_cast<int32_t>(compounds->size() / kRecord);
  const int32_t init[3] = {1, count, static_cast<int32_t>(kCompoundListEntrySize)};
  if (lw::CreateGUICtrlInitBuffer(block, kCompoundListType, init, sizeof init) != 1) {
    *err = lw::kErrArrayGrowFailed;
    return 0;
  }
  // The old entries go first, because an empty list creates no new work buffer and would otherwise
  // keep showing them.
  lw::DestroyGUICtrlWorkBuffer(block);
  // Filled with zeros, so each text is terminated without writing a terminator: DescribeCompound
  // leaves at least one character free in the entry.
  std::vector<uint8_t> work(static_cast<size_t>(count) * kCompoundListEntrySize, 0);
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  for (int32_t i = 0; i < count; ++i) {
    // The bytes are copied into a real object because a position in a byte vector need not be
    // aligned for the record.
    std::memcpy(static_cast<void*>(compound.get()), compounds->data() + size_t(i) * kRecord,
                kRecord);
    uint8_t* entry = work.data() + size_t(i) * kCompoundListEntrySize;
    // An entry holds the kind word at byte 0, the position in the list at byte 4 and the text from
    // byte 8.
    std::memcpy(entry, &kindWord, 4);
    std::memcpy(entry + 4, &i, 4);
    const std::u16string text = DescribeCompound(coreName, *compound);
    std::memcpy(entry + 8, text.data(), text.size() * sizeof(char16_t));
  }
  if (!work.empty() &&
      lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(work.size()), work.data()) != 1) {
    *err = lw::kErrArrayGrowFailed;
    return 0;
  }
  *err = 0;
  return 1;
}

namespace {

constexpr int32_t kRoleCoreCalibration = 3;

}  // namespace

std::array<uint8_t, 88> RemoteCoreMember(const std::string& name, int32_t first) {
  // The word goes to byte 0, the name to byte 4 and the kind word to byte 80. At most 71 name
  // bytes are copied, so byte 75 stays 0 and terminates even the longest name.
  std::array<uint8_t, 88> init{};
  std::memcpy(init.data(), &first, 4);
  std::memcpy(init.data() + 4, name.data(), std::min<size_t>(name.size(), 71));
  std::memcpy(init.data() + 80, &kCompoundKindWord, 4);
  return init;
}

int CLWSA_NetCalib::SelectCoreCalibration(int* error) {
  const auto done = [error](int code, int result) {
    if (error != nullptr) *error = code;
    return result;
  };
  // An index past the last core becomes null and is treated like a core that is not connected or
  // has no chosen display: there is nothing to choose, which is result 1 and not a failure.
  SLWNetCalibCoreNode* node = qCoreIndex < remoteCores.size() ? &remoteCores[qCoreIndex] : nullptr;
  if (node == nullptr || node->bConnected == 0 || node->selected.empty()) return done(1, 1);
  {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return done(kErrNetOwnSetNotHeld, -1);
    lw::SLWUMA_GUICtrlData member;
    const auto init = RemoteCoreMember(node->name);
    if (lw::CreateGUICtrlInitBuffer(&member, kRemoteCoreMemberType, init.data(),
                                    static_cast<uint32_t>(init.size())) != 1) {
      return done(37, -1);
    }
    // The core's record: its name, its chosen displays and its position.
    int32_t record[21] = {};
    // The name takes the first 72 bytes, words 0 to 17, with the last byte left at 0; the numbers
    // therefore start at word 18.
    std::memcpy(record, node->name.data(), std::min<size_t>(node->name.size(), 71));
    record[18] = static_cast<int32_t>(node->selected.size());
    record[19] = static_cast<int32_t>(qCoreIndex);
    record[20] = 3;
    const bool written = pOwnDs->WriteLocked(this, kChannelRemoteCoreSelection, record) == 1 &&
                         pOwnDs->WriteLocked(this, kChannelNetCtrlData, &member) == 1;
    // Freed before the result is examined, so the block is released whether or not both writes
    // succeeded.
    member.Free();
    if (!written) return done(74, -1);
    lw::SLWUMA_GUICtrlData* offered = nullptr;
    int err = 0;
    // The list is built straight into the block that lies in the set, so this too must happen
    // under the hold.
    if (pOwnDs->ReadLocked(this, kChannelNetMemberCtrlDataAddress, &offered) != 1 ||
        DescribeCompounds(node->name, &node->compounds, kCompoundKindWord, offered, &err) != 1) {
      // When the address could not be read, DescribeCompounds did not run and err is still 0; 5 is
      // reported then.
      return done(err != 0 ? err : 5, -1);
    }
  }
  // The old agents are stopped only in here, after the set was written. A run without a user gets
  // 1 at this point, with the core's record and list already in the set.
  return StartChoice(this, kCalibChoiceName, kRoleCoreCalibration, kCoreCalibAgentErrors, error);
}

// --- the correction preview ------------------------------------------------------------------------

namespace {

constexpr const char* kCorrectionName = "PA_LWCORR_SC";
constexpr int32_t kPreviewSide = 256;
// What the correction's messages aim at on each core: the super compound.
constexpr int32_t kTargetSuperCompound = 4;
// Render features the preview always asks for.
constexpr uint32_t kPreviewFeatures = 16;

// The record's picture: the super compound's camera picture as 24-bit colour, else white.
bool PreviewPicture(const lw::SLWImage& camera, lw::SLWImage* picture) {
  // A valid description alone is not enough: without a plane there is nothing to convert.
  const bool convertible = lw::SLWImage::IsValid(&camera) && camera.planes.count > 0;
  lw::SLWImageDesc desc;
  // The picture takes the camera's size, or 256 x 256 when there is no usable camera picture.
  const int32_t width = convertible ? camera.desc.Width : kPreviewSide;
  const int32_t height = convertible ? camera.desc.Height : kPreviewSide;
  if (lw::SLWImageDesc::Set(&desc, "preview", width, height, lw::LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(picture, &desc, 1) != 1) {
    return false;
  }
  lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(picture);
  if (plane == nullptr || plane->data == nullptr) return false;
  // A failed conversion is no error: control falls through and the picture becomes white at the
  // camera's size.
  if (convertible &&
      lw::ConvertImage(&picture->desc, plane, camera.planes[0]->data, &camera.desc) == 1) {
    return true;
  }
  // 255 in every byte is white in a 24-bit colour format. This path sets the plane's state itself,
  // as no conversion has filled the plane.
  std::memset(plane->data, 255, plane->size);
  plane->state = 1;
  return true;
}

}  // namespace

// Returns 1 or the error code itself, so the caller must compare with 1. After an error the record
// can be partly filled, and the caller clears it.
int FillCorrectionPreview(const lw::SLWCalibData& super, const std::vector<SLWNetCalibCoreNode>& cores,
                lw::SLWDisplayCorrection* record) {
  lw::SLWDisplayCorrection::Clear(record);
  lw::MakeCalibCompound(&super, &record->compound);
  lw::SLWCorrectionRenderParam& render = record->renderParam;
  // The features available are set to exactly those asked for.
  render.fFeatures = super.MethDesc.fDefRenderFeature | kPreviewFeatures;
  render.fFeaturesAvail = render.fFeatures;
  render.iModeValue = super.MethDesc.bKeepCntRatio;
  render.colorFactors = super.colorAdjustment;
  if (lw::SLWWarpGrid::CopyFrom(&record->grid, &super.VCDef) != 1 ||
      !PreviewPicture(super.CamBmp, &record->image)) {
    return 37;
  }
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0) continue;
    // The super compound is looked up on each core by its creation time. A connected core that
    // lists no entry with that stamp is left out of the preview without an error.
    const lw::SLWRemoteDisplayEntry* listed = FindStampedEntry(core, super.tmCreated);
    if (listed == nullptr) continue;
    auto entry = std::make_unique<lw::SLWRemoteCoreDisplays>();
    std::strncpy(entry->coreName, core.name.c_str(), sizeof entry->coreName - 1);
    // As the correction agent addresses a remote display: through the core's presenter, at
    // the core's number of the super compound.
    entry->stateWords[0] = core.idPresenter;
    // The number is taken from this core's own entry, since another core may list the same
    // compound under a different one.
    entry->stateWords[1] = listed->resID;
    entry->word = kTargetSuperCompound;
    for (const lw::SLWRemoteDisplayEntry& display : core.selected) {
      // On this early return the unique pointer frees the unfinished entry; only the release below
      // passes ownership to the record's list.
      if (entry->displays.PushBack(display) != 1) return lw::kErrArrayGrowFailed;
    }
    record->remoteCores.PushBack(entry.release());
  }
  return 1;
}

int CLWSA_NetCalib::StartNetCorrection(const lw::SLWCalibData& superCompound, int* error) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return -1;
  };
  // Checked first, so a run without a user returns 1 before any agent is stopped or any data is
  // written.
  const bool interactive = (netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0;
  if (!interactive) {
    if (error != nullptr) *error = 1;
    return 1;
  }
  lwos::FILETIME start{};
  // Only the success of the conversion matters here: a start time that is no valid date fails with
  // 5 while the old agents are still running.
  if (!lwos::SystemTimeToFileTime(&startTime, &start)) return fail(5);
  if (processAgents.StopAll(timeout) != 1) return fail(kCorrectionAgentErrors.stop);
  {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return fail(kErrNetOwnSetNotHeld);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      return fail(kErrNetNoAnswer);
    }
    const int filled = FillCorrectionPreview(superCompound, remoteCores, record);
    if (filled != 1) {
      // Cleared while the set is still held, so a partly filled record is not left behind for a
      // later reader.
      lw::SLWDisplayCorrection::Clear(record);
      hold.Unlock(false);
      return fail(filled);
    }
    const SLWCommandPair pair{0, kNetStateGuiMode};
    if (pOwnDs->WriteLocked(this, kChannelCommandKind, &pair) != 1) return fail(74);
  }
  CLWPAP_LWNetCorrection param;
  // The GUI and the test image, the displays opened at level 4, the grid interpolated, no
  // content data set watched.
  const int32_t options[kCorrectionOptionWords] = {1, 0, 0, 0, 1, 4};
  std::copy(std::begin(options), std::end(options), param.vOptions);
  param.iGeomOption = 1;
  param.idWatchSet = -1;
  param.idGuiDS = GuiDataSetId();
  // The ids are assigned the other way round than for the manual adjustment: the remote set is the
  // session's own, in which the record was just filled, and the session set is the network
  // configuration.
  param.idRemoteSet = OwnDataSetId();
  param.idSessionSet = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
  SLWStepAgentStart begin = SessionStart(this, [&](CLWAgent** agent, int* e) {
    return CreateNetCorrectionAgent(kCorrectionName, &param, agent, e);
  });
  begin.stopAll = [] { return 1; };  // stopped above, before the record was filled
  int out = 0;
  // The run flags were already checked at the top, so true is passed here.
  const int started = StartNetStepAgent(true, kCorrectionAgentErrors, begin, &out);
  if (error != nullptr) *error = out;
  return started;
}

}  // namespace LWRunTimeEnvironement
