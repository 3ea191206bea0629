/*
 * Writes a plain text report in four sections: video input devices, desktop displays, display
 * adapters and known displays. The first section reads one data set under a read lock that is
 * released before the second data set is locked; the other three share that second lock. Each
 * section pulls records through ReadLocked and formats them with Append, while Narrow turns
 * fixed-size name fields into strings. A data set that is missing or cannot be locked clears the
 * whole text, whereas a list that is absent inside a locked data set only shortens its section.
 */
#include "core/api/displays/device_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/formats/capture_mode_format.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/records/device_list_records.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// The attribute makes the compiler check the arguments against the format: parameter 2 is the
// format string and the values start at parameter 3.
void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is formatted twice, first to measure and then to write. The first vsnprintf uses up
  // the list it is given, so it gets a copy and args stays fresh for the second.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An empty result and a negative length, which means a formatting error, both leave the text as
  // it was.
  if (length > 0) {
    // The extra byte is for the terminator that vsnprintf writes; it is left out when the text is
    // appended.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    text->append(buffer.data(), static_cast<size_t>(length));
  }
  va_end(args);
}

// A wide field of N characters (terminated or filling it) as UTF-8.
template <size_t N>
std::string Narrow(const char16_t (&field)[N]) {
  // The bound N comes first in the loop condition, so a field without a terminator is read to its
  // last element and not beyond.
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return lwos::Utf16ToUtf8(std::u16string(field, n));
}
// The overload for byte fields: the bytes are taken over as they are, without conversion, and
// strnlen keeps the read inside a field that has no terminator.
template <size_t N>
std::string Narrow(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Fallback is used as an index without a check, so it must lie inside the table. With five texts
// and fallback 4, index 9 gives the fifth text, "Unknown".
const char* TextOf(const char* const* texts, int32_t count, int32_t index, int32_t fallback) {
  return texts[index >= 0 && index < count ? index : fallback];
}

char YesNo(uint32_t flags, uint32_t bit) {
  return (flags & bit) != 0 ? 'Y' : 'N';
}

// Used for adapters and for their monitors. Adapters pass null as interfaceName and get no PnP
// line.
void AppendDeviceBlock(const lw::SLWOSDisplayDeviceDesc& desc, const char16_t* interfaceName,
                       std::string* text) {
  Append(text,
         "   device name:   \"%s\"\n   device string: \"%s\"\n   device id:     \"%s\"\n"
         "   device Key:    \"%s\"\n",
         Narrow(desc.DeviceName).c_str(), Narrow(desc.DeviceString).c_str(),
         Narrow(desc.DeviceID).c_str(), Narrow(desc.DeviceKey).c_str());
  if (interfaceName != nullptr) {
    char16_t field[128] = {};
    // Always copies 128 characters, however short the name is, so interfaceName must point to a
    // buffer of at least that size. The last one is then overwritten with 0, which limits the
    // printed name to 127 characters.
    std::memcpy(field, interfaceName, sizeof(field));
    field[127] = 0;
    Append(text, "   PnP interface: \"%s\"\n", Narrow(field).c_str());
  }
  const uint32_t f = desc.StateFlags;
  Append(text, "   desktop: [%c]  mirror: [%c]  primary: [%c]  VGAcomp: [%c] removable: [%c]\n",
         YesNo(f, 0x1), YesNo(f, 0x8), YesNo(f, 0x4), YesNo(f, 0x10), YesNo(f, 0x20));
}

}  // namespace

int BuildDeviceReportText(CLWDataSet* inDevices, CLWDataSet* outDevices, CLWAgent* reader,
                          uint32_t timeout, std::string* text) {
  // Clears everything in text, including what the caller had in it before the call, so that a
  // failure never leaves half a report.
  const auto fail = [text] {
    text->clear();
    return lw::kStatusFailed;
  };
  // 1. The video input devices.
  SLWDataSetHold inDevicesHold;
  if (inDevices == nullptr || inDevicesHold.Lock(inDevices, false, reader, timeout) != 1)
    return fail();
  Append(text, "---------------------- video input devices ----------------------\n");
  static const char* const kTypes[] = {"DSH", "VRGB", "Decklink", "uEye", "Unknown"};
  static const char* const kBuses[] = {"Unknown", "PCI", "USB", "Firewire"};
  static const char* const kKinds[] = {"Unknown", "PnP", "Software"};
  // The number of devices is not asked for: the loop counts up until ReadLocked refuses an index.
  // The display loop below ends the same way.
  for (int32_t i = 0;; ++i) {
    lw::SLWCameraDeviceDesc device;
    SLWCameraDeviceAccess access{i, &device};
    if (inDevices->ReadLocked(reader, kChannelInDevice, &access) != 1) break;
    // The heading shows the device's own index, not the loop counter, so the entry at position 0
    // may be printed as No. 3. Class, bus and kind are looked up in tables whose "Unknown" sits
    // last for the class (4) and first for the other two (0).
    Append(text,
           "\n -------------- video input device No. %i --------------\n\n  device name: "
           "\"%s\"\n  typ:         \"%s\"\n  interface:   \"%s\"\n  integration: \"%s\"\n",
           device.index, Narrow(device.name).c_str(), TextOf(kTypes, 5, device.deviceClass, 4),
           TextOf(kBuses, 4, device.bus, 0), TextOf(kKinds, 3, device.kind, 0));
    Append(text, "\n  mode list:\n");
    for (int32_t m = 0; m < device.modes.count; ++m) {
      const lw::SLWCaptureMode* mode = &device.modes.data[m];
      // A bottom-up format has a negative height; the report shows the picture's size.
      Append(text, "   %3.1i: | %4.1i x %4.1i | %2.1i bpp | %3.1i fps |\n", mode->iDevMode,
             lw::GetFormatWidth(mode), std::abs(lw::GetFormatHeight(mode)),
             lw::GetFormatBitCount(mode), lw::GetFormatFrameRate(mode));
    }
    // Kind 2 is "Software" in kKinds; such devices get their own wording in place of a mode list.
    if (device.modes.count == 0) {
      Append(text, device.kind == 2 ? "   mode list not available for software devices\n"
                                    : "   not available\n");
    }
  }
  // Released before the second data set is locked, so the reader never holds both at once.
  inDevicesHold.Unlock(false);

  // 2. The desktop displays.
  SLWDataSetHold outDevicesHold;
  if (outDevices == nullptr || outDevicesHold.Lock(outDevices, false, reader, timeout) != 1)
    return fail();
  Append(text, "\n\n---------------------- desktop displays ----------------------\n");
  for (int32_t i = 0;; ++i) {
    lw::SLWMonitorModeRecord record;
    SLWMonitorRecordAccess access{i, &record};
    if (outDevices->ReadLocked(reader, kChannelMonitorRecord, &access) != 1) break;
    // The adapter may be null, in which case the adapter string reads "not set".
    const lw::SLWOutDevice* adapter = lw::MonitorAdapter(record);
    const int32_t* m = record.monitor.rcMonitor;
    const int32_t* w = record.monitor.rcWork;
    Append(text,
           "\n -------------- display No. %i --------------\n\n   display name:    \"%s\"%s\n"
           "   display coords:  | %4.1i, %4.1i, %4.1i, %4.1i |\n"
           "   workspace:       | %4.1i, %4.1i, %4.1i, %4.1i |\n"
           "   current mode:    | %4.1i x %4.1i | %i bpp | %3.1i Hz |\n"
           "   device name:     \"%s\"\n   adapter string:  \"%s\"\n",
           i, Narrow(record.monitor.szDevice).c_str(),
           (record.monitor.dwFlags & 1) != 0 ? "  (Primary)" : "", m[0], m[1], m[2], m[3], w[0],
           w[1], w[2], w[3], static_cast<int>(record.mode.dmPelsWidth),
           static_cast<int>(record.mode.dmPelsHeight), static_cast<int>(record.mode.dmBitsPerPel),
           static_cast<int>(record.mode.dmDisplayFrequency),
           Narrow(record.mode.dmDeviceName).c_str(),
           adapter != nullptr ? Narrow(adapter->device.DeviceString).c_str() : "not set");
  }

  // 3. The display adapters.
  Append(text, "\n\n---------------------- display adapter ----------------------\n");
  // What comes back is a pointer to the list and not a copy. It may be followed only while
  // outDevicesHold is locked, so the walk has to end before the Unlock below.
  OutDeviceList* adapters = nullptr;
  // A failed read is no error at this point: the section keeps its bare heading and the report
  // goes on.
  if (outDevices->ReadLocked(reader, kChannelDeviceListAddress, &adapters) == 1 &&
      adapters != nullptr) {
    int32_t i = 0;
    for (const lw::SLWOutDevice* a = adapters->head; a != nullptr; a = a->next, ++i) {
      Append(text, "%s\n -------------- display adapter No. %i --------------\n\n",
             i == 0 ? "" : "\n", i);
      AppendDeviceBlock(a->device, nullptr, text);
      if (a->monitorDevices.count == 0) {
        Append(text, "\n  ------- no monitor available -------\n");
      }
      for (int32_t j = 0; j < a->monitorDevices.count; ++j) {
        const lw::OSDisplayDevice& monitor = a->monitorDevices.data[j];
        Append(text, "\n  ------- monitor No. %i -------\n", j);
        AppendDeviceBlock(monitor.desc, monitor.interfaceName.szName, text);
      }
    }
  }

  // 4. The known displays: what their EDIDs said.
  Append(text, "\n\n---------------------- known display informations ----------------------\n");
  lw::SLWMonitorRegistryList* known = nullptr;
  // A registry list that cannot be read, is null or has found nothing produces a line of text, not
  // a failed report.
  if (outDevices->ReadLocked(reader, kChannelRegistryMonitors, &known) != 1 || known == nullptr ||
      known->bFound == 0) {
    Append(text, "\n  ------- no informations available -------\n");
  } else {
    int32_t j = 0;
    // The counter also advances for records without valid data, so the printed numbers stay
    // positions in the list.
    for (const lw::SLWMonitorRecord* k = known->monitors.head; k != nullptr; k = k->next, ++j) {
      Append(text, "\n -------------- Known Display Information No. %i --------------\n", j);
      if (k->bValid == 0) {
        Append(text, "\n   ------- no informations available -------\n");
        continue;
      }
      const std::string name = Narrow(k->modelKey);
      Append(text, "%s\n   %s: \"%s\"  (%s)  EDID %i.%i%s\n\n",
             k->qActiveInstances > 0 ? "   *USED*" : "",
             k->bProjector != 0 ? "projector" : "panel display", name.c_str(),
             k->bDigital != 0 ? "digital" : "analog", k->edidVersion, k->edidRevision,
             k->bSupported != 0 ? "" : " (unsupported)");
      // A field counts only if its EDID flag is set and it holds text; otherwise "n/a" is shown.
      // The string is returned by value and lives until the end of the Append statement, which is
      // what makes c_str() usable in the argument list.
      const auto carried = [k](uint32_t flag, const auto& field) {
        std::string value = Narrow(field);
        return (k->fEdid & flag) != 0 && !value.empty() ? value : std::string("n/a");
      };
      Append(text,
             "   friendly name:  \"%s\"\n   serial number:  \"%s\"\n   more identify:  \"%s\"\n",
             carried(lw::kEdidMonitorName, k->monitorName).c_str(),
             carried(lw::kEdidSerialText, k->serialText).c_str(),
             carried(lw::kEdidText, k->asciiText).c_str());
      // The flag decides, not the numbers: without range limits in the EDID the frequency fields
      // are not printed at all. The preferred mode follows the same rule.
      if ((k->fEdid & lw::kEdidRangeLimits) != 0) {
        Append(text,
               "\n   frequency info:\n     vert. freq:   ( %3.iHz  - %3.iHz  )\n"
               "     hori. freq:   ( %3.ikHz - %3.ikHz )\n     pixel clock:  %3.iMHz\n",
               k->minVRate, k->maxVRate, k->minHRateKHz, k->maxHRateKHz, k->maxPixelClockMHz);
      } else {
        Append(text, "\n   frequency info: n/a\n");
      }
      if ((k->fEdid & lw::kEdidDetailedTiming) != 0) {
        Append(text, "\n   preferred mode: ( %4.i x %4.i ) %iHz%s\n", k->prefWidth, k->prefHeight,
               k->prefRefresh, k->bInterlaced != 0 ? " (Interlaced)" : "");
      } else {
        Append(text, "\n   preferred mode: n/a\n");
      }
      if (k->standardTimings.count > 0) {
        Append(text, "\n   standard modes:\n");
        for (int32_t m = 0; m < k->standardTimings.count; ++m) {
          const lw::SLWMonitorTiming& t = k->standardTimings.data[m];
          // Standard timings are never interlaced.
          Append(text, "     mode %2.1i: ( %4.i x %4.i ) %iHz\n", m, t.width, t.height, t.refresh);
        }
      } else {
        Append(text, "\n   standard modes: n/a\n");
      }
    }
  }
  outDevicesHold.Unlock(false);
  Append(text, "\n---------------------- end ----------------------\n");
  return lw::kStatusDone;
}

}  // namespace LWRunTimeEnvironement
