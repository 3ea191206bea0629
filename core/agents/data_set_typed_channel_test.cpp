#include <gtest/gtest.h>

#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/typed_channel_test_support.h"

namespace LWRunTimeEnvironement::testing {
namespace {

struct OtherRecord {
  int32_t word;
};

template <typename Channel, typename Buffer>
concept LinkReadsAndWrites = LinkReads<Channel, Buffer> && LinkWrites<Channel, Buffer>;

using WordChannel = SLWTypedChannel<int32_t>;
static_assert(DataSetReads<WordChannel, int32_t> && DataSetWrites<WordChannel, int32_t>);
static_assert(!DataSetReads<WordChannel, int64_t> && !DataSetReads<WordChannel, OtherRecord>);
static_assert(!DataSetWrites<WordChannel, uint32_t> && !DataSetWrites<WordChannel, OtherRecord>);
static_assert(LinkReadsAndWrites<WordChannel, int32_t>);
static_assert(!LinkReadsAndWrites<WordChannel, OtherRecord>);
// A channel that fills one type and takes another: each way only its own.
using PairChannel = SLWTypedChannel<int32_t, OtherRecord>;
static_assert(TakesOnly<PairChannel, int32_t, OtherRecord, int64_t>);
static_assert(!DataSetWrites<PairChannel, int32_t> && !DataSetReads<PairChannel, OtherRecord>);
static_assert(!LinkWrites<PairChannel, int32_t> && !LinkReads<PairChannel, OtherRecord>);
// The status word is one word of bits; the capture resources are read as descriptions and
// written as the devices found.
static_assert(TakesOnly<decltype(kChannelStatus), uint32_t, uint32_t, int32_t>);
static_assert(kChannelStatus == 117u && kChannelCaptureResources == 17u);
static_assert(TakesOnly<decltype(kChannelCaptureResources), SLWDeviceInfoArray,
                        SLWCaptureResourceList, SLWDisplayResourceList>);
static_assert(!DataSetWrites<decltype(kChannelCaptureResources), SLWDeviceInfoArray>);
// A plain number stays untyped, and a typed channel still names its number.
static_assert(DataSetReads<LWDataSetChannel, OtherRecord>);
static_assert(static_cast<LWDataSetChannel>(WordChannel{kWordChannel}) == kWordChannel);

// The typed calls answer as the untyped ones: done, refused without the lock, not carried.
TEST_F(DataSetTest, ATypedChannelAnswersAsItsNumberDoes) {
  auto owner = MakeAgent("OWNER");
  auto dataSet = MakeDataSet(owner.get(), "DS");
  ASSERT_EQ(dataSet->Start(nullptr), 1);
  constexpr WordChannel kWord{kWordChannel};
  constexpr WordChannel kNotCarried{99};
  const int32_t value = 42;
  int32_t out = 0;
  EXPECT_EQ(dataSet->WriteLocked(owner.get(), kWord, &value), 0) << "not held";
  {
    SLWDataSetHold hold(dataSet.get(), true, owner.get(), kTestTimeout);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(dataSet->WriteLocked(owner.get(), kWord, &value), 1);
    EXPECT_EQ(dataSet->ReadLocked(owner.get(), kWord, &out), 1);
    EXPECT_EQ(dataSet->ReadLocked(owner.get(), kNotCarried, &out), -1);
    EXPECT_EQ(dataSet->WriteLocked(owner.get(), kWord, nullptr), 1) << "a reset stays possible";
  }
  EXPECT_EQ(out, 42);
  EXPECT_EQ(dataSet->word, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement::testing
