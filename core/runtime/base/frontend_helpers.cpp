#include "core/runtime/base/frontend_helpers.h"

#include <new>

namespace lw {

namespace {

template <typename T>
int EnsureBuffer(T** buffer, uint32_t n, uint32_t* capacity) {
  if (buffer == nullptr || capacity == nullptr) return 0;
  if (n == 0) {
    delete[] * buffer;
    *buffer = nullptr;
    *capacity = 0;
    return 1;
  }
  if (*buffer != nullptr && *capacity >= n) return 1;
  delete[] * buffer;
  *buffer = new (std::nothrow) T[n];
  *capacity = *buffer != nullptr ? n : 0;
  return *buffer != nullptr ? 1 : 0;
}

}  // namespace

int EnsureWideBuffer(char16_t** buffer, uint32_t n, uint32_t* capacity) {
  return EnsureBuffer(buffer, n, capacity);
}

int EnsureByteBuffer(char** buffer, uint32_t n, uint32_t* capacity) {
  return EnsureBuffer(buffer, n, capacity);
}

void FreeCompletionObject(SLWCompletion* completion) {
  if (completion == nullptr) return;
  completion->Close();
  completion->timeout = kInfiniteTimeout;
  completion->result = 0;
  delete completion;
}

double* MatMul3x3T(double* result, const double* q, const double* r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      result[3 * i + j] = q[i] * r[j] + q[3 + i] * r[3 + j] + q[6 + i] * r[6 + j];
    }
  }
  return result + 9;
}

}  // namespace lw
