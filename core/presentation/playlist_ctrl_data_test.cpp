// The playlist as control data of type 60: blocks filled from a context and blocks applied to
// it, with the result and progress messages their window receives.
#include <string>
#include <utility>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/presentation/playlist_test_support.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Each test fills block_ through Block, hands it to the fixture's context_ through ApplyBlock and
// then compares the return value, the context and the posted messages. A message-only window
// stands in for the front end: its handle travels in the block, and Messages empties its queue.
// Since the queue collects across several applied blocks, a list of expected messages covers
// everything since the previous call of Messages, in order.
class PlaylistCtrlData : public PlaylistFolder {
 protected:
  void SetUp() override {
    PlaylistFolder::SetUp();
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = lwos::DefWindowProc;
    windowClass.lpszClassName = "LwPlaylistCtrlDataTest";
    lwos::RegisterClass(&windowClass);
    window_ = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                   lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Passing no data leaves the size to the block type; the check after it guards the cast in
    // Init.
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block_, kGUICtrlTypePlaylist, nullptr, 0), 1);
    ASSERT_EQ(block_.initSize, sizeof(SLWPlaylistCtrlInit));
  }
  void TearDown() override {
    FreeGUICtrlData(&block_);
    lwos::DestroyWindow(window_);
    lwos::UnregisterClass("LwPlaylistCtrlDataTest", nullptr);
    PlaylistFolder::TearDown();
  }
  SLWPlaylistCtrlInit& Init() { return *reinterpret_cast<SLWPlaylistCtrlInit*>(block_.initBuffer); }
  // A block of the kind with the text (its terminator counted), addressed to the window.
  void Block(int32_t kind, const std::u16string& text) {
    Init() = SLWPlaylistCtrlInit{};
    Init().state.tKind = kind;
    // Window handles have 32 significant bits on Windows, so the narrowed value still names the
    // window once ApplyCtrlData widens it again.
    Init().hWndNotify = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
    // Dropped even when no new text follows, so that a block with empty text has no work buffer
    // and a qTextLength of 0.
    DestroyGUICtrlWorkBuffer(&block_);
    if (!text.empty()) {
      // The size is in bytes, the length in characters, both with the terminator: "p.xml" needs 12
      // bytes and gets a qTextLength of 6. A failing assertion leaves only this helper, not the
      // test that called it.
      ASSERT_EQ(CreateGUICtrlWorkBuffer(&block_, (text.size() + 1) * 2, text.c_str()), 1);
      Init().qTextLength = static_cast<int32_t>(text.size() + 1);
    }
  }
  // The messages of the playlist context posted to the window: (wParam, lParam).
  std::vector<std::pair<uint64_t, int64_t>> Messages() {
    std::vector<std::pair<uint64_t, int64_t>> seen;
    lwos::MSG msg{};
    // PeekMessage does not wait, so the loop ends once the queue holds no more messages of this
    // kind. PM_REMOVE keeps them from showing up in the next call.
    while (lwos::PeekMessage(&msg, window_, WM_LW_PROGRESS, WM_LW_PROGRESS, lwos::PM_REMOVE)) {
      seen.emplace_back(msg.wParam, msg.lParam);
    }
    return seen;
  }
  int ApplyBlock(int32_t* unchanged = nullptr) {
    const std::u16string folder = Folder();
    return context_.ApplyCtrlData(&block_, unchanged, folder.c_str());
  }

  lwos::HWND window_ = nullptr;
  SLWUMA_GUICtrlData block_{};
};

constexpr uint64_t kResult = 0xFFFF0000;
constexpr uint64_t kProgress = 0xFFFF0001;

// Follows an edit of two entries into the document, then back out as a full text block, and ends
// with an edit that has nothing to do.
TEST_F(PlaylistCtrlData, TheRoadOfAnEdit) {
  Touch("a.png");
  Block(2,
        u"<orvane><playlist><item tOperation='0' tClass='0' filename='a.png'/>"
        u"<item tOperation='0' tClass='2' tCategory='1'/></playlist></orvane>");
  // Starts at a value ApplyCtrlData does not write, so the 0 checked below must come from the
  // call.
  int32_t unchanged = -1;
  EXPECT_EQ(ApplyBlock(&unchanged), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(Messages(), (std::vector<std::pair<uint64_t, int64_t>>{
                            {kProgress, 0}, {kProgress, 50}, {kProgress, 100}, {kResult, 0}}));
  EXPECT_EQ(context_.state.tKind, 2);
  LWRunTimeEnvironement::SLWPlaylistItemList list;
  EXPECT_EQ(
      LWRunTimeEnvironement::SLWPlaylistItemList::SyncFromContext(&list, nullptr, &context_, 0), 1);
  EXPECT_EQ(list.items.count, 2) << "the file loader's list follows";

  // The front end then gets the whole document.
  context_.state.tKind = 0;
  ASSERT_EQ(context_.ToCtrlData(&block_), 1);
  EXPECT_EQ(Init().state.tKind, 0);
  EXPECT_EQ(Init().hWndNotify, 0u);
  const std::u16string text(reinterpret_cast<const char16_t*>(block_.workBuffer));
  EXPECT_EQ(text, context_.docPlaylist->ToUtf16());
  EXPECT_EQ(Init().qTextLength, static_cast<int32_t>(text.size() + 1));

  // The edit parses but holds no entries: progress goes straight to 100, the change count stays 0,
  // and code 1 follows.
  Block(2, u"<orvane><playlist/></orvane>");
  EXPECT_EQ(ApplyBlock(&unchanged), 0);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(Messages(),
            (std::vector<std::pair<uint64_t, int64_t>>{{kProgress, 100}, {kResult, 1}}));
}

TEST_F(PlaylistCtrlData, BlocksWithoutUsableText) {
  const std::string before = context_.docPlaylist->ToUtf8();
  Block(0, u"<orvane><playlist>");
  EXPECT_EQ(ApplyBlock(), -1);
  EXPECT_EQ(context_.docPlaylist->ToUtf8(), before) << "a text that does not parse changes nothing";
  Block(2, u"not xml");
  EXPECT_EQ(ApplyBlock(), -1);
  Block(2, u"");
  // Block makes no buffer for empty text, so one holding just a terminator is built by hand. Its
  // length of 1 fails the minimum of 2 for edits, where a load or save would accept it.
  Init().qTextLength = 1;
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block_, 2, u""), 1);
  EXPECT_EQ(ApplyBlock(), 0) << "an edit needs more than the terminator";
  Block(1, u"missing.xml");
  int32_t unchanged = 0;
  EXPECT_EQ(ApplyBlock(&unchanged), -1);
  EXPECT_EQ(unchanged, 1);
  Block(4, u"");
  EXPECT_EQ(ApplyBlock(), 0);
  // No progress messages appear, because "not xml" already fails at parsing, before
  // ApplyEditDocument is called.
  EXPECT_EQ(Messages(),
            (std::vector<std::pair<uint64_t, int64_t>>{
                {kResult, 75}, {kResult, 75}, {kResult, 5}, {kResult, 109}, {kResult, 5}}));
  Block(7, u"");
  EXPECT_EQ(ApplyBlock(), 1) << "an unknown kind is taken as it is";
  EXPECT_EQ(context_.state.tKind, 7);
  // block_ still holds kind 7 and the window, so the closed context can answer with code 48. The 0
  // before it belongs to the unknown kind.
  SLWPlaylistContext closed;
  EXPECT_EQ(closed.ApplyCtrlData(&block_, nullptr, nullptr), 0);
  EXPECT_EQ(Messages(), (std::vector<std::pair<uint64_t, int64_t>>{{kResult, 0}, {kResult, 48}}));
}

TEST_F(PlaylistCtrlData, SaveAndLoadThroughBlocks) {
  Block(0,
        u"<orvane><playlist><items><item id='5' tClass='2' "
        u"tCategory='2'/></items></playlist></orvane>");
  EXPECT_EQ(ApplyBlock(), 1);
  Block(4, u"p.xml");
  int32_t unchanged = 0;
  EXPECT_EQ(ApplyBlock(&unchanged), 1);
  EXPECT_EQ(unchanged, 1);
  Block(1, u"p.xml");
  EXPECT_EQ(ApplyBlock(&unchanged), 1);
  EXPECT_EQ(Init().state.tKind, 0) << "the block itself now asks for the whole document";
  // The entry was saved with id 5; loading numbers it anew through TakeItemId, which gives 0 here.
  EXPECT_EQ(Ids(), std::vector<int32_t>{0});
  EXPECT_EQ(Messages(),
            (std::vector<std::pair<uint64_t, int64_t>>{{kResult, 0}, {kResult, 0}, {kResult, 0}}));
}

TEST_F(PlaylistCtrlData, StateFields) {
  Block(3, u"");
  Init().state.fChanged = 0xF;
  Init().state.SelectID = 3;
  Init().state.fExtAttrib = 1;  // differs only in a bit that is not kept
  Init().state.tmPerImgDefault = -5;
  Init().state.bInfiniteTmPerImgDefault = 1;
  Init().state.globalAudioLevel = 10000;
  int32_t unchanged = 0;
  EXPECT_EQ(ApplyBlock(&unchanged), 1);
  EXPECT_EQ(unchanged, 0);
  // Of 0xF, flag 0x2 drops out because 1 & 0x6 is 0, and 0x8 because the level is already 10000.
  // The selection always counts, and the time of -5 is stored as 0 together with the infinite
  // mark, which leaves 0x1 + 0x4 = 0x5.
  EXPECT_EQ(context_.state.fChanged, 0x5u);
  EXPECT_EQ(context_.state.tmPerImgDefault, 0);
  EXPECT_EQ(context_.state.SelectID, 3);
  Init().state.fChanged = 0x2;
  EXPECT_EQ(ApplyBlock(&unchanged), 0);
  EXPECT_EQ(unchanged, 1);
  EXPECT_EQ(Messages(), (std::vector<std::pair<uint64_t, int64_t>>{{kResult, 0}, {kResult, 1}}));

  // Only the selection changed: a state block with that field, the work buffer kept.
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block_, 8, u"abc"), 1);
  context_.state.tKind = 3;
  context_.state.fChanged = 1;
  context_.state.SelectID = 9;
  // Cleared so that the values checked next can only come from ToCtrlData, which writes just the
  // flagged fields.
  Init() = SLWPlaylistCtrlInit{};
  ASSERT_EQ(context_.ToCtrlData(&block_), 1);
  EXPECT_EQ(Init().state.tKind, 3);
  EXPECT_EQ(Init().state.fChanged, 1u);
  EXPECT_EQ(Init().state.SelectID, 9);
  EXPECT_NE(block_.workBuffer, nullptr);

  // A closed context gives the empty answer, which does free the work buffer that the state block
  // kept.
  SLWPlaylistContext closed;
  ASSERT_EQ(closed.ToCtrlData(&block_), 1);
  EXPECT_EQ(block_.workBuffer, nullptr);
  EXPECT_EQ(Init().state.tKind, 0);
  EXPECT_EQ(Init().state.SelectID, -1);
  EXPECT_EQ(Init().state.globalAudioLevel, 10000);
  EXPECT_EQ(Init().qTextLength, 0);
  SLWUMA_GUICtrlData other{};
  EXPECT_EQ(context_.ToCtrlData(&other), 0) << "a block of no type";
}

}  // namespace
}  // namespace lw
