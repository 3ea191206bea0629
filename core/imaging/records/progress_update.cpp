// The locked progress update of a display's content record.
#include "core/imaging/records/progress_update.h"

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/records/dx_content.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::CLWInterOb;
using LWRunTimeEnvironement::SLWDataSetHold;
using LWRunTimeEnvironement::SLWDxContent;
using LWRunTimeEnvironement::SLWLinkHold;

constexpr LWRunTimeEnvironement::LWDataSetChannel kContentRecordChannel = 113;
constexpr int32_t kLinkWrite = 2;

// The drawn record is shown from its image's planes.
void MarkShown(SLWDxContent* record) {
  // Draw calls this only after a stage was drawn, so a failed step leaves the record's change,
  // source and image words as they were.
  record->fChanged = LWRunTimeEnvironement::kContentImageChanged;
  record->tSource = LWRunTimeEnvironement::kContentSourcePlanes;
  record->fImage = 0;
}

// A null record means that the read found none: both callers preset the pointer to null and test
// nothing else about the read.
bool Draw(SLWDxContent* record, SLWProgressState* state, const char* text) {
  if (record == nullptr || DrawProgressStep(&record->image, state, text) != 1) return false;
  MarkShown(record);
  return true;
}

int UpdateDataSet(CLWDataSet* dataSet, SLWProgressState* state, const char* text) {
  CLWAgent* agent = state->agent;
  // This look at the writer comes before the lock so that a data set held by another agent gives 0
  // at once instead of using up the time-out. A writer equal to the state's own agent passes. The
  // value is only a snapshot; the lock below is what protects the record.
  const CLWAgent* writer = dataSet->pWriter.load(std::memory_order_acquire);
  if (!dataSet->IsStarted() || (writer != nullptr && writer != agent)) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(dataSet, true, agent, static_cast<uint32_t>(state->timeout)) != 1) return 0;
  // Stopped while this call waited for the lock.
  if (!dataSet->IsStarted()) return 0;
  SLWDxContent* record = nullptr;
  dataSet->ReadLocked(agent, kContentRecordChannel, &record);
  // Notification is requested only once the drawing succeeded, and each earlier return leaves the
  // request unmade. Keep that order, or subscribers would be told of a picture that did not
  // change.
  if (!Draw(record, state, text)) return 0;  // released without telling anyone
  hold.SetNotifyOnRelease(true);
  return 1;
}

int UpdateLink(CLWInterOb* link, SLWProgressState* state, const char* text) {
  SLWLinkHold hold;
  if (hold.Lock(link, kLinkWrite, static_cast<uint32_t>(state->timeout)) != 1) return 0;
  SLWDxContent* record = nullptr;
  link->Read(kContentRecordChannel, &record);
  // The link path works the other way round from the data set path: success needs no further call,
  // while failure has to discard the notification explicitly before the hold goes out of scope.
  if (!Draw(record, state, text)) {
    // Released without telling anyone.
    link->DiscardNotify();
    return 0;
  }
  return 1;
}

}  // namespace

int UpdateProgressImage(SLWProgressState* state, const char* text) {
  if (IsProgressStateReady(state) != 1) return 0;
  // The target's run-time type picks the path. A null target fails both casts and ends in 0.
  if (auto* dataSet = dynamic_cast<CLWDataSet*>(state->target)) {
    return UpdateDataSet(dataSet, state, text);
  }
  if (auto* link = dynamic_cast<CLWInterOb*>(state->target)) return UpdateLink(link, state, text);
  return 0;
}

}  // namespace lw
