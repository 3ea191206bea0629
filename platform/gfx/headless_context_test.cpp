/*
 * Checks headless contexts by rendering small pictures into offscreen targets and comparing the
 * bytes read back. The first test creates and destroys its own contexts and counts the process's
 * threads around them, so it depends on running before the driver has been started. Most of the
 * others use a fixture that makes a fresh context current before the body and releases it
 * afterwards. The drawing tests link their shaders through one helper and feed the triangle's
 * corners in as uniforms. The last test runs without the fixture because it needs a thread with no
 * current context.
 */
#include "platform/gfx/headless_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/offscreen_target.h"

namespace lwos::gfx {
namespace {

// Needs a current context. The log is written only on failure and cut to 1023 characters, so after
// a success it still holds whatever the caller had in it.
GLuint CompileShader(GLenum type, const char* source, std::string* log) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    *log = text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Links a GLSL 330 program; fails the test with the compiler's log on error.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource) {
  std::string log;
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, &log);
  EXPECT_NE(vertex, 0u) << "vertex shader: " << log;
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, &log);
  EXPECT_NE(fragment, 0u) << "fragment shader: " << log;
  if (vertex == 0 || fragment == 0) return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Still attached, the shaders are only flagged here; they go when the program is deleted, so
  // callers have just the program to clean up.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char text[1024] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    ADD_FAILURE() << "link: " << text;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Positions come from gl_VertexID, so no vertex buffer is needed, only the bound vertex array.
constexpr const char* kTriangleVertexShader = R"(#version 330 core
uniform vec2 corners[3];
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";

constexpr const char* kFlatFragmentShader = R"(#version 330 core
uniform vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour; }
)";

// gl_FragCoord holds pixel centres, so (2.5, 1.5) truncates to texel (2, 1): each pixel takes the
// texel of its own position, with no filtering that could alter a byte.
constexpr const char* kCopyFragmentShader = R"(#version 330 core
uniform sampler2D source;
out vec4 fragColour;
void main() { fragColour = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }
)";

using Rgba = std::array<uint8_t, 4>;

// Expects tightly packed rows of four bytes a pixel and does no bounds check. With width 7, pixel
// (2, 1) starts at byte (1 * 7 + 2) * 4 = 36.
Rgba PixelAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y) {
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// The threads of the process.
size_t ThreadCount() {
  // The kernel lists one directory per thread there, the calling thread included, so the count is
  // at least 1.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// The driver's threads (rasteriser pools, the shader cache's writer) belong to the display: they
// end with its last context, and a context made afterwards works on a display initialised anew.
// First in the program, so that no earlier test has started the driver.
TEST(HeadlessContext, TheDriversThreadsEndWithTheLastContext) {
  // The thread sanitizer starts a thread of its own with the process's first other thread:
  // one made and joined first leaves only the driver's to count.
  std::thread([] {}).join();
  const size_t before = ThreadCount();
  // The second round runs after the display was terminated, and so proves that it can be
  // initialised again.
  for (int round = 0; round < 2; ++round) {
    std::string error;
    std::unique_ptr<HeadlessContext> first = HeadlessContext::Create(nullptr, &error);
    ASSERT_NE(first, nullptr) << error;
    std::unique_ptr<HeadlessContext> second = HeadlessContext::Create(first.get(), &error);
    ASSERT_NE(second, nullptr) << error;
    // One context still uses the display, so it must stay initialised here.
    first.reset();
    ASSERT_TRUE(second->MakeCurrent()) << "a context outlives the one it shared with";
    {
      // The inner scope destroys the target while its context is still current, before the release
      // below.
      std::unique_ptr<OffscreenTarget> target = OffscreenTarget::Create(4, 4, &error);
      ASSERT_NE(target, nullptr) << error;
      target->Bind();
      glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      std::vector<uint8_t> pixels(target->byteSize());
      ASSERT_TRUE(target->ReadPixels(pixels.data(), pixels.size()));
      EXPECT_EQ(PixelAt(pixels, 4, 1, 1), (Rgba{255, 0, 0, 255})) << round;
    }
    ASSERT_TRUE(second->Release());
    second.reset();
    // A joined thread leaves the task list as it is reaped, just after its join returned.
    for (int waited = 0; ThreadCount() > before && waited < 10000; ++waited) {
      // The wait ends after 10000 sleeps of a millisecond, so a driver thread that never stops
      // fails the comparison below instead of hanging the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ThreadCount(), before) << round;
  }
}

// Objects local to a test body are destroyed before TearDown runs, thus while the context is still
// current; the context itself goes with the fixture, after its release.
class HeadlessContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context_ = HeadlessContext::Create(nullptr, &error);
    ASSERT_NE(context_, nullptr) << "no headless OpenGL context: " << error;
    ASSERT_TRUE(context_->MakeCurrent()) << "eglMakeCurrent refused the new context";
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, and then there may be no context.
    if (context_ != nullptr) {
      EXPECT_TRUE(context_->Release());
    }
  }

  std::unique_ptr<HeadlessContext> context_;
};

TEST_F(HeadlessContextTest, IsCoreProfileOfAtLeast33WithBoundVertexArray) {
  GLint major = 0;
  GLint minor = 0;
  GLint profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Major and minor fold into one number: 3.3 gives 33, and 4.0 gives 40, which passes although
  // its minor is below 3.
  EXPECT_GE(major * 10 + minor, 33) << context_->renderer();
  EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
  GLint vertexArray = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  EXPECT_NE(vertexArray, 0);
  EXPECT_TRUE(context_->IsCurrent());
  EXPECT_FALSE(context_->renderer().empty());
}

TEST_F(HeadlessContextTest, ClearsTargetToExactColour) {
  std::string error;
  auto target = OffscreenTarget::Create(7, 5, &error);
  ASSERT_NE(target, nullptr) << error;
  target->Bind();
  // Dividing by 255 gives the value that an 8-bit channel stores as the same integer, so 200 / 255
  // reads back as exactly 200. The unequal sides, 7 and 5, would expose swapped dimensions.
  glClearColor(10 / 255.0f, 200 / 255.0f, 77 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> pixels(target->byteSize());
  ASSERT_TRUE(target->ReadPixels(pixels.data(), pixels.size()));
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      ASSERT_EQ(PixelAt(pixels, 7, x, y), (Rgba{10, 200, 77, 255})) << "at " << x << "," << y;
    }
  }
  // A buffer one byte too small must be refused, not partly filled.
  EXPECT_FALSE(target->ReadPixels(pixels.data(), pixels.size() - 1));
}

TEST_F(HeadlessContextTest, DrawsTriangleWithExactCoverage) {
  constexpr int32_t kSize = 32;
  auto target = OffscreenTarget::Create(kSize, kSize);
  ASSERT_NE(target, nullptr);
  GLuint program = BuildProgram(kTriangleVertexShader, kFlatFragmentShader);
  ASSERT_NE(program, 0u);
  target->Bind();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  // Lower-left half of the target: the diagonal runs from (0, size) to (size, 0).
  const GLfloat corners[6] = {-1, -1, 1, -1, -1, 1};
  // glUniform calls act on the program in use, so they have to follow glUseProgram.
  glUniform2fv(glGetUniformLocation(program, "corners"), 3, corners);
  glUniform4f(glGetUniformLocation(program, "colour"), 1.0f, 128 / 255.0f, 0.0f, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<uint8_t> pixels(target->byteSize());
  ASSERT_TRUE(target->ReadPixels(pixels.data(), pixels.size()));
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      // Pixel centres on the diagonal (x + y == size - 1) follow the rasteriser's edge rule.
      if (x + y == kSize - 1) continue;
      // Row 0 is the bottom row, as GL reads back. Pixel (0, 0) has the sum 0, below 31, and must
      // be drawn; (31, 31) has 62 and must keep the clear value, alpha 0 included.
      const Rgba expected = x + y < kSize - 1 ? Rgba{255, 128, 0, 255} : Rgba{0, 0, 0, 0};
      ASSERT_EQ(PixelAt(pixels, kSize, x, y), expected) << "at " << x << "," << y;
    }
  }
  glDeleteProgram(program);
}

TEST_F(HeadlessContextTest, CopiesUploadedTextureThroughShaderExactly) {
  constexpr int32_t kWidth = 16;
  constexpr int32_t kHeight = 9;
  auto source = OffscreenTarget::Create(kWidth, kHeight);
  auto destination = OffscreenTarget::Create(kWidth, kHeight);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  std::vector<uint8_t> pattern(source->byteSize());
  // The i / 4 term adds the pixel's index. With i * 7 alone the bytes would repeat every 256,
  // which is four rows of 64 bytes, and a copy shifted by four rows would go unnoticed. With it,
  // byte 256 becomes 1856 modulo 256 = 64, while byte 0 is 0.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 4);
  glBindTexture(GL_TEXTURE_2D, source->texture());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                  pattern.data());

  GLuint program = BuildProgram(kTriangleVertexShader, kCopyFragmentShader);
  ASSERT_NE(program, 0u);
  destination->Bind();
  glUseProgram(program);
  // The long edge from (3, -1) to (-1, 3) only touches the target's corner at (1, 1), so no pixel
  // centre lies on an edge, where the rasteriser's rule would decide.
  const GLfloat corners[6] = {-1, -1, 3, -1, -1, 3};  // one triangle over the whole target
  glUniform2fv(glGetUniformLocation(program, "corners"), 3, corners);
  // A sampler takes the index of a texture unit, not a texture's name.
  glUniform1i(glGetUniformLocation(program, "source"), 0);
  glActiveTexture(GL_TEXTURE0);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<uint8_t> pixels(destination->byteSize());
  ASSERT_TRUE(destination->ReadPixels(pixels.data(), pixels.size()));
  EXPECT_EQ(pixels, pattern);
  glDeleteProgram(program);
}

TEST_F(HeadlessContextTest, SharedContextOnAnotherThreadSeesTexture) {
  auto target = OffscreenTarget::Create(4, 4);
  ASSERT_NE(target, nullptr);
  target->Bind();
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The other context may rely on the texture's contents only once the commands that draw them
  // have completed.
  glFinish();
  const uint32_t texture = target->texture();

  std::string error;
  auto shared = HeadlessContext::Create(context_.get(), &error);
  ASSERT_NE(shared, nullptr) << error;
  std::vector<uint8_t> pixels;
  bool current = false;
  bool attached = false;
  // The thread only records its results, and the assertions follow after the join: a fatal one in
  // here would leave the lambda but not the test.
  std::thread reader([&] {
    // A fresh thread has no API bound: MakeCurrent must bind OpenGL itself.
    current = shared->MakeCurrent();
    if (!current) return;
    // Framebuffer objects are per context; the texture is shared.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    attached = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    pixels.resize(4 * 4 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDeleteFramebuffers(1, &framebuffer);
    // Released before the thread ends, because the context is destroyed on the main thread and
    // must not be current elsewhere by then.
    shared->Release();
  });
  reader.join();
  ASSERT_TRUE(current) << "the shared context could not be made current on a second thread";
  ASSERT_TRUE(attached);
  for (int32_t i = 0; i < 16; ++i) {
    // Index 6 is pixel (2, 1). The colour is uniform, so this checks that the contents are shared,
    // not the order of rows.
    EXPECT_EQ(PixelAt(pixels, 4, i % 4, i / 4), (Rgba{255, 0, 255, 255}));
  }
}

TEST_F(HeadlessContextTest, RefusesBadTargetSizes) {
  std::string error;
  EXPECT_EQ(OffscreenTarget::Create(0, 4, &error), nullptr);
  EXPECT_FALSE(error.empty());
  // Passing no error string is allowed, so the refusal must cope with a null pointer.
  EXPECT_EQ(OffscreenTarget::Create(4, -1), nullptr);
  // 1 << 30 is positive and fits an int32_t, so this case is refused for its size and not for its
  // sign.
  EXPECT_EQ(OffscreenTarget::Create(1 << 30, 1), nullptr);
}

// No fixture here: earlier tests released their contexts, so none is current on this thread. The
// error text has to name that cause.
TEST(HeadlessContext, TargetNeedsCurrentContext) {
  std::string error;
  EXPECT_EQ(OffscreenTarget::Create(4, 4, &error), nullptr);
  EXPECT_NE(error.find("current"), std::string::npos) << error;
}

}  // namespace
}  // namespace lwos::gfx
