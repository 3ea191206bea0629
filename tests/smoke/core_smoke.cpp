#include <cstdio>

#include "platform/os/clock.h"

int main() {
  lwos::SYSTEMTIME now{};
  lwos::GetLocalTime(&now);
  std::printf("lumacore smoke: local time %04u-%02u-%02u %02u:%02u:%02u\n", now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond);
  return 0;
}
