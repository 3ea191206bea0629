#include "platform/rig/virtual_rig.h"

#include <gtest/gtest.h>

namespace lwos::rig {
namespace {

TEST(RigModel, DefaultRigIsValid) {
  std::string error;
  auto rig = VirtualRig::Create(DefaultRig(), &error);
  ASSERT_NE(rig, nullptr) << error;
}

}  // namespace
}  // namespace lwos::rig
