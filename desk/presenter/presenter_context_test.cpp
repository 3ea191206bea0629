// The presenter registry by its edge cases: the current index across removals, null entries,
// the refusals of a known interaction, the playlist file names, the retired list of a context
// whose dialog still runs, and the presenter window's docking and placement.
#include "desk/presenter/presenter_context.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "core/runtime/playlist/playlist_context.h"

#include "desk/presenter/presenter_control.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

// Upper bound in milliseconds for the waits on window events. WaitUntil polls a condition, so a
// passing test goes on as soon as the condition holds.
constexpr int kWaitMs = 30000;

// A context of the registry's own with the ids of a begin record (no interaction behind it).
std::unique_ptr<CPresenterContext> Context(int32_t id, int32_t process) {
  auto context = std::make_unique<CPresenterContext>();
  // The ids are taken without asking the core, so the context counts as bound although no
  // interaction stands behind it.
  context->BindIdsOnly({id, process, 0});
  return context;
}

// The list [A, B, C] of processes 11, 12, 13 (interactions 1, 2, 3).
struct ThreeContexts : ::testing::Test {
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test of this fixture
    // runs without the core.
    ASSERT_TRUE(testing_support::LoadTestCore());
    for (int32_t i = 1; i <= 3; ++i) {
      auto context = Context(i, 10 + i);
      // The raw pointer is taken before the move. The list owns the context, so after a removal
      // the pointer may only be compared, not followed.
      contexts.push_back(context.get());
      list.Append(std::move(context));
    }
  }
  CPresenterContextList list;
  std::vector<CPresenterContext*> contexts;
};

TEST_F(ThreeContexts, TheCurrentIndexStaysOnItsContextAcrossRemovals) {
  // The current index goes from 2 in [A, B, C] to 1 in [B, C] once A is gone, and to -1 in [B]
  // once C itself is removed. The selection does not pass on to a neighbour.
  ASSERT_EQ(list.SelectByIndex(2), 2);
  EXPECT_EQ(list.RemoveByPresenterId(1), 1);
  EXPECT_EQ(list.CurrentIndex(), 1) << "C moved down";
  EXPECT_EQ(list.GetCurrentContext(), contexts[2]);
  EXPECT_EQ(list.RemoveByPresenterId(1), 0) << "already gone";
  EXPECT_EQ(list.RemoveByPresenterId(3), 1);
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.GetCurrentContext(), nullptr);
  // An unbound context carries -1 as its id, so -1 has to match nothing rather than remove such an
  // entry.
  EXPECT_EQ(list.RemoveByPresenterId(-1), 0);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.RetiredCount(), 0u) << "idle contexts are deleted";
}

TEST_F(ThreeContexts, FindsByIdsOnlyForPositiveIds) {
  EXPECT_EQ(list.FindByPresenterId(2), contexts[1]);
  EXPECT_EQ(list.FindByProcessId(13), contexts[2]);
  EXPECT_EQ(list.FindByPresenterId(0), nullptr);
  EXPECT_EQ(list.FindByProcessId(-1), nullptr);
  // No context of the fixture has its calibration-adjust binding bound, so no adjust id can be
  // found here.
  EXPECT_EQ(list.FindByAdjustId(0), nullptr);
  EXPECT_EQ(list.FindByWindow(nullptr), nullptr);
  EXPECT_EQ(list.FindByProcessId(99), nullptr);
  EXPECT_EQ(list.IndexOfContext(contexts[1]), 1);
  EXPECT_EQ(list.IndexOfContext(nullptr), -1);
}

TEST_F(ThreeContexts, AKnownInteractionIsRefusedAsTheSameOrAnotherProcesssAndABadRecordToo) {
  // Interaction 2 belongs to process 12. The same pair again is a known one (41), the same id from
  // process 99 is a conflict (13), and a negative id or a kind other than 0 is a bad record (5).
  const struct {
    SLWPresenterBegin begin;
    int error;
  } cases[] = {{{2, 12, 0}, 41}, {{2, 99, 0}, 13}, {{-1, 12, 0}, 5}, {{7, 17, 1}, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    int error = 0;
    EXPECT_EQ(list.CreateContext(c.begin, true, &error), nullptr);
    EXPECT_EQ(error, c.error);
    // A refused record must leave the list as it was, with no half-made entry appended.
    EXPECT_EQ(list.Count(), 3u);
  }
  // This record is well formed and its id is new to the list, so it passes the earlier refusals
  // and fails only when the binding is attempted.
  int error = 0;
  EXPECT_EQ(list.CreateContext({7, 17, 0}, true, &error), nullptr)
      << "an interaction the core does not know";
  EXPECT_EQ(error, 48);
}

TEST(PresenterContextList, SelectAndRemoveByProcessHandleNullEntries) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  CPresenterContextList list;
  // The list becomes [null, process 11, null, process 12], with null entries both before and after
  // the context that is selected later.
  list.Append(nullptr);
  auto a = Context(1, 11);
  CPresenterContext* first = a.get();
  list.Append(std::move(a));
  list.Append(nullptr);
  list.Append(Context(2, 12));
  EXPECT_EQ(list.SelectByIndex(0), -1) << "a null entry is never current";
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.SelectByIndex(9), -1);
  EXPECT_EQ(list.SelectByIndex(-1), 1) << "the first non-null entry";
  EXPECT_EQ(list.GetCurrentContext(), first);
  // The return value counts erased entries, nulls included: indexes 0, 2 and 3 go. The selected
  // context slides from index 1 to 0 and stays current.
  EXPECT_EQ(list.RemoveByProcessId(12), 3) << "both null entries and process 12";
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetCurrentContext(), first);
  EXPECT_EQ(list.CurrentIndex(), 0);
}

TEST(PresenterContextList, PlaylistNamesNumberEveryEntryAndSkipUnboundContexts) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // The first entry's name carries no number; from index 1 on, the index follows the prefix.
  EXPECT_EQ(CPresenterContextList::PlaylistFileName("_Startup", 0), u"_Startup.xml");
  EXPECT_EQ(CPresenterContextList::PlaylistFileName("_Startup", 1), u"_Startup1.xml");
  EXPECT_EQ(CPresenterContextList::PlaylistFileName("_Startup", 2), u"_Startup2.xml");
  CPresenterContextList list;
  list.Append(std::make_unique<CPresenterContext>());
  EXPECT_EQ(list.SavePlaylists(""), 0);
  // The result is 1 although the list's one entry is unbound and is passed over, so 1 does not
  // prove that a file was requested.
  EXPECT_EQ(list.SavePlaylists("_Startup"), 1) << "an unbound context gets no request";
  EXPECT_EQ(list.LoadPlaylist(list.At(0), "_Startup"), 0);
  EXPECT_EQ(list.LoadPlaylist(nullptr, "_Startup"), 0);
  CPresenterContext stranger;
  EXPECT_EQ(list.LoadPlaylist(&stranger, "_Startup"), 0) << "not in the list";
}

// A context whose dialog runs when its process ends is released (windows closed, bindings
// unbound) and kept in the retired list until the dialog's loop has returned; then it goes.
TEST(PresenterContextList, AContextWhoseDialogRunsIsRetiredAndGoesWhenTheDialogEnds) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  CPresenterContextList list;
  auto owned = Context(4, 14);
  CPresenterContext* context = owned.get();
  // Setting the id by hand binds the calibration-adjust half. HasAdjustBinding needs this as well
  // as the bound presenter half.
  context->adjust.interactionId = 40;
  list.Append(std::move(owned));
  list.Append(Context(5, 15));
  ASSERT_TRUE(context->HasAdjustBinding());
  EXPECT_EQ(list.FindByAdjustId(40), context);
  QDialog dialog;
  QDialog second;
  // The start values of this and the following results differ from the expected ones, so a timer
  // callback that never ran, or an error left unwritten, fails the checks.
  int error = -1;
  size_t retiredWhileRunning = 0;
  bool idleWhileRunning = true;
  int secondResult = -1;
  int secondError = 0;
  // The timer fires once an event loop runs, which here is the modal loop inside RunAdjustDialog
  // below. That is how the callback acts while the dialog is open.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }, kWaitMs));
    // A second dialog of the same slot is refused while the first runs.
    secondResult =
        context->RunAdjustDialog(CPresenterContext::kOutputOptions, second, &secondError);
    // Nothing else in the test closes the dialog, so the removal itself must end its loop. The
    // retired list is sampled right after, while RunAdjustDialog is still on the stack.
    list.RemoveByProcessId(14);
    retiredWhileRunning = list.RetiredCount();
    // The retired list may hold null slots, hence the null test before the call.
    idleWhileRunning = list.RetiredAt(0) != nullptr && list.RetiredAt(0)->IsContextIdle();
  });
  // When this returns, the retired context has been deleted and the pointer dangles. The checks
  // below therefore use the list and the local results.
  EXPECT_EQ(context->RunAdjustDialog(CPresenterContext::kOutputOptions, dialog, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(secondResult, 0);
  EXPECT_EQ(secondError, 41);
  EXPECT_EQ(retiredWhileRunning, 1u) << "kept while its dialog ran";
  EXPECT_FALSE(idleWhileRunning);
  EXPECT_EQ(list.RetiredCount(), 0u) << "deleted once the dialog ended";
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.FindByProcessId(14), nullptr);
  EXPECT_EQ(list.FindByAdjustId(40), nullptr);
}

TEST(PresenterContextList, AnAdjustDialogNeedsItsBindingAndItsData) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  CPresenterContext unbound;
  QDialog dialog;
  for (const auto kind : {CPresenterContext::kOutputOptions, CPresenterContext::kBlend,
                          CPresenterContext::kWarpBlend, CPresenterContext::kCompound}) {
    // Reset for each kind, so that a 13 left by the previous kind cannot pass for this one's.
    int error = 0;
    EXPECT_EQ(unbound.RunAdjustDialog(kind, dialog, &error), 0);
    EXPECT_EQ(error, 13);
  }
  auto bound = Context(6, 16);
  // The binding now has an id but no fetched data. That is enough for the output options dialog,
  // as the test before shows, but not for the compound one.
  bound->adjust.interactionId = 60;
  int error = 0;
  // Without fetched data the blend and compound dialogs have nothing to show.
  EXPECT_EQ(bound->RunAdjustDialog(CPresenterContext::kCompound, dialog, &error), 0);
  EXPECT_EQ(error, 13);
  // An end notice for another id must leave the binding alone; the matching id then frees it.
  EXPECT_EQ(bound->OnAdjustEnded(61), 0) << "another interaction";
  EXPECT_EQ(bound->OnAdjustEnded(60), 1);
  EXPECT_FALSE(bound->HasAdjustBinding());
}

// The presenter window docks to the main window's left edge, stays where it is when it
// already is there, goes floating when dragged, and comes back at its stored size.
TEST(PresenterChannelWindow, DocksFollowsAndRestoresItsStoredPlacement) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QStringLiteral("Software\\Orvane\\Presenter Test");
  // Declared before the main window, so it is destroyed after it. The presenter window made below
  // points into this context's two bindings.
  CPresenterContext context;
  context.BindIdsOnly({8, 18, 0});
  QWidget main;
  // Starting at x 900 leaves room on the left for the 660 pixel wide window and its frame.
  main.setGeometry(900, 120, 400, 300);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  // A kind that is neither the playlist nor the live input makes no window.
  EXPECT_EQ(context.CreatePresenterWindow(3, &main, nullptr, QIcon(), 1, key, false), 0);
  // The size is packed into one value, the width 660 in the low 16 bits and the height 420 in the
  // high 16. It has to be stored before the window gets its registry path.
  WriteRegistryDword(key, "UIPresChnSize", 660u | 420u << 16);
  WriteRegistryDword(key, "UIPresChnDock", 1);
  auto* window = new CLWPresenterChannelDlg_Super(&context.presenter, &context.adjust, 55163,
                                                  QIcon(), 1, nullptr, &main);
  // The flag makes a widget that has a parent a top-level window. It is set before show because Qt
  // hides a visible widget when its window flags change.
  window->setWindowFlag(Qt::Window);
  window->SetRegistryPath(key);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_GE(window->width(), window->MinimumSize().width());
  EXPECT_GE(window->height(), window->MinimumSize().height());
  const QRect frame = main.frameGeometry();
  // A window manager may apply a move late, so docking is repeated until the frames meet. With the
  // main frame at x 900 and an own frame 662 wide, the window has to stand at x 238.
  EXPECT_TRUE(WaitUntil(
      [&] {
        window->DockToParent(&frame);
        const QRect own = window->frameGeometry();
        return own.top() == frame.top() && own.x() + own.width() == frame.x();
      },
      kWaitMs));
  EXPECT_FALSE(window->DockButton()->isEnabled()) << "docked";
  const QPoint before = window->pos();
  // The result is 1 for a window already in place too, so 1 means docked and not moved.
  EXPECT_EQ(window->DockToParent(&frame), 1);
  EXPECT_EQ(window->pos(), before) << "already docked: not moved";
  EXPECT_FALSE(window->ShowModeButton()->isEnabled()) << "no show-mode list";
  EXPECT_EQ(window->UpdateShowModeButton(1), 0);
  testing_support::SaveScreenshot(window, "presenter_channel_window");
  delete window;
  uint32_t stored = 0;
  ASSERT_EQ(ReadRegistryDword(key, "UIPresChnSize", &stored), 1);
  // The stored width is compared with at least, since the window's minimum size may have made it
  // wider than 660.
  EXPECT_GE(static_cast<int>(stored & 0xFFFF), 660);
  ASSERT_EQ(ReadRegistryDword(key, "UIPresChnDock", &stored), 1);
  EXPECT_EQ(stored, 1u);
}

}  // namespace
}  // namespace lumadesk

namespace lumadesk {
namespace {

// A fresh presenter binding holds each member's defaults: the playlist record with no
// selection and full audio, the play state with no source and no active item, the zeroed
// 364-byte block and the type-28 block's two words.
TEST(PresenterBindings, AFreshPresenterBindingHoldsEveryMembersDefaults) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWPresenterControl binding;
  const SLWUMA_GUICtrlDataT& playlist = binding.Member(kPresenterPlaylist);
  ASSERT_TRUE(playlist.IsOfType(60, false));
  // Fatal, because the record is copied out of this buffer next.
  ASSERT_EQ(playlist.initSize, 48u);
  lw::SLWPlaylistCtrlInit record;
  std::memcpy(&record, playlist.GetInitBuffer(), sizeof record);
  EXPECT_EQ(record.state.SelectID, -1);
  EXPECT_EQ(record.state.globalAudioLevel, 10000);
  EXPECT_EQ(record.state.tKind, 0);
  EXPECT_EQ(record.qTextLength, 0);
  PresenterPlayState state;
  ASSERT_TRUE(ReadPlayState(binding, &state));
  // Both values equal the struct's own defaults, so it is the true result of ReadPlayState that
  // shows they came from member 4.
  EXPECT_EQ(state.source, 5);
  EXPECT_EQ(state.activeItem, -1);
  const SLWUMA_GUICtrlDataT& block23 = binding.Member(6);
  ASSERT_TRUE(block23.IsOfType(23, false));
  ASSERT_EQ(block23.initSize, 364u);
  EXPECT_TRUE(std::all_of(block23.GetInitBuffer(), block23.GetInitBuffer() + 364,
                          [](uint8_t byte) { return byte == 0; }));
  const SLWUMA_GUICtrlDataT& block28 = binding.Member(7);
  ASSERT_TRUE(block28.IsOfType(28, false));
  EXPECT_EQ(BufferInt(block28.GetInitBuffer(), 0), 25);
  EXPECT_EQ(BufferInt(block28.GetInitBuffer(), 80), 39);
  EXPECT_EQ(binding.FetchMember(8), -1) << "unbound";
  // The id is made up. It serves to get past the unbound check, which comes first: the same member
  // 8 gives -1 before and 0 now.
  binding.interactionId = 5;
  EXPECT_EQ(binding.FetchMember(8), 0) << "not a member: the core is not asked";
  SLWUMA_GUICtrlDataT& play = binding.Member(kPresenterPlayCommand);
  ASSERT_EQ(play.GetWorkBuffer(), nullptr);
  // One word makes a work buffer of 4 bytes, which has to come back zeroed.
  ASSERT_EQ(play.ResizeWorkWords(1, true), 1);
  ASSERT_NE(play.GetWorkBuffer(), nullptr);
  EXPECT_EQ(play.workSize, 4u);
  EXPECT_EQ(BufferInt(play.GetWorkBuffer(), 0), 0);
  binding.Free();
  EXPECT_FALSE(binding.IsBound());
  EXPECT_EQ(binding.FetchMember(3), -1);
  // Both senders test the binding before they touch a block, so a freed binding gives -1 and
  // nothing is written or sent.
  EXPECT_EQ(SendPlayCommand(binding, 3), -1);
  EXPECT_EQ(SendPlaylistFileRequest(binding, u"list.xml", true), -1);
}

}  // namespace
}  // namespace lumadesk
