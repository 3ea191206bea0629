#pragma once
// The item ids of a presenter channel's playlist document: the document keeps a signed 32-bit
// counter, and its loader gives every item it reads from a playlist file the next id.
#include <cstdint>

namespace lumadesk {

// Advances the counter and returns its new value; a value that would be negative or pass the
// largest signed 32-bit value starts the counter again at 0 (and 0 is returned).
int32_t NextItemId(int32_t* counter);

}  // namespace lumadesk
