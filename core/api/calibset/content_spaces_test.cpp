/*
 * Runs the custom content space calls of the front-end object through their public entry points
 * and checks status, error number and stored data. The helpers build valid input records, poses
 * and type-57 blocks, and the tests spoil one thing at a time to see what is refused. Results are
 * read back through the list, pose and copy calls, and in places straight from the object's own
 * space list. Blocks handed out by a call or built by a helper are plain buffers that the test
 * must free itself.
 */
#include "core/api/calibset/content_spaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/api/startup/frontend_object.h"
#include "core/imaging/model3d/content_space.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

constexpr uint32_t kWait = 5000;

// Builds a valid record, zeroed apart from the fields set here. The name goes in with strcpy, so
// it must be shorter than the field; tests that need an overlong name overwrite the field
// afterwards.
SLWUMA_CustomContentSpaceCont Record(const char* name, int32_t kind, int32_t width = 640,
                                     int32_t height = 480) {
  SLWUMA_CustomContentSpaceCont r{};
  r.width = width;
  r.height = height;
  r.kind = kind;
  std::strcpy(r.name, name);
  std::strcpy(r.modelFile, "/models/dome.obj");
  for (float& v : r.defaultModel) v = 7.0f;  // never taken
  return r;
}

// Fetches all spaces as plain records and frees the block before returning. The init buffer
// carries the count and the work buffer the records one after another. A failed call must leave
// the block empty, which is checked here so that each test using the helper covers it.
std::vector<SLWUMA_CustomContentSpaceCont> List(SLWFrontendObject& f, int* result = nullptr) {
  SLWUMA_GUICtrlData block;
  int err = -1;
  const int r = f.GetCustomCntSpaceListInfo(&block, &err, kWait);
  if (result != nullptr) *result = r;
  std::vector<SLWUMA_CustomContentSpaceCont> out;
  // An object without any space also ends here: the list call reports failure rather than a count
  // of 0, as the replace-and-delete test expects.
  if (r != kStatusDone) {
    EXPECT_EQ(block.initBuffer, nullptr);
    EXPECT_EQ(block.workBuffer, nullptr);
    EXPECT_EQ(block.type, 0);
    return out;
  }
  EXPECT_EQ(block.type, kCtrlContentSpaceList);
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer, 4);
  // Pins the record size in the block: two spaces must give 736 bytes. The copy below uses the
  // size of the struct, so both have to agree.
  EXPECT_EQ(block.workSize, static_cast<uint32_t>(count) * 368u);
  out.resize(static_cast<size_t>(count));
  std::memcpy(out.data(), block.workBuffer, out.size() * sizeof out[0]);
  // The records live in the block's buffers, so it can be freed only after they are copied out.
  FreeGUICtrlData(&block);
  return out;
}

// Builds a pose on the z axis that looks at the origin. With bFixLookAt set, vViewDir holds the
// point looked at and not a direction. An eyeZ of 0 puts the eye on that point, which one test
// uses as a refused pose.
SLWUMA_PerspViewProjectPoseParam LookAtPose(double eyeZ) {
  SLWUMA_PerspViewProjectPoseParam p{};
  p.bValid = 1;
  p.bFixLookAt = 1;
  p.width = 800;
  p.height = 600;
  const double eye[4] = {0, 0, eyeZ, 1}, at[4] = {0, 0, 0, 1}, x[4] = {1, 0, 0, 1},
               y[4] = {0, 1, 0.2, 1};  // an up axis not square to the view
  std::memcpy(p.vEyePoint, eye, sizeof eye);
  std::memcpy(p.vViewDir, at, sizeof at);
  std::memcpy(p.vDevX, x, sizeof x);
  std::memcpy(p.vDevY, y, sizeof y);
  p.vViewSize[0] = 1.0;
  p.vViewSize[1] = 0.75;
  p.vCenter[0] = p.vCenter[1] = 0.5;
  return p;
}

class ContentSpaces : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so every test starts with no content
  // spaces.
  SLWFrontendObject f_;
};

TEST_F(ContentSpaces, NewSpacesGetTheInitialPoseTheFixedRectangleAndTheOneBlankModelName) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("pose", 2), &err, kWait), kStatusDone);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(f_.SetCustomContentSpace(Record("texture", 1), &err, kWait), kStatusDone);
  const auto list = List(f_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0].name, "pose");
  EXPECT_EQ(list[0].bHasValidPose, 1);
  EXPECT_EQ(list[0].bHasModelFile, 1);
  EXPECT_STREQ(list[0].modelFile, "/models/dome.obj");
  // A kind-1 space does not keep the given model file: its name becomes a single blank, yet the
  // model-file flag is set.
  EXPECT_STREQ(list[1].modelFile, " ");
  EXPECT_EQ(list[1].bHasModelFile, 1);
  EXPECT_EQ(list[1].bHasValidPose, 0);
  for (const auto& r : list) {
    // The record asked for 7.0 in each element, so these values show that the rectangle comes from
    // the call and not from the caller.
    EXPECT_EQ(r.defaultModel[0], -1000.0f);
    EXPECT_EQ(r.defaultModel[1], 1000.0f);
    EXPECT_EQ(r.defaultModel[2], 1000.0f);
    EXPECT_EQ(r.defaultModel[3], -1000.0f);
  }

  SLWPoseRecord pose;
  ASSERT_EQ(f_.GetContentSpacePose("pose", &pose, kWait), kStatusDone);
  EXPECT_EQ(pose.bFixLookAt, 1);
  EXPECT_EQ(pose.bReadable, 1);
  EXPECT_EQ(pose.vEyePoint[2], 500.0);
  // The view height follows the content's aspect ratio: 480 / 640 gives 0.75 for a view width of
  // 1.
  EXPECT_EQ(pose.vViewSize[1], 480.0 / 640.0);

  // The kind-1 space has no pose: -2, 21 and a zeroed pose.
  SLWUMA_PerspViewProjectPoseParam out;
  // Filled with a pattern first, so that the comparison with a zeroed pose proves the failing call
  // cleared the output.
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(f_.GetCustomCntSpacePerspViewPoseParam(&out, "texture", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  const SLWUMA_PerspViewProjectPoseParam zero{};
  EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
}

TEST_F(ContentSpaces, AddingAnExistingNameReplacesTheSpaceInPlace) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("a", 2), &err, kWait), kStatusDone);
  ASSERT_EQ(f_.SetCustomContentSpace(Record("b", 2), &err, kWait), kStatusDone);
  // The same name with another kind and size. The list must still have two entries with "a" in
  // front, which a delete followed by an append would not give.
  ASSERT_EQ(f_.SetCustomContentSpace(Record("a", 1, 32, 16), &err, kWait), kStatusDone);
  const auto list = List(f_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[0].name, "a");
  EXPECT_EQ(list[0].kind, 1);
  EXPECT_EQ(list[0].width, 32);
  EXPECT_EQ(list[0].bHasValidPose, 0);  // the old pose went with the old content
  EXPECT_STREQ(list[1].name, "b");

  EXPECT_EQ(f_.DeleteCustomContentSpace("a", &err, kWait), kStatusDone);
  // An unknown name and a missing name are told apart: the second delete of "a" gives not found,
  // while a null name is a bad request.
  EXPECT_EQ(f_.DeleteCustomContentSpace("a", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(f_.DeleteCustomContentSpace(nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  EXPECT_EQ(f_.DeleteCustomContentSpace("b", &err, kWait), kStatusDone);
  int result = 0;
  EXPECT_TRUE(List(f_, &result).empty());
  EXPECT_EQ(result, kStatusFailed);
}

TEST_F(ContentSpaces, BadRecordsAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*spoil)(SLWUMA_CustomContentSpaceCont*);
  };
  const Case cases[] = {
      {"width 0", [](SLWUMA_CustomContentSpaceCont* r) { r->width = 0; }},
      {"height -1", [](SLWUMA_CustomContentSpaceCont* r) { r->height = -1; }},
      {"kind 0", [](SLWUMA_CustomContentSpaceCont* r) { r->kind = 0; }},
      {"kind 3", [](SLWUMA_CustomContentSpaceCont* r) { r->kind = 3; }},
      {"empty name", [](SLWUMA_CustomContentSpaceCont* r) { r->name[0] = 0; }},
      {"unterminated name",
       [](SLWUMA_CustomContentSpaceCont* r) { std::memset(r->name, 'n', sizeof r->name); }},
      {"unterminated model file",
       [](SLWUMA_CustomContentSpaceCont* r) {
         std::memset(r->modelFile, 'm', sizeof r->modelFile);
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a new valid record, so the spoiled field is the only reason for the
    // refusal.
    SLWUMA_CustomContentSpaceCont r = Record("space", 2);
    c.spoil(&r);
    int err = -1;
    EXPECT_EQ(f_.SetCustomContentSpace(r, &err, kWait), kStatusFailed) << c.what;
    EXPECT_EQ(err, kErrBadRequest) << c.what;
  }
  // Checked on the object itself, since the list call would report an empty list only as a
  // failure.
  EXPECT_EQ(f_.contentSpaces.spaces.count, 0);
}

// A type-57 block as a front end fills it.
SLWUMA_GUICtrlData UseBlock(const char* file, int32_t subMeshCount, uint32_t workSize) {
  // Fills the init buffer by byte offset: file name at 0 (260 bytes), cull mode at 260, transform
  // switch at 264, transform name at 268 (260 bytes), node at 528 (72 bytes), three float triples
  // from 600, six flags at 636 and the sub-mesh count at 660. Count and work size are set
  // independently so that tests can make them disagree. The caller frees the block.
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlModelFileUse, nullptr, 0), 1);
  uint8_t* b = block.initBuffer;
  std::strcpy(reinterpret_cast<char*>(b), file);
  const int32_t cull = 2, useTrans = 1;
  std::memcpy(b + 260, &cull, 4);
  std::memcpy(b + 264, &useTrans, 4);
  std::strcpy(reinterpret_cast<char*>(b + 268), "matrix");
  std::strcpy(reinterpret_cast<char*>(b + 528), "root");
  const float scale[3] = {2, 3, 4}, base[3] = {5, 6, 7}, rot[3] = {8, 9, 10};
  std::memcpy(b + 600, scale, 12);
  std::memcpy(b + 612, base, 12);
  std::memcpy(b + 624, rot, 12);
  const int32_t bits[6] = {1, 0, 1, 1, 0, 1};  // bits 0..4, then bit 6
  std::memcpy(b + 636, bits, 24);
  std::memcpy(b + 660, &subMeshCount, 4);
  // A work size of 0 leaves the block without a work buffer, which is valid only together with a
  // sub-mesh count of 0.
  if (workSize > 0) {
    EXPECT_EQ(CreateGUICtrlWorkBuffer(&block, workSize, nullptr), 1);
  }
  return block;
}

TEST_F(ContentSpaces, ModelFileUseGoesInAndOutThroughType57Blocks) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("tex", 1), &err, kWait), kStatusDone);
  SLWContentSpaceNode* node = f_.contentSpaces.FindByName("tex");
  ASSERT_NE(node, nullptr);
  node->space.model.placement.fCreateMesh = 0x20 | 0x02;  // bit 5 stays, bit 1 is cleared
  SLWSubMeshRef sub;
  sub.index = 3;
  std::strcpy(sub.name, "screen");
  ASSERT_EQ(node->space.model.subMeshes.PushBack(sub), 1);

  SLWUMA_GUICtrlData in = UseBlock("/models/hall.obj", 2, 2 * 76);
  ASSERT_EQ(f_.SetCustomCntSpace3DModelFileUseParam(&in, "tex", &err, kWait), kStatusDone);
  // Freed before the checks, so the values compared below must have been copied into the space.
  FreeGUICtrlData(&in);
  const SLWModel3D& m = node->space.model;
  EXPECT_STREQ(m.name, "/models/hall.obj");
  EXPECT_EQ(m.tForceCullMode, 2);
  EXPECT_STREQ(m.transMatNode, "root");
  EXPECT_EQ(m.placement.scale[2], 4.0f);
  EXPECT_EQ(m.placement.rotation[0], 8.0f);
  // The flags {1, 0, 1, 1, 0, 1} set bits 0, 2, 3 and 6 and clear bits 1 and 4. Bit 5 has no flag
  // in the block, so it survives from the 0x22 stored above, and the result is 0x6D.
  EXPECT_EQ(m.placement.fCreateMesh, 0x01 | 0x04 | 0x08 | 0x20 | 0x40);
  ASSERT_EQ(m.subMeshes.count, 1);  // the space keeps its own selection

  SLWUMA_GUICtrlData out;
  ASSERT_EQ(f_.GetCustomCntSpace3DModelFileUseParam(&out, "tex", &err, kWait), kStatusDone);
  ASSERT_EQ(out.type, kCtrlModelFileUse);
  ASSERT_EQ(out.initSize, kModelFileUseBlockSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.initBuffer), "/models/hall.obj");
  // Seven words from offset 636: the six flags, then the sub-mesh count at 660. The count is 1,
  // the space's own selection, and not the 2 sent in.
  int32_t words[7];
  std::memcpy(words, out.initBuffer + 636, sizeof words);
  const int32_t expected[7] = {1, 0, 1, 1, 0, 1, 1};
  EXPECT_EQ(std::memcmp(words, expected, sizeof words), 0);
  ASSERT_EQ(out.workSize, 76u);
  SLWSubMeshRef back;
  std::memcpy(&back, out.workBuffer, 76);
  EXPECT_EQ(back.index, 3);
  EXPECT_STREQ(back.name, "screen");
  FreeGUICtrlData(&out);

  // A kind-2 space without a model file has nothing to give: the block is freed.
  SLWUMA_CustomContentSpaceCont pose = Record("pose", 2);
  pose.modelFile[0] = 0;
  ASSERT_EQ(f_.SetCustomContentSpace(pose, &err, kWait), kStatusDone);
  EXPECT_EQ(f_.GetCustomCntSpace3DModelFileUseParam(&out, "pose", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(out.initBuffer, nullptr);
  EXPECT_EQ(out.type, 0);
}

TEST_F(ContentSpaces, BadType57BlocksAreRefused) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("tex", 1), &err, kWait), kStatusDone);
  struct Case {
    const char* what;
    SLWUMA_GUICtrlData block;
  };
  std::vector<Case> cases;
  // Three entries need 228 bytes, but the work buffer has 152.
  cases.push_back({"sub-mesh count past the work buffer", UseBlock("/m.obj", 3, 2 * 76)});
  cases.push_back({"sub-meshes without work buffer", UseBlock("/m.obj", 1, 0)});
  cases.push_back({"negative sub-mesh count", UseBlock("/m.obj", -1, 76)});
  // 0x7FFFFFFF times 76 wraps to 0xFFFFFFB4 in 32 bits, which is -76 when read as signed and would
  // pass a signed comparison with 76. The size has to be worked out in a wider type.
  cases.push_back({"count that overflows 32 bits", UseBlock("/m.obj", 0x7FFFFFFF, 76)});
  SLWUMA_GUICtrlData file = UseBlock("/m.obj", 0, 0);
  // Fills the whole 260-byte field, so no terminator is left inside it.
  std::memset(file.initBuffer, 'f', 260);
  cases.push_back({"unterminated model file", file});
  SLWUMA_GUICtrlData name = UseBlock("/m.obj", 0, 0);
  std::memset(name.initBuffer + 268, 't', 260);
  cases.push_back({"unterminated transform name", name});
  SLWUMA_GUICtrlData node = UseBlock("/m.obj", 0, 0);
  std::memset(node.initBuffer + 528, 'n', 72);
  cases.push_back({"unterminated transform node", node});
  SLWUMA_GUICtrlData type = UseBlock("/m.obj", 0, 0);
  type.type = 56;
  cases.push_back({"another type", type});
  for (Case& c : cases) {
    EXPECT_EQ(f_.SetCustomCntSpace3DModelFileUseParam(&c.block, "tex", &err, kWait), kStatusFailed)
        << c.what;
    EXPECT_EQ(err, kErrBadRequest) << c.what;
    // Puts back the type the block was created with, as the last case changed it, before the block
    // is freed.
    c.block.type = kCtrlModelFileUse;
    FreeGUICtrlData(&c.block);
  }
  // Still the blank name a kind-1 space starts with, so none of the refused blocks was applied in
  // part.
  EXPECT_STREQ(f_.contentSpaces.FindByName("tex")->space.model.name, " ");
  SLWUMA_GUICtrlData good = UseBlock("/m.obj", 0, 0);
  EXPECT_EQ(f_.SetCustomCntSpace3DModelFileUseParam(&good, "none", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  EXPECT_EQ(f_.SetCustomCntSpace3DModelFileUseParam(&good, nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  FreeGUICtrlData(&good);
}

TEST_F(ContentSpaces, ModelPoseIsKeptInDirectionFormAndGivenBackAsLookAt) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("tex", 1), &err, kWait), kStatusDone);
  ASSERT_EQ(f_.SetCustomCntSpacePerspViewPoseParam(LookAtPose(250), "tex", &err, kWait),
            kStatusDone);
  SLWPoseRecord stored;
  ASSERT_EQ(f_.GetContentSpacePose("tex", &stored, kWait), kStatusDone);
  EXPECT_EQ(stored.bFixLookAt, 0);
  EXPECT_EQ(stored.bReadable, 1);
  // From eye (0, 0, 250) to the origin is (0, 0, -250), stored at unit length as (0, 0, -1). The
  // given up axis (0, 1, 0.2) loses its part along the view and becomes (0, 1, 0).
  EXPECT_NEAR(stored.vViewDir[2], -1.0, 1e-12);
  // The up axis made square to the view, the x axis from both.
  EXPECT_NEAR(stored.vDevY[1], 1.0, 1e-12);
  EXPECT_NEAR(stored.vDevY[2], 0.0, 1e-12);
  EXPECT_NEAR(stored.vDevX[0], 1.0, 1e-12);

  // Back in look-at form, scaled by the eye's distance: the origin again.
  SLWUMA_PerspViewProjectPoseParam out;
  ASSERT_EQ(f_.GetCustomCntSpacePerspViewPoseParam(&out, "tex", &err, kWait), kStatusDone);
  EXPECT_EQ(out.bFixLookAt, 1);
  // The eye plus 250 times the unit direction: 250 - 250 = 0. The look-at point is rebuilt from
  // the eye's distance to the origin, as the stored direction has lost its length.
  EXPECT_NEAR(out.vViewDir[2], 0.0, 1e-9);
  EXPECT_EQ(out.vEyePoint[2], 250.0);

  SLWUMA_PerspViewProjectPoseParam bad = LookAtPose(250);
  bad.vViewSize[0] = 0;
  EXPECT_EQ(f_.SetCustomCntSpacePerspViewPoseParam(bad, "tex", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  // With both points equal there is no view direction to derive, so the pose is refused like one
  // with a zero view width.
  SLWUMA_PerspViewProjectPoseParam same = LookAtPose(0);  // eye on the look-at point
  EXPECT_EQ(f_.SetCustomCntSpacePerspViewPoseParam(same, "tex", &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  EXPECT_EQ(f_.SetCustomCntSpacePerspViewPoseParam(LookAtPose(9), "none", &err, kWait),
            kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
}

TEST_F(ContentSpaces, CopiesAreDeepAndTextureListsHoldKindOneOnly) {
  int err = -1;
  ASSERT_EQ(f_.SetCustomContentSpace(Record("pose", 2), &err, kWait), kStatusDone);
  ASSERT_EQ(f_.SetCustomContentSpace(Record("tex", 1), &err, kWait), kStatusDone);
  SLWContentSpace copy;
  ASSERT_EQ(f_.GetContentSpace("pose", &copy, &err, kWait), kStatusDone);
  ASSERT_EQ(copy.poses.count, 1);
  // Different buffers show that the copy has its own poses and does not point into the stored
  // space.
  EXPECT_NE(copy.poses.data, f_.contentSpaces.FindByName("pose")->space.poses.data);
  EXPECT_EQ(f_.GetContentSpace("", &copy, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);

  SLWArray<SLWContentSpaceInfo> textures;
  textures.Init();
  ASSERT_EQ(f_.ListTextureContentSpaces(&textures, &err, kWait), kStatusDone);
  // The kind-2 space "pose" was added first but must not be listed.
  ASSERT_EQ(textures.count, 1);
  EXPECT_STREQ(textures.data[0].name, "tex");
}

}  // namespace
}  // namespace lw
