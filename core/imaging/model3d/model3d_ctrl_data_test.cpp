/*
 * Sends a fully set model through a control block into a second model, then feeds in blocks that
 * are each spoiled in one way. The expected offsets are written as plain numbers, not taken from
 * the converter, so a field moved in both directions at once is still noticed. Blocks own their
 * buffers and are freed by hand at the end of each test, which matters where a case has altered
 * the pointer or the size.
 */
#include "core/imaging/model3d/model3d_ctrl_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// A model with every field set, create-flag bits 0, 2, 5, 6 and 7 and two sub-meshes.
void Fill(SLWModel3D* model) {
  std::strcpy(model->name, "/models/dome.obj");
  model->tForceCullMode = 2;
  model->bUseTransMat = 1;
  std::strcpy(model->transMatName, "/models/placement.xml");
  std::strcpy(model->transMatNode, "Dome");
  const float scale[3] = {2.0f, 3.0f, 4.0f};
  const float base[3] = {-1.0f, 0.5f, 7.0f};
  const float rotation[3] = {10.0f, 20.0f, 30.0f};
  std::memcpy(model->placement.scale, scale, sizeof scale);
  std::memcpy(model->placement.basePoint, base, sizeof base);
  std::memcpy(model->placement.rotation, rotation, sizeof rotation);
  // The value is 0xE5. Bits 5 and 7 are set so that the tests can see them left out of the block.
  model->placement.fCreateMesh = 0x1 | 0x4 | 0x20 | 0x40 | 0x80;
  SLWSubMeshRef part;
  part.index = 3;
  std::strcpy(part.name, "floor");
  ASSERT_EQ(model->subMeshes.PushBack(part), 1);
  part.index = -1;
  std::strcpy(part.name, "ceiling");
  ASSERT_EQ(model->subMeshes.PushBack(part), 1);
}

int32_t WordAt(const SLWUMA_GUICtrlData& block, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, block.initBuffer + offset, sizeof word);
  return word;
}

TEST(Model3DCtrlData, AModelGoesIntoTheBlockAndBackIntoAnotherModel) {
  SLWModel3D model;
  // An ASSERT inside Fill ends only Fill; this wrapper also ends the test, which would otherwise
  // go on with a half-filled model.
  ASSERT_NO_FATAL_FAILURE(Fill(&model));
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlModelFileUse, nullptr, 0), 1);
  ASSERT_EQ(block.initSize, kModelFileUseBlockSize);
  std::memset(block.initBuffer, 0xAB, block.initSize);  // zeroed before it is filled
  ASSERT_EQ(Model3DToCtrlData(&block, &model), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.initBuffer), "/models/dome.obj");
  EXPECT_EQ(WordAt(block, 260), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.initBuffer + 528), "Dome");
  // Bits 0 to 4 and 6 as words; bits 5 and 7 are not carried.
  const int32_t bits[] = {1, 0, 1, 0, 0};
  // The words for bits 0 to 4 lie at 636 to 652, and the word for bit 6 follows directly at 656.
  for (int bit = 0; bit < 5; ++bit) EXPECT_EQ(WordAt(block, 636 + 4 * bit), bits[bit]) << bit;
  EXPECT_EQ(WordAt(block, 656), 1);
  EXPECT_EQ(WordAt(block, 660), 2);
  ASSERT_EQ(block.workSize, 2 * kSubMeshEntrySize);
  SLWSubMeshRef second;
  // The second entry starts 76 bytes into the work buffer; finding its name there shows that the
  // entries are packed and in order.
  std::memcpy(&second, block.workBuffer + kSubMeshEntrySize, sizeof second);
  EXPECT_STREQ(second.name, "ceiling");

  // Applied to another model: every field but the sub-meshes; its own bits 1 and 3 go, bit 5
  // stays and bit 7 stays clear.
  SLWModel3D other;
  // Starts with bits the source lacks (1 and 3) and one the block cannot carry (5), so setting,
  // clearing and keeping are all seen in one result.
  other.placement.fCreateMesh = 0x2 | 0x8 | 0x20;
  ASSERT_EQ(CtrlDataToModel3D(&block, &other), 1);
  EXPECT_STREQ(other.name, model.name);
  EXPECT_EQ(other.tForceCullMode, 2);
  EXPECT_EQ(other.bUseTransMat, 1);
  EXPECT_STREQ(other.transMatName, model.transMatName);
  EXPECT_STREQ(other.transMatNode, "Dome");
  EXPECT_EQ(std::memcmp(other.placement.scale, model.placement.scale, 12), 0);
  EXPECT_EQ(std::memcmp(other.placement.basePoint, model.placement.basePoint, 12), 0);
  EXPECT_EQ(std::memcmp(other.placement.rotation, model.placement.rotation, 12), 0);
  // Of 0x2A only 0x20 survives, and bits 0, 2 and 6 come from the block.
  EXPECT_EQ(other.placement.fCreateMesh, 0x1 | 0x4 | 0x20 | 0x40);
  // The block holds two sub-meshes, yet none arrive, as reading leaves the selection alone.
  EXPECT_EQ(other.subMeshes.count, 0);

  // A model without sub-meshes frees the work buffer.
  model.subMeshes.count = 0;
  ASSERT_EQ(Model3DToCtrlData(&block, &model), 1);
  // The work buffer from the first conversion held two entries; it must be gone, not merely
  // unused.
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(WordAt(block, 660), 0);
  block.Free();
}

TEST(Model3DCtrlData, BadBlocksAreRefusedAndChangeNothing) {
  SLWModel3D source;
  ASSERT_NO_FATAL_FAILURE(Fill(&source));
  SLWUMA_GUICtrlData good;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&good, kCtrlModelFileUse, nullptr, 0), 1);
  ASSERT_EQ(Model3DToCtrlData(&good, &source), 1);

  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(SLWUMA_GUICtrlData*);
  };
  const Case cases[] = {
      {"another type", [](SLWUMA_GUICtrlData* b) { b->type = 56; }},
      {"a short init buffer", [](SLWUMA_GUICtrlData* b) { b->initSize = 600; }},
      {"no init buffer", [](SLWUMA_GUICtrlData* b) { b->initBuffer = nullptr; }},
      {"model file without terminator",
       [](SLWUMA_GUICtrlData* b) { std::memset(b->initBuffer, 'm', 260); }},
      {"transform name without terminator",
       [](SLWUMA_GUICtrlData* b) { std::memset(b->initBuffer + 268, 't', 260); }},
      {"transform node without terminator",
       [](SLWUMA_GUICtrlData* b) { std::memset(b->initBuffer + 528, 'n', 72); }},
      {"more sub-meshes than the work buffer holds",
       [](SLWUMA_GUICtrlData* b) {
         // Three entries need 228 bytes, while the work buffer made for two holds 152.
         const int32_t count = 3;
         std::memcpy(b->initBuffer + 660, &count, 4);
       }},
      {"a negative sub-mesh count",
       [](SLWUMA_GUICtrlData* b) {
         const int32_t count = -1;
         std::memcpy(b->initBuffer + 660, &count, 4);
       }},
  };
  for (const Case& c : cases) {
    SLWUMA_GUICtrlData block;
    // Every case spoils its own copy, so the faults do not add up and the good block stays usable
    // for the checks after the loop.
    ASSERT_EQ(CopyGUICtrlData(&block, &good), 1);
    // Kept because one case sets the pointer to null; without it the buffer could not be freed.
    uint8_t* initBuffer = block.initBuffer;
    c.spoil(&block);
    SLWModel3D target;
    EXPECT_EQ(CtrlDataToModel3D(&block, &target), 0) << c.what;
    // The block carries a name and cull mode 2, so an empty name and 0 show that nothing was
    // applied before the refusal.
    EXPECT_EQ(target.name[0], 0) << c.what;
    EXPECT_EQ(target.tForceCullMode, 0) << c.what;
    // Undoes the changes to pointer and size, so that Free works on the block as it was allocated.
    block.initBuffer = initBuffer;
    block.initSize = kModelFileUseBlockSize;
    block.Free();
  }
  SLWModel3D target;
  EXPECT_EQ(CtrlDataToModel3D(nullptr, &target), 0);
  EXPECT_EQ(CtrlDataToModel3D(&good, nullptr), 0);
  EXPECT_EQ(Model3DToCtrlData(nullptr, &source), 0);
  // The type is checked when writing too, although both buffers are still in place.
  good.type = 56;
  EXPECT_EQ(Model3DToCtrlData(&good, &source), 0);
  good.Free();
}

}  // namespace
}  // namespace lw
