#pragma once
// A display back-end other than the X server: displays with no server behind them (the virtual
// rig's). While one is set, every RandrDisplays opened afterwards lists its displays instead of
// the server's, through the same snapshot, mode staging and change callback, so the core
// enumerates them unchanged; an output on one of them renders off-screen and hands each
// presented frame to the back-end.
#include <cstdint>
#include <memory>

#include "platform/display/randr_displays.h"

namespace lwos::display {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // The displays as they are now (valid, with devices, modes and EDIDs filled).
  virtual DisplaySnapshot Read() const = 0;
  // Checks a mode request as RandrDisplays::StageMode answers it.
  virtual int32_t StageMode(uint32_t number, const DisplayModeRequest& request) const = 0;
  // The number of the display that shows the desktop point (x, y); 0 for none.
  virtual uint32_t DeviceAt(int32_t x, int32_t y) const = 0;
  // A frame display number presented: width x height ARGB words (blue in the low byte), top
  // row first. False for a display that does not exist or a size that is not its own.
  virtual bool Present(uint32_t number, const uint32_t* argb, int32_t width, int32_t height) = 0;
};

// Sets the back-end the next Open of a RandrDisplays takes; null goes back to the X server.
void SetDisplayBackend(std::shared_ptr<DisplayBackend> backend);
// The back-end set; null while the X server's displays are used.
std::shared_ptr<DisplayBackend> ActiveDisplayBackend();

}  // namespace lwos::display
