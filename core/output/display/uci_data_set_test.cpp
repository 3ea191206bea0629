// The input data set of a display output: catalogue line, the channels it serves, the change bit
// that every write sets and only other agents' reads clear, and who may take it for writing.
#include "core/output/display/uci_data_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// Members are initialised in the order they are declared: Make() uses owner, so owner must stay
// above uci. Destruction runs the other way, so the data set goes before the agents it was made
// with.
class UciDataSetTest : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_DXDISPLAY");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_PRESENTER");
  std::unique_ptr<CLWDS_UCI> uci = Make();

  std::unique_ptr<CLWDS_UCI> Make() {
    return MakeDataSet<CLWDS_UCI>(owner.get(), "IA_DXDISPLAY_UCI", 1);
  }

  uint32_t Status() {
    // The filler value makes a read that reports 1 without storing anything show up in the
    // comparisons. Reading as the other agent is harmless here, since only a read of channel 124
    // lowers kUciEventNew.
    uint32_t status = 0xdeadbeef;
    EXPECT_EQ(uci->ReadChannel(kChannelStatus, &status, other.get()), 1);
    return status;
  }
};

constexpr lw::SLWInputEvent kNoEvent{};

// Each field set here is non-zero, so the event differs from kNoEvent in all of them. The position
// holds 10 in its low 16 bits and 20 in the bits above, which gives 1310730.
lw::SLWInputEvent Event() {
  lw::SLWInputEvent e{};
  e.position = (20 << 16) | 10;
  e.action = 3;
  e.modifiers = 0x4;
  e.focus = 1;
  e.keyCode = 0x41;
  e.repeatCount = 2;
  return e;
}

TEST_F(UciDataSetTest, HasItsCatalogueLineAndAnswersMinusOneOffItsChannels) {
  EXPECT_EQ(uci->type, 8);
  const SLWDataSetClassInfo* info = FindDataSetClass(uci->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_UCI");
  EXPECT_STREQ(info->registeredName, "%s_UCI");
  const std::set<LWDataSetChannel> served(UciChannels().begin(), UciChannels().end());
  EXPECT_EQ(served, (std::set<LWDataSetChannel>{117, 124}));
  alignas(8) uint8_t buffer[256] = {};
  // Served channels are tried only with a null destination, because a null source is a valid write
  // on them: it stores zeros, and on channel 124 it would also raise the bit that the check after
  // the loop expects to be clear.
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) {
      EXPECT_EQ(uci->ReadChannel(channel, nullptr, owner.get()), -1)
          << "read " << channel << " without destination";
      EXPECT_EQ(uci->ReadChannel(channel, nullptr, other.get()), -1)
          << "read " << channel << " without destination";
      continue;
    }
    EXPECT_EQ(uci->ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(uci->WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
    EXPECT_EQ(uci->WriteChannel(channel, nullptr, owner.get()), -1) << "write " << channel;
  }
  EXPECT_EQ(uci->fStatus.load(), 0u) << "refused calls change no bit";
}

TEST_F(UciDataSetTest, EveryWriteMarksTheEventNewAndOnlyOtherReadersMarkItSeen) {
  const lw::SLWInputEvent written = Event();
  ASSERT_EQ(uci->WriteChannel(kChannelInputEvent, &written, owner.get()), 1);
  EXPECT_EQ(Status(), kUciEventNew) << "the owner's own write sets the bit";

  lw::SLWInputEvent read{};
  ASSERT_EQ(uci->ReadChannel(kChannelInputEvent, &read, owner.get()), 1);
  EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
  EXPECT_EQ(Status(), kUciEventNew) << "the owner's read leaves the bit";

  read = lw::SLWInputEvent{};
  ASSERT_EQ(uci->ReadChannel(kChannelInputEvent, &read, other.get()), 1);
  EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
  EXPECT_EQ(Status(), 0u) << "another agent's read clears the bit";

  // The bit is the only one a read touches; others set on channel 117 stay.
  const uint32_t value = 0xF0;
  // The event write ORs 0x1 into 0xF0, giving 0xF1; the other agent's read masks out just that bit
  // and leaves 0xF0.
  ASSERT_EQ(uci->WriteChannel(kChannelStatus, &value, owner.get()), 1);
  ASSERT_EQ(uci->WriteChannel(kChannelInputEvent, &written, owner.get()), 1);
  EXPECT_EQ(Status(), 0xF1u);
  ASSERT_EQ(uci->ReadChannel(kChannelInputEvent, &read, other.get()), 1);
  EXPECT_EQ(Status(), 0xF0u);
  ASSERT_EQ(uci->WriteChannel(kChannelStatus, nullptr, owner.get()), 1);
  EXPECT_EQ(Status(), 0u) << "channel 117 without data stores 0";

  // Without data the event is zeroed, and that too is news for the readers.
  ASSERT_EQ(uci->WriteChannel(kChannelInputEvent, nullptr, owner.get()), 1);
  EXPECT_EQ(Status(), kUciEventNew);
  // Filled with a non-zero pattern first, so the zeros compared below can only have come from the
  // data set.
  std::memset(&read, 0x5a, sizeof(read));
  ASSERT_EQ(uci->ReadChannel(kChannelInputEvent, &read, other.get()), 1);
  EXPECT_EQ(std::memcmp(&read, &kNoEvent, sizeof(read)), 0);
  EXPECT_EQ(Status(), 0u);
}

TEST_F(UciDataSetTest, HaltAndReleaseZeroTheWords) {
  // Each round writes its own event, since the round before has already emptied the data set and
  // would leave nothing for the second call to clear.
  for (const bool release : {false, true}) {
    const lw::SLWInputEvent written = Event();
    ASSERT_EQ(uci->WriteChannel(kChannelInputEvent, &written, owner.get()), 1);
    EXPECT_EQ(release ? uci->OnRelease() : uci->OnHalt(0), 1);
    EXPECT_EQ(uci->fStatus.load(), 0u);
    EXPECT_EQ(std::memcmp(&uci->event, &kNoEvent, sizeof(uci->event)), 0);
  }
}

TEST_F(UciDataSetTest, OnlyTheOwnerTakesItForWritingWhileAnyAgentReadsIt) {
  int error = 0;
  ASSERT_EQ(uci->Start(&error), 1) << "error " << error;
  const lw::SLWInputEvent written = Event();
  // The tests above call the channel functions directly, without a hold. This one goes through
  // Lock and WriteLocked, where the owner rule is enforced: the other agent gets -2 for the
  // exclusive hold and 0 for a write without it.
  EXPECT_EQ(uci->Lock(true, other.get(), testing::kTestTimeout), -2);
  EXPECT_EQ(uci->WriteLocked(other.get(), kChannelInputEvent, &written), 0);
  EXPECT_EQ(uci->fStatus.load(), 0u) << "a refused write sets no bit";

  ASSERT_EQ(uci->Lock(true, owner.get(), testing::kTestTimeout), 1);
  EXPECT_EQ(uci->WriteLocked(owner.get(), kChannelInputEvent, &written), 1);
  // The exclusive hold has to end before the reader thread starts: this thread waits in join() and
  // could not release it meanwhile.
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner.get(), uci.get(), nullptr, false), 1);

  // A reader on another thread under the shared hold sees the event and clears the bit.
  std::atomic<int> result{0};
  lw::SLWInputEvent read{};
  std::thread reader([&] {
    // Leaves result at 0, so a hold that was not obtained is reported by the assertion after the
    // join.
    if (uci->Lock(false, other.get(), testing::kTestTimeout) != 1) return;
    result.store(uci->ReadLocked(other.get(), kChannelInputEvent, &read));
    CLWDataSet::UnlockAndNotify(other.get(), uci.get(), nullptr, false);
  });
  // The join also orders the memory accesses: read is a plain struct filled by the other thread
  // and may be looked at only from here on.
  reader.join();
  ASSERT_EQ(result.load(), 1) << "the shared hold or the read failed";
  EXPECT_EQ(read.keyCode, 0x41);
  EXPECT_EQ(uci->fStatus.load(), 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
