// The countdown on a real window's timer: the steps it reports until its total has passed, a
// step of 0 or of the whole total, no start once it has run out, and a stop that no tick of its
// own outlives while another timer of the same window still arrives.
#include "desk/wizards/frame/timer_countdown.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <vector>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

// A window that advances its countdown on every tick of it, as an owner does.
class Owner : public QWidget {
 public:
  CTimerCountdown countdown;
  std::vector<bool> expired;        // what each tick reported
  std::vector<uint32_t> remaining;  // what was left after each
  std::vector<int> others;          // timer events of other ids
 protected:
  void timerEvent(QTimerEvent* event) override {
    if (countdown.IsOwnTimer(static_cast<uintptr_t>(event->timerId()))) {
      expired.push_back(countdown.Tick(true));
      remaining.push_back(countdown.GetRemainingWhileRunning());
      return;
    }
    others.push_back(event->timerId());
  }
};

TEST(TimerCountdown, ReportsItsEndAfterTheStepsOfItsTotal) {
  struct Case {
    uint32_t total, step;
    std::vector<uint32_t> left;  // remaining after each tick that did not end it
  };
  // Milliseconds scaled down a hundred times: 8000 / 1000, 4500 / 1000, a step of 0 and one of
  // the whole total.
  const Case cases[] = {{80, 10, {70, 60, 50, 40, 30, 20, 10}},
                        {45, 10, {35, 25, 15, 5}},
                        {40, 0, {}},
                        {40, 40, {}},
                        {40, 90, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " / " << c.step);
    Owner owner;
    ASSERT_TRUE(owner.countdown.Setup(&owner, 111, c.total, c.step));
    EXPECT_TRUE(owner.countdown.IsConfigured());
    EXPECT_FALSE(owner.countdown.IsRunning());
    EXPECT_EQ(owner.countdown.GetRemaining(), c.total);
    ASSERT_TRUE(owner.countdown.Start());
    EXPECT_FALSE(owner.countdown.Start()) << "already running";
    EXPECT_NE(owner.countdown.StartTime(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !owner.expired.empty() && owner.expired.back(); }, kWaitMs));
    ASSERT_EQ(owner.expired.size(), c.left.size() + 1);
    for (size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_FALSE(owner.expired[i]);
      EXPECT_EQ(owner.remaining[i], c.left[i]);
    }
    EXPECT_FALSE(owner.countdown.IsRunning()) << "the end stops the timer";
    EXPECT_EQ(owner.countdown.GetRemaining(), 0u);
    EXPECT_TRUE(owner.countdown.Tick(true)) << "not running: expired";
    EXPECT_FALSE(owner.countdown.Start()) << "run out until set up again";
    ASSERT_TRUE(owner.countdown.Setup(&owner, 111, c.total, c.step));
    EXPECT_TRUE(owner.countdown.Start());
  }
}

TEST(TimerCountdown, RefusesASetupWithoutWindowIdOrTotal) {
  Owner owner;
  CTimerCountdown countdown;
  EXPECT_FALSE(countdown.Setup(nullptr, 111, 1000, 100));
  EXPECT_FALSE(countdown.Setup(&owner, 0, 1000, 100));
  EXPECT_FALSE(countdown.Setup(&owner, 111, 0, 100));
  EXPECT_FALSE(countdown.IsConfigured());
  EXPECT_FALSE(countdown.Start());
  EXPECT_FALSE(countdown.Stop());
  EXPECT_TRUE(countdown.Tick(true));
  EXPECT_EQ(countdown.GetRemaining(), 0u);
}

// Another timer of the window and the countdown are due together; the other one's handler
// stops the countdown, whose tick then never arrives, while the other timer keeps arriving.
TEST(TimerCountdown, AStopDropsItsOwnTicksOnlyAndKeepsWhatWasLeft) {
  Owner owner;
  ASSERT_TRUE(owner.countdown.Setup(&owner, 111, 8000, 20));
  int otherTicks = 0;
  QTimer other;
  other.setInterval(20);
  QObject::connect(&other, &QTimer::timeout, &owner, [&] {
    if (++otherTicks == 3) {
      EXPECT_TRUE(owner.countdown.Stop());
    }
  });
  ASSERT_TRUE(owner.countdown.Start());
  other.start();
  ASSERT_TRUE(WaitUntil([&] { return otherTicks >= 10; }, kWaitMs));
  const size_t ticks = owner.expired.size();
  EXPECT_LE(ticks, 4u) << "no tick after the stop";
  EXPECT_FALSE(owner.countdown.IsRunning());
  EXPECT_FALSE(owner.countdown.Stop()) << "stopped already";
  EXPECT_EQ(owner.countdown.GetRemaining(), 8000u - 20u * ticks) << "what was left";
  EXPECT_EQ(owner.countdown.GetRemainingWhileRunning(), 0u);
  EXPECT_FALSE(owner.countdown.IsOwnTimer(111)) << "not running";
  // A stopped countdown starts again where it was.
  ASSERT_TRUE(owner.countdown.Start());
  ASSERT_TRUE(WaitUntil([&] { return owner.expired.size() > ticks; }, kWaitMs));
  EXPECT_TRUE(owner.others.empty()) << "the countdown's ticks carry its own id";
}

}  // namespace
}  // namespace lumadesk
