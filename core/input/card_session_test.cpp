#include "core/input/card_session.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

class CardSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session.lock.Init(false), 1);
    session.notifications = storage;
    session.qCapacity = 3;
  }
  void Push(uint8_t tag) {
    const int32_t tail = (session.iHead + session.qCount) % session.qCapacity;
    storage[tail].bytes[0] = tag;
    ++session.qCount;
  }
  SLWCardNotification storage[3] = {};
  SLWCardSession session;
};

TEST_F(CardSessionTest, PopWrapsAndRestartsAtZeroWhenEmpty) {
  SLWCardNotification out{};
  EXPECT_EQ(session.PopNotification(&out, 1000), 0);
  EXPECT_EQ(session.iHead, 0);
  EXPECT_EQ(session.qCount, 0);

  session.iHead = 2;
  Push(7);  // slot 2
  Push(8);  // slot 0
  EXPECT_EQ(session.PopNotification(nullptr, 1000), 0);
  EXPECT_EQ(session.qCount, 2);
  ASSERT_EQ(session.PopNotification(&out, 1000), 1);
  EXPECT_EQ(out.bytes[0], 7);
  EXPECT_EQ(session.iHead, 0);  // wrapped at the capacity
  Push(9);
  ASSERT_EQ(session.PopNotification(&out, 1000), 1);
  EXPECT_EQ(out.bytes[0], 8);
  EXPECT_EQ(session.iHead, 1);
  ASSERT_EQ(session.PopNotification(&out, 1000), 1);
  EXPECT_EQ(out.bytes[0], 9);
  EXPECT_EQ(session.iHead, 0);  // the last entry went: back to the start
  EXPECT_EQ(session.qCount, 0);
  // The session lock was given back every time.
  EXPECT_EQ(session.lock.Wait(0), 1);
  session.lock.Set();
}

TEST_F(CardSessionTest, SignalOnlyWhileOpen) {
  session.iSignal = 42;
  EXPECT_EQ(session.GetSignal(1000), 0);
  session.iState = 1;
  EXPECT_EQ(session.GetSignal(1000), 42);
  EXPECT_FALSE(session.IsRunning());
  session.iState = 2;
  EXPECT_TRUE(session.IsRunning());
  // A lock that cannot be had within the wait does not stop the read.
  ASSERT_EQ(session.lock.Wait(0), 1);
  EXPECT_EQ(session.GetSignal(0), 42);
  session.lock.Set();
}

int g_applied = -1;
int RecordApply(SLWCardSession*, int32_t input) {
  g_applied = input;
  return 1;
}

TEST_F(CardSessionTest, SetInputReappliesTheFormatOnlyForAValidNewInput) {
  session.applyFormat = &RecordApply;
  g_applied = -1;
  session.SetInput(2, 1000);  // no valid image descriptor yet
  EXPECT_EQ(g_applied, -1);
  EXPECT_EQ(session.iInput, 2);
  ASSERT_EQ(SLWImageDesc::Set(&session.imageDesc, nullptr, 64, 48, 1, 1, 0, 0, 0), 1);
  session.SetInput(2, 1000);  // same input
  EXPECT_EQ(g_applied, -1);
  session.SetInput(3, 1000);
  EXPECT_EQ(g_applied, 3);
  EXPECT_EQ(session.iInput, 3);
}

}  // namespace
}  // namespace lw
