/*
 * Uploads a file to a box over two TCP connections in a fixed order: the file is read whole first,
 * then the control connection logs in and waits for a reply line, and only after that is the data
 * connection opened. The box's answer comes back as flag bits, which ExportBoxVerdict turns into a
 * result and an error number. The current settings are shared by the whole process; a mutex guards
 * them and they are copied in and out, so a running upload keeps the settings it began with.
 */
#include "core/network/http/export_box_upload.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "core/formats/file_loading.h"
#include "core/network/transport/net_handler.h"

namespace lw {

namespace {

// Flags of ReadReplyStatus.
constexpr int kStatusAck = 1;
constexpr int kStatusNack = 4;
constexpr int kStatusClosed = 8;
constexpr int kStatusFull = 16;
constexpr int kStatusReceiveError = 32;
// The bits that can fail an upload, 4 + 8 + 16 + 32 = 60. Bit 2 is not among them, so flags 1 | 2
// hold no error.
constexpr int kStatusErrors = kStatusNack | kStatusClosed | kStatusFull | kStatusReceiveError;

std::mutex g_settingsLock;
SLWExportBoxSettings g_settings;

// The loop stops at the first character that is no digit, the terminator included, so a short code
// is refused without reading past its end.
bool IsAccessCode(const char* code) {
  for (int i = 0; i < kExportBoxCodeLength; ++i) {
    if (std::isdigit(static_cast<unsigned char>(code[i])) == 0) return false;
  }
  return code[kExportBoxCodeLength] == '\0';
}

// Closes the socket when the scope ends.
struct SocketSlot {
  int fd = kNoSocket;
  ~SocketSlot() { CloseSocketHandle(&fd); }
};

// A TCP socket connected to host:port within the time-out: 1, else 0 (the slot stays empty).
int ConnectTo(SocketSlot* slot, const char* host, uint16_t port, double timeout) {
  sockaddr_in address{};
  ResolveHostPort(host, port, &address);
  if (address.sin_family != AF_INET) return 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  // The slot owns the descriptor from here on, so each later way out closes it.
  slot->fd = fd;
  int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (connected != 0 && errno == EINPROGRESS) {
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the attempt has ended; a refused connection gets here too, and
    // SO_ERROR tells the two apart.
    if (WaitSocketWritable(&slot->fd, timeout) == 1 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      connected = 0;
    }
  }
  // Blocking again: the waits of the socket functions bound every receive.
  if (connected != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    CloseSocketHandle(&slot->fd);
    return 0;
  }
  return 1;
}

bool SendText(const SocketSlot& slot, const std::string& text, double timeout) {
  return SendAll(&slot.fd, text.data(), text.size(), timeout) == text.size();
}

// Serves success as well, with error 0; a null err is allowed.
int Fail(int* err, int error, int result) {
  if (err != nullptr) *err = error;
  return result;
}

}  // namespace

SLWExportBoxSettings GetExportBoxSettings() {
  std::lock_guard<std::mutex> hold(g_settingsLock);
  return g_settings;
}

int SetExportBoxSettings(const SLWExportBoxSettings& settings) {
  if (!IsAccessCode(settings.accessCode) || settings.controlPort == 0 || settings.dataPort == 0) {
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_settingsLock);
  g_settings = settings;
  return 1;
}

int ExportBoxVerdict(int flags, int* err) {
  const int errors = flags & kStatusErrors;
  // Flags 1 | 8 leave errors == 8 beside the ack and count as uploaded. With 1 | 8 | 16 errors is
  // 24, so the ack no longer helps, and the closed bit picks the time-out number over the receive
  // one.
  if (errors == 0 || ((flags & kStatusAck) != 0 && errors == kStatusClosed)) {
    return Fail(err, 0, 1);
  }
  return Fail(err, (errors & kStatusClosed) != 0 ? kUploadErrTimeout : kUploadErrReceive, 0);
}

int UploadToExportBox(const char16_t* path, const char* host, int* err, double timeout) {
  return UploadToExportBoxWith(GetExportBoxSettings(), path, host, err, timeout);
}

int UploadToExportBoxWith(const SLWExportBoxSettings& settings, const char16_t* path,
                          const char* host, int* err, double timeout) {
  if (path == nullptr || path[0] == 0 || host == nullptr || host[0] == '\0' ||
      !IsAccessCode(settings.accessCode)) {
    return Fail(err, kUploadErrArgument, 0);
  }
  SLWByteArray file;
  if (ReadFileToArray(path, &file, 1) != 1 || file.count <= 0) {
    return Fail(err, kUploadErrFile, 0);
  }

  SocketSlot control;
  if (ConnectTo(&control, host, settings.controlPort, timeout) != 1) {
    return Fail(err, kUploadErrConnect, -1);
  }
  if (!SendText(control, std::string(":code ") + settings.accessCode + "\n", timeout)) {
    return Fail(err, kUploadErrNotSent, -1);
  }
  SLWReplyBuffer reply;
  if (ReadReplyLine(&reply, &control.fd, timeout) != 1) return Fail(err, kUploadErrReceive, -1);

  int error = 0;
  {
    // The inner scope closes the data socket before the goodbye is sent on the control connection.
    SocketSlot data;
    if (ConnectTo(&data, host, settings.dataPort, timeout) != 1) {
      error = kUploadErrConnect;
    } else if (SendAll(&data.fd, file.data, static_cast<size_t>(file.count), timeout) !=
               static_cast<size_t>(file.count)) {
      error = kUploadErrNotSent;
    } else {
      // The file has no length of its own: the end of the sending side marks its end.
      ::shutdown(data.fd, SHUT_WR);
      ExportBoxVerdict(ReadReplyStatus(&reply, &data.fd, timeout), &error);
    }
  }
  // Sent after a failed data step too; its own result is dropped, because the outcome is already
  // settled in error.
  SendText(control, ":exit\n", timeout);
  return error == 0 ? Fail(err, 0, 1) : Fail(err, error, -1);
}

}  // namespace lw
