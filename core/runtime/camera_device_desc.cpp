#include "core/runtime/camera_device_desc.h"

#include <cstring>
#include <new>

namespace lw {

namespace {
constexpr int32_t kUnknownImageFormat = 47;
}

SLWCameraDeviceDesc::SLWCameraDeviceDesc() {
  std::memset(name, 0, sizeof(name));
  iWords[0] = 0;
  iWords[1] = 0;
  Reset();
}

void SLWCameraDeviceDesc::Reset() {
  std::memset(path, 0, sizeof(path));
  index = -1;
  info.Reset();
  info.tPrefCaptFormat = kUnknownImageFormat;
  deviceClass = 0;
  bus = 0;
  kind = 0;
  flags = 0;
}

void SLWCameraDeviceDesc::Clear() {
  modes.count = 0;
  Reset();
}

bool SLWCameraDeviceDesc::CopyFrom(const SLWCameraDeviceDesc& source) {
  if (&source == this) return true;
  // The modes are copied aside first, so a failed copy leaves this record as it was.
  SLWArray<SLWCaptureMode> copiedModes;
  try {
    if (copiedModes.Assign(source.modes) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  modes.Swap(copiedModes);
  std::memcpy(path, source.path, sizeof(path));
  index = source.index;
  info = source.info;
  deviceClass = source.deviceClass;
  bus = source.bus;
  kind = source.kind;
  flags = source.flags;
  std::memcpy(name, source.name, sizeof(name));
  iWords[0] = source.iWords[0];
  iWords[1] = source.iWords[1];
  return true;
}

namespace {

bool StartsWithNoCase(const char16_t* text, const char* prefix) {
  for (; *prefix != 0; ++prefix, ++text) {
    char16_t c = *text;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(*prefix)) return false;
  }
  return true;
}

}  // namespace

int ParseDevicePath(const char16_t* path, int32_t* kind, int32_t* bus) {
  if (kind != nullptr) *kind = 0;
  if (bus != nullptr) *bus = 0;
  if (path == nullptr || path[0] == 0) return 0;
  const char16_t* colon = nullptr;
  const char16_t* hash = nullptr;
  size_t n = 0;
  for (; n < static_cast<size_t>(kCameraDevicePathLength) && path[n] != 0; ++n) {
    if (colon == nullptr && path[n] == u':') colon = path + n;
    if (hash == nullptr && path[n] == u'#') hash = path + n;
  }
  if (colon == nullptr || hash == nullptr || hash < colon) return 0;
  int32_t foundKind = 0;
  if (StartsWithNoCase(colon + 1, "pnp")) {
    foundKind = 1;
  } else if (StartsWithNoCase(colon + 1, "sw")) {
    foundKind = 2;
  }
  // The bus names the piece in front of the first '#', behind the last '\\' before it.
  const char16_t* busStart = hash;
  while (busStart > colon + 1 && busStart[-1] != u'\\' && busStart[-1] != u':') --busStart;
  static constexpr struct {
    const char* name;
    int32_t bus;
  } kBuses[] = {{"pci", 1}, {"usb", 2}, {"avc", 3}};
  int32_t foundBus = 0;
  for (const auto& known : kBuses) {
    if (static_cast<size_t>(hash - busStart) == std::strlen(known.name) &&
        StartsWithNoCase(busStart, known.name)) {
      foundBus = known.bus;
    }
  }
  // Paths whose bus follows the '#' name it as the text's beginning.
  for (const auto& known : kBuses) {
    if (foundBus == 0 && StartsWithNoCase(hash + 1, known.name)) foundBus = known.bus;
  }
  if (kind != nullptr) *kind = foundKind;
  if (bus != nullptr) *bus = foundBus;
  return 1;
}

}  // namespace lw
