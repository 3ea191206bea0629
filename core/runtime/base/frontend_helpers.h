#pragma once
// Small helpers of the front-end object and of the agents that share its code: growable text
// buffers, the disposal of a completion object made on the heap, a name kept in both its 8-bit
// and its wide form, and the product of a transposed 3 x 3 matrix with another. None of them
// locks; the front-end object's callers hold its lock.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/runtime/base/events.h"
#include "platform/os/utf_text.h"

namespace lw {

// Makes *buffer hold at least n UTF-16 characters. n = 0 frees it (null, capacity 0) and gives
// 1; a buffer with room for n stays as it is (1); otherwise the old buffer is freed (its
// contents are not kept) and a new one of n characters is made: 1 with capacity n, or 0 with
// null and capacity 0 when there is no memory. 0 without buffer or capacity word.
int EnsureWideBuffer(char16_t** buffer, uint32_t n, uint32_t* capacity);
// The same for n bytes.
int EnsureByteBuffer(char** buffer, uint32_t n, uint32_t* capacity);

// Closes the completion's event when it has one, leaves its words at {no event, no tag, no
// payload, time-out 0xFFFFFFFF, result 0} and frees the object (made with new). Nothing for null.
void FreeCompletionObject(SLWCompletion* completion);

// Stores name in the holder's 72-character 8-bit name (at most 72 bytes of it; a name that
// fills the field has no terminator, as fixed names may) and its wide form in the 72-character
// wide name (decoded from the same bytes, at most 72 units). Without a name both become empty.
template <typename Holder>
void SetNameNarrowWide(Holder* holder, const char* name) {
  static_assert(sizeof(holder->name) == 72 && sizeof(holder->wideName) == 72 * sizeof(char16_t));
  if (holder == nullptr) return;
  std::memset(holder->name, 0, sizeof(holder->name));
  std::memset(holder->wideName, 0, sizeof(holder->wideName));
  if (name == nullptr) return;
  const size_t length = strnlen(name, sizeof(holder->name));
  std::memcpy(holder->name, name, length);
  const std::u16string wide = lwos::Utf8ToUtf16(std::string_view(name, length));
  const size_t units = wide.size() < 72 ? wide.size() : 72;
  std::memcpy(holder->wideName, wide.data(), units * sizeof(char16_t));
}

// result = transpose(q) * r for 3 x 3 matrices of doubles stored row by row:
// result[i][j] = q[0][i] r[0][j] + q[1][i] r[1][j] + q[2][i] r[2][j]. Returns result + 9. The
// result may not overlap q or r.
double* MatMul3x3T(double* result, const double* q, const double* r);

}  // namespace lw
