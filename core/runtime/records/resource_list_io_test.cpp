// The binary form of presentation start lists: memory and file forms identical and sized by the
// formula, a round trip, and input cut at every length (nodes read so far kept, nothing read past
// the end of the buffer, which the address sanitizer checks).
#include "core/runtime/records/resource_list_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace lw {
namespace {

SLWResourceParam* AddPipe(SLWPresentStartList* list, int32_t uidPipe, int32_t used,
                          int32_t entries) {
  auto* node = new SLWResourceParam();
  node->fixed.uidPipe = uidPipe;
  node->fixed.bUsed = used;
  node->fixed.InOutDev_tStereo = 2;
  for (int32_t i = 0; i < entries; ++i) {
    ResourceParam e;
    e.bUsed = 1;
    e.tResource = i == 0 ? 0 : 1;
    e.uid = uidPipe * 10 + i;
    e.desc[0] = u'A' + static_cast<char16_t>(i);
    node->entries.PushBack(e);
  }
  list->nodes.PushBack(node);
  return node;
}

// Two used pipes (1 and 3 entries) around an unused one, which the form leaves out.
void FillList(SLWPresentStartList* list) {
  AddPipe(list, 1, 1, 1);
  AddPipe(list, 2, 0, 2);
  AddPipe(list, 3, 1, 3);
}

std::vector<uint8_t> MemoryForm(SLWPresentStartList* list) {
  std::vector<uint8_t> bytes(GetResourceListSize(list));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(WriteResourceList(list, &cursor, bytes.data() + bytes.size()), 1);
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
  return bytes;
}

// A temporary file holding bytes, positioned at its start.
std::unique_ptr<FILE, int (*)(FILE*)> FileWith(const uint8_t* bytes, size_t n) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
  EXPECT_NE(file, nullptr);
  if (n > 0) {
    EXPECT_EQ(std::fwrite(bytes, 1, n, file.get()), n);
  }
  std::rewind(file.get());
  return file;
}

TEST(ResourceListIoTest, MemoryAndFileFormsAreIdenticalAndSizedByTheFormula) {
  SLWPresentStartList list;
  FillList(&list);
  EXPECT_EQ(GetResourceListSize(&list), 4u + (664 + 1056 * 1) + (664 + 1056 * 3));
  const std::vector<uint8_t> memory = MemoryForm(&list);
  ASSERT_EQ(memory.size(), 4u + 664 + 1056 + 664 + 3 * 1056);
  int32_t count = 0;
  std::memcpy(&count, memory.data(), 4);
  EXPECT_EQ(count, 2);
  int32_t entriesSize = 0;
  std::memcpy(&entriesSize, memory.data() + 4 + 656, 4);
  EXPECT_EQ(entriesSize, 1056 + 4) << "refreshed when written";

  auto file = FileWith(nullptr, 0);
  ASSERT_EQ(WriteResourceListFile(&list, file.get()), 1);
  std::fflush(file.get());
  std::vector<uint8_t> fromFile(memory.size() + 16);
  std::rewind(file.get());
  EXPECT_EQ(std::fread(fromFile.data(), 1, fromFile.size(), file.get()), memory.size());
  fromFile.resize(memory.size());
  EXPECT_EQ(fromFile, memory);

  // Both read back to the same two pipes.
  for (int form = 0; form < 2; ++form) {
    SLWPresentStartList back;
    back.iWord0 = 5;
    if (form == 0) {
      const uint8_t* cursor = memory.data();
      ASSERT_EQ(ReadResourceList(&back, &cursor, memory.data() + memory.size()), 1);
      EXPECT_EQ(cursor, memory.data() + memory.size());
    } else {
      auto in = FileWith(memory.data(), memory.size());
      ASSERT_EQ(ReadResourceListFile(&back, in.get()), 1);
    }
    EXPECT_EQ(back.iWord0, 0);
    ASSERT_EQ(back.nodes.count, 2);
    EXPECT_EQ(back.nodes.head->fixed.uidPipe, 1);
    EXPECT_EQ(back.nodes.tail->fixed.uidPipe, 3);
    EXPECT_EQ(back.nodes.tail->fixed.InOutDev_tStereo, 2);
    ASSERT_EQ(back.nodes.tail->entries.count, 3);
    EXPECT_EQ(back.nodes.tail->entries[2].uid, 32);
    EXPECT_EQ(back.nodes.tail->entries[2].desc[0], u'C');
    EXPECT_GE(back.nodes.tail->entries.capacity, 8u) << "room for the count + 5";
  }
}

TEST(ResourceListIoTest, WritingRefusesBadCursorsAndStopsAtTheEnd) {
  SLWPresentStartList list;
  FillList(&list);
  std::vector<uint8_t> bytes(GetResourceListSize(&list));
  uint8_t* cursor = nullptr;
  EXPECT_EQ(WriteResourceList(&list, &cursor, bytes.data() + bytes.size()), 0);
  EXPECT_EQ(WriteResourceList(&list, nullptr, bytes.data() + bytes.size()), 0);
  cursor = bytes.data() + bytes.size();
  EXPECT_EQ(WriteResourceList(&list, &cursor, bytes.data() + bytes.size()), 0);
  cursor = bytes.data();
  EXPECT_EQ(WriteResourceList(nullptr, &cursor, bytes.data() + bytes.size()), 0);
  // Every buffer one byte short of a field boundary: -1, the cursor behind the last whole field.
  for (size_t n = 1; n < bytes.size(); ++n) {
    std::vector<uint8_t> small(n);
    uint8_t* at = small.data();
    ASSERT_EQ(WriteResourceList(&list, &at, small.data() + n), -1) << n;
    ASSERT_LE(at, small.data() + n);
  }
  EXPECT_EQ(WriteResourceListFile(&list, nullptr), 0);
  EXPECT_EQ(ReadResourceListFile(&list, nullptr), 0);
}

TEST(ResourceListIoTest, InputCutAtEveryLengthKeepsTheNodesReadAndFreesThePartlyReadOne) {
  SLWPresentStartList list;
  FillList(&list);
  const std::vector<uint8_t> memory = MemoryForm(&list);
  const size_t firstNodeEnd = 4 + 664 + 1056;
  for (size_t n = 0; n < memory.size(); ++n) {
    // An exact-size copy, so that a read past the cut is a read past the allocation.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[n == 0 ? 1 : n]);
    std::memcpy(cut.get(), memory.data(), n);
    SLWPresentStartList back;
    AddPipe(&back, 9, 1, 1);  // emptied first
    const uint8_t* cursor = cut.get();
    ASSERT_EQ(ReadResourceList(&back, &cursor, cut.get() + n), -1) << n;
    ASSERT_LE(cursor, cut.get() + n);
    const int32_t kept = n >= firstNodeEnd ? 1 : 0;
    ASSERT_EQ(back.nodes.count, kept) << n;
    if (kept == 1) {
      EXPECT_EQ(back.nodes.head->fixed.uidPipe, 1);
    }

    SLWPresentStartList fromFile;
    AddPipe(&fromFile, 9, 1, 1);
    auto file = FileWith(memory.data(), n);
    ASSERT_EQ(ReadResourceListFile(&fromFile, file.get()), -1) << n;
    ASSERT_EQ(fromFile.nodes.count, kept) << n;
  }
}

TEST(ResourceListIoTest, NegativeOrOversizedCountsAreRefusedWithoutAllocatingForThem) {
  struct Case {
    int32_t pipes;
    int32_t entries;
    int32_t kept;
  };
  // A count of pipes the input cannot hold keeps the one pipe that is there.
  for (const Case c :
       {Case{-1, 0, 0}, Case{1, -3, 0}, Case{1, 0x7fffffff, 0}, Case{0x7fffffff, 0, 1}}) {
    std::vector<uint8_t> bytes(4 + 664);
    std::memcpy(bytes.data(), &c.pipes, 4);
    std::memcpy(bytes.data() + 4 + 660, &c.entries, 4);
    SLWPresentStartList back;
    const uint8_t* cursor = bytes.data();
    EXPECT_EQ(ReadResourceList(&back, &cursor, bytes.data() + bytes.size()), -1)
        << c.pipes << " " << c.entries;
    EXPECT_EQ(back.nodes.count, c.kept);
    auto file = FileWith(bytes.data(), bytes.size());
    EXPECT_EQ(ReadResourceListFile(&back, file.get()), -1);
    EXPECT_EQ(back.nodes.count, c.kept);
  }
  // An empty list is four bytes and reads back empty.
  SLWPresentStartList empty;
  const std::vector<uint8_t> bytes = MemoryForm(&empty);
  ASSERT_EQ(bytes.size(), 4u);
  const uint8_t* cursor = bytes.data();
  EXPECT_EQ(ReadResourceList(&empty, &cursor, bytes.data() + 4), 1);
}

}  // namespace
}  // namespace lw
