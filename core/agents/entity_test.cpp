/*
 * Exercises the entity base on its own, together with its parameter object and the exception
 * guard. The fixture prepares a parameter that Create accepts, and the tests then spoil single
 * values and repair them. Since the base leaves the created and started states to concrete
 * classes, the tests write lifeState themselves in their place.
 */
#include "core/agents/entity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "core/api/core_runtime.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

class TestParam : public CLWParam {
 public:
  // paramType stays -1, which does not matter here because the base Create checks neither type nor
  // kind.
  TestParam() { paramKind = kEntityKindLink; }
};

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    param.core = &runtime;
    param.entityId = 42;
    param.timeout = 500;
    ASSERT_TRUE(param.SetName("LINK_A"));
  }
  // Declared before the entity, so the runtime object and the parameter are destroyed after it and
  // its core pointer does not dangle.
  lw::SLWCoreRuntime runtime;
  TestParam param;
  CLWEntity entity;
};

TEST_F(EntityTest, WalksThroughItsLifeStates) {
  ASSERT_EQ(entity.Create(&param), 1);
  EXPECT_EQ(param.error, 0);
  EXPECT_EQ(entity.entityId, 42);
  EXPECT_EQ(entity.core, &runtime);
  EXPECT_EQ(entity.timeout, 500u);
  EXPECT_STREQ(entity.name, "LINK_A");
  EXPECT_NE(entity.haltEvent.event, nullptr);
  EXPECT_NE(entity.entityLock.event, nullptr);
  EXPECT_NE(entity.timeStamp, -1);
  // The concrete class sets the life states; the base only checks them.
  int error = -7;
  EXPECT_EQ(entity.Start(&error), 0);
  EXPECT_EQ(error, lw::kErrWrongLifeState);
  entity.lifeState = kLifeCreated;
  EXPECT_EQ(entity.Start(&error), 1);
  EXPECT_EQ(error, 0);
  // A zero time-out only polls: WAIT_TIMEOUT means the event is reset, WAIT_OBJECT_0 after the
  // halt means it is signalled.
  EXPECT_EQ(lwos::WaitForSingleObject(entity.haltEvent.event, 0), lwos::WAIT_TIMEOUT);
  entity.lifeState = kLifeStarted;
  entity.activity = kActivityActive;
  EXPECT_EQ(entity.Halt(100), 1);
  EXPECT_EQ(entity.lifeState, kLifeCreated);
  EXPECT_EQ(entity.activity, kActivityNotRunning);
  EXPECT_EQ(lwos::WaitForSingleObject(entity.haltEvent.event, 0), lwos::WAIT_OBJECT_0);
  EXPECT_EQ(entity.Release(), 1);
  EXPECT_EQ(entity.lifeState, kLifeEmpty);
  EXPECT_EQ(entity.entityId, -1);
  EXPECT_EQ(entity.core, nullptr);
  EXPECT_EQ(entity.name[0], '\0');
  EXPECT_EQ(entity.haltEvent.event, nullptr);
  EXPECT_EQ(entity.entityLock.event, nullptr);
}

TEST_F(EntityTest, CreateRefusesWrongStateAndBadParameters) {
  // Without a parameter there is nowhere to store an error number, so the result is the only sign.
  EXPECT_EQ(entity.Create(nullptr), -1);

  param.core = nullptr;
  EXPECT_EQ(entity.Create(&param), -1);
  EXPECT_EQ(param.error, lw::kErrBadArgument);
  param.core = &runtime;

  // Written directly because SetName would refuse such a text; Create has to notice the missing
  // terminator itself.
  std::memset(param.name, 'x', sizeof(param.name));  // no terminator
  EXPECT_EQ(entity.Create(&param), -1);
  EXPECT_EQ(param.error, lw::kErrBadRequest);
  // The events are made before the name is checked, so a null handle shows that the failing create
  // released them again.
  EXPECT_EQ(entity.haltEvent.event, nullptr) << "a failed create leaves nothing behind";
  ASSERT_TRUE(param.SetName("LINK_A"));

  // This success also proves that the failed attempts left the entity empty, since any other life
  // state would be refused.
  ASSERT_EQ(entity.Create(&param), 1);
  entity.lifeState = kLifeCreated;
  // A different id would show up in the entity if the refused create copied anything.
  param.entityId = 7;
  EXPECT_EQ(entity.Create(&param), 0);
  EXPECT_EQ(param.error, lw::kErrWrongLifeState);
  EXPECT_EQ(entity.entityId, 42) << "a refused create changes nothing";
}

TEST_F(EntityTest, FlagsChooseTheEvents) {
  param.bHaltEvent = 0;
  param.bEntityLock = 0;
  ASSERT_EQ(entity.Create(&param), 1);
  EXPECT_EQ(entity.haltEvent.event, nullptr);
  EXPECT_EQ(entity.entityLock.event, nullptr);
}

TEST(ParamTest, ResetRestoresDefaults) {
  TestParam param;
  lw::SLWCoreRuntime runtime;
  // The fields are moved away from their defaults first, so that the checks after Reset cannot
  // pass by chance.
  param.core = &runtime;
  param.error = 9;
  param.entityId = 3;
  param.bHaltEvent = 0;
  param.timeout = 5;
  ASSERT_TRUE(param.SetName("X"));
  EXPECT_EQ(param.Reset(), 1);
  EXPECT_EQ(param.error, 0);
  EXPECT_EQ(param.entityId, -1);
  EXPECT_EQ(param.core, nullptr);
  EXPECT_EQ(param.bHaltEvent, 1);
  EXPECT_EQ(param.bEntityLock, 1);
  EXPECT_EQ(param.timeout, lw::kInfiniteTimeout);
  EXPECT_EQ(param.name[0], '\0');
  EXPECT_EQ(param.IsValid(), 0);
  EXPECT_FALSE(param.SetName(nullptr));
}

TEST(RunGuardedTest, AnEscapingExceptionBecomes113) {
  int error = 0;
  EXPECT_EQ(RunGuarded([] { return 1; }, &error), 1);
  EXPECT_EQ(error, 0);
  // The catch-all takes any thrown type, here a standard exception and then a plain int. With a
  // null error pointer, -1 is all the caller gets.
  EXPECT_EQ(RunGuarded([]() -> int { throw std::runtime_error("hook"); }, &error), -1);
  EXPECT_EQ(error, lw::kErrExceptionCaught);
  EXPECT_EQ(RunGuarded([]() -> int { throw 5; }, nullptr), -1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
