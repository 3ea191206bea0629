// A whole NCI request as the receiver's handlers read it: every payload reader and the hello
// check, each of which must refuse what does not fit and point only inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/network/link/nci_calib_items.h"
#include "core/network/link/nci_correction_items.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/link/nci_payloads.h"

namespace {

void Inside(const uint8_t* begin, size_t size, const uint8_t* p, uint64_t n) {
  if (n == 0) return;
  if (p == nullptr || p < begin || uint64_t(p - begin) + n > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the given length, so that a read past it is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* m = bytes.data();
  const int hello = lw::CheckNciHello(m, static_cast<uint32_t>(size));
  if (hello != 0 && hello != 8 && hello != 79) std::abort();
  lw::SLWNciFileRequest file;
  lw::ReadNciFileRequest(m, size, &file);
  lw::ReadNciDeleteRequest(m, size, &file);
  lw::IsPlainExchangeName(file.name);
  for (int32_t code : {8, 9, 10, 11}) {
    lw::SLWNciInteractionRequest in;
    if (lw::ReadNciInteractionRequest(code, m, size, &in)) {
      Inside(m, size, in.init, in.initSize);
      Inside(m, size, in.work, in.workSize);
    }
  }
  lw::SLWNciShutdownRequest shutdown;
  lw::ReadNciShutdownRequest(m, size, &shutdown);
  for (int32_t code : {21, 22, 25}) {
    lw::SLWNciAgentRequest agent;
    if (lw::ReadNciAgentRequest(code, m, size, &agent)) {
      Inside(m, size, agent.payload, agent.payloadSize);
    }
  }
  lw::SLWNciProcDescRequest descriptions;
  if (lw::ReadNciProcDescRequest(m, size, &descriptions) == 1) {
    Inside(m, size, descriptions.data, descriptions.dataSize);
  }
  int32_t record[7];
  lw::ReadNciShowRequest(m, size, record);
  lw::SLWNciDeviceFileRequest device;
  if (lw::ReadNciDeviceFileRequest(m, size, &device)) {
    Inside(m, size, device.descriptor, lw::kNciDeviceDescriptorSize);
    Inside(m, size, device.data, device.dataSize);
  }
  lw::SLWNciSelector selector;
  if (lw::ReadNciSelector(m, size, &selector)) {
    Inside(m, size, selector.data, selector.dataSize);
    // Code 17's layout and compound record behind the selector.
    static lw::SLWNciLayoutChange layout;
    if (lw::ReadNciLayoutChange(selector.data, selector.dataSize, &layout) &&
        layout.preset.entries.count < 0) {
      std::abort();
    }
    lw::SLWImageDesc head;
    const uint8_t* plane = nullptr;
    // An image item the readers take is one every reader of the stored record takes again.
    if (lw::ReadNciImageItem(selector.data, selector.dataSize, &head, &plane)) {
      Inside(m, size, plane, static_cast<uint64_t>(head.BytPerBm));
      if (lw::IsConsistentImageDesc(&head) != 1) std::abort();
    }
    // A display's displacement image: exactly one plane of three floats behind its head.
    if (lw::ReadNciDisplacementItem(selector.data, selector.dataSize, &head, &plane)) {
      Inside(m, size, plane, static_cast<uint64_t>(head.BytPerBm));
      if (plane + static_cast<uint32_t>(head.BytPerBm) != selector.data + selector.dataSize ||
          head.tImage != 6 || lw::IsConsistentImageDesc(&head) != 1) {
        std::abort();
      }
    }
    // The planes of a display node, as one or two planes with and without colour factors.
    for (int32_t count : {1, 2}) {
      for (uint32_t tail : {0u, 16u}) {
        lw::SLWNciNodePlanes node;
        if (!lw::ReadNciNodePlanes(selector.data, selector.dataSize, count, tail, &node)) continue;
        if (lw::IsConsistentImageDesc(&node.head) != 1) std::abort();
        for (int32_t i = 0; i < count; ++i) {
          Inside(m, size, node.planes[i], static_cast<uint64_t>(node.head.BytPerBm));
        }
        Inside(m, size, node.tail, tail);
      }
    }
    // Code 17's merged blend of a blend across cores (its blend images are node planes).
    lw::SLWNciMergedBlend merged;
    if (lw::ReadNciMergedBlend(selector, &merged)) {
      Inside(m, size, merged.planes,
             static_cast<uint64_t>(merged.planeCount) * static_cast<uint32_t>(merged.head.BytPerBm));
    }
    // Code 17's correction result of a preview and a display's colour values.
    static lw::SLWTransferCalib result;
    if (lw::ReadNciCorrectionResult(selector, &result)) {
      if (result.iReserved[0] != lw::kTransferKindCorrectionResult) std::abort();
      lw::SLWTransferCalib::Clear(&result);
    }
    lw::SLWNciDisplayValues values;
    if (lw::ReadNciDisplayValues(selector, &values) && selector.dataSize != 16) std::abort();
    static lw::SLWNciCompoundChange change;
    if (lw::ReadNciCompoundChange(selector.data, selector.dataSize, &change)) {
      Inside(m, size, change.calibration, change.calibrationSize);
    }
    if (lw::ReadNciCompoundFromCompound(selector.data, selector.dataSize, &change) &&
        change.calibration != nullptr) {
      std::abort();
    }
  }
  return 0;
}
