#pragma once
// SLWList, the core's intrusive doubly linked list. Results: false (a null pointer) for a node or
// an index that is not there. The list takes no lock: each owner guards its lists with its own.
#include <cstdint>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/node_links.h"

namespace lw {

// Intrusive doubly linked list that owns its nodes. Links (MemberNodeLinks by default) reaches
// the node's link fields and name; a node is in at most one list through a given pair of links.
template <typename N, typename Links = MemberNodeLinks<N>>
struct SLWList {
  N* head = nullptr;
  N* tail = nullptr;
  N* cursor = nullptr;  // for iterating callers; set to the head by Assign, otherwise left alone
  int32_t count = 0;

  SLWList() = default;
  SLWList(const SLWList&) = delete;
  SLWList& operator=(const SLWList&) = delete;
  ~SLWList() { Clear(); }

  // Links node after the tail; false for a null node.
  bool PushBack(N* node) {
    if (node == nullptr) return false;
    Links::SetNext(*node, nullptr);
    Links::SetPrevious(*node, tail);
    if (tail != nullptr) {
      Links::SetNext(*tail, node);
    } else {
      head = node;
    }
    tail = node;
    ++count;
    return true;
  }

  // Links node in front of before (at the tail when before is null); false for a null node or
  // a before whose links do not place it in this list.
  bool InsertBefore(N* node, N* before) {
    if (node == nullptr || node == before) return false;
    if (before == nullptr) return PushBack(node);
    if (!IsLinkedHere(before)) return false;
    N* previous = Links::GetPrevious(*before);
    Links::SetPrevious(*node, previous);
    Links::SetNext(*node, before);
    Links::SetPrevious(*before, node);
    if (previous != nullptr) {
      Links::SetNext(*previous, node);
    } else {
      head = node;
    }
    ++count;
    return true;
  }

  // Inserts node so that it becomes the node at index (appended when index is out of range).
  bool InsertAt(N* node, int32_t index) {
    if (node == nullptr) return false;
    if (index < 0 || index >= count) return PushBack(node);
    return InsertBefore(node, GetAt(index));
  }

  // Unlinks node without deleting it; its own link fields are left as they were. False when its
  // links do not place it in this list.
  bool Unlink(N* node) {
    if (node == nullptr || !IsLinkedHere(node)) return false;
    N* next = Links::GetNext(*node);
    N* previous = Links::GetPrevious(*node);
    if (previous != nullptr) {
      Links::SetNext(*previous, next);
    } else {
      head = next;
    }
    if (next != nullptr) {
      Links::SetPrevious(*next, previous);
    } else {
      tail = previous;
    }
    --count;
    return true;
  }

  // Unlinks node and deletes it; false (node untouched) when it is not linked here.
  bool Remove(N* node) {
    if (!Unlink(node)) return false;
    Links::Destroy(node);
    return true;
  }

  // Walk from the head; when node is in the list, unlink (or remove) it and return true.
  bool FindAndUnlink(N* node) { return Contains(node) && Unlink(node); }
  bool FindAndRemove(N* node) { return Contains(node) && Remove(node); }

  bool Contains(const N* node) const {
    if (node == nullptr) return false;
    for (N* n = head; n != nullptr; n = Links::GetNext(*n)) {
      if (n == node) return true;
    }
    return false;
  }

  // First node whose 72-character name equals text (exact comparison); null when none.
  N* FindByName(const char* text) const {
    if (text == nullptr) return nullptr;
    for (N* n = head; n != nullptr; n = Links::GetNext(*n)) {
      if (FixedTextEquals(Links::Name(*n), text)) return n;
    }
    return nullptr;
  }

  // Node at 0-based index i; null when i is negative or not below the count.
  N* GetAt(int32_t i) const {
    if (i < 0 || i >= count) return nullptr;
    N* n = head;
    for (; n != nullptr && i > 0; --i) n = Links::GetNext(*n);
    return n;
  }

  // Unlinks and returns the tail node without deleting it; null when empty.
  N* PopBack() {
    N* node = tail;
    return node != nullptr && Unlink(node) ? node : nullptr;
  }

  // Deletes every node from the head onwards and clears head, tail, cursor and count.
  void Clear() {
    N* n = head;
    head = nullptr;
    tail = nullptr;
    cursor = nullptr;
    count = 0;
    while (n != nullptr) {
      N* next = Links::GetNext(*n);
      Links::Destroy(n);
      n = next;
    }
  }

  // Makes this list a node-by-node copy of other: existing nodes are reused in order, missing
  // ones allocated, surplus ones deleted; the cursor goes to the head. A node that cannot be
  // copied empties the list and gives false; a failed allocation empties it and passes
  // std::bad_alloc on.
  bool Assign(const SLWList& other) {
    if (&other == this) {
      cursor = head;
      return true;
    }
    N* target = head;
    int32_t copied = 0;
    try {
      for (const N* source = other.head; source != nullptr; source = Links::GetNext(*source)) {
        if (target == nullptr) {
          N* fresh = Links::Create();
          PushBack(fresh);
          target = fresh;
        }
        if (!Links::CopyNode(*target, *source)) {
          Clear();
          return false;
        }
        ++copied;
        target = Links::GetNext(*target);
      }
    } catch (...) {
      Clear();
      throw;
    }
    while (target != nullptr) {
      N* next = Links::GetNext(*target);
      Remove(target);
      target = next;
    }
    count = copied;
    cursor = head;
    return true;
  }

  int32_t Count() const { return count; }
  bool IsEmpty() const { return head == nullptr; }

 private:
  // O(1) check that node's links place it in this list (its neighbours point back at it, or it
  // is the head or tail).
  bool IsLinkedHere(const N* node) const {
    N* previous = Links::GetPrevious(*node);
    N* next = Links::GetNext(*node);
    const bool previousOk = previous != nullptr ? Links::GetNext(*previous) == node : head == node;
    const bool nextOk = next != nullptr ? Links::GetPrevious(*next) == node : tail == node;
    return previousOk && nextOk;
  }
};

}  // namespace lw
