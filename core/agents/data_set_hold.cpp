/*
 * Ties a lock on a data set, or access taken through a link, to the lifetime of an object. Each
 * class keeps a plain pointer that is non-null only while something is held, and destructor, move
 * assignment, Lock and Adopt all give up an earlier hold through Unlock. The pointers own nothing,
 * so the data set, agent and link must outlive the hold.
 */
#include "core/agents/data_set_hold.h"

#include <utility>

#include "core/agents/data_set.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

SLWDataSetHold::SLWDataSetHold(CLWDataSet* dataSet, bool exclusive, CLWAgent* agent,
                               uint32_t timeout) {
  Lock(dataSet, exclusive, agent, timeout);
}

SLWDataSetHold::~SLWDataSetHold() {
  Unlock(notifyOnRelease_);
}

SLWDataSetHold::SLWDataSetHold(SLWDataSetHold&& other) noexcept
    : dataSet_(std::exchange(other.dataSet_, nullptr)),
      agent_(std::exchange(other.agent_, nullptr)),
      notifyOnRelease_(std::exchange(other.notifyOnRelease_, false)) {}

SLWDataSetHold& SLWDataSetHold::operator=(SLWDataSetHold&& other) noexcept {
  if (this != &other) {
    // The old hold goes back under its own notify setting, before the setting of the incoming hold
    // replaces it.
    Unlock(notifyOnRelease_);
    dataSet_ = std::exchange(other.dataSet_, nullptr);
    agent_ = std::exchange(other.agent_, nullptr);
    notifyOnRelease_ = std::exchange(other.notifyOnRelease_, false);
  }
  return *this;
}

int SLWDataSetHold::Lock(CLWDataSet* dataSet, bool exclusive, CLWAgent* agent, uint32_t timeout) {
  // Releasing first means a failed Lock leaves this object empty, not with its earlier hold.
  Unlock(notifyOnRelease_);
  if (dataSet == nullptr) return -2;
  const int locked = dataSet->Lock(exclusive, agent, timeout);
  if (locked == 1) Adopt(dataSet, agent);
  return locked;
}

void SLWDataSetHold::Adopt(CLWDataSet* dataSet, CLWAgent* agent) {
  Unlock(notifyOnRelease_);
  if (dataSet == nullptr) return;
  dataSet_ = dataSet;
  agent_ = agent;
}

// Empties the object before the release call, so a second Unlock or the destructor finds nothing
// and returns -2.
int SLWDataSetHold::Unlock(bool notify, CLWInterOb* skip) {
  CLWDataSet* const dataSet = std::exchange(dataSet_, nullptr);
  // Reset even when nothing was held. Lock and Adopt pass through here, so SetNotifyOnRelease
  // counts only when called after them.
  notifyOnRelease_ = false;
  if (dataSet == nullptr) return -2;
  return CLWDataSet::UnlockAndNotify(std::exchange(agent_, nullptr), dataSet, skip, notify);
}

SLWLinkHold::SLWLinkHold(CLWInterOb* link, int32_t mode, uint32_t timeout) {
  Lock(link, mode, timeout);
}

SLWLinkHold::~SLWLinkHold() {
  Unlock();
}

SLWLinkHold::SLWLinkHold(SLWLinkHold&& other) noexcept
    : link_(std::exchange(other.link_, nullptr)) {}

SLWLinkHold& SLWLinkHold::operator=(SLWLinkHold&& other) noexcept {
  if (this != &other) {
    Unlock();
    link_ = std::exchange(other.link_, nullptr);
  }
  return *this;
}

int SLWLinkHold::Lock(CLWInterOb* link, int32_t mode, uint32_t timeout) {
  Unlock();
  if (link == nullptr) return -2;
  const int locked = link->Lock(mode, timeout);
  if (locked == 1) link_ = link;
  return locked;
}

void SLWLinkHold::Adopt(CLWInterOb* link) {
  // The link passed in must not be the one held here, as its access would be given up before it is
  // recorded again.
  Unlock();
  link_ = link;
}

int SLWLinkHold::Unlock() {
  CLWInterOb* const link = std::exchange(link_, nullptr);
  return link != nullptr ? link->Unlock() : -2;
}

}  // namespace LWRunTimeEnvironement
