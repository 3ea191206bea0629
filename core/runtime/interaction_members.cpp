/*
 * Answers which control type sits at a given position of an interaction type. The rows are written
 * compactly, with interaction types of equal content sharing one, and are expanded once into a
 * table indexed by type, which lookups then read after checking both indices.
 */
#include "core/runtime/interaction_members.h"

#include <array>
#include <initializer_list>
#include <span>

namespace lw {

namespace {

constexpr int32_t kInteractionTypes = 44;
// The row for type 0 fills this capacity. The table is filled without a bounds check, so a longer
// row needs a larger value.
constexpr int kMostMembers = 8;

struct MemberList {
  int32_t count = 0;
  std::array<ELWUMA_GUICtrlTyp, kMostMembers> types{};
};

struct Row {
  std::initializer_list<int32_t> interactions;
  std::initializer_list<ELWUMA_GUICtrlTyp> members;
};

std::array<MemberList, kInteractionTypes> BuildTable() {
  const Row rows[] = {
      {{0}, {6, 6, 6, 60, 11, 12, 23, 28}},
      {{1}, {7, 5, 9, 17, 18}},
      {{2}, {13, 15, 14}},
      {{3}, {28, 29}},
      {{4}, {65, 66}},
      {{5}, {3, 35, 21}},
      {{6}, {3, 35, 21, 56}},
      {{8, 39}, {3, 1, 37, 22}},
      {{9, 11, 40}, {1}},
      {{10}, {1, 5}},
      {{12}, {1, 6, 6, 16, 38}},
      {{13}, {8}},
      {{14}, {5, 11, 12, 5}},
      {{15}, {19}},
      {{16}, {20}},
      {{17}, {4, 5}},
      {{18}, {5, 4, 4}},
      {{19}, {61, 5}},
      {{20, 35}, {7, 5, 9, 17, 18, 6}},
      {{21, 34}, {26, 25, 5}},
      {{22, 33}, {27}},
      {{23}, {6, 39, 6}},
      {{24}, {41, 42, 11, 12}},
      {{25}, {47, 48, 5}},
      {{26, 37}, {18}},
      {{28}, {3, 1, 37, 36, 22}},
      {{29}, {30}},
      {{30}, {6, 30}},
      {{31}, {32, 6, 28}},
      {{32}, {33, 34, 30}},
      {{36}, {59}},
      {{41}, {43}},
      {{42}, {44, 45, 56}},
      {{43}, {46}},
  };
  std::array<MemberList, kInteractionTypes> table{};
  for (const Row& row : rows) {
    for (int32_t interaction : row.interactions) {
      // Members are appended at the current count, so an interaction named in two rows would get
      // both lists joined.
      MemberList& list = table[static_cast<size_t>(interaction)];
      for (ELWUMA_GUICtrlTyp type : row.members)
        list.types[static_cast<size_t>(list.count++)] = type;
    }
  }
  return table;
}

}  // namespace

ELWUMA_GUICtrlTyp GetInteractMemberType(int32_t interaction, int32_t member) {
  // Built on the first call; the language makes this initialisation thread-safe, and the table is
  // constant afterwards.
  static const std::array<MemberList, kInteractionTypes> table = BuildTable();
  if (interaction < 0 || interaction >= kInteractionTypes) return 0;
  const MemberList& list = table[static_cast<size_t>(interaction)];
  // Type 5 has three members: member 2 gives 21 and member 3 gives 0. A type without a row has
  // count 0 and ends here too.
  if (member < 0 || member >= list.count) return 0;
  return list.types[static_cast<size_t>(member)];
}

}  // namespace lw
