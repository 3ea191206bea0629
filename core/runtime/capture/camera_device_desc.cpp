#include "core/runtime/capture/camera_device_desc.h"

#include <cstring>
#include <new>
#include <string_view>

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
  props.Clear();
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
  props = source.props;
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
  if (path == nullptr) return 0;
  // A path is read up to its terminator or its buffer's length, whichever comes first.
  size_t length = 0;
  while (length < static_cast<size_t>(kCameraDevicePathLength) && path[length] != 0) ++length;
  const std::u16string_view text(path, length);
  const size_t first = text.find(u':');
  if (first == std::u16string_view::npos) return 0;
  const size_t second = text.find(u':', first + 1);
  if (second == std::u16string_view::npos) return 0;
  const char16_t* kindText = path + first + 1;
  const size_t kindRoom = length - first - 1;
  if (kindRoom >= 3 && StartsWithNoCase(kindText, "pnp")) {
    if (kind != nullptr) *kind = 1;
  } else if (kindRoom >= 2 && StartsWithNoCase(kindText, "sw")) {
    if (kind != nullptr) *kind = 2;
  }
  const size_t hash = text.find(u'#');
  if (hash == std::u16string_view::npos || hash == 0) return 1;
  // The bus is the segment behind the nearest backslash in front of the first '#', looked for
  // down to (not including) the second colon.
  size_t slash = std::u16string_view::npos;
  for (size_t i = hash; i-- > second + 1;) {
    if (path[i] == u'\\') {
      slash = i;
      break;
    }
  }
  if (slash == std::u16string_view::npos || length - slash - 1 < 3) return 1;
  static constexpr struct {
    const char* name;
    int32_t bus;
  } kBuses[] = {{"pci", 1}, {"usb", 2}, {"avc", 3}};
  for (const auto& known : kBuses) {
    if (StartsWithNoCase(path + slash + 1, known.name)) {
      if (bus != nullptr) *bus = known.bus;
      break;
    }
  }
  return 1;
}

}  // namespace lw
