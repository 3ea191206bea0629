#pragma once
// Mesa's drivers, which its loader opens when an EGL display is initialised.

namespace lwos::gfx {

// Keeps the drivers loaded now loaded for the process's life: terminating a display still ends a
// driver's threads, but an unloaded driver would leave the allocations it never frees in memory
// no longer mapped, where neither the driver on its next load nor a leak check could place them.
void KeepDriversLoaded();

}  // namespace lwos::gfx
