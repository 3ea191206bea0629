/*
 * Checks the presenter records' initialisers and resets, mostly on records filled with junk first
 * so that a field left unset shows. The container test then confirms that the queue and the array
 * run the same initialisers on their elements. The last two tests check what a reset or a copy
 * must leave alone as well as what it changes.
 */
#include "core/runtime/records/presenter_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/queue.h"

namespace lw {
namespace {

template <typename T>
void Scribble(T* record) {
  // A junk int32_t reads 0x5A5A5A5A, which equals none of the defaults the tests expect, so a
  // skipped field cannot pass by luck.
  std::memset(static_cast<void*>(record), 0x5A, sizeof(*record));
}

TEST(PresenterRecords, ElementInitialisersGiveTheirDefaults) {
  SLWNetPresenterRequest request;
  Scribble(&request);
  EXPECT_EQ(&request.Init(), &request);
  EXPECT_EQ(request.id, -1);
  EXPECT_EQ(request.words[0], 0);
  EXPECT_EQ(request.words[1], 0);
  EXPECT_EQ(request.processKind, 39);
  EXPECT_EQ(request.index, -1);
  for (int32_t word : request.further) EXPECT_EQ(word, 0);

  // Init forwards to Reset, so both forms run on a freshly scribbled view and must give the same
  // values and return the record itself.
  for (int form = 0; form < 2; ++form) {
    SLWNetPresenterView view;
    Scribble(&view);
    EXPECT_EQ(form == 0 ? &view.Init() : &view.Reset(), &view);
    EXPECT_EQ(view.words[0], 0);
    EXPECT_EQ(view.words[1], 0);
    for (int32_t index : view.indices) EXPECT_EQ(index, -1);
    for (int32_t word : view.further) EXPECT_EQ(word, 0);
    EXPECT_EQ(view.texts[0][0], '\0');
    EXPECT_EQ(view.texts[1][71], '\0');
  }

  SLWPresenterStartEntry entry;
  Scribble(&entry);
  EXPECT_EQ(&entry.Init(), &entry);
  EXPECT_EQ(entry.id, 0);
  EXPECT_EQ(entry.secondId, -1);
  EXPECT_EQ(entry.word, 0);
  EXPECT_EQ(entry.flag, 0);
  EXPECT_EQ(entry.request, -1);
}

TEST(PresenterRecords, ArraysAndQueuesMakeTheirElementsWithTheInitialisers) {
  SLWQueue<SLWNetPresenterRequest,
           ElementsInitializedBy<SLWNetPresenterRequest, &SLWNetPresenterRequest::Init>>
      requests;
  ASSERT_EQ(requests.Reserve(10), 1);
  // Index 9 is the last of the ten reserved places and nothing has been queued, so the initialiser
  // must have run on the spare capacity.
  EXPECT_EQ(requests.data[9].processKind, 39);
  SLWArray<SLWNetPresenterView,
           ElementsInitializedBy<SLWNetPresenterView, &SLWNetPresenterView::Init>>
      views;
  ASSERT_EQ(views.Init(), 1);
  EXPECT_EQ(views.data[4].indices[2], -1);
}

TEST(PresenterRecords, SlotResetRestoresItsWordsAndRenderParameters) {
  SLWPresenterSlot slot;
  Scribble(&slot);
  slot.Reset();
  EXPECT_EQ(slot.words[0], 0);
  EXPECT_EQ(slot.words[1], 0);
  EXPECT_EQ(slot.word5, 5);
  EXPECT_EQ(slot.index, -1);
  const SLWCorrectionRenderParam defaults;
  // A default-constructed record is the reference, so this check follows the render parameters if
  // their defaults change.
  EXPECT_EQ(std::memcmp(&slot.renderParam, &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(slot.texts[0][0], '\0');
  EXPECT_EQ(slot.texts[1][kPresenterPathLength - 1], '\0');
  for (int32_t word : slot.tailWords) EXPECT_EQ(word, 0);
}

TEST(PresenterRecords, EntryStateResetKeepsTheOtherBitsOfTheThirdWord) {
  // 0x13 has bits 0, 1 and 4 set; losing bit 0 leaves 0x12. The 8 in the second word must survive.
  SLWPresenterEntryState state{{7, 8, 0x13, 9}};
  EXPECT_EQ(&state.Reset(), &state);
  EXPECT_EQ(state.words[0], 0);
  EXPECT_EQ(state.words[1], 8);
  EXPECT_EQ(state.words[2], 0x12);
  EXPECT_EQ(state.words[3], -1);
}

TEST(PresenterRecords, SourceFromContentCopiesAPathOnlyForFiles) {
  const struct {
    int32_t kind;
    const char* path;
    int32_t expectedKind;
    const char* expectedPath;
  } cases[] = {
      {5, "/media/clip.mp4", 5, "/media/clip.mp4"},
      {5, "", 0, ""},
      {3, "/media/ignored", 3, "kept"},
      {0, "", 0, "kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    SLWPresenterContent content{};
    content.kind = c.kind;
    std::strcpy(content.path, c.path);
    content.contentWord = 77;
    SLWPresenterSource source{};
    // The old path and words[1] show what the call leaves alone: kind 3 must keep "kept" although
    // its content carries a path.
    std::strcpy(source.path, "kept");
    source.words[1] = 4;
    EXPECT_EQ(source.FromContent(&content), 1);
    EXPECT_EQ(source.kind, c.expectedKind);
    EXPECT_EQ(source.contentWord, 77);
    EXPECT_STREQ(source.path, c.expectedPath);
    EXPECT_EQ(source.words[1], 4);
  }
  SLWPresenterSource source{};
  // A null content has to return before anything is written, so the kind stays 2.
  source.kind = 2;
  EXPECT_EQ(source.FromContent(nullptr), 0);
  EXPECT_EQ(source.kind, 2);
}

}  // namespace
}  // namespace lw
