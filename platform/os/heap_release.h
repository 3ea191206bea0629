#pragma once
// The C library keeps the memory a process frees for its later allocations: after the large
// image buffers of a calibration, that can be more than a gigabyte of freed pages still counted
// as the process's own. This gives the whole pages of freed heap memory back to the system.

namespace lwos {

// True when some pages were given back.
bool ReleaseFreeHeapPages();

}  // namespace lwos
