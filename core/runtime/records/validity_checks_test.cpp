/*
 * Checks the record predicates, the text conversion and the element initialisers at the edges of
 * what they accept. Most tests start from a valid value and break one field at a time, so that a
 * wrong result points to a single condition. Short buffers are allocated at their exact size,
 * which lets an address sanitizer catch a read past the end. Initialisers run on memory filled
 * with a nonzero pattern, so a field they fail to set shows up.
 */
#include "core/runtime/records/validity_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw {
namespace {

// A display pose record that passes every check.
std::vector<uint8_t> ValidPose() {
  std::vector<uint8_t> r(kDisplayPoseSize, 0);
  // The type of the argument decides how many bytes are written: 4 for int32_t, 8 for a double and
  // 2 for char16_t. A plain literal of another type would spill into neighbouring fields or fill
  // only part of one.
  auto put = [&r](size_t at, auto v) { std::memcpy(r.data() + at, &v, sizeof v); };
  put(0, int32_t{2904});
  put(1544, int32_t{1});
  put(1552, 1920.0);
  put(1560, 1200.0);
  // One positive and one negative value, because the check looks at magnitude and must accept both
  // signs.
  put(1696, 0.5);
  put(1704, -0.5);
  put(1420, int32_t{0});
  put(608, char16_t{u'P'});
  return r;
}

TEST(DisplayPose, EachCheckAtItsBound) {
  ASSERT_EQ(IsValidDisplayPose(ValidPose().data(), kDisplayPoseSize), 1);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int expected;
  };
  // The offset and value are captured by copy, since the returned function runs after this call
  // has ended.
  auto set = [](size_t at, auto v) {
    return [at, v](std::vector<uint8_t>& r) { std::memcpy(r.data() + at, &v, sizeof v); };
  };
  // The two kinds of double check differ: 1e-300 is enough for the width, which only has to be
  // above 0, while 1e-8 is too small for the view values, which need more than 1e-7. A filled word
  // of -1 passes because only 0 is refused.
  const Case cases[] = {
      {"size 2903", set(0, int32_t{2903}), 0},  {"size 2905", set(0, int32_t{2905}), 0},
      {"not filled", set(1544, int32_t{0}), 0}, {"filled -1", set(1544, int32_t{-1}), 1},
      {"width 0", set(1552, 0.0), 0},           {"width tiny", set(1552, 1e-300), 1},
      {"height -1", set(1560, -1.0), 0},        {"view x 1e-8", set(1696, 1e-8), 0},
      {"view x -1e-8", set(1696, -1e-8), 0},    {"view y 1e-8", set(1704, 1e-8), 0},
      {"view y -1e-8", set(1704, -1e-8), 0},    {"view y -2e-7", set(1704, -2e-7), 1},
      {"index -1", set(1420, int32_t{-1}), 0},  {"index max", set(1420, int32_t{0x7FFFFFFF}), 1},
      {"empty name", set(608, char16_t{0}), 0},
  };
  for (const Case& c : cases) {
    // A fresh valid record for each case keeps one change from hiding the effect of the next.
    std::vector<uint8_t> r = ValidPose();
    c.change(r);
    EXPECT_EQ(IsValidDisplayPose(r.data(), r.size()), c.expected) << c.what;
  }
}

TEST(DisplayPose, RecordResetAndItsFields) {
  SLWDisplayPoseRecord record;
  EXPECT_EQ(record.sizeWord, 2904);
  EXPECT_EQ(record.device.resID, -1);
  for (const SLWDisplayPoseSlot& slot : record.slots) {
    EXPECT_EQ(slot.index, -1);
    EXPECT_EQ(slot.words[0], 0);
    EXPECT_EQ(slot.data[119], 0);
  }
  EXPECT_EQ(record.tail[0], 0);
  EXPECT_EQ(record.tail[1], 0);
  // The size word is already right here, but the resID of -1 alone is enough for a refusal.
  EXPECT_EQ(IsValidDisplayPose(record), 0);
  // The fields the file offsets name.
  record.device.resID = 0;
  record.device.uidStr[0] = u'D';
  record.pose.bValid = 1;
  record.pose.width = 1920;
  record.pose.height = 1200;
  record.pose.vViewSize[0] = 1.0;
  record.pose.vViewSize[1] = 0.6;
  // Passing shows that the named members lie at the byte offsets the raw check reads; a shifted
  // layout would make it look at other data.
  EXPECT_EQ(IsValidDisplayPose(record), 1);
  // Compares the size word only, as the rest of the two records differs.
  EXPECT_EQ(std::memcmp(&record, ValidPose().data(), 4), 0);
  record.name[0] = 'n';
  SLWDisplayPoseRecord::Reset(&record);
  EXPECT_EQ(record.name[0], 0);
  EXPECT_EQ(record.pose.bValid, 0);
}

TEST(DisplayPose, ShortBuffersAreNeverRead) {
  EXPECT_EQ(IsValidDisplayPose(nullptr, kDisplayPoseSize), 0);
  const std::vector<uint8_t> full = ValidPose();
  // From n = 4 on, the buffer holds a correct size word of 2904, so the refusal has to come from
  // the size argument and not from the record's own claim.
  for (size_t n = 0; n < full.size(); ++n) {
    // Exactly n bytes on the heap: a read past them trips the address sanitizer.
    std::unique_ptr<uint8_t[]> part(new uint8_t[n == 0 ? 1 : n]);
    std::memcpy(part.get(), full.data(), n);
    ASSERT_EQ(IsValidDisplayPose(part.get(), n), 0) << n;
  }
}

void Put(char* text, const char* value) {
  std::strcpy(text, value);
}

TEST(QuavEntries, EachTextAndNumberAtItsBound) {
  SLWQuavViewEntry view{};
  EXPECT_EQ(IsCompleteQuavView(&view), 0);
  Put(view.name, "v");
  Put(view.pose, "p.dpp");
  EXPECT_EQ(IsCompleteQuavView(&view), 0);
  Put(view.content, "c");
  EXPECT_EQ(IsCompleteQuavView(&view), 1);
  // Each first character is put back after its check, so exactly one text is empty at a time and
  // the view is complete again for the assignment test below.
  for (char* text : {view.name, view.pose, view.content}) {
    const char kept = text[0];
    text[0] = 0;
    EXPECT_EQ(IsCompleteQuavView(&view), 0);
    text[0] = kept;
  }
  EXPECT_EQ(IsCompleteQuavView(nullptr), 0);

  SLWQuavUnitEntry unit{};
  Put(unit.unitName, "u");
  Put(unit.address, "10.0.0.1");
  // The port has only a lower bound, so 1 is the smallest accepted value and 65535 is simply a
  // large one.
  struct {
    int32_t port;
    int expected;
  } ports[] = {{0, 0}, {-1, 0}, {1, 1}, {65535, 1}, {INT32_MIN, 0}};
  for (const auto& p : ports) {
    unit.port = p.port;
    EXPECT_EQ(IsCompleteQuavUnit(&unit), p.expected) << p.port;
  }
  unit.port = 80;
  unit.address[0] = 0;
  EXPECT_EQ(IsCompleteQuavUnit(&unit), 0);
  unit.address[0] = '1';
  unit.unitName[0] = 0;
  EXPECT_EQ(IsCompleteQuavUnit(&unit), 0);
  unit.unitName[0] = 'u';
  unit.secondText[0] = 0;  // not tested
  EXPECT_EQ(IsCompleteQuavUnit(&unit), 1);
  EXPECT_EQ(IsCompleteQuavUnit(nullptr), 0);

  // The unit part stays zeroed throughout, which shows that it plays no role in the result.
  SLWQuavAssignEntry assign{};
  assign.view = view;
  assign.targetName[0] = u'T';
  struct {
    int32_t kind;
    int expected;
  } kinds[] = {{-1, 0}, {0, 1}, {4, 1}, {5, 0}};
  for (const auto& k : kinds) {
    assign.targetKind = k.kind;
    EXPECT_EQ(IsCompleteQuavAssign(&assign), k.expected) << k.kind;
  }
  assign.targetKind = 2;
  assign.targetName[0] = 0;
  EXPECT_EQ(IsCompleteQuavAssign(&assign), 0);
  assign.targetName[0] = u'T';
  // Breaks the nested view while the target name and kind are good, so the refusal must come from
  // the view check.
  assign.view.content[0] = 0;
  EXPECT_EQ(IsCompleteQuavAssign(&assign), 0);
  EXPECT_EQ(IsCompleteQuavAssign(nullptr), 0);
}

TEST(SplitCells, BoundsAndComparison) {
  struct Case {
    SLWSplitCell cell;
    // The nonzero first two words in the first case show that they are ignored.
    int expected;
  } cases[] = {
      {{9, 9, 0, 0, 1, 1}, 1}, {{0, 0, -1, 0, 1, 1}, 0}, {{0, 0, 0, -1, 1, 1}, 0},
      {{0, 0, 0, 0, 0, 1}, 0}, {{0, 0, 0, 0, 1, 0}, 0},  {{0, 0, 3, 2, 4, 4}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidSplitCell(&c.cell), c.expected)
        << c.cell.splitRow << " " << c.cell.splitCol << " " << c.cell.rowCount << " "
        << c.cell.colCount;
  }
  EXPECT_EQ(IsValidSplitCell(nullptr), 0);

  SLWDeviceInfo device;
  device.splitRow = 1;
  device.splitCol = 2;
  device.splitRowQ = 3;
  device.splitColQ = 4;
  // The leading sevens match nothing in the device, so equality must rest on the last four words
  // alone.
  SLWSplitCell cell{7, 7, 1, 2, 3, 4};
  EXPECT_EQ(SplitCellEquals(&device, &cell), 1);
  EXPECT_EQ(SplitCellEquals(nullptr, &cell), 0);
  // Raises one field, expects a mismatch, then lowers it again; for example, splitRow goes to 2
  // against the device's 1 and back before splitCol is tried.
  for (int32_t* field : {&cell.splitRow, &cell.splitCol, &cell.rowCount, &cell.colCount}) {
    ++*field;
    EXPECT_EQ(SplitCellEquals(&device, &cell), 0);
    --*field;
  }
}

TEST(DeviceIdentity, ResIdAndUid) {
  SLWDeviceInfo device;  // reset: resID -1, no uid
  EXPECT_EQ(HasDeviceIdentity(device), 0);
  // A valid resID is not enough while the uid is still empty; both halves are needed.
  device.resID = 0;
  EXPECT_EQ(HasDeviceIdentity(device), 0);
  device.uidStr[0] = u'D';
  EXPECT_EQ(HasDeviceIdentity(device), 1);
  device.resID = -1;
  EXPECT_EQ(HasDeviceIdentity(device), 0);
}

TEST(RemoteRequestHeader, WordBoundsAndShortPayloads) {
  // The second word has no upper limit, hence INT32_MAX passes, while the first and third are
  // tried on both sides of their ranges.
  struct Case {
    int32_t words[3];
    int expected;
  } cases[] = {
      {{0, 0, 0}, 1},  {{104, 5, 2}, 1},       {{105, 0, 0}, 0}, {{-1, 0, 0}, 0},
      {{0, -1, 0}, 0}, {{0, INT32_MAX, 1}, 1}, {{0, 0, 3}, 0},   {{0, 0, -1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidRemoteRequestHeader(c.words, sizeof c.words), c.expected)
        << c.words[0] << " " << c.words[1] << " " << c.words[2];
  }
  const int32_t good[3] = {1, 1, 1};
  // All three words are valid, so each prefix of 0 to 11 bytes can fail only for its length.
  for (size_t n = 0; n < sizeof good; ++n) {
    std::unique_ptr<uint8_t[]> part(new uint8_t[n == 0 ? 1 : n]);
    std::memcpy(part.get(), good, n);
    EXPECT_EQ(IsValidRemoteRequestHeader(part.get(), n), 0) << n;
  }
  EXPECT_EQ(IsValidRemoteRequestHeader(nullptr, 12), 0);
}

TEST(ParseLongPrefix, ReadsAtMost31CharactersAndRestoresTheText) {
  char text[41];
  std::memset(text, '1', 40);
  text[40] = 0;
  int32_t value = 0;
  ParseLongPrefix(text, text + 40, &value, 40);
  EXPECT_EQ(value, INT32_MAX);  // 31 ones do not fit: clamped
  EXPECT_EQ(std::strlen(text), 40u);
  // This is where the temporary terminator was written, so it shows that the character was put
  // back.
  EXPECT_EQ(text[31], '1');

  // The length is also the offset of end: in the first case, 5 lands on the 'x', leaving two
  // blanks and -42 to convert.
  struct Case {
    const char* text;
    int32_t length;
    int32_t expected;
  } cases[] = {
      {"  -42xyz", 5, -42},
      {"123456", 3, 123},
      {"abc", 3, 0},
      {"+7", 2, 7},
      {"-2147483648", 11, INT32_MIN},
      {"2147483647", 10, INT32_MAX},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    // The conversion writes into its text, so string literals are copied first. The copy includes
    // the terminator because end may point at it, as it does for the empty text.
    std::vector<char> copy(c.text, c.text + std::strlen(c.text) + 1);
    ParseLongPrefix(copy.data(), copy.data() + c.length, &value, c.length);
    EXPECT_EQ(value, c.expected) << c.text;
    EXPECT_STREQ(copy.data(), c.text);
  }
  // 32 digits: only 31 are read, the 32nd stays in the text.
  char digits[] = "10000000000000000000000000000009";
  ParseLongPrefix(digits, digits + 32, &value, 32);
  EXPECT_EQ(value, INT32_MAX);
  // Characters 29 and 30 are "12" and character 31 is the '9'. Stopping after 31 characters gives
  // 12, whereas reading one more would give 129.
  std::string small = std::string(29, '0') + "129";
  ParseLongPrefix(small.data(), small.data() + 32, &value, 32);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(small[31], '9');
}

TEST(ElementRecords, InitialisersSetTheDefaults) {
  SLWMarkerPoint m;
  // The fill makes every field nonzero beforehand, so a default of 0 can only come from the
  // initialiser.
  std::memset(&m, 0x5A, sizeof m);
  EXPECT_EQ(SLWMarkerPoint::Init(&m), &m);
  EXPECT_EQ(m.index, -1);
  EXPECT_EQ(m.x, 0.0f);
  EXPECT_EQ(m.y, 0.0f);
  EXPECT_EQ(m.z, 0.0f);
  EXPECT_EQ(m.weight, 1.0f);

  SLWContentBoardSubscriber s;
  std::memset(&s, 0x5A, sizeof s);
  EXPECT_EQ(InitContentBoardSubscriber(&s), &s);
  EXPECT_EQ(s.agentId, -1);
  EXPECT_EQ(s.agent, nullptr);

  SLWMeshVertex v;
  std::memset(&v, 0x5A, sizeof v);
  EXPECT_EQ(InitMeshVertex(&v), &v);
  for (double d : v.values) EXPECT_EQ(d, 0.0);

  SLWIndexedEntry6 e6;
  std::memset(&e6, 0x5A, sizeof e6);
  EXPECT_EQ(InitIndexedEntry6(&e6), &e6);
  EXPECT_EQ(e6.index, -1);
  for (int32_t w : e6.words) EXPECT_EQ(w, 0);
  EXPECT_EQ(e6.extra, 0x5A5A5A5A);  // left as allocated

  SLWIndexedEntry10 e10;
  std::memset(&e10, 0x5A, sizeof e10);
  EXPECT_EQ(InitIndexedEntry10(&e10), &e10);
  EXPECT_EQ(e10.index, -1);
  for (int32_t w : e10.words) EXPECT_EQ(w, 0);

  SLWIndexedEntry5 e5;
  std::memset(&e5, 0x5A, sizeof e5);
  EXPECT_EQ(InitIndexedEntry5(&e5), &e5);
  EXPECT_EQ(e5.index, -1);
  for (int32_t w : e5.words) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace lw
