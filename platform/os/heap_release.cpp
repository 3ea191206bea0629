/*
 * Trims the C library's heap, asking for no spare space at its top.
 */
#include "platform/os/heap_release.h"

#include <malloc.h>

namespace lwos {

bool ReleaseFreeHeapPages() {
  return malloc_trim(0) == 1;
}

}  // namespace lwos
