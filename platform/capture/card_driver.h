#pragma once
// The capture-card driver interface the capture-card inputs call: loading the driver, counting
// the inputs, and setting and reading an input's signal parameters. This platform has no
// capture-card driver: the built-in driver cannot be loaded and answers every call on an input
// with "no input handle" (0x01160008). Tests install a driver of their own.
#include <cstdint>

namespace lwos::capture {

using CardHandle = uint32_t;  // 0: no input

inline constexpr uint32_t kCardOk = 0;
inline constexpr uint32_t kCardNoHandle = 0x01160008;
inline constexpr uint32_t kCardNotAvailable = 0x01160001;

// The value kinds of a read.
enum class CardValueKind : int32_t { Current = 0, Default = 1, Minimum = 2, Maximum = 3 };

// The parameters with a setter and a getter of their own, by their place in the parameter set.
struct CardDriver {
  // kCardOk when the driver is loaded; the built-in one answers kCardNotAvailable.
  uint32_t (*load)();
  uint32_t (*inputCount)(uint32_t* count);
  uint32_t (*setValue)(CardHandle handle, int32_t parameter, int32_t value);
  // Offsets red, green, blue, then gains red, green, blue.
  uint32_t (*setColourBalance)(CardHandle handle, const int32_t values[6]);
  // Top, left, width, height.
  uint32_t (*setCropping)(CardHandle handle, const int32_t values[4]);
  uint32_t (*setOutputSize)(CardHandle handle, int32_t width, int32_t height);
  uint32_t (*getValue)(CardHandle handle, CardValueKind kind, int32_t parameter, int32_t* value);
  uint32_t (*getColourBalance)(CardHandle handle, CardValueKind kind, int32_t values[6]);
  uint32_t (*getCropping)(CardHandle handle, CardValueKind kind, int32_t values[4]);
  uint32_t (*getOutputSize)(CardHandle handle, int32_t* width, int32_t* height);
};

// The driver in use: the built-in one unless a test installed another.
const CardDriver& CurrentCardDriver();
// Installs a driver (null: the built-in one again); the previous one. Set before any card is
// opened.
const CardDriver* SetCardDriver(const CardDriver* driver);

}  // namespace lwos::capture
