/*
 * Checks that the live object count follows objects rather than handles, and that a repeated note
 * is stored once.
 */
#include "platform/os/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/os/sync.h"

namespace lwos {
namespace {

TEST(Diagnostics, LiveObjectsFollowCreateAndClose) {
  // Counts are compared with this baseline, since the process may already hold other objects.
  const uint32_t before = GetLiveObjectCount();
  HANDLE a = CreateEvent(true, false);
  HANDLE b = DuplicateHandle(a);
  EXPECT_EQ(GetLiveObjectCount(), before + 1) << "a duplicate is the same object";
  CloseHandle(a);
  EXPECT_EQ(GetLiveObjectCount(), before + 1);
  CloseHandle(b);
  EXPECT_EQ(GetLiveObjectCount(), before);
}

TEST(Diagnostics, EachNoteIsKeptOnce) {
  const std::string text = "a note only this test leaves";
  const auto count = [&] {
    const auto notes = GetDiagnosticNotes();
    return std::count(notes.begin(), notes.end(), text);
  };
  EXPECT_EQ(count(), 0);
  ReportDiagnosticNote(text);
  ReportDiagnosticNote(text);
  EXPECT_EQ(count(), 1);
  // The second report returned without appending, so the text is still the newest note.
  EXPECT_EQ(GetDiagnosticNotes().back(), text);
}

}  // namespace
}  // namespace lwos
