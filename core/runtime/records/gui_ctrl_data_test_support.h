#pragma once
// A control-data block for converter tests: made with a type's init buffer, freed at the end,
// with typed access to its init layout and buffers of exact lengths (so that a read past one is
// caught by the address sanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/gui_converters.h"

namespace lw::testing {

struct CtrlBlock : SLWUMA_GUICtrlData {
  explicit CtrlBlock(int32_t type = 0) {
    if (type != 0) {
      EXPECT_EQ(CreateGUICtrlInitBuffer(this, type, nullptr, 0), 1);
    }
  }
  ~CtrlBlock() { Free(); }
  template <typename T>
  T Init() const {
    T t{};
    EXPECT_TRUE(ReadCtrlInit(*this, &t));
    return t;
  }
  template <typename T>
  void SetInit(const T& t) {
    EXPECT_TRUE(WriteCtrlInit(this, t));
  }
  // A work buffer of exactly n bytes.
  void SetWork(const void* bytes, uint32_t n) {
    DestroyGUICtrlWorkBuffer(this);
    ASSERT_EQ(CreateGUICtrlWorkBuffer(this, n, bytes), 1);
  }
  // An init buffer of exactly n bytes holding the first n bytes of the current one.
  void ShortenInit(uint32_t n) {
    uint8_t* shorter = AllocCtrlDataBuffer(n);
    std::memcpy(shorter, initBuffer, n);
    FreeCtrlDataBuffer(initBuffer);
    initBuffer = shorter;
    initSize = n;
  }
};

}  // namespace lw::testing
