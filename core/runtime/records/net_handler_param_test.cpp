/*
 * Checks that the preset forms of the handler record carry their own values and that resets and
 * IsValid keep to them. Each test builds a record through the static preset functions, dirties or
 * completes a few fields, then reads the result back. The records are plain local values, so no
 * test depends on another and no socket is opened.
 */
#include "core/runtime/records/net_handler_param.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(NetHandlerParam, EachFormHasItsDefaults) {
  // Each row pairs a freshly built record with the values that differ between the forms; what the
  // rows share, such as uidCore -1, is asserted as a constant in the loop.
  struct Form {
    SLWNetHandlerParam p;
    int32_t kind, socketType;
    uint32_t tmWaitForCore, tmWaitCoreReply;
    // One column covers bUseWaitingCoreRequests and bEraseRTDataOnChange, because the two are
    // equal in each row.
    int32_t flags;
  } forms[] = {
      {SLWNetHandlerParam::UdpReceiveDefaults(), 2, 2, 1000, 0, 0},
      {SLWNetHandlerParam::NbiDefaults(), 3, 2, 1000, 0, 0},
      {SLWNetHandlerParam::TcpAcceptorDefaults(), 4, 1, 5000, 2000, 1},
      {SLWNetHandlerParam::TcpConnectorDefaults(), 6, 1, 5000, 2000, 0},
  };
  for (const Form& f : forms) {
    // Adds the kind to a failure message, which would otherwise not say which row broke.
    SCOPED_TRACE(f.kind);
    EXPECT_EQ(f.p.kind, f.kind);
    EXPECT_EQ(f.p.socketType, f.socketType);
    EXPECT_EQ(f.p.uidCore, -1);
    EXPECT_EQ(f.p.port, 0xFFFF);
    EXPECT_EQ(f.p.hostName[0], '\0');
    EXPECT_EQ(f.p.tmWaitForNTH, 15000u);
    EXPECT_EQ(f.p.tmWaitIO, 15000u);
    EXPECT_EQ(f.p.bKeepAlive, 0);
    EXPECT_EQ(f.p.qRecvBuffer, 0);
    EXPECT_EQ(f.p.pOwner, nullptr);
    EXPECT_EQ(f.p.tmWaitForCore, f.tmWaitForCore);
    EXPECT_EQ(f.p.tmWaitCoreReply, f.tmWaitCoreReply);
    EXPECT_EQ(f.p.bUseWaitingCoreRequests, f.flags);
    EXPECT_EQ(f.p.bEraseRTDataOnChange, f.flags);
    EXPECT_EQ(f.p.pConnCallback, nullptr);
    // A fresh record of any form is no usable server: the core id is missing.
    EXPECT_EQ(f.p.IsValid(), 0);
  }
}

TEST(NetHandlerParam, ResetsOverwriteAUsedRecord) {
  SLWNetHandlerParam p = SLWNetHandlerParam::TcpAcceptorDefaults();
  p.uidCore = 7;
  p.hostName[0] = 'h';
  // The reset assigns a whole new record, so the 2000 ms and the flag of the acceptor form must
  // vanish as well.
  p.SetUdpReceiveDefaults();
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.uidCore, -1);
  EXPECT_EQ(p.hostName[0], '\0');
  EXPECT_EQ(p.tmWaitCoreReply, 0u);  // no TCP field survives in the UDP form
  EXPECT_EQ(p.bUseWaitingCoreRequests, 0);
}

TEST(NetHandlerParam, ValidNeedsCoreIdAndPort) {
  SLWNetHandlerParam p = SLWNetHandlerParam::NbiDefaults();
  p.uidCore = 0;
  p.port = 8080;
  EXPECT_EQ(p.IsValid(), 1);
  p.port = 0;
  EXPECT_EQ(p.IsValid(), 0);
  // IsValid only asks for a port above 0, so the unset marker 65535 passes and the core id alone
  // decides.
  p.port = 0xFFFF;
  EXPECT_EQ(p.IsValid(), 1);
  p.uidCore = -1;
  EXPECT_EQ(p.IsValid(), 0);
}

// Whatever the record held and whatever the constructor form's first step wrote, the connector
// ends with its own values.
TEST(NetHandlerParam, InitTcpConnectorEndsInTheConnectorForm) {
  SLWNetHandlerParam p = SLWNetHandlerParam::TcpAcceptorDefaults();
  p.kind = 99;
  p.bKeepAlive = 7;
  p.qRecvBuffer = 8;
  p.hostName[0] = 'h';
  // Any non-null address will do here; the test compares the pointer and never calls through it.
  p.pConnCallback = &p;
  EXPECT_EQ(p.InitTcpConnector(), &p);
  const SLWNetHandlerParam expected = SLWNetHandlerParam::TcpConnectorDefaults();
  EXPECT_EQ(p.kind, 6);
  EXPECT_EQ(p.socketType, 1);
  EXPECT_EQ(p.hostName[0], '\0');
  EXPECT_EQ(p.bKeepAlive, 0);
  EXPECT_EQ(p.qRecvBuffer, 0);
  EXPECT_EQ(p.pConnCallback, nullptr);
  EXPECT_EQ(p.bEraseRTDataOnChange, expected.bEraseRTDataOnChange);
  // The acceptor form sets both flags to 1, which gives the connector reset something to clear.
  p.SetTcpAcceptorDefaults();
  p.SetTcpConnectorDefaults();
  EXPECT_EQ(p.kind, 6);
  EXPECT_EQ(p.bUseWaitingCoreRequests, 0);
}

}  // namespace
}  // namespace lw
