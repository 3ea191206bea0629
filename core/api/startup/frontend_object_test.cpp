/*
 * Exercises SLWFrontendObject and the window class helpers with GoogleTest: start values, entity
 * ids, the frame clock, and window classes registered and released by reference count. The tests
 * build a fresh object, call its methods and compare the returned status, the error number written
 * through the pointer and the state left in the object's public fields. Refusals are provoked by
 * clearing `initialised` or by holding `lock` from the test itself. Window classes live in the
 * lwos layer under fixed names, outside the object, so a test that left one registered would make
 * a later registration of that name fail.
 */
#include "core/api/startup/frontend_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <signal.h>
#include <unistd.h>

#include "platform/os/messages.h"

namespace lw {
namespace {

// Asks the lwos layer rather than the object's own table, so a test can tell a class that is
// really registered from one that is merely listed. The description is a throwaway target; the
// result alone matters.
bool ClassRegistered(const SLWFrontendObject& frontend, const char* name) {
  lwos::WNDCLASS description{};
  return lwos::GetClassInfo(frontend.instanceHandle, name, &description);
}

TEST(FrontendObject, StartsInitialisedWithTheProcessModule) {
  SLWFrontendObject frontend;
  ASSERT_EQ(frontend.initialised, 1);
  lwos::HINSTANCE instance = nullptr;
  // With err preset to -1, the check for kErrNone shows that the call writes the error number on
  // success too.
  int err = -1;
  EXPECT_EQ(frontend.GetInstanceHandle(&instance, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_EQ(instance, lwos::GetModuleHandle(nullptr));
  EXPECT_NE(instance, nullptr);
  // The process handle names this process (a signal 0 reaches it); a core without GUI has no
  // icon for its windows.
  EXPECT_EQ(frontend.processHandle, static_cast<int32_t>(getpid()));
  EXPECT_EQ(kill(static_cast<pid_t>(frontend.processHandle), 0), 0);
  EXPECT_EQ(frontend.icon, nullptr);
}

TEST(FrontendObject, EntityIdsCountUpAndRestartAtThousand) {
  SLWFrontendObject frontend;
  int32_t id = 0;
  ASSERT_EQ(frontend.NewEntityId(&id, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(frontend.NewEntityId(&id, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(id, 2);
  // Moving the counter to one below the int32_t maximum reaches the wrap without two billion
  // calls. The next id is 2147483647, the one after it is 1000 instead of an overflow, and
  // counting goes on with 1001. The restart is not at 1, so the lowest ids do not come back.
  frontend.entityIdCounter = std::numeric_limits<int32_t>::max() - 1;
  ASSERT_EQ(frontend.NewEntityId(&id, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(id, std::numeric_limits<int32_t>::max());
  ASSERT_EQ(frontend.NewEntityId(&id, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(id, 1000);
  ASSERT_EQ(frontend.NewEntityId(&id, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(id, 1001);
}

TEST(FrontendObject, UninitialisedObjectRefusesEveryMethod) {
  SLWFrontendObject frontend;
  frontend.initialised = 0;
  int err = -1;
  // The 5 must be replaced by -1 when the call is refused, so a caller that ignores the status
  // does not go on with an old id.
  int32_t id = 5;
  lwos::HINSTANCE instance = nullptr;
  SLWWindowClassEntry entry{};
  EXPECT_EQ(frontend.NewEntityId(&id, 0), kStatusFailed);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(frontend.GetInstanceHandle(&instance, &err, 0), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  err = -1;
  EXPECT_EQ(frontend.RegisterWindowClassKind(kWindowClassGroup, &entry, &err, 0), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  EXPECT_EQ(frontend.ReleaseWindowClass("LWGROUPWND", 0), kStatusFailed);
  // Puts the flag back so that the object is destroyed in the state its constructor left it in.
  frontend.initialised = 1;
}

TEST(FrontendObject, HeldLockGivesTheLockResultAndError70) {
  SLWFrontendObject frontend;
  // The test thread holds the lock itself and the calls below still time out, so the lock does not
  // let its holder in a second time. A method that holds it must therefore not call another one
  // that takes it. The timeout of 0 makes the calls return at once; an infinite wait here would
  // never end.
  ASSERT_EQ(frontend.lock.Lock(true, kInfiniteTimeout), kStatusDone);
  int err = -1;
  int32_t id = 5;
  lwos::HINSTANCE instance = nullptr;
  SLWWindowClassEntry entry{};
  EXPECT_EQ(frontend.NewEntityId(&id, 0), kStatusTimeout);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(frontend.GetInstanceHandle(&instance, &err, 0), kStatusTimeout);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  err = -1;
  EXPECT_EQ(frontend.RegisterWindowClassKind(kWindowClassOsInfo, &entry, &err, 0), kStatusTimeout);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  EXPECT_EQ(frontend.ReleaseWindowClass("LWOSINFOWD", 0), kStatusTimeout);
  frontend.lock.Unlock();
  // The refused calls must leave no trace: no id used up, no table entry added and no class
  // registered.
  EXPECT_EQ(frontend.entityIdCounter, 0);
  EXPECT_EQ(frontend.windowClassTable.count, 0);
  EXPECT_FALSE(ClassRegistered(frontend, "LWOSINFOWD"));
}

TEST(FrontendObject, FrameClockParametersOrDefaultsWhenRefused) {
  SLWFrontendObject frontend;
  SLWFrameClockParam params{};
  int err = -1;
  ASSERT_EQ(frontend.GetFrameClockParam(&params, &err, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_DOUBLE_EQ(params.fps, SLWFrameClockParam::kDefaultFps);

  frontend.frameClockParam.fps = 60.0;
  frontend.frameClockParam.counterFrequency = 10'000'000;
  frontend.frameClockParam.bSyncOutput = 1;
  ASSERT_EQ(frontend.GetFrameClockParam(&params, &err, kInfiniteTimeout), kStatusDone);
  // Comparing the whole record bytewise also catches a field that the copy drops but this test
  // does not name.
  EXPECT_EQ(std::memcmp(&params, &frontend.frameClockParam, sizeof params), 0);

  // A refused GetFrameClockParam still writes its target: it fills in the values of Reset(), both
  // after a lock timeout and on an uninitialised object. A caller thus gets a usable default
  // record along with the error.
  SLWFrameClockParam defaults{};
  defaults.Reset();
  ASSERT_EQ(frontend.lock.Lock(true, kInfiniteTimeout), kStatusDone);
  EXPECT_EQ(frontend.GetFrameClockParam(&params, &err, 0), kStatusTimeout);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  EXPECT_EQ(std::memcmp(&params, &defaults, sizeof params), 0);
  frontend.lock.Unlock();

  frontend.initialised = 0;
  // The refusal above already left the defaults in params. Without this change the comparison
  // below would pass even if the second refusal wrote nothing.
  params.fps = 5.0;
  EXPECT_EQ(frontend.GetFrameClockParam(&params, &err, 0), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  EXPECT_EQ(std::memcmp(&params, &defaults, sizeof params), 0);
  frontend.initialised = 1;
}

TEST(FrontendObject, SecondRegistrationAddsReferenceAndLastReleaseUnregisters) {
  SLWFrontendObject frontend;
  SLWWindowClassEntry first{};
  SLWWindowClassEntry second{};
  int err = -1;
  ASSERT_EQ(frontend.RegisterWindowClassKind(kWindowClassOsInfo, &first, &err, 100), kStatusDone);
  EXPECT_EQ(err, kErrNone);
  EXPECT_NE(first.atom, 0);
  EXPECT_EQ(first.references, 1);
  EXPECT_STREQ(first.name, "LWOSINFOWD");
  // Building a u16string compares the characters; a plain == on the two arrays would compare
  // addresses.
  EXPECT_EQ(std::u16string(first.wideName), u"LWOSINFOWD");
  EXPECT_TRUE(ClassRegistered(frontend, "LWOSINFOWD"));

  // A repeated registration succeeds and still sets an error number, so callers must judge by the
  // status and not by err. The entry comes back with the same atom and a count of 2, while the
  // table keeps a single row for the class.
  ASSERT_EQ(frontend.RegisterWindowClassKind(kWindowClassOsInfo, &second, &err, 100), kStatusDone);
  EXPECT_EQ(err, kErrAlreadyRegistered);
  EXPECT_EQ(second.atom, first.atom);
  EXPECT_EQ(second.references, 2);
  EXPECT_EQ(frontend.windowClassTable.count, 1);

  // The count goes from 2 to 1 and the class stays; the next release takes it to 0, which
  // unregisters the class and drops its row. A third release finds no row and fails, as do an
  // empty and a null name.
  EXPECT_EQ(frontend.ReleaseWindowClass("LWOSINFOWD", 100), kStatusDone);
  EXPECT_TRUE(ClassRegistered(frontend, "LWOSINFOWD"));
  EXPECT_EQ(frontend.ReleaseWindowClass("LWOSINFOWD", 100), kStatusDone);
  EXPECT_FALSE(ClassRegistered(frontend, "LWOSINFOWD"));
  EXPECT_EQ(frontend.windowClassTable.count, 0);
  EXPECT_EQ(frontend.ReleaseWindowClass("LWOSINFOWD", 100), kStatusFailed);
  EXPECT_EQ(frontend.ReleaseWindowClass("", 100), kStatusFailed);
  EXPECT_EQ(frontend.ReleaseWindowClass(nullptr, 100), kStatusFailed);
}

TEST(FrontendObject, ReleaseKeepsOtherClassesFindable) {
  SLWFrontendObject frontend;
  SLWWindowClassEntry entry{};
  for (int32_t kind : {kWindowClassImageDisplay, kWindowClassGlDisplay, kWindowClassVideo}) {
    ASSERT_EQ(frontend.RegisterWindowClassKind(kind, &entry, nullptr, 100), kStatusDone);
  }
  // Removes the class registered first while two others are still listed. Both must still be found
  // by name; their index is left unchecked, so the table may move rows when one goes.
  EXPECT_EQ(frontend.ReleaseWindowClass("LWIMGDISP", 100), kStatusDone);
  int32_t index = -1;
  EXPECT_EQ(FindWindowClassEntry(&frontend.windowClassTable, &index, "LWGLDISP"), 1);
  EXPECT_EQ(FindWindowClassEntry(&frontend.windowClassTable, &index, "LWDSHVIDWD"), 1);
  EXPECT_EQ(FindWindowClassEntry(&frontend.windowClassTable, &index, "LWIMGDISP"), 0);
  EXPECT_EQ(frontend.ReleaseWindowClass("LWGLDISP", 100), kStatusDone);
  EXPECT_EQ(frontend.ReleaseWindowClass("LWDSHVIDWD", 100), kStatusDone);
  EXPECT_EQ(frontend.windowClassTable.count, 0);
}

TEST(FrontendObject, RepeatedRoundsLeaveNoClassBehind) {
  // A class left behind by one round would be unknown to the next round's new table but still
  // known to the lwos layer, so registering it again would fail there.
  for (int round = 0; round < 3; ++round) {
    SLWFrontendObject frontend;
    SLWWindowClassEntry entry{};
    for (int32_t kind = 0; kind < kWindowClassKindCount; ++kind) {
      ASSERT_EQ(frontend.RegisterWindowClassKind(kind, &entry, nullptr, 100), kStatusDone);
      ASSERT_EQ(frontend.RegisterWindowClassKind(kind, &entry, nullptr, 100), kStatusDone);
      EXPECT_EQ(entry.references, 2) << WindowClassName(kind);
    }
    EXPECT_EQ(frontend.windowClassTable.count, kWindowClassKindCount);
    // Released in another order than registered, each twice.
    for (int32_t kind = kWindowClassKindCount - 1; kind >= 0; --kind) {
      EXPECT_EQ(frontend.ReleaseWindowClass(WindowClassName(kind), 100), kStatusDone);
      EXPECT_TRUE(ClassRegistered(frontend, WindowClassName(kind))) << "gone at its first release";
      EXPECT_EQ(frontend.ReleaseWindowClass(WindowClassName(kind), 100), kStatusDone);
    }
    EXPECT_EQ(frontend.windowClassTable.count, 0) << "round " << round;
    for (int32_t kind = 0; kind < kWindowClassKindCount; ++kind) {
      EXPECT_FALSE(ClassRegistered(frontend, WindowClassName(kind)))
          << WindowClassName(kind) << " still registered after round " << round;
    }
  }
}

TEST(FrontendObject, RefusesBadKindsAndNames) {
  SLWFrontendObject frontend;
  SLWWindowClassEntry entry{};
  // Covers a value below the kinds, the placeholder kind that follows the real ones, and a number
  // past that.
  for (int32_t kind : {-1, kWindowClassUndefined, 9}) {
    int err = -1;
    EXPECT_EQ(frontend.RegisterWindowClassKind(kind, &entry, &err, 100), kStatusFailed) << kind;
    EXPECT_EQ(err, kErrBadRequest) << kind;
  }
  // Starts from a properly filled entry and empties just the name, so the refusal can be put down
  // to the name alone.
  FillWindowClassEntry(kWindowClassGroup, &entry);
  entry.name[0] = '\0';
  int err = -1;
  EXPECT_EQ(frontend.RegisterWindowClass(&entry, &err, 100), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  EXPECT_EQ(frontend.windowClassTable.count, 0);
}

TEST(FrontendObject, ClassRegisteredElsewhereFailsWith49) {
  SLWFrontendObject frontend;
  // Registers the name directly with the lwos layer, so the object's table does not know it. The
  // object must then fail instead of counting a reference to a class it did not register, and its
  // table must stay empty.
  lwos::WNDCLASS foreign{};
  foreign.lpfnWndProc = &lwos::DefWindowProc;
  foreign.hInstance = frontend.instanceHandle;
  foreign.lpszClassName = "LWDSHCAMWD";
  ASSERT_NE(lwos::RegisterClass(&foreign), 0);
  SLWWindowClassEntry entry{};
  int err = -1;
  EXPECT_EQ(frontend.RegisterWindowClassKind(kWindowClassCameraNotify, &entry, &err, 100),
            kStatusFailed);
  EXPECT_EQ(err, kErrStartFailed);
  EXPECT_EQ(frontend.windowClassTable.count, 0);
  // Succeeds because the failed attempt left the foreign class in place. The object does not track
  // that class, so the test has to remove it.
  EXPECT_TRUE(lwos::UnregisterClass("LWDSHCAMWD", frontend.instanceHandle));
}

TEST(FrontendObject, FindWindowClassEntryReportsWhereTheSearchStopped) {
  SLWWindowClassTable table;
  // The index tells how the search ended: -1 when there was nothing to search or no name, the row
  // on a match, and the number of rows passed when none matched. An initialised but empty table
  // therefore gives 0, not -1.
  int32_t index = 7;
  EXPECT_EQ(FindWindowClassEntry(&table, &index, "LWGROUPWND"),
            0);  // no storage
  EXPECT_EQ(index, -1);
  ASSERT_EQ(table.Init(), 1);
  EXPECT_EQ(FindWindowClassEntry(&table, &index, "LWGROUPWND"), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FindWindowClassEntry(&table, &index, nullptr), 0);
  EXPECT_EQ(index, -1);
  SLWWindowClassEntry entry{};
  for (int32_t kind : {kWindowClassDxDisplay, kWindowClassGroup}) {
    FillWindowClassEntry(kind, &entry);
    ASSERT_EQ(table.PushBack(entry), 1);
  }
  EXPECT_EQ(FindWindowClassEntry(&table, &index, "LWGROUPWND"), 1);
  EXPECT_EQ(index, 1);
  // One character short of a listed name, so a mere prefix must not match. The search passes rows
  // 0 and 1 and stops at 2, the number of entries.
  EXPECT_EQ(FindWindowClassEntry(&table, &index, "LWGROUPWN"), 0);
  EXPECT_EQ(index, 2);
}

TEST(WindowClasses, NamesOfTheKinds) {
  // The position in this array is the numeric value of the kind, so renumbering or inserting a
  // kind means changing the order here as well. The loop includes kWindowClassUndefined, which
  // makes "UNDEFINED" the last entry it reads.
  const char* const names[] = {"LWIMGDISP",  "LWGLDISP",         "LWDXDISP",
                               "LWDSHCAMWD", "LWDSHVIDWD",       "LWOSINFOWD",
                               "LWGROUPWND", "LWAREARCWATCHDOG", "UNDEFINED"};
  for (int32_t kind = 0; kind <= kWindowClassUndefined; ++kind) {
    EXPECT_STREQ(WindowClassName(kind), names[kind]);
  }
  // An out-of-range kind yields a printable name rather than null.
  EXPECT_STREQ(WindowClassName(-1), "UNDEFINED");
  lwos::WNDCLASS description{};
  EXPECT_FALSE(DescribeWindowClass(kWindowClassUndefined, nullptr, nullptr, "x", &description));
  ASSERT_TRUE(DescribeWindowClass(kWindowClassGroup, nullptr, nullptr, "x", &description));
  EXPECT_EQ(description.cbWndExtra, 8);
  EXPECT_EQ(description.style, 0x83u);
  EXPECT_EQ(description.lpfnWndProc, &lwos::DefWindowProc);
}

}  // namespace
}  // namespace lw
