/*
 * Holds a pointer to the driver table in use, which starts at a built-in table whose functions all
 * report failure, so callers need no null check.
 */
#include "platform/capture/card_driver.h"

namespace lwos::capture {
namespace {

uint32_t NotLoaded() {
  return kCardNotAvailable;
}
uint32_t NoInputs(uint32_t* count) {
  // A caller that looks only at the count then sees no inputs.
  if (count != nullptr) *count = 0;
  return kCardNotAvailable;
}
uint32_t NoSet(CardHandle, int32_t, int32_t) {
  return kCardNoHandle;
}
uint32_t NoSet6(CardHandle, const int32_t*) {
  return kCardNoHandle;
}
uint32_t NoSize(CardHandle, int32_t, int32_t) {
  return kCardNoHandle;
}
uint32_t NoGet(CardHandle, CardValueKind, int32_t, int32_t*) {
  return kCardNoHandle;
}
uint32_t NoGetMany(CardHandle, CardValueKind, int32_t*) {
  return kCardNoHandle;
}
uint32_t NoGetSize(CardHandle, int32_t*, int32_t*) {
  return kCardNoHandle;
}

// Entries are positional and must follow the field order of CardDriver.
const CardDriver kAbsentDriver = {&NotLoaded, &NoInputs, &NoSet,     &NoSet6,    &NoSet6,
                                  &NoSize,    &NoGet,    &NoGetMany, &NoGetMany, &NoGetSize};
const CardDriver* gDriver = &kAbsentDriver;

}  // namespace

const CardDriver& CurrentCardDriver() {
  return *gDriver;
}

// Stores the pointer, not a copy, so the table must outlive its use. Passing the returned pointer
// back restores the earlier driver.
const CardDriver* SetCardDriver(const CardDriver* driver) {
  const CardDriver* previous = gDriver;
  gDriver = driver != nullptr ? driver : &kAbsentDriver;
  return previous;
}

}  // namespace lwos::capture
