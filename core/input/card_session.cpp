/*
 * Each of the three methods waits for the session lock up to the caller's limit, goes on whether
 * or not it was had, and signals the event again only when its own wait consumed it.
 */
#include "core/input/card_session.h"

namespace lw {

int32_t SLWCardSession::GetSignal(uint32_t waitMs) {
  if (iState != 1 && iState != 2) return 0;
  const bool taken = lock.Wait(waitMs) == 1;
  const int32_t signal = iSignal;
  if (taken) lock.Set();
  return signal;
}

int SLWCardSession::PopNotification(SLWCardNotification* out, uint32_t waitMs) {
  const bool taken = lock.Wait(waitMs) == 1;
  int result = 0;
  if (out != nullptr && qCount > 0 && notifications != nullptr && qCapacity > 0) {
    *out = notifications[iHead];
    // With a capacity of 3, a head of 2 goes back to 0.
    iHead = iHead + 1 >= qCapacity ? 0 : iHead + 1;
    if (--qCount == 0) iHead = 0;
    result = 1;
  }
  if (taken) lock.Set();
  return result;
}

void SLWCardSession::SetInput(int32_t input, uint32_t waitMs) {
  const bool taken = lock.Wait(waitMs) == 1;
  if (input != iInput && IsValidImageDesc(&imageDesc) && applyFormat != nullptr) {
    applyFormat(this, input);
  }
  iInput = input;
  if (taken) lock.Set();
}

}  // namespace lw
