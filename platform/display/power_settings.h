#pragma once
// The machine's screen saver and display power saving, read and switched with the system
// parameter actions and the thread execution state that the output code works with:
//   SPI_GETSCREENSAVEACTIVE 16 / SPI_SETSCREENSAVEACTIVE 17: the X screen saver (its time-out);
//   SPI_GETLOWPOWERACTIVE 83 / SPI_SETLOWPOWERACTIVE 85: DPMS standby and suspend;
//   SPI_GETPOWEROFFACTIVE 84 / SPI_SETPOWEROFFACTIVE 86: DPMS off.
// Switching a feature off keeps its time-outs in this process, so that switching it on again
// brings back exactly the time-outs it had (the X server keeps only the current ones). Each call
// opens its own X connection from DISPLAY and closes it before it returns, so the process keeps
// none; every request runs under an X error trap, so a server without DPMS simply reports the
// DPMS features as inactive.
#include <cstdint>

namespace lwos {

inline constexpr uint32_t SPI_GETSCREENSAVEACTIVE = 16;
inline constexpr uint32_t SPI_SETSCREENSAVEACTIVE = 17;
inline constexpr uint32_t SPI_GETLOWPOWERACTIVE = 83;
inline constexpr uint32_t SPI_GETPOWEROFFACTIVE = 84;
inline constexpr uint32_t SPI_SETLOWPOWERACTIVE = 85;
inline constexpr uint32_t SPI_SETPOWEROFFACTIVE = 86;

inline constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001u;
inline constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002u;
inline constexpr uint32_t ES_CONTINUOUS = 0x80000000u;

// Get actions write a 32-bit BOOL to *pvParam; set actions take the BOOL in uiParam. False for
// another action, a null pvParam of a get action, or when no X server can be reached.
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);

// Keeps the previous state and returns it (0 the first time). With ES_CONTINUOUS and
// ES_DISPLAY_REQUIRED the X screen saver is also reset, so that the display wakes now.
uint32_t SetThreadExecutionState(uint32_t flags);

}  // namespace lwos
