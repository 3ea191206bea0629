/*
 * Pins down the record helpers at their limits: the longest name that fits, token lengths that
 * differ from the keyword, and null arguments. Several tests fill the record with a non-zero
 * pattern before the call, so that a byte the helper failed to write shows up. The device number
 * test checks a record type instead of a helper. The tests share no state and can run in any
 * order.
 */
#include "core/runtime/records/shared_record_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/records/calibration_defaults.h"

namespace lw {
namespace {

TEST(DeviceInfo, IsValidAtTheBoundsOfTheResourceNumber) {
  struct Case {
    int32_t resID;
    bool valid;
  };
  // Both ends of the range are tested from either side: 0 is accepted and -1 refused, 0x7FFFFFEF
  // is accepted and 0x7FFFFFF0 refused.
  const Case cases[] = {{-1, false},        {INT32_MIN, false},  {0, true},         {1, true},
                        {0x7FFFFFEF, true}, {0x7FFFFFF0, false}, {INT32_MAX, false}};
  for (const Case& c : cases) {
    SLWDeviceInfo info;
    info.resID = c.resID;
    EXPECT_EQ(info.IsValid(), c.valid) << c.resID;
  }
  EXPECT_FALSE(SLWDeviceInfo{}.IsValid());  // reset: resID -1
}

TEST(CopyName72, CopiesWhatFitsWithItsTerminator) {
  char field[72];
  std::memset(field, 'z', sizeof(field));
  EXPECT_EQ(CopyName72("Projector 1", field), 1);
  EXPECT_STREQ(field, "Projector 1");
  // Starts at index 11, the terminator, and runs to index 71, so a leftover 'z' behind the name
  // fails the test.
  for (size_t i = std::strlen("Projector 1"); i < sizeof(field); ++i) EXPECT_EQ(field[i], 0);

  // 71 characters and the terminator fill the 72 bytes exactly.
  const std::string longest(71, 'a');
  EXPECT_EQ(CopyName72(longest.c_str(), field), 1);
  EXPECT_EQ(std::string(field), longest);

  // 72 characters leave no room for the terminator: refused, field cleared.
  const std::string full(72, 'b');
  EXPECT_EQ(CopyName72(full.c_str(), field), 0);
  for (char ch : field) EXPECT_EQ(ch, 0);
  // A source of 72 characters without any terminator in reach is not read past 72 bytes.
  char unterminated[72];
  std::memset(unterminated, 'c', sizeof(unterminated));
  EXPECT_EQ(CopyName72(unterminated, field), 0);

  // The refused copy above left the field all zero, which would hide a missing clear, so it is
  // filled again.
  std::memset(field, 'z', sizeof(field));
  EXPECT_EQ(CopyName72("", field), 1);
  for (char ch : field) EXPECT_EQ(ch, 0);
  std::memset(field, 'z', sizeof(field));
  EXPECT_EQ(CopyName72(nullptr, field), 1);
  for (char ch : field) EXPECT_EQ(ch, 0);
}

TEST(IsNonEmptyWide, NeedsOneCharacter) {
  EXPECT_FALSE(IsNonEmptyWide(nullptr));
  EXPECT_FALSE(IsNonEmptyWide(u""));
  EXPECT_TRUE(IsNonEmptyWide(u"x"));
}

TEST(TokenEquals, LengthAndCaseMatter) {
  EXPECT_TRUE(TokenEquals(4, "down", "down"));
  // The text starts with the keyword, but its length 5 differs from 4, which is enough to refuse
  // it.
  EXPECT_FALSE(TokenEquals(5, "downs", "down"));
  EXPECT_FALSE(TokenEquals(3, "dow", "down"));
  EXPECT_FALSE(TokenEquals(4, "Down", "down"));
  EXPECT_TRUE(TokenEquals(2, "up", "up"));
  EXPECT_TRUE(TokenEquals(2, "upper", "up"));  // the token is the first two characters
  EXPECT_FALSE(TokenEquals(5, "upper", "up"));
  EXPECT_TRUE(TokenEquals(5, "right", "right"));
  EXPECT_TRUE(TokenEquals(6, "select", "select"));
  EXPECT_TRUE(TokenEquals(7, "restart", "restart"));
  EXPECT_TRUE(TokenEquals(8, "shutdown", "shutdown"));
  EXPECT_FALSE(TokenEquals(8, "shutdowm", "shutdown"));
  EXPECT_FALSE(TokenEquals(4, nullptr, "down"));
  // The length is compared as a signed number, so -4 does not match 4 although the text does.
  EXPECT_FALSE(TokenEquals(-4, "down", "down"));
}

TEST(NetMessageHeader, BothForms) {
  SLWNciHeader header;
  // With 0x77 in every byte, the zero request id and the empty sender can only come from the call.
  std::memset(&header, 0x77, sizeof(header));
  InitNetMessageHeader(&header);
  EXPECT_EQ(header.headerSize, 92u);
  EXPECT_EQ(header.totalSize, 92u);
  EXPECT_EQ(header.requestId, 0u);
  EXPECT_EQ(header.code, 3);
  EXPECT_EQ(header.status, 113);
  for (char ch : header.sender) EXPECT_EQ(ch, 0);
  InitNetMessageHeader(&header, true);
  EXPECT_EQ(header.code, 26);
  EXPECT_EQ(header.status, 113);
  // Nothing is compared here: the call passes by returning without writing through the null
  // pointer.
  InitNetMessageHeader(nullptr);
}

TEST(NetConnectorParam, DefaultsAndResetKeepTheTcpTail) {
  SLWNetConnectorParam param;
  // h refers to the handler inside param, so these checks read what the constructor set through
  // Reset.
  const SLWNetHandlerParam& h = param.handler;
  EXPECT_EQ(h.kind, 7);
  EXPECT_EQ(h.uidCore, -1);
  EXPECT_EQ(h.socketType, 1);
  EXPECT_EQ(h.port, 0xFFFF);
  EXPECT_EQ(h.hostName[0], 0);
  EXPECT_EQ(h.tmWaitForNTH, 15000u);
  EXPECT_EQ(h.tmWaitIO, 15000u);
  EXPECT_EQ(h.bKeepAlive, 0);
  EXPECT_EQ(h.qRecvBuffer, 0);
  EXPECT_EQ(h.pOwner, nullptr);
  EXPECT_EQ(h.tmWaitForCore, 5000u);
  EXPECT_EQ(h.tmWaitCoreReply, 2000u);
  EXPECT_EQ(h.bUseWaitingCoreRequests, 0);
  EXPECT_EQ(param.words[0], 0);
  EXPECT_EQ(param.words[1], 0);

  // Only the address of marker matters: it gives the two pointer fields a recognisable non-null
  // value.
  int marker = 0;
  param.handler.kind = 4;
  param.handler.port = 80;
  // Four bytes take the terminator along with the three letters.
  std::memcpy(param.handler.hostName, "box", 4);
  param.handler.bKeepAlive = 1;
  param.handler.pOwner = &marker;
  param.handler.bUseWaitingCoreRequests = 1;
  param.handler.bEraseRTDataOnChange = 1;
  param.handler.pConnCallback = &marker;
  param.words[1] = 9;
  param.Reset();
  EXPECT_EQ(param.handler.kind, 7);
  EXPECT_EQ(param.handler.port, 0xFFFF);
  EXPECT_EQ(param.handler.hostName[0], 0);
  EXPECT_EQ(param.handler.bKeepAlive, 0);
  EXPECT_EQ(param.handler.pOwner, nullptr);
  EXPECT_EQ(param.handler.bUseWaitingCoreRequests, 0);
  EXPECT_EQ(param.words[1], 0);
  // The rest of the TCP form is the caller's.
  EXPECT_EQ(param.handler.bEraseRTDataOnChange, 1);
  EXPECT_EQ(param.handler.pConnCallback, &marker);
}

TEST(IntrinsicCalibSetup, DefaultRangesThenTheParameters) {
  SLWIntrinsicParameter source{};
  source.width = 1920;
  source.height = 1200;
  source.vFocalLength[0] = 1.5f;
  source.vPrincipalPoint[1] = 0.25f;
  source.vRadialDistorsion[2] = -0.125f;
  source.vTangentialDistorsion[1] = 0.5f;
  SLWIntrinsicCalibSetup setup;
  std::memset(&setup, 0x3C, sizeof(setup));
  ASSERT_EQ(InitIntrinsicCalibSetup(&setup, &source), 1);
  const int32_t expected[4][4] = {
      {300, 0, 20, 100}, {200, -200, 20, 0}, {300, -300, 30, 0}, {100, -100, 10, 0}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(setup.ranges[r].maximum, expected[r][0]) << r;
    EXPECT_EQ(setup.ranges[r].minimum, expected[r][1]) << r;
    EXPECT_EQ(setup.ranges[r].step, expected[r][2]) << r;
    EXPECT_EQ(setup.ranges[r].defaultValue, expected[r][3]) << r;
  }
  // Comparing bytes also covers the parameters that this test left at zero.
  EXPECT_EQ(std::memcmp(&setup.intrinsics, &source, sizeof(source)), 0);
  // The set-up is reused on purpose: its width must go from 1920 to 0 and not keep the earlier
  // copy.
  ASSERT_EQ(InitIntrinsicCalibSetup(&setup, nullptr), 1);
  EXPECT_EQ(setup.intrinsics.width, 0);
  EXPECT_EQ(setup.ranges[0].defaultValue, 100);
  EXPECT_EQ(InitIntrinsicCalibSetup(nullptr, &source), 0);
}

}  // namespace
}  // namespace lw
