/*
 * Checks the serial display port against a pseudo-terminal, so no hardware is needed. SetUp opens
 * the pair and puts the slave's path into a setting; the tests vary that setting, open the port
 * with it and read the line's state back through termios. The last test goes through
 * SLWNetworkServices and the global options instead of calling the port itself, and restores those
 * globals when it ends.
 */
#include "core/network/transport/serial_info_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/network/services/network_services.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {
namespace {

// A pseudo-terminal stands in for the display's serial line.
class SerialInfoPortTest : public ::testing::Test {
 protected:
  // Both ends stay open for the whole test, apart from the descriptor the port opens for itself.
  int master = -1, slave = -1;
  std::string name;
  SLWSerialPortParam setting;

  void SetUp() override {
    char path[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, path, nullptr, nullptr), 0);
    name = path;
    // The other fields of the setting keep their defaults, so each test changes only what it is
    // about.
    StoreFixedText(setting.port, name);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
};

// The later tests build on these defaults: a setting with just a port name asks for 19200 baud, 8
// data bits, no parity and one stop bit (value 0).
TEST_F(SerialInfoPortTest, ANewRecordHoldsTheDefaults) {
  const SLWSerialLCDPort port;
  EXPECT_EQ(port.bOpen, 0);
  EXPECT_EQ(port.fd, -1);
  EXPECT_EQ(port.sizeWord, 92);
  EXPECT_EQ(port.settings.baudRate, 19200u);
  EXPECT_EQ(port.settings.dataBits, 8);
  EXPECT_EQ(port.settings.parity, 0);
  EXPECT_EQ(port.settings.stopBits, 0);
  EXPECT_EQ(port.settings.rtsControl, 0);
  EXPECT_EQ(port.settings.tmOutRead, 1000u);
}

TEST_F(SerialInfoPortTest, OpensTheLineAt19200EightNoParityOneStopBitAndHoldsIt) {
  SLWSerialLCDPort port;
  ASSERT_EQ(SLWSerialLCDPort::Open(&port, setting), 1);
  EXPECT_EQ(port.bOpen, 1);
  EXPECT_EQ(FieldView(port.settings.port), name);
  termios t{};
  ASSERT_EQ(::tcgetattr(port.fd, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B19200);
  EXPECT_EQ(::cfgetispeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // With these bits clear there is no parity, one stop bit and no hardware handshake.
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);

  // Kept to show that the refused second open leaves the descriptor alone and that Close releases
  // that same one.
  const int first = port.fd;
  EXPECT_EQ(SLWSerialLCDPort::Open(&port, setting), 0);  // already open: the first line kept
  EXPECT_EQ(port.fd, first);
  SLWSerialLCDPort::Close(&port);
  EXPECT_EQ(port.fd, -1);
  EXPECT_EQ(port.bOpen, 0);
  EXPECT_EQ(port.settings.port[0], 0);
  // Asking for the flags of a descriptor that is no longer open fails with -1.
  EXPECT_EQ(::fcntl(first, F_GETFD), -1);  // closed
  SLWSerialLCDPort::Close(&port);          // a closed record is only reset
  EXPECT_EQ(port.settings.baudRate, 19200u);
}

// Seven bits and even parity are asked for but not read back; the port must still accept them for
// the open to give 1.
TEST_F(SerialInfoPortTest, FramingAndHandshakeAreSetAsAsked) {
  setting.baudRate = 115200;
  setting.dataBits = 7;
  setting.parity = 2;  // even
  setting.stopBits = 2;
  setting.rtsControl = 2;  // hardware handshake
  SLWSerialLCDPort port;
  ASSERT_EQ(SLWSerialLCDPort::Open(&port, setting), 1);
  termios t{};
  ASSERT_EQ(::tcgetattr(port.fd, &t), 0);
  // A pseudo-terminal always reports 8 bits without parity; speed, stop bits and the
  // handshake it keeps.
  EXPECT_EQ(::cfgetospeed(&t), B115200);
  EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CSTOPB | CRTSCTS));
}

// 0 marks settings refused before the device is touched, -1 those that fail at opening or
// configuring. 12345 baud, for example, gets as far as the open line and fails there because the
// speed table has no entry for it.
TEST_F(SerialInfoPortTest, LinesThatCannotBeOpenedOrSetAsAskedLeaveTheRecordClosed) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*change)(SLWSerialPortParam*);
    int result;
  };
  const Case cases[] = {
      {"no name", [](SLWSerialPortParam* s) { s->port[0] = 0; }, 0},
      {"baud 0", [](SLWSerialPortParam* s) { s->baudRate = 0; }, 0},
      {"missing device", [](SLWSerialPortParam* s) { StoreFixedText(s->port, "/dev/lw-none"); },
       -1},
      {"no terminal", [](SLWSerialPortParam* s) { StoreFixedText(s->port, "/dev/null"); }, -1},
      {"odd speed", [](SLWSerialPortParam* s) { s->baudRate = 12345; }, -1},
      {"one and a half stop bits", [](SLWSerialPortParam* s) { s->stopBits = 1; }, -1},
      {"RTS toggle", [](SLWSerialPortParam* s) { s->rtsControl = 3; }, -1},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the working setting, so one change cannot hide
    // another.
    SLWSerialPortParam s = setting;
    c.change(&s);
    SLWSerialLCDPort port;
    EXPECT_EQ(SLWSerialLCDPort::Open(&port, s), c.result) << c.what;
    EXPECT_EQ(port.bOpen, 0) << c.what;
    EXPECT_EQ(port.fd, -1) << c.what;
    // An empty port name shows that the record holds the defaults and not the setting that was
    // refused.
    EXPECT_EQ(port.settings.port[0], 0) << c.what;
  }
}

// Three passes: flag off gives 0 and no open port, flag on opens and closes it, and a device that
// is no terminal gives -1 and clears the flag.
TEST_F(SerialInfoPortTest, TheServicesOpenTheDisplayOnlyWhenAskedAndClearTheFlagOnFailure) {
  const SLWSerialPortParam saved = GlobalSerialInfoLcdParam;
  const int32_t savedUse = GlobalRuntimeOptions.bUseSerialInfoLcd;
  SLWNetworkServices services;
  GlobalSerialInfoLcdParam = setting;

  GlobalRuntimeOptions.bUseSerialInfoLcd = 0;
  EXPECT_EQ(services.OpenSerialInfoDisplay(), 0);
  EXPECT_EQ(services.serialInfoPort.bOpen, 0);

  GlobalRuntimeOptions.bUseSerialInfoLcd = 1;
  EXPECT_EQ(services.OpenSerialInfoDisplay(), 1);
  EXPECT_EQ(services.serialInfoPort.bOpen, 1);
  // Starts at -1, so the 0 below proves that the close wrote it.
  int err = -1;
  EXPECT_EQ(services.CloseSerialInfoDisplay(1000, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(services.serialInfoPort.bOpen, 0);

  StoreFixedText(GlobalSerialInfoLcdParam.port, "/dev/null");
  EXPECT_EQ(services.OpenSerialInfoDisplay(), -1);
  EXPECT_EQ(GlobalRuntimeOptions.bUseSerialInfoLcd, 0);

  // The globals are shared by the process, so both are put back for the tests that follow.
  GlobalSerialInfoLcdParam = saved;
  GlobalRuntimeOptions.bUseSerialInfoLcd = savedUse;
}

}  // namespace
}  // namespace lw
