#pragma once
// The default links policy of SLWList, also used by SLWArray::FindByName over arrays of entity
// pointers.
#include <concepts>

namespace lw {

// How a list node (or an entity reached through a pointer array) exposes its link fields and its
// 72-character name: members `next`, `previous` (pointers to the node type or one of its bases)
// and `name`. A node type with other field names supplies its own policy with these functions.
template <typename N>
struct MemberNodeLinks {
  static N* GetNext(const N& node) { return static_cast<N*>(node.next); }
  static N* GetPrevious(const N& node) { return static_cast<N*>(node.previous); }
  static void SetNext(N& node, N* next) { node.next = next; }
  static void SetPrevious(N& node, N* previous) { node.previous = previous; }
  static const auto& Name(const N& node) { return node.name; }
  // Deletes a node: entity nodes through their virtual destructor, record nodes after their
  // destructor freed the inner storage.
  static void Destroy(N* node) { delete node; }
  static N* Create() { return new N(); }
  // Copies source's record (and inner storage) into destination, keeping destination's link
  // fields. A node type with inner storage provides `bool CopyFrom(const N&)`.
  static bool CopyNode(N& destination, const N& source) {
    if constexpr (requires {
                    { destination.CopyFrom(source) } -> std::convertible_to<bool>;
                  }) {
      return destination.CopyFrom(source);
    } else {
      auto next = destination.next;
      auto previous = destination.previous;
      destination = source;
      destination.next = next;
      destination.previous = previous;
      return true;
    }
  }
};

}  // namespace lw
