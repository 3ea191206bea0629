// The change summary a settings-file load leaves, and the binding helpers the windows share.
#include "desk/shell/loaded_set_record.h"

#include <gtest/gtest.h>

#include "desk/shell/agent_control.h"
#include "desk/shell/lang_support.h"

namespace lumadesk {
namespace {

TEST(ChangeSummary, CleanOnlyWhenAllLoadedWithoutFailureOrProblem) {
  struct Case {
    SLWChangeSummary summary;
    int clean;
  } cases[] = {{{3, 0, 3, 0}, 1},
               {{3, 0, 4, 0}, 0},
               {{3, 1, 3, 0}, 0},
               {{3, 0, 3, 0x20}, 0},
               {{0, 0, 0, 0}, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsChangeSummaryClean(c.summary), c.clean)
        << c.summary.loaded << " " << c.summary.failed << " " << c.summary.count << " "
        << c.summary.problems;
  }
  // The record reads the same summary from its block; a record without one counts as clean.
  LoadedSetRecord record;
  EXPECT_TRUE(record.LoadedClean());
  uint32_t words[4] = {4, 0, 5, 0};
  record.block.type = 21;
  record.block.initBuffer = reinterpret_cast<uint8_t*>(words);
  record.block.initSize = sizeof words;
  EXPECT_FALSE(record.LoadedClean());
  words[2] = 4;
  EXPECT_TRUE(record.LoadedClean());
  record.block.initBuffer = nullptr;
  record.block.initSize = 0;
  EXPECT_EQ(IsTextNonEmpty(QString()), 0);
  EXPECT_EQ(IsTextNonEmpty(QStringLiteral("a")), 1);
}

TEST(AgentControlHelpers, UnboundBindingsFetchAndSendNothing) {
  // The four-member fetch stops at the first member that does not come: unbound, none does.
  LWCalibCamPoseMeasure measure;
  EXPECT_EQ(measure.FetchAll(), 0);
  EXPECT_EQ(measure.FetchMember1(), -1);
  LWCommonServiceControl service;
  EXPECT_EQ(service.SendMember2(), -1);
  EXPECT_EQ(service.FetchMember2(), -1);
  // Bound or not, an index past the members is no member: unbound wins first.
  EXPECT_EQ(service.SendMember(3), -1);
  service.interactionId = 4;  // as if bound, without a core to ask
  EXPECT_EQ(service.SendMember(3), 0);
  EXPECT_EQ(service.FetchMember(3), 0);
  service.Reset();
  EXPECT_EQ(CLangSupport::Instance(), LanguageSupport());
}

}  // namespace
}  // namespace lumadesk
