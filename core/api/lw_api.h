#pragma once
// Marks the functions that lumacore64 exports; everything else in the core stays hidden.
#define LW_API extern "C" __attribute__((visibility("default")))
#define LW_API_CPP __attribute__((visibility("default")))
