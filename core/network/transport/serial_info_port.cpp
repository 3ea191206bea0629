#include "core/network/transport/serial_info_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace lw {
namespace {

// The line speeds termios can set; a rate outside the table has no form here.
speed_t SpeedOf(uint32_t baud) {
  struct Entry {
    uint32_t baud;
    speed_t speed;
  };
  static constexpr Entry kSpeeds[] = {
      {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const Entry& e : kSpeeds) {
    if (e.baud == baud) return e.speed;
  }
  return B0;
}

tcflag_t ByteSizeFlag(uint8_t bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
    default:
      return 0;
  }
}

// Parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 2 two (1, one and a half,
// has no form on this system). false for values without a form.
bool SetFraming(termios* t, const SLWSerialPortParam& s) {
  const tcflag_t size = ByteSizeFlag(s.dataBits);
  if (size == 0 || s.parity > 4 || s.stopBits == 1 || s.stopBits > 2) return false;
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t->c_cflag |= size | CREAD | CLOCAL;
  if (s.parity != 0) t->c_cflag |= PARENB;
  if (s.parity == 1 || s.parity == 3) t->c_cflag |= PARODD;
  if (s.parity >= 3) t->c_cflag |= CMSPAR;
  if (s.stopBits == 2) t->c_cflag |= CSTOPB;
  return true;
}

// RTS 0 low, 1 high, 2 hardware handshake; 3 (high only while sending) has no form here.
bool SetRts(int fd, termios* t, int32_t mode) {
  t->c_cflag &= ~CRTSCTS;
  if (mode == 2) {
    t->c_cflag |= CRTSCTS;
    return true;
  }
  if (mode != 0 && mode != 1) return false;
  int bits = TIOCM_RTS;
  // A pseudo-terminal has no modem lines: the level is set where the line has one.
  ::ioctl(fd, mode == 1 ? TIOCMBIS : TIOCMBIC, &bits);
  return true;
}

bool Configure(int fd, const SLWSerialPortParam& s) {
  termios t{};
  const speed_t speed = SpeedOf(s.baudRate);
  if (speed == B0 || ::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || !SetFraming(&t, s) ||
      !SetRts(fd, &t, s.rtsControl)) {
    return false;
  }
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

int SLWSerialLCDPort::Open(SLWSerialLCDPort* port, const SLWSerialPortParam& setting) {
  if (port == nullptr || port->bOpen || setting.port[0] == 0 || setting.baudRate == 0 ||
      setting.dataBits == 0) {
    return 0;
  }
  // No controlling terminal and no wait for the modem lines; then exclusive, as the display is
  // held by this process alone.
  const int fd = ::open(setting.port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Close(port);
    return -1;
  }
  if (::isatty(fd) != 1 || ::ioctl(fd, TIOCEXCL) != 0 || !Configure(fd, setting)) {
    ::close(fd);
    Close(port);
    return -1;
  }
  port->fd = fd;
  port->settings = setting;
  port->bOpen = 1;
  return 1;
}

void SLWSerialLCDPort::Close(SLWSerialLCDPort* port) {
  if (port == nullptr) return;
  if (port->fd != -1) ::close(port->fd);
  port->fd = -1;
  port->bOpen = 0;
  port->settings.SetDefaults();
}

}  // namespace lw
