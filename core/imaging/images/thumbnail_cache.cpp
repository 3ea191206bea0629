#include "core/imaging/images/thumbnail_cache.h"

#include <cstring>
#include <functional>
#include <new>

namespace lw {

namespace {

size_t KeyLength(const SLWThumbnailKey& key) {
  size_t n = 0;
  while (n < kThumbnailKeyLength && key.text[n] != 0) ++n;
  return n;
}

}  // namespace

uint32_t ThumbnailKeyHash(const SLWThumbnailKey& key) {
  uint32_t sum = 0;
  const size_t length = KeyLength(key);
  for (size_t i = 0; i < length; ++i) sum += key.text[i];
  return sum ^ 0xDEADBEEFu;
}

bool ThumbnailKeysEqual(const SLWThumbnailKey& a, const SLWThumbnailKey& b) {
  const size_t length = KeyLength(a);
  return length == KeyLength(b) && std::memcmp(a.text, b.text, length * sizeof(char16_t)) == 0;
}

SLWThumbnailKey MakeThumbnailKey(const char16_t* text) {
  SLWThumbnailKey key{};
  if (text == nullptr) return key;
  for (size_t i = 0; i + 1 < kThumbnailKeyLength && text[i] != 0; ++i) key.text[i] = text[i];
  return key;
}

SLWThumbnailCache::SLWThumbnailCache() : buckets_(kInitialBuckets, nullptr) {}

SLWThumbnailCache::~SLWThumbnailCache() {
  Clear();
}

size_t SLWThumbnailCache::BucketOfHash(uint32_t hash) const {
  // The table size is a power of two.
  return std::hash<size_t>{}(hash) & (buckets_.size() - 1);
}

SLWThumbnailCache::Node* SLWThumbnailCache::FindNode(const SLWThumbnailKey& key,
                                                     uint32_t hash) const {
  for (Node* n = buckets_[BucketOfHash(hash)]; n != nullptr; n = n->next) {
    if (n->hash == hash && ThumbnailKeysEqual(n->key, key)) return n;
  }
  return nullptr;
}

int SLWThumbnailCache::Insert(const SLWThumbnailKey& key, const SLWImage& image) {
  const uint32_t hash = ThumbnailKeyHash(key);
  try {
    if (Node* existing = FindNode(key, hash)) return existing->image.CopyFrom(image) ? 1 : 0;
    Node* node = new Node;
    node->key = key;
    node->hash = hash;
    if (!node->image.CopyFrom(image)) {
      delete node;
      return 0;
    }
    Node*& head = buckets_[BucketOfHash(hash)];
    node->next = head;
    head = node;
    ++count_;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A table that cannot grow keeps working with longer chains.
  if (LoadFactor() > kMaxLoadFactor) Grow();
  return 1;
}

const SLWImage* SLWThumbnailCache::Find(const SLWThumbnailKey& key) const {
  const Node* node = FindNode(key, ThumbnailKeyHash(key));
  return node != nullptr ? &node->image : nullptr;
}

int SLWThumbnailCache::Erase(const SLWThumbnailKey& key) {
  const uint32_t hash = ThumbnailKeyHash(key);
  Node** link = &buckets_[BucketOfHash(hash)];
  for (; *link != nullptr; link = &(*link)->next) {
    Node* node = *link;
    if (node->hash == hash && ThumbnailKeysEqual(node->key, key)) {
      *link = node->next;
      delete node;
      --count_;
      return 1;
    }
  }
  return 0;
}

void SLWThumbnailCache::Clear() {
  for (Node*& head : buckets_) {
    while (head != nullptr) {
      Node* next = head->next;
      delete head;
      head = next;
    }
  }
  count_ = 0;
}

bool SLWThumbnailCache::Grow() {
  size_t n = buckets_.size();
  for (int step = 0; step < 3; ++step) {
    if (n < 0x0FFFFFFF) n *= 2;
  }
  if (n == buckets_.size()) return false;
  std::vector<Node*> fresh;
  try {
    fresh.assign(n, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<Node*> old;
  old.swap(buckets_);
  buckets_.swap(fresh);
  for (Node* head : old) {
    while (head != nullptr) {
      Node* next = head->next;
      Node*& target = buckets_[BucketOfHash(head->hash)];
      head->next = target;
      target = head;
      head = next;
    }
  }
  return true;
}

}  // namespace lw
