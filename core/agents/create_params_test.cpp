/*
 * Tests the agent create parameter's defaults, validity check and two resets, then the type check
 * and the instance names. Two small classes with different type numbers stand for concrete
 * parameter classes, and FillLikeFactory brings an object into a valid state from which the tests
 * start. The core object, data set and agent pointers are mere addresses that the tests compare or
 * count but do not follow.
 */
#include "core/agents/create_params.h"

#include <gtest/gtest.h>

#include <string>

namespace LWRunTimeEnvironement {
namespace {

// A static's address is non-null and the same on every call, so a test can compare p.core with a
// later FakeCore().
lw::SLWCoreRuntime* FakeCore() {
  static int anchor;
  return reinterpret_cast<lw::SLWCoreRuntime*>(&anchor);
}

// Sets its type in the constructor as the concrete classes do, which lets the tests see that no
// reset changes it.
class TestParam : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 77;
  TestParam() { paramType = kType; }
};

// Differs from TestParam only in its number, so a refusal can come from nothing but the type
// check.
class OtherParam : public CLWAgentCreateParam {
 public:
  static constexpr int32_t kType = 78;
  OtherParam() { paramType = kType; }
};

// A parameter as the factory leaves it: id, core object and one subscription.
void FillLikeFactory(CLWAgentCreateParam& p) {
  // The ASSERT macros require a void function, and a failure here ends this helper, not the test
  // that called it.
  ASSERT_TRUE(p.SetName("PA_TEST"));
  p.entityId = 1004;
  p.core = FakeCore();
  p.timeout = 500;
  // Not zero, so that a reset that keeps the error word can be told from one that clears it.
  p.error = 7;
  // The object's own address serves as a non-null data set pointer. One data set goes with one
  // record below, as IsValid demands equal counts.
  ASSERT_EQ(p.vSubscribeSets.PushBack(reinterpret_cast<CLWDataSet*>(&p)), 1);
  ASSERT_EQ(p.vNotifyParams.PushBack(SLWNotifyParam{8, 1, 0, 0}), 1);
  p.pParent = reinterpret_cast<CLWAgent*>(&p);
  p.fControllerFlags = 3;
}

TEST(AgentCreateParamTest, StartsAsAnAgentParameterWithoutEntityLockAndRoomForFiveRecords) {
  CLWAgentCreateParam p;
  EXPECT_EQ(p.paramType, -1);
  EXPECT_EQ(p.paramKind, kEntityKindAgent);
  EXPECT_EQ(p.bHaltEvent, 1);
  EXPECT_EQ(p.bEntityLock, 0);
  EXPECT_EQ(p.entityId, -1);
  EXPECT_EQ(p.timeout, lw::kInfiniteTimeout);
  EXPECT_EQ(p.vNotifyParams.Count(), 0);
  // A lower bound, as the array may reserve more than it was asked for.
  EXPECT_GE(p.vNotifyParams.capacity, 5u);
  EXPECT_EQ(p.pParent, nullptr);
  EXPECT_EQ(p.fControllerFlags, 0);
  EXPECT_EQ(p.IsValid(), 0) << "no id and no core object yet";
}

TEST(AgentCreateParamTest, IsValidRefusesEachMissingPiece) {
  // Each case breaks one condition of an otherwise valid object, so a failure names the check that
  // is missing.
  struct Case {
    const char* what;
    void (*spoil)(CLWAgentCreateParam&);
  };
  const Case cases[] = {
      {"no entity id", [](CLWAgentCreateParam& p) { p.entityId = -1; }},
      {"no halt event", [](CLWAgentCreateParam& p) { p.bHaltEvent = 0; }},
      {"entity lock asked", [](CLWAgentCreateParam& p) { p.bEntityLock = 1; }},
      {"no core object", [](CLWAgentCreateParam& p) { p.core = nullptr; }},
      {"a data set without notification record",
       [](CLWAgentCreateParam& p) { p.vNotifyParams.count = 0; }},
  };
  {
    // The unspoiled object must pass first; otherwise the refusals below would prove nothing.
    TestParam p;
    FillLikeFactory(p);
    EXPECT_EQ(p.IsValid(), 1);
  }
  for (const Case& c : cases) {
    TestParam p;
    FillLikeFactory(p);
    c.spoil(p);
    EXPECT_EQ(p.IsValid(), 0) << c.what;
  }
}

TEST(AgentCreateParamTest, PartialResetKeepsTheEntityFieldsAndFullResetRestoresThem) {
  TestParam p;
  FillLikeFactory(p);
  const uint32_t room = p.vNotifyParams.capacity;
  // Set by hand because the constructor leaves it 0, and the partial reset could not be seen to
  // clear it.
  p.bEntityLock = 1;

  EXPECT_EQ(p.Reset(false), 1);
  EXPECT_EQ(p.vSubscribeSets.Count(), 0);
  EXPECT_EQ(p.vNotifyParams.Count(), 0);
  EXPECT_EQ(p.vNotifyParams.capacity, room) << "emptying keeps the room";
  EXPECT_EQ(p.bEntityLock, 0);
  EXPECT_EQ(p.pParent, nullptr);
  EXPECT_EQ(p.fControllerFlags, 0);
  EXPECT_STREQ(p.name, "PA_TEST");
  EXPECT_EQ(p.entityId, 1004);
  EXPECT_EQ(p.core, FakeCore());
  EXPECT_EQ(p.error, 7);
  EXPECT_EQ(p.paramType, TestParam::kType);

  // The partial reset emptied both arrays, so this fill leaves one element in each again.
  FillLikeFactory(p);
  EXPECT_EQ(p.Reset(true), 1);
  EXPECT_STREQ(p.name, "");
  EXPECT_EQ(p.entityId, -1);
  EXPECT_EQ(p.core, nullptr);
  EXPECT_EQ(p.error, 0);
  EXPECT_EQ(p.timeout, lw::kInfiniteTimeout);
  EXPECT_EQ(p.vSubscribeSets.Count(), 0);
  EXPECT_EQ(p.paramType, TestParam::kType) << "the class's type survives every reset";
  EXPECT_EQ(p.paramKind, kEntityKindAgent);
  // A full reset sets the entity-lock flag again: the creator must clear it before use.
  EXPECT_EQ(p.bEntityLock, 1);
  p.entityId = 1005;
  p.core = FakeCore();
  // The id and core object are back and both arrays are empty, hence equal in count, so the
  // entity-lock flag alone causes this refusal. Clearing it makes the object valid.
  EXPECT_EQ(p.IsValid(), 0);
  p.bEntityLock = 0;
  EXPECT_EQ(p.IsValid(), 1);
}

TEST(AgentCreateParamTest, ResetWithoutArgumentIsTheFullReset) {
  TestParam p;
  FillLikeFactory(p);
  // Called through the base class to show that the virtual Reset() reaches the agent parameter's
  // full reset, arrays included.
  CLWParam& base = p;
  EXPECT_EQ(base.Reset(), 1);
  EXPECT_EQ(p.entityId, -1);
  EXPECT_EQ(p.vSubscribeSets.Count(), 0);
}

TEST(AcceptParamTest, RefusesAnotherTypeWithError3AndAcceptsItsOwn) {
  OtherParam other;
  // Cleared first, so the error found afterwards must come from AcceptParam.
  other.error = 0;
  EXPECT_EQ(AcceptParam<TestParam>(&other), nullptr);
  EXPECT_EQ(other.error, lw::kErrWrongParameterType);

  TestParam own;
  own.error = 0;
  EXPECT_EQ(AcceptParam<TestParam>(&own), &own);
  EXPECT_EQ(own.error, 0);

  // A base parameter whose type was never set is no parameter of any class.
  CLWAgentCreateParam bare;
  // Its type is still -1, which differs from 77.
  EXPECT_EQ(AcceptParam<TestParam>(&bare), nullptr);
  EXPECT_EQ(bare.error, lw::kErrWrongParameterType);

  // A null parameter has no error word to fill; the call must simply return null.
  EXPECT_EQ(AcceptParam<TestParam>(nullptr), nullptr);
}

TEST(AcceptParamTest, ParamOfTypeRefusesWithoutTouchingTheErrorWord) {
  OtherParam other;
  other.error = 0;
  EXPECT_EQ(ParamOfType<TestParam>(&other), nullptr);
  // The same mismatch that gives error 3 through AcceptParam leaves the word at 0 here.
  EXPECT_EQ(other.error, 0);
  EXPECT_FALSE(IsParamOfType(nullptr, TestParam::kType));
  EXPECT_TRUE(IsParamOfType(&other, OtherParam::kType));
}

TEST(NameInstanceTest, AppendsTheEntityIdAndRefusesNamesThatDoNotFit) {
  TestParam p;
  EXPECT_EQ(NameInstance(&p, "PA_MANAGEDS_IDLE", 1004), 1);
  EXPECT_STREQ(p.name, "PA_MANAGEDS_IDLE_1004");

  // 66 + "_1004" = 71 characters: the longest name that fits with its terminator.
  const std::string fits(66, 'a');
  EXPECT_EQ(NameInstance(&p, fits.c_str(), 1004), 1);
  EXPECT_EQ(std::string(p.name), fits + "_1004");

  ASSERT_TRUE(p.SetName("KEPT"));
  // One character more than above: 67 + 5 = 72 leaves no room for the terminator.
  const std::string tooLong(67, 'a');
  EXPECT_EQ(NameInstance(&p, tooLong.c_str(), 1004), -1);
  EXPECT_STREQ(p.name, "KEPT") << "a name that does not fit leaves the old one";
  // Far beyond the buffer, where the text is cut off while being formatted; the name must still
  // stay as it was.
  EXPECT_EQ(NameInstance(&p, std::string(200, 'b').c_str(), 1), -1);
  EXPECT_STREQ(p.name, "KEPT");

  EXPECT_EQ(NameInstance(&p, nullptr, 1004), 0);
  EXPECT_STREQ(p.name, "KEPT");
  EXPECT_EQ(NameInstance(nullptr, "X", 1), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
