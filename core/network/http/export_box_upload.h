#pragma once
// The upload of one exported file to an export box, the network device that takes the
// projector-processor installation export. Two TCP connections to the same host: on the control
// connection the core logs in with the box's access code (":code NNNNN\n"), reads one reply line
// and finally says ":exit\n"; on the data connection it sends the file's bytes as they are,
// closes its sending side and reads the box's verdict ("ack", or "nack", later text ending in
// "completed successfully").
//
// Runs on the caller's thread; each connect, send and receive waits at most the time-out.
#include <cstdint>

namespace lw {

// Error numbers of the upload.
inline constexpr int kUploadErrArgument = 5;
inline constexpr int kUploadErrNotSent = 74;
inline constexpr int kUploadErrReceive = 75;   // no reply line, "nack", a receive error or full
inline constexpr int kUploadErrTimeout = 104;  // no verdict in time
inline constexpr int kUploadErrConnect = 105;
inline constexpr int kUploadErrFile = 109;

inline constexpr uint16_t kExportBoxControlPort = 40400;
inline constexpr uint16_t kExportBoxDataPort = 30030;
inline constexpr int kExportBoxCodeLength = 5;

// The upload client's settings: the access code the box expects (five decimal digits) and the
// two ports.
struct SLWExportBoxSettings {
  char accessCode[kExportBoxCodeLength + 1] = "92716";
  uint16_t controlPort = kExportBoxControlPort;
  uint16_t dataPort = kExportBoxDataPort;
};

// The settings uploads use (the defaults until changed).
SLWExportBoxSettings GetExportBoxSettings();
// 1; 0 (nothing changed) for an access code that is not five decimal digits or a port 0.
int SetExportBoxSettings(const SLWExportBoxSettings& settings);

// Uploads the file (UTF-16 path) to the box named by host (taken whole: a ":port" in it is part
// of the host name). 1 uploaded (err 0); 0 nothing sent (err 5 bad argument, 109 file empty or
// unreadable); -1 a network step failed (err 105, 74, 75 or 104).
int UploadToExportBox(const char16_t* path, const char* host, int* err, double timeout);
// The same with the given settings instead of the current ones.
int UploadToExportBoxWith(const SLWExportBoxSettings& settings, const char16_t* path,
                          const char* host, int* err, double timeout);

// The verdict of the box's answer flags (ReadReplyStatus): 1 (err 0) when no error flag is set,
// or when "ack" came and the box then closed or went silent; else 0 with err 104 (closed or
// silent without "ack") or 75.
int ExportBoxVerdict(int flags, int* err);

}  // namespace lw
