// View poses through the pose files and viewpoint files, and the image-generator view export
// over the front-end object's content spaces.
#include "core/api/exports/view_pose_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/api/calibset/content_spaces.h"
#include "core/api/core_runtime.h"
#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/model3d/content_space.h"

namespace lw {
namespace {

// Builds look-at poses, sends them through the exported save, load and view-export calls, and
// compares the poses, file texts and error numbers that come back. The fixture uses the
// process-wide core runtime, creating it when there is none, and sets the initialised word by hand
// instead of calling LWInit. Content spaces that a test adds stay in that runtime, so TearDown
// deletes them by name. A view test first adds its spaces, then lets MakeList read them into
// list_, which Export hands to LWCalculateIGViews.
constexpr uint32_t kWait = 5000;

// A look-at pose of 1920 x 1080 from eye onto target with the up vector (0, 1, 0).
SLWUMA_PerspViewProjectPoseParam LookAt(const double* eye, const double* target) {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1920, 1080);
  for (int i = 0; i < 3; ++i) {
    pose.vEyePoint[i] = eye[i];
    // vViewDir takes the point looked at, not a direction. ExpectSamePose relies on this: it
    // requires bFixLookAt to be 1 and subtracts the eye to get the direction.
    pose.vViewDir[i] = target[i];
  }
  pose.vViewSize[0] = 1.2;
  pose.vViewSize[1] = 0.675;
  // The centre is off the middle on both axes, so a mix-up of left with right or top with bottom
  // changes the angles that the template test expects.
  pose.vCenter[0] = 0.45;
  pose.vCenter[1] = 0.55;
  // The result is not checked, because one test passes the same point as eye and target on
  // purpose. The pose is exported all the same.
  SLWPoseRecord::FixUpVector(&pose, 1);
  SLWUMA_PerspViewProjectPoseParam exported;
  ExportPerspViewPose(&exported, &pose);
  return exported;
}

// The length is computed before anything is written, so out may be v itself, as in the calls on da
// and db. A zero vector gives NaN, which then fails each EXPECT_NEAR it reaches.
void Normalised(const double* v, double* out) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) out[i] = v[i] / n;
}

// Same eye, viewing direction and up vector (within 1e-6).
void ExpectSamePose(const SLWUMA_PerspViewProjectPoseParam& a,
                    const SLWUMA_PerspViewProjectPoseParam& b, double eyeTolerance = 1e-6) {
  ASSERT_EQ(a.bFixLookAt, 1);
  ASSERT_EQ(b.bFixLookAt, 1);
  double da[3], db[3], ua[3], ub[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.vEyePoint[i], b.vEyePoint[i], eyeTolerance) << i;
    // Only the direction is compared, not the target: a file may give back another point on the
    // same line of sight and still hold the same pose.
    da[i] = a.vViewDir[i] - a.vEyePoint[i];
    db[i] = b.vViewDir[i] - b.vEyePoint[i];
  }
  Normalised(da, da);
  Normalised(db, db);
  Normalised(a.vDevY, ua);
  Normalised(b.vDevY, ub);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(da[i], db[i], 1e-6) << i;
    EXPECT_NEAR(ua[i], ub[i], 1e-6) << i;
  }
}

// Gives each test a temporary folder, an initialised front-end object and an empty list block, and
// clears the spaces and the block afterwards.
class ViewPoseTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (GlobalCoreRuntime == nullptr) CreateCoreRuntime();
    ASSERT_NE(GlobalCoreRuntime, nullptr);
    f().initialised = 1;
  }
  void TearDown() override {
    // The error test ends with the word at 0. It is raised again before the deletes so that they
    // meet an initialised object and no space is left for the next test.
    f().initialised = 1;
    for (const char* name : {"Left", "Right", "NoPose"}) {
      LWDeleteCustomContentSpace(name, nullptr, kWait);
    }
    list_.Free();
    TempFolderTest::TearDown();
  }
  SLWFrontendObject& f() { return GlobalCoreRuntime->frontend; }

  void AddSpace(const char* name, int32_t kind, const SLWUMA_PerspViewProjectPoseParam* pose) {
    SLWUMA_CustomContentSpaceCont record{};
    record.width = 1920;
    record.height = 1080;
    record.kind = kind;
    std::strcpy(record.name, name);
    ASSERT_EQ(LWSetCustomContentSpace(record, nullptr, kWait), 1);
    // Without a pose the space exists but has nothing to export; the built-in template test
    // expects no section for it.
    if (pose != nullptr) {
      ASSERT_EQ(LWSetCustomCntSpace_PerspViewPoseParam(*pose, name, nullptr, kWait), 1);
    }
  }
  // The content-space list block, with an extra record of a space that does not exist.
  void MakeList(bool withMissing) {
    ASSERT_EQ(LWGetCustomCntSpaceListInfo(list_, nullptr, kWait), 1);
    if (!withMissing) return;
    int32_t count = 0;
    std::memcpy(&count, list_.initBuffer, 4);
    SLWUMA_CustomContentSpaceCont missing{};
    std::strcpy(missing.name, "Gone");
    // The records are copied out before the work buffer is made anew, so that the source of the
    // new buffer is not the buffer being replaced. The count in the first four init bytes is
    // raised to match afterwards.
    std::string records(reinterpret_cast<const char*>(list_.workBuffer), list_.workSize);
    records.append(reinterpret_cast<const char*>(&missing), sizeof missing);
    ++count;
    CreateGUICtrlWorkBuffer(&list_, static_cast<uint32_t>(records.size()), records.data());
    std::memcpy(list_.initBuffer, &count, 4);
  }
  std::string Export(const SLWUMA_PerspViewProjectPoseParam& base, const char16_t* templ = nullptr,
                     int expected = 1) {
    const std::string out = PathOf("views.txt");
    const std::u16string wide(out.begin(), out.end());
    // Starting at -1 shows that the call really writes 0 on success, and does not just leave the
    // word alone.
    int err = -1;
    EXPECT_EQ(LWCalculateIGViews(base, list_, wide.c_str(), templ, &err, kWait), expected);
    if (expected == 1) {
      EXPECT_EQ(err, 0);
    }
    return Read(out);
  }
  // The number after "key=" in the output.
  static double Value(const std::string& text, const std::string& key) {
    // This finds the first "key=" in the text, so the caller must cut the output down to one
    // channel first. A missing key gives NAN, which fails the comparison that follows as well.
    const size_t at = text.find(key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size() + 1, nullptr);
  }

  SLWUMA_GUICtrlData list_;
};

const double kEye[3] = {0.0, 0.0, 500.0};
const double kOrigin[3] = {0.0, 0.0, 0.0};

TEST_F(ViewPoseTest, FixUpVectorMakesTheUpVectorPerpendicular) {
  SLWUMA_PerspViewProjectPoseParam pose = LookAt(kEye, kOrigin);
  // The pose looks along (0, 0, -1). Taking the part along that axis out of (0, 3, 2) leaves (0,
  // 3, 0), which has the unit vector (0, 1, 0).
  pose.vDevY[0] = 0.0, pose.vDevY[1] = 3.0, pose.vDevY[2] = 2.0;
  ASSERT_EQ(LWPerspViewPose_FixUpVector(pose), 1);
  EXPECT_NEAR(pose.vDevY[0], 0.0, 1e-12);
  EXPECT_NEAR(pose.vDevY[1], 1.0, 1e-12);
  EXPECT_NEAR(pose.vDevY[2], 0.0, 1e-12);
  EXPECT_EQ(pose.vDevY[3], 1.0);
  // No direction: refused, pose unchanged.
  SLWUMA_PerspViewProjectPoseParam still = LookAt(kEye, kEye);
  const SLWUMA_PerspViewProjectPoseParam before = still;
  EXPECT_EQ(LWPerspViewPose_FixUpVector(still), 0);
  EXPECT_EQ(std::memcmp(&still, &before, sizeof still), 0);
  SLWUMA_PerspViewProjectPoseParam empty{};
  EXPECT_EQ(LWPerspViewPose_FixUpVector(empty), 0);
}

TEST_F(ViewPoseTest, BothFileKindsSaveAndLoadBack) {
  // The largest eye coordinate, 900, sets the tolerance for the projector file. Neighbouring
  // single-precision values near 900 lie about 6.1e-5 apart, so the 9e-5 allowed below covers the
  // rounding.
  const double eye[3] = {120.0, -40.0, 900.0};
  const double target[3] = {10.0, 20.0, -30.0};
  const SLWUMA_PerspViewProjectPoseParam pose = LookAt(eye, target);
  int err = -1;
  const std::string poseFile = PathOf("pose.xml");
  ASSERT_EQ(LWSavePerspViewPoseParamToFile(poseFile.c_str(), kPoseFileProjector, pose, "", &err),
            1);
  SLWUMA_PerspViewProjectPoseParam loaded;
  ASSERT_EQ(LWLoadPerspViewPoseParamFromFile(loaded, poseFile.c_str(), kPoseFileProjector, 1920,
                                             1080, 0, nullptr, &err, kWait),
            1);
  // The pose file's reader takes the matrix in single precision: the eye within its precision.
  ExpectSamePose(pose, loaded, 1e-7 * 900.0);

  const std::string vred = PathOf("cameras.xml");
  ASSERT_EQ(LWSavePerspViewPoseParamToFile(vred.c_str(), kPoseFileViewpoint, pose, "Front", &err),
            1);
  ASSERT_EQ(LWLoadPerspViewPoseParamFromVREDFile(loaded, vred.c_str(), "Front", 1920, 1080, &err),
            1);
  ExpectSamePose(pose, loaded);
  EXPECT_NEAR(loaded.vViewSize[0], pose.vViewSize[0], 1e-6);
  EXPECT_NEAR(loaded.vViewSize[1], pose.vViewSize[1], 1e-6);

  SLWUMA_GUICtrlData names;
  ASSERT_EQ(LWLoadViewPoseNameSurveyFromVREDFile(&names, vred.c_str(), 0, 0, &err), 1);
  EXPECT_EQ(names.type, 62);
  int32_t count = 0;
  // In a block of type 62 the number of names is at byte 1024 of the init buffer, and the names
  // themselves are in the work buffer.
  std::memcpy(&count, names.initBuffer + 1024, 4);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(names.workBuffer), "Front");
  names.Free();
}

TEST_F(ViewPoseTest, PoseFileErrors) {
  const SLWUMA_PerspViewProjectPoseParam pose = LookAt(kEye, kOrigin);
  int err = -1;
  EXPECT_EQ(LWSavePerspViewPoseParamToFile("", 0, pose, "", &err), 0);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(LWSavePerspViewPoseParamToFile(PathOf("p").c_str(), 2, pose, "", &err), 0);
  EXPECT_EQ(err, 13);
  const SLWUMA_PerspViewProjectPoseParam unusable{};
  EXPECT_EQ(LWSavePerspViewPoseParamToFile(PathOf("p").c_str(), 0, unusable, "", &err), -1);
  EXPECT_EQ(err, 74);
  EXPECT_EQ(LWSavePerspViewPoseParamToFile(PathOf("no/dir/p").c_str(), 0, pose, "", &err), -1);
  EXPECT_EQ(err, 108);

  SLWUMA_PerspViewProjectPoseParam loaded;
  // The pose is filled with a pattern so that bValid reading 0 afterwards proves that the loader
  // clears it even when it refuses the width of 0.
  std::memset(&loaded, 0x5A, sizeof loaded);
  EXPECT_EQ(LWLoadPerspViewPoseParamFromFile(loaded, "x", 0, 0, 1080, 0, nullptr, &err, kWait), 0);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(loaded.bValid, 0);  // zeroed first
  EXPECT_EQ(LWLoadPerspViewPoseParamFromFile(loaded, "x", 1, 1920, 1080, 0, nullptr, &err, kWait),
            0);
  EXPECT_EQ(err, 79);
  // Cut or malformed files.
  const std::string cut = Write("cut.xml", "<?xml version=\"1.0\"?>\r\n<Orvane><View");
  EXPECT_EQ(
      LWLoadPerspViewPoseParamFromFile(loaded, cut.c_str(), 0, 1920, 1080, 0, nullptr, &err, kWait),
      -1);
  EXPECT_EQ(err, 109);
  EXPECT_EQ(LWLoadPerspViewPoseParamFromVREDFile(loaded, cut.c_str(), "Front", 1920, 1080, &err),
            -1);
  // The projector loader turns a failed read into 109, while this one passes on the reader's own
  // error, so only "not zero" is checked.
  EXPECT_NE(err, 0);
  EXPECT_EQ(LWLoadPerspViewPoseParamFromVREDFile(loaded, cut.c_str(), "", 1920, 1080, &err), 0);
  EXPECT_EQ(err, 13);
}

TEST_F(ViewPoseTest, ViewsOfTheBuiltInTemplate) {
  const SLWUMA_PerspViewProjectPoseParam base = LookAt(kEye, kOrigin);
  // Turned 30 degrees about the vertical axis.
  const double s = std::sin(M_PI / 6), c = std::cos(M_PI / 6);
  // The target stays 500 from the eye: x is -250 and z is 66.99, which makes the viewing direction
  // (-250, 0, -433.01).
  const double turned[3] = {-500.0 * s, 0.0, 500.0 - 500.0 * c};
  const SLWUMA_PerspViewProjectPoseParam right = LookAt(kEye, turned);
  AddSpace("Left", 2, &base);
  AddSpace("Right", 2, &right);
  AddSpace("NoPose", 1, nullptr);
  MakeList(true);
  const std::string out = Export(base);
  EXPECT_EQ(out.rfind("//Export Orvane Duskmere views ", 0), 0u) << out;
  const size_t left = out.find("[Left]\n");
  const size_t rightAt = out.find("[Right]\n");
  ASSERT_NE(left, std::string::npos) << out;
  ASSERT_NE(rightAt, std::string::npos) << out;
  EXPECT_EQ(out.find("[NoPose]"), std::string::npos);
  EXPECT_EQ(out.find("[Gone]"), std::string::npos);
  // The cut assumes that [Left] comes before [Right]. Value could otherwise read the angles of the
  // wrong channel.
  const std::string first = out.substr(left, rightAt - left);
  const std::string second = out.substr(rightAt);
  for (const char* key : {"yaw", "pitch", "roll"}) EXPECT_NEAR(Value(first, key), 0.0, 1e-5);
  // Only the size of the turn is checked, so the sign convention for yaw is left open here.
  EXPECT_NEAR(std::fabs(Value(second, "yaw")), 30.0, 1e-4);
  EXPECT_NEAR(Value(second, "pitch"), 0.0, 1e-4);
  EXPECT_NEAR(Value(second, "roll"), 0.0, 1e-4);
  const double degrees = 180.0 / M_PI;
  // The left part of the width is vCenter[0] and the right part is the rest: atan(0.54) is about
  // 28.4 degrees and atan(0.66) about 33.4. For the height, vCenter[1] is the top part and 0.45
  // the bottom.
  EXPECT_NEAR(Value(first, "FoVLeft"), std::atan(0.45 * 1.2) * degrees, 1e-5);
  EXPECT_NEAR(Value(first, "FoVRight"), std::atan(0.55 * 1.2) * degrees, 1e-5);
  EXPECT_NEAR(Value(first, "FoVTop"), std::atan(0.55 * 0.675) * degrees, 1e-5);
  EXPECT_NEAR(Value(first, "FoVBottom"), std::atan(0.45 * 0.675) * degrees, 1e-5);
  EXPECT_NE(first.find("yaw=0.00000\n"), std::string::npos) << first;
}

TEST_F(ViewPoseTest, TemplateFileAndBaseFrame) {
  const SLWUMA_PerspViewProjectPoseParam base = LookAt(kEye, kOrigin);
  AddSpace("Left", 2, &base);
  MakeList(false);
  // Lines that hold only section marks leave no line in the output. The channel has the base pose
  // itself, so its direction comes out as 0, 0, 1 although it looks along -z in the world. A value
  // without a format gets five decimals.
  const std::string templ =
      Write("t.txt",
            "${!angles,rad}${!header}\n${!channel}\n${dirX,.3} ${dirY,.3} ${dirZ,.3} "
            "${upY,.3} ${aX}\n${!footer}\nend\n");
  const std::u16string wide(templ.begin(), templ.end());
  EXPECT_EQ(Export(base, wide.c_str()), "0.000 0.000 1.000 1.000 0.00000\nend\n");
}

TEST_F(ViewPoseTest, IGViewErrors) {
  const SLWUMA_PerspViewProjectPoseParam base = LookAt(kEye, kOrigin);
  // A count of 0: the header only.
  CreateGUICtrlInitBuffer(&list_, 56, nullptr, 0);
  CreateGUICtrlWorkBuffer(&list_, 368, nullptr);
  const std::string header = Export(base);
  EXPECT_EQ(header.find('['), std::string::npos);
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 1);
  // A count past the work buffer reaches only the records it holds.
  const int32_t many = 1000000;
  std::memcpy(list_.initBuffer, &many, 4);
  Export(base);

  const std::u16string missing = u"/no/such/template";
  Export(base, missing.c_str(), kStatusFailed);
  int err = -1;
  EXPECT_EQ(LWCalculateIGViews(base, list_, u"/no/such/dir/out.txt", nullptr, &err, kWait),
            kStatusFailed);
  EXPECT_EQ(err, 16);
  SLWUMA_GUICtrlData noWork;
  CreateGUICtrlInitBuffer(&noWork, 56, nullptr, 0);
  EXPECT_EQ(LWCalculateIGViews(base, noWork, u"/tmp/unused", nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, 3);
  noWork.Free();
  // This comes last because the cleared word makes the call fail with 12 even though base and
  // list_ are usable; TearDown sets it again.
  f().initialised = 0;
  EXPECT_EQ(LWCalculateIGViews(base, list_, u"/tmp/unused", nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, 12);
}

}  // namespace
}  // namespace lw
