/*
 * Runs the calibration-set lookups, the compound queries and the method-change and pattern-area
 * copies on small hand-made records and checks results, outputs and refusals. The lookup tests
 * describe their sets as Spec rows, which Fill writes into compounds or calibration records, so
 * both record types are tested from one description. Expected values are positions in those rows,
 * which makes row order part of the test data. Outputs are often preset to a value the call must
 * not leave behind, so that a missing write shows up. The tests share only the constant kSets
 * table and the helpers, and can run in any order.
 */
#include "core/imaging/records/calib_set_lookups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lw {
namespace {

// Bits of MethDesc.fExtCalib from which the lookups derive a set's kind. kSingle is the absence of
// the others, so or-ing it in changes nothing and only labels the row. kDisplay and kSuper may be
// set together, and such a set answers to both kinds.
constexpr uint32_t kSingle = 0;
constexpr uint32_t kDisplay = 0x2;
constexpr uint32_t kSuper = 0x800;
constexpr uint32_t kWithdrawn = 0x1000;

// Noon on the given day of 2026. The weekday stays 0 because the conversion to a file time does
// not use it. Equal days give equal times, which the tie cases rely on.
lwos::SYSTEMTIME Day(uint16_t day, uint16_t month = 5) {
  return lwos::SYSTEMTIME{2026, month, 0, day, 12, 0, 0, 0};
}

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A failed conversion is reported and the caller goes on with whatever f then
// holds.
lwos::FILETIME FileTimeOf(const lwos::SYSTEMTIME& t) {
  lwos::FILETIME f{};
  EXPECT_TRUE(lwos::SystemTimeToFileTime(&t, &f));
  return f;
}

// The loop runs one step past the text to write the terminator, so target needs room for
// text.size() + 1 units: "Wall" writes five. An empty text still writes the terminator.
void SetWide(char16_t* target, const std::u16string& text) {
  for (size_t i = 0; i <= text.size(); ++i) target[i] = i < text.size() ? text[i] : 0;
}

// One set in table form. A key that does not apply to the kind is given as -1, which the time and
// name lookups treat as having no number.
struct Spec {
  uint32_t flags;
  int32_t resID;
  int32_t compoundID;
  int32_t superCompoundID;
  uint16_t day;  // creation day; 0 gives a time that cannot be converted
  std::u16string name;
};

// A template because SLWCalibCompound and SLWCalibData use the same names for these members. It
// writes only what Spec describes, so r must already be initialised.
template <typename R>
void Fill(R* r, const Spec& s) {
  r->MethDesc.fExtCalib = s.flags;
  r->PrjInfo.resID = s.resID;
  r->compoundID = s.compoundID;
  r->superCompoundID = s.superCompoundID;
  // Month 13 makes the date invalid while the rest of the record stays usable, so such a set can
  // still be found by number or name but has no time to compare.
  r->tmCreated = s.day == 0 ? lwos::SYSTEMTIME{2026, 13, 0, 1, 0, 0, 0, 0} : Day(s.day);
  // Puts the name where the lookup of that kind reads it: compounds in name, single displays in
  // their description. The withdrawn bit plays no part, so a withdrawn single display is still
  // named by its description.
  if ((s.flags & (kDisplay | kSuper)) != 0) {
    SetWide(r->name, s.name);
  } else {
    SetWide(r->PrjInfo.descStr, s.name);
  }
}

struct Compounds {
  SLWCalibCompoundArray array;
  explicit Compounds(const std::vector<Spec>& specs) {
    for (const Spec& s : specs) {
      // The new element is assigned a default compound before Fill runs, so members that Spec does
      // not mention start from their defaults.
      SLWCalibCompound* c = array.AddNew();
      *c = SLWCalibCompound();
      Fill(c, s);
    }
  }
};

// Withdrawn sets come first so that a lookup that ignores 0x1000 finds the wrong index.
const std::vector<Spec> kSets = {
    /*0*/ {kSingle | kWithdrawn, 5, -1, -1, 3, u"Left"},
    /*1*/ {kDisplay | kWithdrawn, -1, 7, -1, 3, u"Wall"},
    /*2*/ {kSuper | kWithdrawn, -1, -1, 9, 3, u"Dome"},
    /*3*/ {kSingle, 5, -1, -1, 3, u"Left"},
    /*4*/ {kDisplay, -1, 7, -1, 3, u"Wall"},
    /*5*/ {kSuper, -1, -1, 9, 3, u"Dome"},
    /*6*/ {kDisplay, -1, -1, -1, 4, u"Unnumbered"},
    /*7*/ {kDisplay | kSuper, -1, 2, 11, 5, u"Both"},
    /*8*/ {kSingle, 6, -1, -1, 0, u"NoTime"},
};

// Rows 0 to 2 repeat the keys of rows 3 to 5 with 0x1000 set, so number 7 of kind 3 must give 4
// and not 1. Row 7 carries both kind bits and is found as display compound 2 and as super compound
// 11. The misses ask for a key under the wrong kind, such as super number 9 as kind 3, or for kind
// 1, which does not exist. Number 6 of kind 0 gives row 8, since an unusable date does not matter
// here.
TEST(CalibSetLookups, FindCalibSetSkipsWithdrawnSetsOfEveryKind) {
  Compounds sets(kSets);
  struct Case {
    int32_t kind, number, expected;
  } cases[] = {
      {0, 5, 3},  {3, 7, 4},  {4, 9, 5},  {3, 2, 7},  {4, 11, 7},
      {0, 7, -1}, {3, 9, -1}, {4, 7, -1}, {1, 5, -1}, {0, 6, 8},
  };
  for (const Case& c : cases) {
    // 42 is not a valid position in kSets, so a miss passes only if the call itself writes -1.
    int32_t index = 42;
    EXPECT_EQ(FindCalibSet(&index, &sets.array, c.number, c.kind), c.expected >= 0 ? 1 : 0)
        << "kind " << c.kind << " number " << c.number;
    EXPECT_EQ(index, c.expected) << "kind " << c.kind << " number " << c.number;
  }
  // A withdrawn display compound alone is found by no lookup of kind 3.
  Compounds alone({{kDisplay | kWithdrawn, -1, 7, -1, 3, u"Wall"}});
  int32_t index = 0;
  EXPECT_EQ(FindCalibSet(&index, &alone.array, 7, 3), 0);
  EXPECT_EQ(FindCalibSetByTime(&alone.array, 3, &index, FileTimeOf(Day(3))), 0);
  EXPECT_EQ(FindCalibSetByName(3, &alone.array, &index, u"Wall"), 0);
  EXPECT_EQ(FindCalibSet(&index, nullptr, 7, 3), 0);
  EXPECT_EQ(index, -1);
}

// Day 3 is shared by six rows, so kind and the withdrawn bit alone decide between them. The
// display compound of day 4 matches by time and by name but has compoundID -1, so both lookups
// must pass over it.
TEST(CalibSetLookups, TimeAndNameLookupsNeedANumberAndSkipWithdrawn) {
  Compounds sets(kSets);
  const lwos::FILETIME day3 = FileTimeOf(Day(3));
  int32_t index = 42;
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 0, &index, day3), 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 3, &index, day3), 1);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 4, &index, day3), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 3, &index, FileTimeOf(Day(4))), 0)
      << "the display compound of day 4 has no number";
  EXPECT_EQ(index, -1);
  // Row 8 is a numbered single display whose date cannot be converted, so this also shows that a
  // zero time is not paired with such a set.
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 0, &index, lwos::FILETIME{0, 0}), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindCalibSetByTime(&sets.array, 0, &index, lwos::FILETIME{day3.dwLowDateTime, 0}), 0)
      << "both halves must be equal";

  EXPECT_EQ(FindCalibSetByName(0, &sets.array, &index, u"Left"), 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(FindCalibSetByName(3, &sets.array, &index, u"Wall"), 1);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(FindCalibSetByName(4, &sets.array, &index, u"Dome"), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindCalibSetByName(3, &sets.array, &index, u"wall"), 0) << "case-sensitive";
  EXPECT_EQ(FindCalibSetByName(3, &sets.array, &index, u"Wal"), 0);
  EXPECT_EQ(FindCalibSetByName(3, &sets.array, &index, u"Unnumbered"), 0);
  EXPECT_EQ(FindCalibSetByName(0, &sets.array, &index, u"Wall"), 0)
      << "a single display is named by its description";
  EXPECT_EQ(FindCalibSetByName(0, &sets.array, &index, u""), 0);
  EXPECT_EQ(FindCalibSetByName(0, &sets.array, &index, nullptr), 0);
  EXPECT_EQ(index, -1);
}

// Each case isolates one step of the ordering. In the first, a single display of day 4 beats a
// super compound of day 3, so time outranks kind. In the withdrawn case the set of day 9 is latest
// but has 0x1000 and the other super compound has month 13, which leaves the single display at
// index 0.
TEST(CalibSetLookups, NewestSetTiesGoToTheLargerKindThenTheEarlierIndex) {
  struct Case {
    const char* what;
    std::vector<Spec> sets;
    int32_t expected;
  } cases[] = {
      {"later time wins", {{kSuper, -1, -1, 1, 3, u""}, {kSingle, 1, -1, -1, 4, u""}}, 1},
      {"super over display at equal time",
       {{kDisplay, -1, 1, -1, 3, u""}, {kSuper, -1, -1, 1, 3, u""}},
       1},
      {"display over single at equal time",
       {{kSingle, 1, -1, -1, 3, u""}, {kDisplay, -1, 1, -1, 3, u""}},
       1},
      {"earlier index at full equality",
       {{kDisplay, -1, 1, -1, 3, u""}, {kDisplay, -1, 2, -1, 3, u""}},
       0},
      {"withdrawn and unconvertible sets are skipped",
       {{kSingle, 1, -1, -1, 3, u""},
        {kSuper | kWithdrawn, -1, -1, 1, 9, u""},
        {kSuper, -1, -1, 2, 0, u""}},
       0},
      {"none usable", {{kDisplay | kWithdrawn, -1, 1, -1, 3, u""}}, -1},
  };
  for (const Case& c : cases) {
    Compounds sets(c.sets);
    int32_t index = 42;
    lwos::FILETIME time{1, 1};
    EXPECT_EQ(FindNewestCalibSet(&sets.array, &index, &time), c.expected >= 0 ? 1 : 0) << c.what;
    EXPECT_EQ(index, c.expected) << c.what;
    // The guard is needed because expected also indexes the case's own rows, and -1 would read
    // outside them. On a miss the returned time is left unchecked.
    if (c.expected >= 0) {
      EXPECT_EQ(lwos::FileTimeToUint64(time),
                lwos::FileTimeToUint64(FileTimeOf(Day(c.sets[c.expected].day))))
          << c.what;
    }
  }
}

// The index is both start and result, so it is set again before a search that needs a known start.
// From 5 the search passes the super compound at 5, which lacks 0x2, and the display compound at
// 6, whose number is -1, and stops at 7.
TEST(CalibSetLookups, NextDisplayCompoundAndSuperCompoundByTime) {
  Compounds sets(kSets);
  const SLWCalibCompound* data = sets.array.data;
  const int32_t count = sets.array.count;
  int32_t index = 0;
  int32_t error = -1;
  EXPECT_EQ(NextDisplayCompound(&index, count, data, &error), 1);
  EXPECT_EQ(index, 1) << "withdrawn display compounds are not skipped";
  EXPECT_EQ(error, 0);
  index = 5;
  EXPECT_EQ(NextDisplayCompound(&index, count, data, &error), 1);
  EXPECT_EQ(index, 7) << "the compound without a number is skipped";
  // Row 8 is the last one and a single display: the start is valid but nothing follows, which
  // gives error 21 and not the 13 of a bad argument.
  index = 8;
  EXPECT_EQ(NextDisplayCompound(&index, count, data, &error), 0);
  EXPECT_EQ(error, 21);
  // The two starts just outside the valid range 0..count-1. The error is preset each time so that
  // a 13 from the previous pass cannot satisfy the check.
  for (int32_t start : {-1, count}) {
    index = start;
    error = -1;
    EXPECT_EQ(NextDisplayCompound(&index, count, data, &error), 0);
    EXPECT_EQ(error, 13);
  }
  index = 0;
  EXPECT_EQ(NextDisplayCompound(&index, 0, data, &error), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(NextDisplayCompound(&index, count, nullptr, &error), 0);
  EXPECT_EQ(error, 13);

  // Row 2 is a super compound of the same day but withdrawn, hence 5. Day 5 finds row 7, which has
  // 0x2 as well, and day 4 belongs only to a display compound.
  EXPECT_EQ(FindSuperCompoundByTime(data, &index, count, FileTimeOf(Day(3))), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindSuperCompoundByTime(data, &index, count, FileTimeOf(Day(5))), 1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(FindSuperCompoundByTime(data, &index, count, FileTimeOf(Day(4))), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindSuperCompoundByTime(data, &index, count, lwos::FILETIME{0, 0}), 0);
}

// The withdrawn records stand at 0 and 1, ahead of their usable twins at 2 and 3. FindCalibData
// must therefore return the first pair, while the time and name lookups must return the second.
TEST(CalibSetLookups, CalibDataLookupsAndWhichOnesSeeWithdrawnRecords) {
  SLWCalibDataList list;
  for (const Spec& s : std::vector<Spec>{{kDisplay | kWithdrawn, -1, 7, -1, 3, u"Wall"},
                                         {kSingle | kWithdrawn, 5, -1, -1, 3, u"Left"},
                                         {kDisplay, -1, 7, -1, 3, u"Wall"},
                                         {kSingle, 5, -1, -1, 3, u"Left"},
                                         {kSuper, -1, -1, 9, 4, u"Dome"}}) {
    auto* r = new SLWCalibData();
    Fill(r, s);
    list.PushBack(r);
  }
  SLWCalibData* record = nullptr;
  EXPECT_EQ(FindCalibData(&list, 3, 7, &record), 1);
  EXPECT_EQ(record, list.GetAt(0)) << "FindCalibData does not skip withdrawn records";
  EXPECT_EQ(FindCalibData(&list, 0, 5, &record), 1);
  EXPECT_EQ(record, list.GetAt(1));
  // Starts from a non-null record so that the null written on a miss is visible. The list does
  // hold super compound 9, but FindCalibData serves only kinds 0 and 3.
  record = list.head;
  EXPECT_EQ(FindCalibData(&list, 4, 9, &record), 0);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(FindCalibData(&list, 3, -1, &record), 0);
  EXPECT_EQ(FindCalibData(nullptr, 3, 7, &record), 0);

  EXPECT_EQ(FindCalibDataByTime(&list, 3, &record, FileTimeOf(Day(3))), 1);
  EXPECT_EQ(record, list.GetAt(2));
  EXPECT_EQ(FindCalibDataByTime(&list, 0, &record, FileTimeOf(Day(3))), 1);
  EXPECT_EQ(record, list.GetAt(3));
  EXPECT_EQ(FindCalibDataByTime(&list, 4, &record, FileTimeOf(Day(4))), 1);
  EXPECT_EQ(record, list.GetAt(4));
  EXPECT_EQ(FindCalibDataByTime(&list, 4, &record, lwos::FILETIME{0, 0}), 0);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(FindCalibDataByName(3, &list, &record, u"Wall"), 1);
  EXPECT_EQ(record, list.GetAt(2));
  EXPECT_EQ(FindCalibDataByName(0, &list, &record, u"Left"), 1);
  EXPECT_EQ(record, list.GetAt(3));
  EXPECT_EQ(FindCalibDataByName(4, &list, &record, u""), 0);
  EXPECT_EQ(record, nullptr);
}

// The position in the table is the code. Codes 2, 3 and 4 share tCorrGeom 2 and differ only in the
// flag bits, so the way back has to look at both values.
TEST(CalibSetLookups, GeometryModeTableMapsBothWays) {
  struct Row {
    int32_t tCorrGeom;
    uint32_t flags;
  } table[] = {{0, 0}, {1, 0}, {2, 0}, {2, 0x4}, {2, 0x8000},
               {3, 0}, {4, 0}, {5, 0}, {6, 0},   {7, 0}};
  for (int32_t code = 0; code <= 9; ++code) {
    int32_t tCorrGeom = -5;
    // Code 3 turns 0x8104 into 0x104: 0x8000 is cleared, 0x4 stays and 0x100 is untouched. Code 2
    // has to clear both sub-mode bits, or the way back would give 3 or 4.
    uint32_t flags = 0x4 | 0x8000 | 0x100;  // stale sub-mode bits and an unrelated bit
    ASSERT_EQ(GeometryModeToMethod(code, &tCorrGeom, &flags), 1) << code;
    EXPECT_EQ(tCorrGeom, table[code].tCorrGeom) << code;
    EXPECT_EQ(flags, table[code].flags | 0x100) << code;
    EXPECT_EQ(MethodToGeometryMode(static_cast<uint16_t>(flags), tCorrGeom), code) << code;
  }
  int32_t tCorrGeom = 3;
  uint32_t flags = 0x4;
  EXPECT_EQ(GeometryModeToMethod(10, &tCorrGeom, &flags), 0);
  EXPECT_EQ(GeometryModeToMethod(-1, &tCorrGeom, &flags), 0);
  EXPECT_EQ(tCorrGeom, 3);
  EXPECT_EQ(flags, 0x4u);
  EXPECT_EQ(MethodToGeometryMode(0x4 | 0x8000, 2), 3) << "0x4 is tested before 0x8000";
  EXPECT_EQ(MethodToGeometryMode(0x4, 1), 1) << "sub-mode bits refine only kind 2";
  EXPECT_EQ(MethodToGeometryMode(0, 8), 10);
  EXPECT_EQ(MethodToGeometryMode(0, -1), 10);

  SLWMethDesc method;
  method.tCorrGeom = 2;
  // Leaving kind 2 must drop both refining bits as well, so 0x8006 becomes 0x2 and the
  // display-compound bit survives.
  method.fExtCalib = 0x8000 | 0x4 | 0x2;
  ForceGeometryMode1(&method);
  EXPECT_EQ(method.tCorrGeom, 1);
  EXPECT_EQ(method.fExtCalib, 0x2u);
}

// Builds a request from source, then applies it with full, partial and refused permissions. The
// source's 0x2 and 0x200000 lie outside the calibration flag mask, and 0x8000 travels as geometry
// code 4 instead of as a flag.
TEST(CalibSetLookups, ChangeRequestsCopyRequestedAndAllowedFieldsOnly) {
  SLWMethDesc source;
  source.tCorrGeom = 2;
  source.fExtCalib = 0x8000 | 0x2 | 0x10 | 0x200000;
  source.tCamSpaceConvert = 3;
  source.tDisplayArrangement = 2;
  source.defCntRatio = 1.5f;
  source.fGeomCorrAreaSz = 2.5f;
  source.patternPadding = 12;
  source.fEdgeBlendLinearize = 0.25f;

  SLWMethodChange request{};
  request.fChange = 0x2 | 0x2000 | 0x4 | 0x8 | 0x10 | 0x1000 | 0x20 | 0x40;
  ASSERT_EQ(MethodToChangeRequest(&request, &source), 1);
  EXPECT_EQ(request.geometryMode, 4);
  EXPECT_EQ(request.fExtCalib, 0x10u) << "only bits of the mask 0x1f63f8";

  // Everything allowed: the target takes every field and records every bit.
  SLWMethDesc target;
  // The request's geometry code swaps 0x4 for 0x8000, and its calibration flags swap 0x8 for 0x10.
  // Bit 0x2 belongs to neither group, so the result is 0x8012.
  target.fExtCalib = 0x2 | 0x4 | 0x8;
  // A stale bit the request does not carry: it must be gone afterwards, because fFixParam is
  // replaced and not added to.
  target.fFixParam = 0x80000000u;
  ASSERT_EQ(ApplyChangeRequest(&target, &request, 0xffff), 1);
  EXPECT_EQ(target.tCorrGeom, 2);
  EXPECT_EQ(target.fExtCalib, 0x8000u | 0x2 | 0x10) << "0x4 and 0x8 replaced, 0x2 kept";
  EXPECT_EQ(target.tCamSpaceConvert, 3);
  EXPECT_EQ(target.tDisplayArrangement, 2);
  EXPECT_EQ(target.defCntRatio, 1.5f);
  EXPECT_EQ(target.fGeomCorrAreaSz, 2.5f);
  EXPECT_EQ(target.patternPadding, 12);
  EXPECT_EQ(target.fEdgeBlendLinearize, 0.25f);
  EXPECT_EQ(target.fFixParam, request.fChange);
  EXPECT_EQ(MethodToGeometryMode(static_cast<uint16_t>(target.fExtCalib), target.tCorrGeom), 4);

  // Only some allowed.
  SLWMethDesc partial;
  const SLWMethDesc before;
  // Bit 0x1 is allowed but not requested, so it must not appear in fFixParam. Only the overlap of
  // the two masks, 0x1008, is applied and recorded.
  ASSERT_EQ(ApplyChangeRequest(&partial, &request, 0x8 | 0x1000 | 0x1), 1);
  EXPECT_EQ(partial.defCntRatio, 1.5f);
  EXPECT_EQ(partial.patternPadding, 12);
  EXPECT_EQ(partial.tCorrGeom, before.tCorrGeom);
  EXPECT_EQ(partial.fGeomCorrAreaSz, before.fGeomCorrAreaSz);
  EXPECT_EQ(partial.fFixParam, 0x8u | 0x1000);

  // A refused geometry code leaves the description as it was.
  SLWMethodChange bad = request;
  bad.geometryMode = 10;
  SLWMethDesc untouched;
  untouched.fFixParam = 0x77;
  // The geometry code has to be checked before anything is copied: the content ratio is requested
  // and allowed too, yet it must keep its default after the refusal.
  EXPECT_EQ(ApplyChangeRequest(&untouched, &bad, 0xffff), 0);
  EXPECT_EQ(untouched.fFixParam, 0x77u);
  EXPECT_EQ(untouched.defCntRatio, before.defCntRatio);
  EXPECT_EQ(ApplyChangeRequest(&untouched, &bad, 0xffff & ~0x2), 1) << "not allowed, not refused";

  SLWMethDesc uncodable;
  // No code exists for tCorrGeom 9, so a request that names the geometry mode cannot be filled.
  uncodable.tCorrGeom = 9;
  SLWMethodChange geometryOnly{};
  geometryOnly.fChange = 0x2;
  EXPECT_EQ(MethodToChangeRequest(&geometryOnly, &uncodable), 0);
}

// Builds display compound number 1 whose entries are used from the front without gaps, in the
// order given. The list must not be longer than ScatterCalibInfo.
SLWCalibCompound DisplayCompound(std::initializer_list<int32_t> displays) {
  SLWCalibCompound c;
  c.MethDesc.fExtCalib = 0x2;
  c.compoundID = 1;
  int32_t i = 0;
  for (int32_t id : displays) {
    c.ScatterCalibInfo[i].bSuitable = 1;
    c.ScatterCalibInfo[i].srcPrjInfo.resID = id;
    ++i;
  }
  return c;
}

void SetIds(SLWDisplayIdArray* ids, std::initializer_list<int32_t> values) {
  ids->count = 0;
  for (int32_t v : values) ids->PushBack(v);
}

// Entry 2 is unused and ends the run, so display 9 in entry 3 does not count although it is
// marked. Striking displays 4 and 2 from 1, 2, 4, 9, 2 therefore leaves 9 alone and replaces both
// copies of 2.
TEST(CalibSetLookups, DisplayListChecksOfACompound) {
  auto compound = std::make_unique<SLWCalibCompound>(DisplayCompound({4, 2}));
  compound->ScatterCalibInfo[3].bSuitable = 1;  // after the end of the used entries
  compound->ScatterCalibInfo[3].srcPrjInfo.resID = 9;
  SLWDisplayIdArray ids;
  SetIds(&ids, {1, 2, 4, 9, 2});
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, nullptr), 1);
  ASSERT_EQ(StrikeCompoundDisplays(compound.get(), &ids), 1);
  EXPECT_EQ(std::vector<int32_t>(ids.data, ids.data + ids.count),
            (std::vector<int32_t>{1, -1, -1, 9, -1}));
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, nullptr), 0);

  SetIds(&ids, {2, 4});
  compound->MethDesc.tCorrGeom = 2;
  compound->MethDesc.fExtCalib |= 0x8000;
  SLWMethodChange request{};
  request.fChange = 0x2;
  // The compound has tCorrGeom 2 with 0x8000, which is code 4. Codes 2 and 3 share its tCorrGeom
  // but not its bits, and code 10 maps to nothing, so the call answers 0 and does not ignore the
  // mode.
  struct Case {
    int32_t code, expected;
  } cases[] = {{4, 1}, {2, 0}, {3, 0}, {1, 0}, {10, 0}};
  for (const Case& c : cases) {
    request.geometryMode = c.code;
    EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, &request), c.expected) << c.code;
  }
  request.fChange = 0;
  request.geometryMode = 10;
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, &request), 1) << "mode not requested";

  SLWDisplayIdArray empty;
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &empty, nullptr), 0);
  EXPECT_EQ(StrikeCompoundDisplays(compound.get(), &empty), 0);
  // With the list still complete, first the negative number and then the missing 0x2 must be
  // enough for a 0.
  compound->compoundID = -1;
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, nullptr), 0);
  compound->compoundID = 1;
  compound->MethDesc.fExtCalib = 0x800;
  EXPECT_EQ(CountSetDisplaysInList(compound.get(), &ids, nullptr), 0);
  EXPECT_EQ(StrikeCompoundDisplays(compound.get(), &ids), 0);
  EXPECT_EQ(ids.data[0], 2);
}

// The three queries rank the bits differently, which 0x802 brings out: CompoundKind tests 0x2
// first and gives 3, CompoundKindAndNumber tests 0x800 first and gives 4 with number 9, and
// CompoundNumberOfKind refuses kind 3. With 0x1 alone the kind is 0, yet both compound numbers are
// still returned. Bit 0x1000 changes nothing here.
TEST(CalibSetLookups, CompoundKindQueries) {
  struct Case {
    uint32_t flags;
    int32_t kind;         // CompoundKind
    int32_t kindOf;       // CompoundKindAndNumber
    int32_t number;       // its number
    int32_t numberKind3;  // CompoundNumberOfKind(3)
    int32_t numberKind4;  // CompoundNumberOfKind(4)
  } cases[] = {
      {0x0, 0, 0, 5, -1, -1},  {0x1, 0, 0, 5, 7, 9},    {0x2, 3, 3, 7, 7, 9},
      {0x800, 4, 4, 9, -1, 9}, {0x802, 3, 4, 9, -1, 9}, {0x1002, 3, 3, 7, 7, 9},
  };
  for (const Case& c : cases) {
    SLWCalibCompound compound;
    compound.MethDesc.fExtCalib = c.flags;
    compound.PrjInfo.resID = 5;
    compound.compoundID = 7;
    compound.superCompoundID = 9;
    EXPECT_EQ(CompoundKind(&compound), c.kind) << std::hex << c.flags;
    int32_t kind = -1, number = -1;
    EXPECT_EQ(CompoundKindAndNumber(&compound, &kind, &number), 1);
    EXPECT_EQ(kind, c.kindOf) << std::hex << c.flags;
    EXPECT_EQ(number, c.number) << std::hex << c.flags;
    EXPECT_EQ(CompoundNumberOfKind(&compound, 3), c.numberKind3) << std::hex << c.flags;
    EXPECT_EQ(CompoundNumberOfKind(&compound, 4), c.numberKind4) << std::hex << c.flags;
    EXPECT_EQ(CompoundNumberOfKind(&compound, 0), -1) << std::hex << c.flags;
  }
  SLWCalibCompound compound;
  for (int32_t geom : {0, 1, 2, 3}) {
    compound.MethDesc.tCorrGeom = geom;
    EXPECT_EQ(HasGeometryKind12(&compound), geom == 1 || geom == 2) << geom;
  }
}

TEST(CalibSetLookups, PatternAreaFromAndToMethod) {
  // The crop values may be changed only for geometry code 4 (tCorrGeom 2 with 0x8000).
  struct Case {
    // The masks 7 and 5 differ by 2, the bit that permits the crop values. The second row has both
    // sub-mode bits, which MethodToGeometryMode would call code 3, yet its mask is 7: here 0x8000
    // counts whether or not 0x4 is set. With tCorrGeom 1 the same flag permits nothing more.
    int32_t tCorrGeom;
    uint32_t flags;
    uint32_t mask;
  } cases[] = {
      {2, kGeometryFlagSub4, 7}, {2, kGeometryFlagSub4 | kGeometryFlagSub3, 7},
      {2, kGeometryFlagSub3, 5}, {2, 0, 5},
      {1, kGeometryFlagSub4, 5}, {0, 0, 5},
  };
  for (const Case& c : cases) {
    SLWMethDesc method;
    method.tCorrGeom = c.tCorrGeom;
    method.fExtCalib = c.flags | 0x2;
    method.fGeomCorrAreaSz = 3.5f;
    method.patternPadding = 12;
    method.vPatternCropL = 1;
    method.vPatternCropT = 2;
    method.vPatternCropR = 3;
    method.vPatternCropB = 4;
    SLWPatternAreaParam area;
    // Preset with extra bits to show that the mask is assigned as a whole.
    area.permittedMask = 0xff;
    ASSERT_EQ(MethodToPatternArea(&area, &method), 1);
    EXPECT_EQ(area.permittedMask, c.mask) << c.tCorrGeom << " " << std::hex << c.flags;
    EXPECT_FLOAT_EQ(area.fGeomCorrAreaSz, 3.5f);
    EXPECT_EQ(area.patternPadding, 12);
    EXPECT_EQ(area.vPatternCropL, 1);
    EXPECT_EQ(area.vPatternCropT, 2);
    EXPECT_EQ(area.vPatternCropR, 3);
    EXPECT_EQ(area.vPatternCropB, 4);
  }

  // Back: the six values land in their own fields and nothing else of the method changes.
  SLWMethDesc method;
  method.tCorrGeom = 2;
  method.fExtCalib = 0x8002;
  const SLWMethDesc before = method;
  SLWPatternAreaParam area;
  area.permittedMask = 7;
  area.fGeomCorrAreaSz = 0.75f;
  area.patternPadding = 30;
  area.vPatternCropL = 5;
  area.vPatternCropT = 6;
  area.vPatternCropR = 7;
  area.vPatternCropB = 8;
  ASSERT_EQ(PatternAreaToMethod(&area, &method), 1);
  EXPECT_FLOAT_EQ(method.fGeomCorrAreaSz, 0.75f);
  EXPECT_EQ(method.patternPadding, 30);
  EXPECT_EQ(method.vPatternCropL, 5);
  EXPECT_EQ(method.vPatternCropT, 6);
  EXPECT_EQ(method.vPatternCropR, 7);
  EXPECT_EQ(method.vPatternCropB, 8);
  // Comparing all bytes against a copy that differs only in the six expected fields catches a
  // write to any other member. A field added to PatternAreaToMethod has to be added here too.
  SLWMethDesc expected = before;
  expected.fGeomCorrAreaSz = 0.75f;
  expected.patternPadding = 30;
  expected.vPatternCropL = 5;
  expected.vPatternCropT = 6;
  expected.vPatternCropR = 7;
  expected.vPatternCropB = 8;
  EXPECT_EQ(std::memcmp(&method, &expected, sizeof method), 0);

  // A round trip keeps the values; null arguments are refused without writing.
  SLWPatternAreaParam again;
  ASSERT_EQ(MethodToPatternArea(&again, &method), 1);
  EXPECT_EQ(again.permittedMask, 7u);
  EXPECT_EQ(again.patternPadding, 30);
  // The cast picks the overload: a bare nullptr would fit both the long and the short record type
  // and not compile. Where only the method is null, the record argument already decides.
  EXPECT_EQ(MethodToPatternArea(static_cast<SLWPatternAreaParam*>(nullptr), &method), 0);
  EXPECT_EQ(MethodToPatternArea(&again, nullptr), 0);
  EXPECT_EQ(PatternAreaToMethod(static_cast<const SLWPatternAreaParam*>(nullptr), &method), 0);
  EXPECT_EQ(PatternAreaToMethod(&area, nullptr), 0);
  EXPECT_EQ(method.patternPadding, 30);
}

TEST(CalibSetLookups, PatternAreaShortFormLeavesItsLeadingWords) {
  SLWMethDesc method;
  method.fGeomCorrAreaSz = 2.5f;
  method.patternPadding = 12;
  method.vPatternCropL = 1;
  method.vPatternCropT = 2;
  method.vPatternCropR = 3;
  method.vPatternCropB = 4;
  // The leading words and a reserved byte get distinct values first, so a copy that cleared or
  // overwrote the whole block would be noticed.
  SLWPatternParam pattern{};
  pattern.bFilled0 = 1;
  pattern.thresholdLnW0 = 3;
  pattern.reserved[0] = 0x5a;
  ASSERT_EQ(MethodToPatternArea(&pattern, &method), 1);
  EXPECT_EQ(pattern.bFilled0, 1);
  EXPECT_EQ(pattern.thresholdLnW0, 3);
  EXPECT_FLOAT_EQ(pattern.areaSize0, 2.5f);  // a fraction survives
  EXPECT_EQ(pattern.patternPadding0, 12);
  EXPECT_EQ(pattern.vPatternCropL0, 1);
  EXPECT_EQ(pattern.vPatternCropT0, 2);
  EXPECT_EQ(pattern.vPatternCropR0, 3);
  EXPECT_EQ(pattern.vPatternCropB0, 4);
  EXPECT_EQ(pattern.reserved[0], 0x5a);

  SLWMethDesc back;
  const SLWMethDesc fresh;
  ASSERT_EQ(PatternAreaToMethod(&pattern, &back), 1);
  SLWMethDesc expected = fresh;
  expected.fGeomCorrAreaSz = 2.5f;
  expected.patternPadding = 12;
  expected.vPatternCropL = 1;
  expected.vPatternCropT = 2;
  expected.vPatternCropR = 3;
  expected.vPatternCropB = 4;
  // Also shows that the filled flag and line width have no way into the method: only the six
  // shared values differ from a fresh description.
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
  EXPECT_EQ(MethodToPatternArea(static_cast<SLWPatternParam*>(nullptr), &method), 0);
  EXPECT_EQ(PatternAreaToMethod(static_cast<const SLWPatternParam*>(nullptr), &back), 0);
  EXPECT_EQ(PatternAreaToMethod(&pattern, nullptr), 0);
}

// The cases sit on both sides of each limit. Planes count from 0, so reading plane 4 takes five
// planes and 4 is still too few, while kind 3 reads plane 1 and needs two. Kinds 2, 4 and -1 stay
// false even with nine planes.
TEST(CalibSetLookups, HasColourCountByColourKind) {
  struct Case {
    int32_t tCorrColor;
    int32_t planes;
    bool expected;
  };
  const Case cases[] = {
      {0, -1, false}, {0, 4, false}, {0, 5, true},   {1, 4, false}, {1, 6, true},   {2, 9, false},
      {3, 1, false},  {3, 2, true},  {3, -1, false}, {4, 9, false}, {-1, 9, false},
  };
  for (const Case& c : cases) {
    SLWCalibCompound compound;
    compound.MethDesc.tCorrColor = c.tCorrColor;
    compound.CamBmp.tDesired = c.planes;
    compound.PrjBmp.tDesired = 9;  // the map image's planes do not count
    EXPECT_EQ(HasColourCount(&compound), c.expected)
        << "tCorrColor " << c.tCorrColor << " planes " << c.planes;
  }
  SLWCalibCompound made;
  SLWImageDesc::Reset(&made.CamBmp);
  made.MethDesc.tCorrColor = 3;
  EXPECT_FALSE(HasColourCount(&made));  // no descriptor: count -1
  EXPECT_FALSE(HasColourCount(nullptr));
}

// Formats 0 and 8 are the ends of the accepted range and -1 and 9 the first values beyond it. A
// zero or negative side fails even with a valid format.
TEST(CalibSetLookups, GetMapImageSizeNeedsSizeAndMapFormat) {
  struct Case {
    int32_t width, height, format;
    int result;
  };
  const Case cases[] = {
      {640, 480, 0, 1}, {640, 480, 8, 1}, {640, 480, 9, 0}, {640, 480, -1, 0},
      {0, 480, 6, 0},   {640, 0, 6, 0},   {-2, 480, 6, 0},  {1, 1, 7, 1},
  };
  for (const Case& c : cases) {
    SLWCalibCompound compound;
    compound.PrjBmp.Width = c.width;
    compound.PrjBmp.Height = c.height;
    compound.PrjBmp.tImage = c.format;
    compound.CamBmp.Width = 99;  // another image
    // Neither 0 nor a size in the table, so the zeros expected on failure must have been written
    // by the call.
    int32_t w = -5, h = -5;
    EXPECT_EQ(GetMapImageSize(&compound, &w, &h), c.result) << c.width << "x" << c.height;
    EXPECT_EQ(w, c.result ? c.width : 0);
    EXPECT_EQ(h, c.result ? c.height : 0);

    auto record = std::make_unique<SLWCalibData>();
    // Gives the record the same descriptor, since the two overloads must agree on every case.
    record->PrjBmp.desc = compound.PrjBmp;
    w = h = -5;
    EXPECT_EQ(GetMapImageSize(record.get(), &w, &h), c.result);
    EXPECT_EQ(w, c.result ? c.width : 0);
    EXPECT_EQ(h, c.result ? c.height : 0);
  }
  int32_t w = -5, h = -5;
  EXPECT_EQ(GetMapImageSize(static_cast<const SLWCalibCompound*>(nullptr), &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  SLWCalibCompound compound;
  compound.PrjBmp.Width = 4;
  compound.PrjBmp.Height = 4;
  // Both outputs may be left out and the result still tells whether there is a map. The format is
  // not set here, so the 1 also depends on the default format lying within 0..8.
  EXPECT_EQ(GetMapImageSize(&compound, nullptr, nullptr), 1);
}

}  // namespace
}  // namespace lw
