#pragma once
// Scoped holds of a data set's lock. A hold is taken with CLWDataSet::Lock (directly, or through
// a link with CLWInterOb::Lock) and given back with CLWDataSet::UnlockAndNotify (or
// CLWInterOb::Unlock) when it leaves scope, so that an early return or an exception between the
// two can never leave the data set held. It may be given back earlier, with or without notifying
// the subscribers; a hold is moved, never copied.
#include <cstdint>

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWDataSet;
class CLWInterOb;

class SLWDataSetHold {
 public:
  SLWDataSetHold() = default;
  // Takes a hold at once (see Lock); whether it was had tells IsHeld.
  SLWDataSetHold(CLWDataSet* dataSet, bool exclusive, CLWAgent* agent, uint32_t timeout);
  ~SLWDataSetHold();
  SLWDataSetHold(SLWDataSetHold&& other) noexcept;
  SLWDataSetHold& operator=(SLWDataSetHold&& other) noexcept;
  SLWDataSetHold(const SLWDataSetHold&) = delete;
  SLWDataSetHold& operator=(const SLWDataSetHold&) = delete;

  // Gives back what this object holds, then takes a shared or exclusive hold of dataSet for
  // agent: CLWDataSet::Lock's result (-2 for a null data set); held only when 1.
  int Lock(CLWDataSet* dataSet, bool exclusive, CLWAgent* agent, uint32_t timeout);
  // Takes over a hold that agent already has (taken by a registry helper that locks by name or
  // id), so that it is given back like one taken here. A null data set adopts nothing.
  void Adopt(CLWDataSet* dataSet, CLWAgent* agent);
  // Gives the hold back now, offering the change to the subscribers (but skip) when notify is
  // set: CLWDataSet::UnlockAndNotify's result, -2 when nothing is held.
  int Unlock(bool notify, CLWInterOb* skip = nullptr);
  // Whether leaving scope gives the hold now held back with notification (without by default).
  void SetNotifyOnRelease(bool notify) { notifyOnRelease_ = notify; }

  bool IsHeld() const { return dataSet_ != nullptr; }
  explicit operator bool() const { return IsHeld(); }
  CLWDataSet* DataSet() const { return dataSet_; }

 private:
  CLWDataSet* dataSet_ = nullptr;
  CLWAgent* agent_ = nullptr;
  bool notifyOnRelease_ = false;
};

// A link's access (read, or read and write) held for one scope: taken with CLWInterOb::Lock,
// given back with CLWInterOb::Unlock, which notifies as the link was told to.
class SLWLinkHold {
 public:
  SLWLinkHold() = default;
  // Takes the access at once (see Lock).
  SLWLinkHold(CLWInterOb* link, int32_t mode, uint32_t timeout);
  ~SLWLinkHold();
  SLWLinkHold(SLWLinkHold&& other) noexcept;
  SLWLinkHold& operator=(SLWLinkHold&& other) noexcept;
  SLWLinkHold(const SLWLinkHold&) = delete;
  SLWLinkHold& operator=(const SLWLinkHold&) = delete;

  // Gives back what this object holds, then CLWInterOb::Lock (mode bit 0 read, bit 1 write):
  // its result (-2 for a null link); held only when 1.
  int Lock(CLWInterOb* link, int32_t mode, uint32_t timeout);
  // Takes over an access the link already holds (taken by CLWAgent::LockLinkForRead or
  // LockLinkForWrite, which also drop the link's queued notifications). Null adopts nothing.
  void Adopt(CLWInterOb* link);
  // Gives the access back now: CLWInterOb::Unlock's result, -2 when nothing is held.
  int Unlock();

  bool IsHeld() const { return link_ != nullptr; }
  explicit operator bool() const { return IsHeld(); }
  CLWInterOb* Link() const { return link_; }

 private:
  CLWInterOb* link_ = nullptr;
};

}  // namespace LWRunTimeEnvironement
