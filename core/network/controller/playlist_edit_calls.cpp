#include "core/network/controller/playlist_edit_calls.h"

#include <atomic>

namespace lw {
namespace {

// Installed once at the library's start and read by the HTTP worker and the UDP receiver.
std::atomic<const SLWPlaylistEditCalls*> installed{nullptr};

}  // namespace

void SetPlaylistEditCalls(const SLWPlaylistEditCalls* calls) {
  installed.store(calls, std::memory_order_release);
}

const SLWPlaylistEditCalls* PlaylistEditCalls() {
  return installed.load(std::memory_order_acquire);
}

}  // namespace lw
