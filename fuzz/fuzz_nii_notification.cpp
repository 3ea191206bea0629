// A notification on the controller's NII port, and the list and member answers of a remote core,
// as the network controller reads them: each reader must refuse what does not fit and point only
// inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/gui_ctrl_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the given length, so that a read past it is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* m = bytes.data();
  const auto n = static_cast<uint32_t>(size);
  lw::SLWNciHeader header;
  if (!lw::ReadNciHeader(m, size, &header)) return 0;
  LWRunTimeEnvironement::SLWRemoteCoreEvent event;
  const uint8_t* payload = nullptr;
  uint32_t payloadSize = 0;
  if (LWRunTimeEnvironement::ParseNiiNotification(m, n, &event, &payload, &payloadSize) == 0 &&
      payloadSize != 0 && (payload < m || uint64_t(payload - m) + payloadSize > size)) {
    std::abort();
  }
  for (uint32_t record :
       {LWRunTimeEnvironement::kNciDeviceRecordSize, LWRunTimeEnvironement::kNciMessageRecordSize,
        LWRunTimeEnvironement::kNciCompoundRecordSize}) {
    uint32_t count = 0;
    if (LWRunTimeEnvironement::ReadNciAnswerList(m, n, record, &count) &&
        uint64_t{lw::kNciHeaderSize} + 4 + uint64_t{count} * record > size && count != 0) {
      std::abort();
    }
  }
  // The block's buffers are its own (an init buffer has its type's size); reading past the
  // answer is what the sanitizers look for.
  lw::SLWUMA_GUICtrlData block{};
  LWRunTimeEnvironement::ReadMemberAnswer(m, n, &block);
  lw::FreeGUICtrlData(&block);
  return 0;
}
