/*
 * Drives AdvanceSessionProgress and ResetSessionProgress against a session data set, a relay agent
 * and the host's header, and checks which of them hears of a change. A fixture test sets maximum,
 * position and host percent with Prepare, makes the call through progressLink, then looks at the
 * position, the write count, the header and RelayWoken. The form picks the stepping rule and
 * whether the host mirrors the step; option bit 0 opens the data set, origin 3 the host. The last
 * two tests need no fixture: they check the start block's defaults and the bare position
 * arithmetic.
 */
#include "core/agents/session_progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/progress_data_set_test_support.h"
#include "core/runtime/records/session_progress_record.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement::testing {
namespace {

// A session scheduler that owns its session data set and moves its progress through its own link,
// a GUI relay subscribed to the scheduler's writes.
class SessionProgress : public ProgressLinkTest {
 protected:
  SessionProgress() : ProgressLinkTest(true, kChangeOwnerWrote) {}

  // Fields not set here keep the defaults of the start block, so the owner id stays -1 and the
  // process kind 39.
  static lw::SLWSessionStart Start(int32_t origin, int32_t options) {
    lw::SLWSessionStart start;
    start.tOrigin = origin;
    start.fOptions = options;
    return start;
  }

  // Another name for the fixture's session agent, not a second one: a change made through
  // scheduler, such as its timeout, is a change to session.
  std::unique_ptr<TestAgent>& scheduler = session;
  std::unique_ptr<TestAgent> other = MakeAgent("OTHER");
};

// Each expected value is position + step, bounded by limit and maximum. With 30 - 10 = 20 and a
// limit of 25, form a gives 20, since its limit holds from above alone, while b and c are raised
// to 25. The maximum comes last: a floor of 200 under a maximum of 100 gives 100.
TEST_F(SessionProgress, AdvanceFollowsEachRuleAndTheMaximumCapsAll) {
  const SLWProgressForm& a = kSingleCalibProgress;
  const SLWProgressForm& b = kNetCalibProgress;
  const SLWProgressForm& c = kRoundCaveCalibProgress;
  struct Case {
    const char* what;
    const SLWProgressForm& form;
    int32_t maximum, position, step, limit, expected;
  } cases[] = {
      {"A stops at the limit", a, 100, 45, 10, 50, 50},
      {"A under a lower maximum", a, 40, 35, 10, 50, 40},
      {"A below the limit", a, 100, 10, 5, 50, 15},
      {"A negative step: the limit only caps", a, 100, 30, -10, 50, 20},
      {"A negative step under a floor-like limit", a, 100, 30, -10, 25, 20},
      {"A caps a negative step from above", a, 100, 60, -10, 10, 10},
      {"A step 0 changes nothing", a, 100, 30, 0, 50, 30},
      {"A maximum caps a position above it", a, 40, 60, 0, 100, 40},
      {"B stops at the limit", b, 100, 45, 10, 50, 50},
      {"B under a lower maximum", b, 40, 35, 10, 50, 40},
      {"B negative step floors at the limit", b, 100, 30, -10, 25, 25},
      {"B negative step above the floor", b, 100, 30, -10, 10, 20},
      {"B floor capped by the maximum", b, 100, 30, -10, 200, 100},
      {"B step 0 is ignored", b, 100, 30, 0, 80, 30},
      {"C stops at the limit", c, 100, 45, 10, 50, 50},
      {"C negative step floors at the limit", c, 100, 30, -10, 25, 25},
      {"C step 0 floors at the limit", c, 100, 30, 0, 40, 40},
      {"C negative limit is 0 for a negative step", c, 100, 3, -10, -5, 0},
      {"C negative limit is 0 for a positive step", c, 100, 3, 10, -5, 0},
      {"C floor capped by the maximum", c, 60, 30, -10, 200, 60},
  };
  for (const Case& t : cases) {
    Prepare(t.maximum, t.position, 0);
    AdvanceSessionProgress(scheduler.get(), progressLink, Start(0, kSessionOptionReportProgress),
                           t.form, t.step, t.limit);
    EXPECT_EQ(dataSet->progress.position, t.expected) << t.what;
    EXPECT_EQ(dataSet->progress.maximum, t.maximum) << t.what;
    EXPECT_EQ(dataSet->progress.initWord, 0) << t.what;
    EXPECT_EQ(dataSet->progress.stepWord, 10) << t.what << ": words 1 and 2 are carried";
    // A result equal to the old position must cause neither a write nor a wake. Going from 45 to
    // 50 counts one write; 30 with step 0 under form b counts none.
    const bool changed = t.expected != t.position;
    EXPECT_EQ(dataSet->progressWrites, changed ? 1 : 0) << t.what;
    int32_t seen = -1;
    EXPECT_EQ(RelayWoken(&seen), changed) << t.what << ": only a changed position wakes";
    if (changed) {
      EXPECT_EQ(seen, t.expected) << t.what;
    }
    // The advance must give back the lock it took, also on the paths where nothing was written.
    EXPECT_FALSE(progressLink->IsLocked()) << t.what;
  }
}

TEST_F(SessionProgress, ResetWritesOnlyAPositionThatIsNotZero) {
  for (const SLWProgressForm* form : {&kSingleCalibProgress, &kMultiCalibProgress,
                                      &kNetCalibProgress, &k3DModelTreatingProgress}) {
    Prepare(100, 40, 0);
    ResetSessionProgress(scheduler.get(), progressLink, Start(0, kSessionOptionReportProgress),
                         *form);
    EXPECT_EQ(dataSet->progress.position, 0);
    EXPECT_EQ(dataSet->progressWrites, 1);
    int32_t seen = -1;
    EXPECT_TRUE(RelayWoken(&seen));
    EXPECT_EQ(seen, 0);

    // Runs on what the first reset left, without a new Prepare: position 0, one write counted and
    // the relay's wake already taken. A count that is still 1 therefore shows that this call wrote
    // nothing.
    ResetSessionProgress(scheduler.get(), progressLink, Start(0, kSessionOptionReportProgress),
                         *form);
    EXPECT_EQ(dataSet->progressWrites, 1) << "a position of 0 is not written again";
    EXPECT_FALSE(RelayWoken(&seen)) << "and wakes nobody";
    EXPECT_FALSE(progressLink->IsLocked());
  }
}

// The data set and the host are switched separately. Without bit 0 the position must stay at 30 in
// each case; the header moves just for origin 3 with a form that mirrors, here the multi and net
// calibrations.
TEST_F(SessionProgress, WithoutOptionBitZeroTheDataSetStaysUntouchedButOriginThreeMirrors) {
  const int32_t noReport = 0x1E;  // every option bit but bit 0
  struct Case {
    const char* what;
    const SLWProgressForm& form;
    int32_t origin;
    bool mirrors;
  } cases[] = {
      {"single calibration", kSingleCalibProgress, 3, false},
      {"multi calibration", kMultiCalibProgress, 3, true},
      {"multi calibration, front-end origin", kMultiCalibProgress, 0, false},
      {"multi calibration, origin 2", kMultiCalibProgress, 2, false},
      {"scatter calibration", kScatterCalibProgress, 3, false},
      {"net calibration", kNetCalibProgress, 3, true},
      {"round-cave calibration", kRoundCaveCalibProgress, 3, false},
  };
  for (const Case& t : cases) {
    // Position 30 and percent 40 differ on purpose: a mirrored step must start from the host's own
    // percent. From 40 the limit cuts 60 to 50, whereas from 30 the sum would be 50 anyway.
    Prepare(100, 30, 40);
    AdvanceSessionProgress(scheduler.get(), progressLink, Start(t.origin, noReport), t.form, 20,
                           50);
    EXPECT_EQ(header.percent, t.mirrors ? 50 : 40) << t.what << ": 40 + 20 stops at 50";
    ResetSessionProgress(scheduler.get(), progressLink, Start(t.origin, noReport), t.form);
    // A mirrored reset sets three header fields together: step 1, step value -1 and percent 0.
    // Without mirroring they stay as Prepare and the advance left them, 0, 0 and 40.
    EXPECT_EQ(header.step, t.mirrors ? 1 : 0) << t.what;
    EXPECT_EQ(header.stepValue, t.mirrors ? -1 : 0) << t.what;
    EXPECT_EQ(header.percent, t.mirrors ? 0 : 40) << t.what;
    EXPECT_EQ(dataSet->progress.position, 30) << t.what;
    EXPECT_EQ(dataSet->progressWrites, 0) << t.what;
    int32_t seen = -1;
    EXPECT_FALSE(RelayWoken(&seen)) << t.what;
  }

  // The 3D-model treatment mirrors its reset only; it has no advance.
  Prepare(100, 30, 40);
  // Bit 0 is set here, so the untouched position and percent come from the form, not from a
  // missing report option. The reset further down drops the bit again, to show that the mirroring
  // does not depend on it.
  AdvanceSessionProgress(scheduler.get(), progressLink, Start(3, kSessionOptionReportProgress),
                         k3DModelTreatingProgress, 20, 50);
  EXPECT_EQ(header.percent, 40);
  EXPECT_EQ(dataSet->progress.position, 30);
  ResetSessionProgress(scheduler.get(), progressLink, Start(3, noReport), k3DModelTreatingProgress);
  EXPECT_EQ(header.step, 1);
  EXPECT_EQ(header.percent, 0);
}

TEST_F(SessionProgress, BothReportingAndMirroringFollowTheSameStep) {
  const lw::SLWSessionStart start = Start(3, kSessionOptionReportProgress);
  Prepare(100, 30, 30);
  // 30 - 10 = 20 lies under the limit 25, so rule B lifts both results to 25. Position and percent
  // start equal here, which lets one step be compared on both sides.
  AdvanceSessionProgress(scheduler.get(), progressLink, start, kNetCalibProgress, -10, 25);
  EXPECT_EQ(dataSet->progress.position, 25);
  EXPECT_EQ(header.percent, 25) << "the host's percent floors at the limit too";
  int32_t seen = -1;
  EXPECT_TRUE(RelayWoken(&seen));

  // Rule B's step 0 returns before anything: neither the data set nor the host hears of it.
  ASSERT_EQ(lwos::WaitForSingleObject(core.processInterface.progressEvent, 0), lwos::WAIT_OBJECT_0);
  AdvanceSessionProgress(scheduler.get(), progressLink, start, kNetCalibProgress, 0, 80);
  EXPECT_EQ(dataSet->progress.position, 25);
  EXPECT_EQ(header.percent, 25);
  // The signal of the first advance was taken by the wait before the second one, so a timeout here
  // speaks for the zero step alone.
  EXPECT_EQ(lwos::WaitForSingleObject(core.processInterface.progressEvent, 0), lwos::WAIT_TIMEOUT);
  EXPECT_FALSE(RelayWoken(&seen));

  // Rule A only caps from above, so the session's position may pass below 0; the host's percent
  // takes the negative limit as 0 and stays in 0..100.
  Prepare(100, 3, 3);
  // 3 - 10 = -7 is below the limit -5, so the cap does not act and the session keeps -7. The host
  // ends at 0.
  AdvanceSessionProgress(scheduler.get(), progressLink, start, kMultiCalibProgress, -10, -5);
  EXPECT_EQ(dataSet->progress.position, -7);
  EXPECT_EQ(header.percent, 0);
  EXPECT_TRUE(RelayWoken(&seen));
}

TEST_F(SessionProgress, ALinkThatCannotBeLockedSkipsTheDataSetButStillMirrors) {
  scheduler->timeout = 20;  // the lock wait, not a sleep: the other agent never lets go
  // Another agent holds the data set for writing, so the scheduler's own lock attempt has to run
  // out after its timeout of 20.
  ASSERT_EQ(dataSet->Lock(true, other.get(), kTestTimeout), 1);
  Prepare(100, 30, 30);
  const lw::SLWSessionStart start = Start(3, kSessionOptionReportProgress);
  AdvanceSessionProgress(scheduler.get(), progressLink, start, kMultiCalibProgress, 10, 80);
  // 30 + 10 = 40, below the limit 80: the mirrored step does not wait for the data set to be had.
  EXPECT_EQ(header.percent, 40);
  ResetSessionProgress(scheduler.get(), progressLink, start, kMultiCalibProgress);
  EXPECT_EQ(header.percent, 0);
  EXPECT_FALSE(progressLink->IsLocked());
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(other.get(), dataSet.get(), nullptr, false), 1);
  // Checked after the other agent has let go, so a write put off until the unlock would show here
  // as well.
  EXPECT_EQ(dataSet->progress.position, 30);
  EXPECT_EQ(dataSet->progressWrites, 0);

  // Before the data set is bound the scheduler has no link: the host still hears of the step.
  AdvanceSessionProgress(scheduler.get(), nullptr, start, kMultiCalibProgress, 10, 80);
  // The reset above left the percent at 0, so the step gives 0 + 10 = 10, with a null link and no
  // data set involved.
  EXPECT_EQ(header.percent, 10);
  int32_t seen = -1;
  EXPECT_FALSE(RelayWoken(&seen));
}

TEST(SessionProgressRules, SessionStartBlockDefaultsAsConstructedAndAfterReset) {
  const int32_t expected[6] = {-1, 39, 0, 0, 0, 0};
  // The byte comparison below is meaningful only if the block is exactly six 32-bit words, with no
  // padding between or after them.
  static_assert(sizeof(lw::SLWSessionStart) == sizeof(expected));
  const lw::SLWSessionStart fresh;
  EXPECT_EQ(std::memcmp(&fresh, expected, sizeof(expected)), 0);
  // Each word is given a value other than its default, so a field that Reset forgets shows up in
  // the comparison.
  lw::SLWSessionStart spoiled{7, 3, 3, 0x1F, 0x1F, 1};
  spoiled.Reset();
  EXPECT_EQ(std::memcmp(&spoiled, expected, sizeof(expected)), 0);
}

TEST(SessionProgressRules, PositionsStayInTheWordRangeForExtremeSteps) {
  constexpr int32_t kMax = 2147483647;
  // Written this way because 2147483648 does not fit a 32-bit int before the minus sign is
  // applied.
  constexpr int32_t kMin = -kMax - 1;
  struct Case {
    ELWProgressRule rule;
    int32_t current, maximum, step, limit, expected;
  } cases[] = {
      {ELWProgressRule::kCapAlways, kMin, 100, -10, 50, kMin},
      {ELWProgressRule::kCapAlways, kMax, kMax, 10, kMax, kMax},
      {ELWProgressRule::kFloorFromZero, kMin, kMax, -1, kMin, kMin},
      {ELWProgressRule::kFloorIgnoringZeroStep, kMax, kMax, kMax, kMax, kMax},
  };
  for (const Case& t : cases) {
    // The sums would leave the 32-bit range: kMin - 10 has to stay at kMin instead of wrapping to
    // a large positive number, and kMax + 10 has to stay at kMax.
    EXPECT_EQ(NextProgressPosition(t.rule, t.current, t.maximum, t.step, t.limit), t.expected)
        << t.current << " + " << t.step;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
