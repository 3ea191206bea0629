#pragma once
// The front-end object's thumbnail cache: a hash map from a text key (a file or content name) to
// a copy of its thumbnail image. The bucket table starts with 8 buckets and grows eightfold
// whenever more than four entries share a bucket on average. The cache takes no lock: the
// front-end object's callers hold its lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/imaging/images/image.h"

namespace lw {

inline constexpr size_t kThumbnailKeyLength = 280;  // characters including the terminator

// The key: a UTF-16 text; two keys are equal when their texts are equal up to the terminator
// (whatever follows it). A text that fills all 280 units ends there.
struct SLWThumbnailKey {
  char16_t text[kThumbnailKeyLength];
};

// Sum of the text's code units up to the terminator, XOR 0xDEADBEEF.
uint32_t ThumbnailKeyHash(const SLWThumbnailKey& key);
bool ThumbnailKeysEqual(const SLWThumbnailKey& a, const SLWThumbnailKey& b);
// A key holding text (at most 279 units of it; the rest zero).
SLWThumbnailKey MakeThumbnailKey(const char16_t* text);

class SLWThumbnailCache {
 public:
  static constexpr size_t kInitialBuckets = 8;
  static constexpr double kMaxLoadFactor = 4.0;

  SLWThumbnailCache();
  ~SLWThumbnailCache();
  SLWThumbnailCache(const SLWThumbnailCache&) = delete;
  SLWThumbnailCache& operator=(const SLWThumbnailCache&) = delete;

  // Stores a deep copy of key and image; an entry with an equal key gets a copy of the image in
  // place of its own. 1; 0 when memory runs out (the cache keeps what it held) or a plane could
  // not be copied (the entry is then left out or keeps its old image).
  int Insert(const SLWThumbnailKey& key, const SLWImage& image);
  // The cached image for key, null when none. Valid until the entry is erased or replaced.
  const SLWImage* Find(const SLWThumbnailKey& key) const;
  // Destroys the entry's image; 1 when there was one, else 0.
  int Erase(const SLWThumbnailKey& key);
  // Destroys every image; the bucket count stays.
  void Clear();

  size_t Count() const { return count_; }
  size_t BucketCount() const { return buckets_.size(); }
  size_t BucketOf(const SLWThumbnailKey& key) const { return BucketOfHash(ThumbnailKeyHash(key)); }
  double LoadFactor() const {
    return static_cast<double>(count_) / static_cast<double>(buckets_.size());
  }

 private:
  struct Node {
    SLWThumbnailKey key;
    uint32_t hash;
    SLWImage image;
    Node* next = nullptr;
  };

  size_t BucketOfHash(uint32_t hash) const;
  Node* FindNode(const SLWThumbnailKey& key, uint32_t hash) const;
  // Grows the table eightfold (three doublings, each only while below 0x0FFFFFFF) and moves the
  // entries to their new buckets. False (table unchanged) when memory runs out.
  bool Grow();

  std::vector<Node*> buckets_;  // chains of entries
  size_t count_ = 0;
};

}  // namespace lw
