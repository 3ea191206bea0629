/*
 * Checks the object records against a small list built the way the header helper and the fixture
 * describe it. The fixture fills the list before each test that uses it, and the order of its
 * entries matters, since the collected objects are expected in list order. The last test works on
 * a single entry without a list.
 */
#include "core/scripting/script_objects.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// Builds a behaviour header whose presence bits agree with its fields. The header starts zeroed
// and the copy leaves out the last byte, so a long name is cut but still terminated. A null name
// leaves the name bit unset.
SLWSWS_ScriptNodeHeader Header(int32_t subtype, const char* name) {
  SLWSWS_ScriptNodeHeader header{};
  header.fPresent = kScriptHasType | kScriptHasSubtype;
  header.type = LWSWS_TYPE_BEHAVIOUR;
  header.subtype = subtype;
  if (name != nullptr) {
    std::strncpy(header.name, name, sizeof(header.name) - 1);
    header.fPresent |= kScriptHasName;
  }
  return header;
}

// Entries as the host makes them: a presenter Hall, a presenter whose creation failed, an
// export and a presenter without a name.
class ScriptObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    Add(3, LWSWS_SUBTYPE_PRESENTER, "Hall");
    Add(-1, LWSWS_SUBTYPE_PRESENTER, "failed");
    Add(9, LWSWS_SUBTYPE_EXPORT, "out");
    Add(4, LWSWS_SUBTYPE_PRESENTER, nullptr);
  }
  void Add(int32_t id, int32_t subtype, const char* name) {
    auto* entry = new SLWSWS_ScriptObject();
    const SLWSWS_ScriptNodeHeader header = Header(subtype, name);
    // InitScriptObject refuses the id -1 and writes nothing, so the entry keeps its default id of
    // -1 while the header and the kind are filled in by hand.
    if (InitScriptObject(entry, id, SchedulerKindOfSubtype(subtype), header) == 0) {
      entry->header = header;  // a failed creation keeps its task's header, without an id
      entry->kind = SchedulerKindOfSubtype(subtype);
    }
    list_.PushBack(entry);
  }

  ScriptObjectList list_;
};

TEST_F(ScriptObjects, NamesCompareIgnoringCaseForLookUpsAndExactlyForMatches) {
  SLWSWS_ScriptObject* found = nullptr;
  ASSERT_EQ(FindScriptObjectByName(&found, "hall", list_.head), 1);
  EXPECT_EQ(found->id, 3);
  // The same spelling that found the entry fails here, because the match compares case.
  EXPECT_EQ(MatchScriptHeader(found->header, Header(LWSWS_SUBTYPE_PRESENTER, "hall")), 0);
  EXPECT_EQ(MatchScriptHeader(found->header, Header(LWSWS_SUBTYPE_PRESENTER, "Hall")), 1);
  EXPECT_EQ(MatchScriptHeader(found->header, Header(LWSWS_SUBTYPE_EXPORT, nullptr)), 0);
  SLWSWS_ScriptNodeHeader anyBehaviour{};
  anyBehaviour.fPresent = kScriptHasType;
  anyBehaviour.type = LWSWS_TYPE_BEHAVIOUR;
  // The state differs from that of the entry, but it is not compared and the match still succeeds.
  anyBehaviour.state = 7;
  EXPECT_EQ(MatchScriptHeader(found->header, anyBehaviour), 1);
  SLWSWS_ScriptNodeHeader remote = anyBehaviour;
  // The entry has no core, so a reference that asks for one cannot match it, whatever the text is.
  remote.fPresent |= kScriptHasCore;
  std::strcpy(remote.core, "box");
  EXPECT_EQ(MatchScriptHeader(found->header, remote), 0);
  // The pointer still holds Hall from the search above, which makes the check for null below
  // meaningful.
  EXPECT_EQ(FindScriptObjectByName(&found, "", list_.head), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(FindScriptObjectByName(&found, "nobody", list_.head), 0);
  ASSERT_EQ(FindScriptObjectById(&found, 9, list_.head), 1);
  EXPECT_STREQ(found->header.name, "out");
  EXPECT_EQ(FindScriptObjectById(&found, -1, list_.head), 0);
}

TEST_F(ScriptObjects, CollectingAKindSkipsFailedCreationsAndTheNoneKind) {
  SLWArray<SLWSWS_ScriptObject*> found;
  ASSERT_EQ(CollectScriptObjectsOfKind(list_, &found, 14), 1);
  ASSERT_EQ(found.count, 2);
  EXPECT_EQ(found[0]->id, 3);
  EXPECT_EQ(found[1]->id, 4);
  // This entry has a valid id and really is of kind 39, but kinds above 38 are refused before the
  // list is searched.
  Add(5, LWSWS_SUBTYPE_LWS, "none");
  EXPECT_EQ(CollectScriptObjectsOfKind(list_, &found, kSchedulerKindNone), 0);
  EXPECT_EQ(found.count, 0);
  // Kind 6 is in range and simply has no entry, while -1 is refused as a kind; both give 0.
  EXPECT_EQ(CollectScriptObjectsOfKind(list_, &found, 6), 0);
  EXPECT_EQ(CollectScriptObjectsOfKind(list_, &found, -1), 0);
  ScriptObjectList empty;
  EXPECT_EQ(CollectScriptObjectsOfKind(empty, &found, 14), 0);
}

TEST(ScriptObject, InitSetsTheCreatedAgentAndRefusesANegativeId) {
  SLWSWS_ScriptObject entry;
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(entry.kind, 39);
  // The state and the status are moved away from their defaults, so the checks can tell a value
  // that was kept from one that was reset.
  entry.state = 4;
  entry.status[0] = 12;
  EXPECT_EQ(InitScriptObject(&entry, -1, 14, Header(1, "x")), 0);
  EXPECT_EQ(entry.id, -1);
  EXPECT_EQ(entry.status[0], 12);
  EXPECT_EQ(entry.header.fPresent, 0);
  ASSERT_EQ(InitScriptObject(&entry, 7, 14, Header(1, "x")), 1);
  EXPECT_EQ(entry.id, 7);
  EXPECT_EQ(entry.kind, 14);
  EXPECT_EQ(entry.state, 4);
  const int32_t status[6] = {-1, 53, 3, 3, 3, 0};
  EXPECT_EQ(std::memcmp(entry.status, status, sizeof(status)), 0);
  EXPECT_STREQ(entry.header.name, "x");
}

}  // namespace
}  // namespace lw
