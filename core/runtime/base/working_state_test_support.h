#pragma once
// Checks of the working-state initialisers: a state's defaults must hold for a new state and for
// one whose every byte was overwritten and that was then initialised again (the agent's release
// hook runs the same initialiser over a used state).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace lw::testing {

// Overwrites every byte of a plain state with a pattern that is no default of any field.
template <typename State>
void SpoilBytes(State* state) {
  static_assert(std::is_trivially_copyable_v<State>, "only plain states can be spoiled bytewise");
  std::memset(static_cast<void*>(state), 0xA5, sizeof(State));
}

// Runs check over a new state and over a spoiled, re-initialised one, each under its own trace.
template <typename State, typename Check>
void ExpectDefaultsFreshAndReinitialised(Check check) {
  {
    SCOPED_TRACE("fresh");
    auto fresh = std::make_unique<State>();
    check(*fresh);
  }
  {
    SCOPED_TRACE("spoiled, then initialised again");
    auto spoiled = std::make_unique<State>();
    SpoilBytes(spoiled.get());
    spoiled->Init();
    check(*spoiled);
  }
}

// Runs check over a new state and over a used one (spoil fills it as an agent would, planes,
// arrays and buffers included) that was initialised again. For states that hold storage and
// cannot be spoiled bytewise.
template <typename State, typename Spoil, typename Check>
void ExpectDefaults(Spoil spoil, Check check) {
  {
    SCOPED_TRACE("fresh");
    auto fresh = std::make_unique<State>();
    check(*fresh);
  }
  {
    SCOPED_TRACE("used, then initialised again");
    auto used = std::make_unique<State>();
    spoil(*used);
    used->Init();
    check(*used);
  }
}

}  // namespace lw::testing
