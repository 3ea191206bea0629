#pragma once
// The XML layer's error: the exception that a failed DOM call or a failed raising conversion
// throws. It carries the DOM's error code (an HRESULT with its Windows value, since readers and
// logs compare against those numbers).
#include <cstdint>
#include <exception>

#include "platform/os/com.h"

namespace lwos::xml {

using lwos::E_INVALIDARG;
using lwos::E_OUTOFMEMORY;
using lwos::E_POINTER;
using lwos::HRESULT;
using lwos::S_OK;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);

class DomError : public std::exception {
 public:
  explicit DomError(HRESULT code) noexcept : code_(code) {}
  HRESULT Error() const noexcept { return code_; }
  const char* what() const noexcept override;

 private:
  HRESULT code_;
};

}  // namespace lwos::xml
