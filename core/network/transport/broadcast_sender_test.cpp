/*
 * Tests when a broadcast notification goes out and which address the services report as their own.
 * The fixture swaps in a sink that records each datagram in a shared vector; it also saves the
 * option and the port that the cases overwrite, and puts all three back afterwards. The address
 * test needs no fixture and restores the one global it changes by itself.
 */
#include "core/network/transport/broadcast_sender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/network/services/network_services.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"

namespace lw {
namespace {

struct Sent {
  std::string bytes;
  uint16_t port;
};
std::vector<Sent> gSent;

// Copies by length rather than up to a zero byte, so a terminator sent along would show in the
// comparison.
bool Record(const void* bytes, uint32_t length, uint16_t port) {
  gSent.push_back({std::string(static_cast<const char*>(bytes), length), port});
  return true;
}

class BroadcastSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSent.clear();
    previous_ = SetBroadcastDatagramSink(&Record);
    savedUse_ = GlobalRuntimeOptions.bUseNbi;
    savedPort_ = GlobalNbiParam.port;
  }
  void TearDown() override {
    SetBroadcastDatagramSink(previous_);
    GlobalRuntimeOptions.bUseNbi = savedUse_;
    GlobalNbiParam.port = savedPort_;
  }

 private:
  BroadcastDatagramSink previous_ = nullptr;
  int32_t savedUse_ = 0;
  uint16_t savedPort_ = 0;
};

TEST_F(BroadcastSenderTest, SendsOnlyWithTheOptionOnAndAPort) {
  const char text[] = "NOTIFY PL=0 SELECT=2\r\n";
  // Leaves out the literal's terminating zero: 22 bytes, not 23.
  const int length = sizeof text - 1;
  struct Case {
    int32_t use;
    uint16_t port;
    const char* bytes;
    int length;
    int result;
  };
  // The first six cases each break one condition; the last meets them all and must stay last,
  // because the checks after the loop read its record.
  for (const Case& c :
       {Case{0, 4711, text, length, 0}, Case{1, 0, text, length, 0},
        Case{1, 0xFFFF, text, length, 0}, Case{1, 4711, nullptr, length, 0},
        Case{1, 4711, text, 0, 0}, Case{1, 4711, text, -1, 0}, Case{1, 4711, text, length, 1}}) {
    gSent.clear();
    GlobalRuntimeOptions.bUseNbi = c.use;
    GlobalNbiParam.port = c.port;
    EXPECT_EQ(SendBroadcastNotification(c.bytes, c.length), c.result)
        << c.use << " " << c.port << " " << c.length;
    ASSERT_EQ(gSent.size(), static_cast<size_t>(c.result));
  }
  EXPECT_EQ(gSent[0].bytes, "NOTIFY PL=0 SELECT=2\r\n") << "no terminating zero goes out";
  EXPECT_EQ(gSent[0].port, 4711);
}

TEST(OwnHostAddress, TheConfiguredAddressElseTheFirstKnownOne) {
  SLWNetworkServices services;
  // Old text in the buffer shows that the failing call clears it.
  char address[kHostAddressSize] = "stale";
  EXPECT_EQ(services.GetOwnHostAddress(address, 1000), -2) << "nothing known";
  EXPECT_EQ(address[0], '\0');
  SLWHostAddress* known = services.knownAddresses.AddNew();
  ASSERT_NE(known, nullptr);
  std::strcpy(known->text, "10.0.0.7");
  EXPECT_EQ(services.GetOwnHostAddress(address, 1000), 1);
  EXPECT_STREQ(address, "10.0.0.7");
  char saved[sizeof GlobalNciParam.hostName];
  std::memcpy(saved, GlobalNciParam.hostName, sizeof saved);
  std::strcpy(GlobalNciParam.hostName, "192.168.1.5");
  EXPECT_EQ(services.GetOwnHostAddress(address, 1000), 1);
  EXPECT_STREQ(address, "192.168.1.5");
  std::memcpy(GlobalNciParam.hostName, saved, sizeof saved);
}

}  // namespace
}  // namespace lw
