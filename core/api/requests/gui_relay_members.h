#pragma once
// Building the members of a GUI relay's interaction: for each member the relay reads one channel
// of the entry's source data set and converts the value into a control-data block of the entry's
// control type. BuildMembers walks the members of an interaction type (how many, which entries,
// which mode words are forced); InitMemberFromEntry makes a member's first fill;
// UpdateMemberFromChannel converts a later change of the source into the existing member.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/script_progress.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWInterOb;

// Size of one entry of a list member's work buffer: two words, a 260-character wide text, two
// words.
inline constexpr uint32_t kGuiListEntrySize = 536;
// Image members are refreshed at most this often.
inline constexpr uint32_t kImageRefreshMs = 30;

// What list channels (8, 10, 16, 17) deliver: the data set's records in place.
struct SLWRecordListView {
  const void* records = nullptr;
  uint32_t count = 0;
  uint32_t recordSize = 0;  // 800 (channel 8), 1460 (10), sizeof(SLWDeviceInfo) (16, 17)
};

// What channel 86 delivers: the threshold as a fraction, and the counted threshold.
struct SLWThresholdControl {
  float value = 0.0f;
  int32_t count = 0;
  int32_t total = 0;
};

// What the conversions need from their relay: the reader for channel calls, the lock time-out,
// the image tuning values and the flag that says whether an update changed the member.
struct SLWMemberBuildContext {
  CLWAgent* reader = nullptr;
  uint32_t timeout = 5000;
  lw::SLWDataDistributionOptions imageTransport;
  bool changed = true;  // cleared when an update decided to skip an image refresh
  // Set when an update added to what the member held (a history) instead of replacing it: a
  // copy of the member made earlier no longer stands for it.
  bool appended = false;
};

// Appends a script host's progress record to its history member (control type 65): 1, else a
// failure. The scripting library, above this one, installs it when its classes are registered;
// until then a history member cannot be built.
using ScriptHistoryWriter = int (*)(lw::SLWUMA_GUICtrlData* history,
                                    const lw::SLWSWS_ScriptProgress& record);
void SetScriptHistoryWriter(ScriptHistoryWriter writer);

// Fills members from request: 1 built, -1 failure, 0 for an interaction type without a build.
int BuildMembers(SLWMemberBuildContext* context, const SLWGuiDataRequest& request,
                 GUICtrlDataArray* members);
// First fill of member from entry (the source data set held by the caller): 1 done, 0 channel
// not readable, -1 no buffer, null pointers or a failed conversion.
int InitMemberFromEntry(SLWMemberBuildContext* context, lw::SLWUMA_GUICtrlData* member,
                        const SLWGuiDataEntry& entry);
// Converts channel of source (held for reading) into member: 1 done or nothing to do, 0 failure.
int UpdateMemberFromChannel(SLWMemberBuildContext* context, CLWDataSet* source, uint32_t channel,
                            lw::SLWUMA_GUICtrlData* member);

// The integer factor by which an image of width x height is reduced towards minWidth x
// minHeight (sizes below 100 count as 100); at least 1.
int32_t ImageDownScaleFactor(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight);
// An image into an image member: header (1064 bytes for one channel, else 40) and pixels in the
// work buffer, plain, downscaled (bDownScale) or, for the camera channel, floats to 8 bits. The
// update form skips refreshes closer than 30 ms (context->changed cleared). 1, first fill -1
// and update 0 on failure.
int ConvertImageToMember(SLWMemberBuildContext* context, lw::SLWUMA_GUICtrlData* member,
                         const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* plane,
                         bool cameraChannel, bool first);

}  // namespace LWRunTimeEnvironement
