#include "platform/os/video_devices.h"

#include <libudev.h>

#include <cctype>
#include <memory>

#include "platform/os/utf_text.h"

namespace lwos {

namespace {

std::string Property(udev_device* device, const char* key) {
  const char* value = udev_device_get_property_value(device, key);
  return value != nullptr ? value : "";
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps letters, digits and a few separators, so that a serial cannot add '#' or '\'.
std::string Sanitised(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    out.push_back(std::isalnum(u) != 0 || c == '_' || c == '-' || c == '.' ? c : '_');
  }
  return out;
}

}  // namespace

std::vector<VideoCaptureDevice> EnumerateVideoCaptureDevices() {
  std::vector<VideoCaptureDevice> devices;
  std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), &udev_unref);
  if (!context) return devices;
  std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> enumeration(
      udev_enumerate_new(context.get()), &udev_enumerate_unref);
  if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "video4linux") < 0 ||
      udev_enumerate_scan_devices(enumeration.get()) < 0) {
    return devices;
  }
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
    const char* syspath = udev_list_entry_get_name(entry);
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_syspath(context.get(), syspath), &udev_device_unref);
    if (!device) continue;
    const char* node = udev_device_get_devnode(device.get());
    if (node == nullptr) continue;
    // Metadata nodes and output-only devices have no capture capability.
    const std::string capabilities = Property(device.get(), "ID_V4L_CAPABILITIES");
    if (!capabilities.empty() && capabilities.find(":capture:") == std::string::npos) continue;
    VideoCaptureDevice found;
    found.devnode = node;
    found.name = Property(device.get(), "ID_V4L_PRODUCT");
    std::string bus = Lower(Sanitised(Property(device.get(), "ID_BUS")));
    if (bus.empty()) bus = "pci";
    std::string vendor = Lower(Sanitised(Property(device.get(), "ID_VENDOR_ID")));
    std::string product = Lower(Sanitised(Property(device.get(), "ID_MODEL_ID")));
    std::string serial = Sanitised(Property(device.get(), "ID_SERIAL_SHORT"));
    if (serial.empty()) serial = Sanitised(found.devnode);
    const std::string path = "@device:pnp:\\\\?\\" + bus + "#vid_" +
                             (vendor.empty() ? "0000" : vendor) + "&pid_" +
                             (product.empty() ? "0000" : product) + "#" + serial +
                             "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
    found.path = Utf8ToUtf16(path);
    devices.push_back(std::move(found));
  }
  return devices;
}

}  // namespace lwos
