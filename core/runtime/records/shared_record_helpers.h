#pragma once
// Small helpers that the network services, the HTTP control interface, the device records and
// the calibration steps share: a checked copy into a 72-character name, keyword tests on parser
// tokens, the header of a core-to-core message, the parameters of an outgoing connector and the
// intrinsic-calibration set-up.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/records/nci_header.h"
#include "core/runtime/records/net_handler_param.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/session_records.h"

namespace lw {

// Copies source into a 72-character field with its terminator; an empty or null source clears
// the field. 1; 0 (field cleared) when the source does not fit with its terminator.
int CopyName72(const char* source, char (&field)[72]);

// True when the wide text has at least one character.
inline bool IsNonEmptyWide(const char16_t* text) {
  return text != nullptr && text[0] != 0;
}

// True when the token (length, text) is exactly the keyword (case-sensitive). The keyword is a
// literal of 2 or 4..8 characters.
template <size_t N>
bool TokenEquals(int32_t length, const char* text, const char (&keyword)[N]) {
  static_assert(N - 1 == 2 || (N - 1 >= 4 && N - 1 <= 8), "keywords of 2 or 4..8 characters");
  if (text == nullptr || length != static_cast<int32_t>(N - 1)) return false;
  return std::memcmp(text, keyword, N - 1) == 0;
}

// The codes of the header-only request between cores (its header: core/runtime/records/nci_header.h).
inline constexpr int32_t kNciCodeDisplayList = 3;
inline constexpr int32_t kNciCodeUnknown = 26;

// A header-only request: sizes 92, id 0, code 3 (26 for the unknown-code form), status 113,
// empty sender name. Nothing for null.
void InitNetMessageHeader(SLWNciHeader* header, bool unknownCode = false);

// Parameters of an outgoing connection to another core: the TCP handler form with kind 7 and two
// words of its own.
struct SLWNetConnectorParam {
  SLWNetHandlerParam handler;
  int32_t words[2] = {};

  SLWNetConnectorParam() { Reset(); }
  // Kind 7, uidCore -1, stream socket, port 0xFFFF, no host, 15000 ms for the handler lock and
  // the socket waits, keep-alive, receive buffer and owner cleared, 5000 ms for the core, 2000 ms
  // for a core reply, no waiting core requests, both own words 0. The handler's last two fields
  // are not touched.
  void Reset();
};

inline constexpr int32_t kNetConnectorKind = 7;

// The intrinsic-calibration set-up a front end shows: the GUI's adjustment ranges followed by the
// intrinsic parameters.
struct SLWIntrinsicCalibSetup {
  SLWAdjustRange ranges[4];
  SLWIntrinsicParameter intrinsics;
};
static_assert(sizeof(SLWIntrinsicCalibSetup) == 108);

// Default ranges (300, 0, 20, 100), (200, -200, 20, 0), (300, -300, 30, 0), (100, -100, 10, 0),
// then a copy of source (zero without source). 0 for a null set-up, else 1.
int InitIntrinsicCalibSetup(SLWIntrinsicCalibSetup* setup, const SLWIntrinsicParameter* source);

}  // namespace lw
