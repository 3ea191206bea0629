#pragma once
// Screen-space overlay drawing on the current GL context: sprites (textured quads, modulated by
// a colour), lines drawn as quads of a width, and texts through OverlayText's atlas, all with one
// program and batched until the texture changes or the batch ends. Coordinates are pixels of the
// current viewport, origin top left, y down; a pixel's edges lie on whole numbers.
//
// Drawing changes the current program, vertex array, array buffer, texture unit 0's binding and
// sampler and turns blending on for the batch; End leaves blending off, no sampler and no
// program bound. Everything runs on the thread whose context is current.
#include <cstdint>
#include <vector>

namespace lwos::gfx {

class OverlayBatch {
 public:
  OverlayBatch() = default;
  ~OverlayBatch();  // the GL objects must be released with Release on their context first
  OverlayBatch(const OverlayBatch&) = delete;
  OverlayBatch& operator=(const OverlayBatch&) = delete;

  // Starts a batch for the current viewport; flipY draws upside down (into a texture whose first
  // row is the top). False when the program cannot be made.
  bool Begin(bool flipY);
  // A sprite: texture (a GL 2D texture name) over the rectangle, texture coordinates u0, v0 at
  // the top left to u1, v1, its colour multiplied by argb. alphaOnly takes the texture's red
  // channel as coverage of argb (text in an atlas).
  void Sprite(uint32_t texture, float x, float y, float width, float height, float u0, float v0,
              float u1, float v1, uint32_t argb, bool alphaOnly = false);
  // A line strip of count points (x, y pairs) as quads of width pixels (at least one pixel).
  void LineStrip(const float* points, int32_t count, float width, uint32_t argb);
  // Draws what is batched so far (before a texture it uses is written anew).
  void Flush();
  // Draws what is batched and restores the state named above.
  void End();
  // Deletes the GL objects (on the context that made them).
  void Release();

 private:
  struct Vertex {
    float x, y, u, v;
    uint32_t colour;  // ABGR bytes in memory order R, G, B, A
  };
  enum Mode { kColour = 0, kTexture = 1, kCoverage = 2 };
  void Use(uint32_t texture, Mode mode);
  void Quad(const float corners[4][2], const float tex[4][2], uint32_t argb);

  uint32_t program_ = 0;
  int32_t viewportAt_ = -1;
  int32_t flipAt_ = -1;
  int32_t modeAt_ = -1;
  uint32_t vertexArray_ = 0;
  uint32_t buffer_ = 0;
  uint32_t sampler_ = 0;
  uint32_t texture_ = 0;
  Mode mode_ = kColour;
  bool begun_ = false;
  std::vector<Vertex> vertices_;
};

}  // namespace lwos::gfx
