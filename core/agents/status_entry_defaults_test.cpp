/*
 * Checks what fresh interaction, watcher and custom resource slots hold. Records are first filled
 * with a byte pattern, so a default counts only if the initialiser wrote it. The same defaults are
 * then looked for in slots that the arrays hand out through AddNew, which shows that the arrays
 * run the initialisers themselves.
 */
#include "core/agents/status_entry_defaults.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/agents/data_sets/resource_records.h"

namespace lw {
namespace {

TEST(StatusEntryDefaults, FreshInteractionAndWatcherSlots) {
  SLWOpenInteraction interaction;
  // With this pattern an int32 reads 0x6B6B6B6B, which is none of the expected defaults, so a
  // forgotten field cannot pass.
  std::memset(static_cast<void*>(&interaction), 0x6B, sizeof(interaction));
  ASSERT_EQ(InitOpenInteraction(&interaction), &interaction);
  EXPECT_EQ(interaction.interactionType, 44);
  EXPECT_EQ(interaction.value, -1);
  EXPECT_EQ(interaction.word0, -1);
  EXPECT_EQ(interaction.word1, 0);

  SLWStatusWatcher watcher;
  std::memset(static_cast<void*>(&watcher), 0x6B, sizeof(watcher));
  ASSERT_EQ(InitStatusWatcher(&watcher), &watcher);
  EXPECT_EQ(watcher.eventMask, 0);
  EXPECT_EQ(watcher.watchedId, -1);
  EXPECT_EQ(watcher.target.kind, 0);
  EXPECT_EQ(watcher.target.form, 4);
  for (char c : watcher.target.agentName) EXPECT_EQ(c, 0);
  EXPECT_EQ(watcher.target.agentId, -1);
  EXPECT_EQ(InitOpenInteraction(nullptr), nullptr);
  EXPECT_EQ(InitStatusWatcher(nullptr), nullptr);

  // A fresh watcher has an empty target: a status record refuses it as it stands.
  SLWAgentStatus status;
  // Mask and watched id are made usable, with 5 on both sides, which leaves the empty target as
  // what AddWatcher objects to.
  status.summary.agentId = 5;
  watcher.eventMask = 1;
  watcher.watchedId = 5;
  EXPECT_EQ(status.AddWatcher(watcher), 0);

  InitialisedInteractionArray interactions;
  InitialisedWatcherArray watchers;
  ASSERT_EQ(interactions.Init(), 1);
  ASSERT_EQ(watchers.Init(), 1);
  for (int i = 0; i < 6; ++i) {
    SLWOpenInteraction* slot = interactions.AddNew();
    ASSERT_NE(slot, nullptr);
    // One telling field is enough here: -1 and form 4 are not what zeroed memory would give.
    EXPECT_EQ(slot->value, -1);
    SLWStatusWatcher* w = watchers.AddNew();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->target.form, 4);
  }
}

}  // namespace
}  // namespace lw

namespace LWRunTimeEnvironement {
namespace {

TEST(CustomResource, InitGivesTheDefaultsOverAnyBytes) {
  SLWCustomResource resource;
  std::memset(static_cast<void*>(&resource), 0x5C, sizeof(resource));
  resource.Init();
  EXPECT_EQ(resource.fParam, 0u);
  EXPECT_EQ(resource.tResource, 4);
  EXPECT_EQ(resource.uid, -1);
  EXPECT_EQ(resource.iSysEnum, -1);
  EXPECT_EQ(resource.tDevClass, -1);
  for (char16_t c : resource.orgDesc) EXPECT_EQ(c, 0);
  for (char16_t c : resource.strDesc) EXPECT_EQ(c, 0);
  EXPECT_EQ(resource.info.iMode, -5);
  EXPECT_EQ(resource.info.extParamSetName[0], 0);

  // Changes three fields first, so that Reset is seen to restore them and not just to leave Init's
  // values in place.
  resource.tResource = 1;
  resource.uid = 3;
  resource.info.iMode = 2;
  resource.Reset();
  EXPECT_EQ(resource.tResource, 4);
  EXPECT_EQ(resource.uid, -1);
  EXPECT_EQ(resource.info.iMode, -5);

  SLWCustomResourceArray resources;
  ASSERT_EQ(resources.Init(), 1);
  for (int i = 0; i < 6; ++i) {
    SLWCustomResource* slot = resources.AddNew();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->tResource, 4);
    EXPECT_EQ(slot->info.iMode, -5);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
