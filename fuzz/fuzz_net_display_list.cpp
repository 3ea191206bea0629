// A core's display list as its answer carries it (the query, the head, the init and the work
// buffer), then a task's display list (the rest of the input, 360-byte elements) chosen against
// its displays. The list read holds what its head says and no more than the answer; every
// selection change is of an offered entry and every group goes to one core.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/sessions/network/network_calib_displays.h"

namespace lwr = LWRunTimeEnvironement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t answerSize = 0;
  std::memcpy(&answerSize, data, 4);
  data += 4;
  size -= 4;
  if (answerSize > size) answerSize = static_cast<uint32_t>(size);
  lw::SLWUMA_GUICtrlData list;
  const int read = lwr::ReadDisplayListAnswer(data, answerSize, &list);
  if (read == 1 && (list.type != lw::kGUICtrlTypeRemoteDisplays ||
                    uint64_t{128} + list.initSize + list.workSize > answerSize)) {
    std::abort();
  }
  if (read != 1 && (list.initBuffer != nullptr || list.workBuffer != nullptr)) std::abort();
  const auto offered = lwr::CollectUsableDisplays({&list});
  if (offered.size() * sizeof(lw::SLWRemoteDisplayEntry) > list.workSize) std::abort();
  lw::SLWUMA_GUICtrlData member;
  if (size > answerSize) {
    lw::CreateGUICtrlWorkBuffer(&member, static_cast<uint32_t>(size - answerSize),
                                data + answerSize);
  }
  const auto elements = lwr::TaskMemberDisplays(member);
  std::vector<std::string> cores;
  for (const auto& entry : offered) cores.emplace_back(entry.szName, strnlen(entry.szName, 72));
  lwr::SLWDisplayChoice choice;
  if (lwr::ChooseTaskDisplays(elements, offered, cores, &choice) == 0) {
    if (choice.chosen.size() != offered.size()) std::abort();
    const auto changes = lwr::BuildSelectionChanges(offered, choice);
    if (changes.size() > offered.size()) std::abort();
    size_t grouped = 0;
    for (const auto& message : lwr::GroupSelectionChanges(changes)) {
      int32_t count = 0;
      std::memcpy(&count, message.payload.data() + 8, 4);
      if (count <= 0 ||
          message.payload.size() != 16 + static_cast<size_t>(count) * sizeof changes[0]) {
        std::abort();
      }
      grouped += static_cast<size_t>(count);
    }
    if (grouped != changes.size()) std::abort();
  }
  member.Free();
  list.Free();
  return 0;
}
