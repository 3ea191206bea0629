// How creating and starting a data set and adding a subscriber fail.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

// A data set whose hooks throw when told to.
class ThrowingDataSet : public TestDataSet {
 public:
  bool throwOnCreate = false;
  bool throwOnStart = false;
  int OnCreate(CLWParam* param) override {
    if (throwOnCreate) throw std::runtime_error("create hook fails");
    return TestDataSet::OnCreate(param);
  }
  int OnStart(int* error) override {
    if (throwOnStart) throw std::runtime_error("start hook fails");
    return TestDataSet::OnStart(error);
  }
};

class DataSetErrorsTest : public DataSetTest {
 protected:
  void Fill(CLWDataSetCreateParam* param, CLWAgent* owner, const char* name) {
    param->SetName(name);
    param->entityId = nextId++;
    param->core = &core;
    param->timeout = kTestTimeout;
    param->pOwner = owner;
  }
};

TEST_F(DataSetErrorsTest, CreateAndStartReportTheirFailures) {
  auto owner = MakeAgent("OWNER");

  // A lock that cannot be made (here: one that exists already) fails the creation with 25.
  ThrowingDataSet noLock;
  ASSERT_EQ(noLock.lock.Init(nullptr), 1);
  CLWDataSetCreateParam param1;
  Fill(&param1, owner.get(), "DS_NO_LOCK");
  EXPECT_EQ(noLock.Create(&param1), -1);
  EXPECT_EQ(param1.error, 25);
  EXPECT_EQ(noLock.lifeState, kLifeEmpty) << "released";

  ThrowingDataSet throwsOnCreate;
  throwsOnCreate.throwOnCreate = true;
  CLWDataSetCreateParam param2;
  Fill(&param2, owner.get(), "DS_THROWS_ON_CREATE");
  EXPECT_EQ(throwsOnCreate.Create(&param2), -1);
  EXPECT_EQ(param2.error, 113);
  EXPECT_EQ(throwsOnCreate.lifeState, kLifeEmpty) << "released";
  throwsOnCreate.throwOnCreate = false;
  CLWDataSetCreateParam param3;
  Fill(&param3, owner.get(), "DS_THROWS_ON_CREATE");
  EXPECT_EQ(throwsOnCreate.Create(&param3), 1) << "can be created again: " << param3.error;

  ThrowingDataSet throwsOnStart;
  throwsOnStart.throwOnStart = true;
  CLWDataSetCreateParam param4;
  Fill(&param4, owner.get(), "DS_THROWS_ON_START");
  ASSERT_EQ(throwsOnStart.Create(&param4), 1);
  int error = -1;
  EXPECT_EQ(throwsOnStart.Start(&error), -1);
  EXPECT_EQ(error, 113);
  EXPECT_NE(throwsOnStart.lifeState, kLifeStarted);
  throwsOnStart.throwOnStart = false;
  EXPECT_EQ(throwsOnStart.Start(&error), 1) << "a later start succeeds: " << error;
}

TEST_F(DataSetErrorsTest, AddSubscriberRefusesAnEmptyDataSetAndAMissingNotifyLock) {
  auto owner = MakeAgent("OWNER");
  CLWInterOb link;  // not connected yet: no data set of its own
  link.pAgent = owner.get();

  TestDataSet empty;
  int error = -1;
  EXPECT_EQ(empty.AddSubscriber(&link, &error), 0);
  EXPECT_EQ(error, 11);

  // Made without its entity lock, a data set has no notify lock to take.
  TestDataSet withoutNotifyLock;
  CLWDataSetCreateParam param5;
  Fill(&param5, owner.get(), "DS_WITHOUT_NOTIFY_LOCK");
  param5.bEntityLock = 0;
  ASSERT_EQ(withoutNotifyLock.Create(&param5), 1) << param5.error;
  error = -1;
  EXPECT_EQ(withoutNotifyLock.AddSubscriber(&link, &error), -1);
  EXPECT_EQ(error, 68);
  EXPECT_EQ(withoutNotifyLock.vSubscribers.count, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
