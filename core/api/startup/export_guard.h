#pragma once
// Nothing thrown inside the core leaves it through an export: the work of every export runs under
// one of these guards. Memory that ran out gives error 30, any other exception error 113, and the
// export answers its failure value. Data-set holds are scoped objects, so by the time the answer
// is given the unwinding has let go of every lock the work took.
#include <new>
#include <type_traits>

#include "core/runtime/base/error_numbers.h"

namespace lw {

// The error number of the exception being handled; call it only inside a catch block.
inline int CaughtExceptionError() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return kErrAllocationFailed;
  } catch (...) {
    return kErrExceptionCaught;
  }
}

// body's answer, or failed with the exception's error number in *err.
template <typename Result, typename Body>
Result GuardExport(int* err, Result failed, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    SetError(err, CaughtExceptionError());
    return failed;
  }
}

// For the exports that answer nothing.
template <typename Body>
void GuardExport(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// For the exports whose answer is an error number (0 done): the exception's number.
template <typename Body>
int GuardErrorExport(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return CaughtExceptionError();
  }
}

}  // namespace lw
