#pragma once
// The NCI acceptor's connection callback: reads the first message of a new connection, checks
// that it is a hello this core accepts and hands the connection to a new NCI receiver listed in
// the network services. The answer carries the hello's code and id and the error word.
#include <cstdint>

#include "core/network/transport/net_handler.h"

namespace lw {

// The hello's payload: interface version 3.21, a zero word, the build number and the build's
// platform tag as UTF-16 text.
inline constexpr uint32_t kNciHelloPayloadSize = 80;
inline constexpr int32_t kNciInterfaceMajor = 3;
inline constexpr int32_t kNciInterfaceMinor = 21;
inline constexpr int32_t kNciBuildNumber = 6231;
// A hello shorter than this (header included) is taken without the version check.
inline constexpr uint32_t kNciCheckedHelloSize = 172;

// The hello payload this core sends (kNciHelloPayloadSize bytes).
void WriteNciHelloPayload(uint8_t* payload);
// 0 when a hello message of size bytes may open a link on this core; 79 for another code,
// 8 for a checked hello of another version or platform.
int CheckNciHello(const uint8_t* message, uint32_t size);

// The callback (owner: the core's runtime object). It answers every connection, with code 26
// and the read error when no message could be read.
int NciConnectionIntake(int* closeFlag, SLWNetConnContext* context);

}  // namespace lw
