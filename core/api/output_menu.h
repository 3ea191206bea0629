#pragma once
// The output window's context menu as the core and the front end hand it to each other: a menu
// handle is the address of an SLWOutputMenu. The front end builds it (its first popup holds the
// items), the output window shows it and reports the choice, and the front end frees it.
#include <cstdint>
#include <vector>

namespace lw {

// Menu item states.
inline constexpr uint32_t kMfsGrayed = 0x3;
inline constexpr uint32_t kMfsDisabled = 0x3;
inline constexpr uint32_t kMfsChecked = 0x8;
// The id of a separator line.
inline constexpr uint32_t kMenuSeparator = 0;

struct SLWOutputMenuItem {
  uint32_t id = 0;
  uint32_t state = 0;
};

struct SLWOutputMenu {
  std::vector<SLWOutputMenuItem> items;
  std::vector<SLWOutputMenu> subMenus;

  // Sets the state of the item with that id; false when there is none.
  bool SetItemState(uint32_t id, uint32_t state) {
    for (SLWOutputMenuItem& item : items) {
      if (item.id == id) {
        item.state = state;
        return true;
      }
    }
    return false;
  }
  const SLWOutputMenuItem* Find(uint32_t id) const {
    for (const SLWOutputMenuItem& item : items) {
      if (item.id == id) return &item;
    }
    return nullptr;
  }
};

}  // namespace lw
