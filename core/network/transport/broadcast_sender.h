#pragma once
// The core's broadcast sender: one UDP datagram to 255.255.255.255 on the network-broadcast
// port, when the network-broadcast option is on. The socket work sits behind a seam, so that
// tests record what would go out and nothing reaches the network's broadcast address.
#include <cstdint>
#include <string>

namespace lw {

// Sends length bytes to the IPv4 broadcast address on port; true when all went out.
using BroadcastDatagramSink = bool (*)(const void* bytes, uint32_t length, uint16_t port);

// Installs a sink (null: the UDP socket again) and returns the previous one.
BroadcastDatagramSink SetBroadcastDatagramSink(BroadcastDatagramSink sink);

// 0 without bytes or for a length that is not positive, when the option bUse of the
// network-broadcast group is off or its port is not set (0, or 0xFFFF for none); otherwise sends
// the bytes as one datagram and returns 1 when all were sent, else 0.
int SendBroadcastNotification(const char* data, int length);

}  // namespace lw
