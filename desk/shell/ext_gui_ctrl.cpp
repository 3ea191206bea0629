// The picture controls' base and the image control on the platform library's GL device.
#include "desk/shell/ext_gui_ctrl.h"

#include <epoxy/gl.h>

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "desk/shell/core_library.h"
#include "platform/gfx/gl_program.h"

namespace lumadesk {
namespace {

// Caps the rows of the display texture, not of the window: a control 900 pixels high gets 600
// rows, which the quad stretches over the window.
constexpr int32_t kMaxTextureHeight = 600;
// Close to exact equality: neighbouring floats between 1 and 2 are about 1.2e-7 apart, so two
// different aspects of 1 or more count as different, while below 1 neighbours can still pass as
// equal.
constexpr float kAspectTolerance = 1e-7f;
// The smallest header accepted. A longer one is allowed, and its own size field then says where
// the palette or the pixels start.
constexpr uint32_t kBitmapHeaderSize = 40;

// Gives n itself when it is a power of two already (1024 stays 1024, 900 becomes 1024) and 1 for n
// of 1 or less. The loop stops at 2^30 because one more shift would overflow int32_t.
int32_t NextPowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Copies four bytes instead of casting the pointer, since a field inside a byte buffer need not be
// aligned for an int32_t.
int32_t ReadWord(const uint8_t* at) {
  int32_t v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

uint16_t ReadHalf(const uint8_t* at) {
  uint16_t v = 0;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The unit quad filling the window under the projection (-0.5..0.5 both ways).
constexpr SLWQuad kUnitQuad = {{{-0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f},
                                {0.5f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
                                {-0.5f, -0.5f, 0.0f, 0.0f, 1.0f, 1.0f},
                                {0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 1.0f}}};

// The orthographic projection maps -0.5..0.5 onto the whole target; v = 0 is the picture's top.
constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 texel;
out vec2 uv;
void main() {
  gl_Position = vec4(position.xy * 2.0, 0.0, 1.0);
  uv = texel.xy;
})";
// Colour operation "first argument": the texture's colour as it is.
constexpr const char* kFragmentSource = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() {
  colour = vec4(texture(picture, uv).rgb, 1.0);
})";

// Acts on the texture bound at the moment, so MakeTexture binds first. Clamping keeps linear
// filtering from mixing the opposite edge into the border pixels.
void SetSampling() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

// A texture of width x height (RGBA, top row first), null rows for an empty one; 0 on failure.
uint32_t MakeTexture(int32_t width, int32_t height, const void* rows) {
  // Empties GL's error queue first, so that the check after the upload reports this texture's
  // failure and not one left by an earlier call.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  SetSampling();
  // An RGBA row is a multiple of 4 bytes at any width, so this alignment matches rows without
  // padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return 0;
  }
  return name;
}

// Accepts a name of 0 and leaves 0 behind, so releasing twice does no harm. The context that owns
// the texture must be current.
void DeleteTexture(uint32_t* name) {
  if (*name != 0) glDeleteTextures(1, name);
  *name = 0;
}

}  // namespace

// ---- the base ----

CLWExtGUICtrlSuper::CLWExtGUICtrlSuper(int32_t renderMode, QWidget* parent)
    : QWidget(parent), renderMode_(renderMode) {
  // The control paints every pixel itself: no background erasing.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

CLWExtGUICtrlSuper::~CLWExtGUICtrlSuper() {
  CLWExtGUICtrlSuper::ReleaseDevice();
}

int CLWExtGUICtrlSuper::UpdateContent(int32_t) {
  return 1;
}

void CLWExtGUICtrlSuper::ClearContent() {}

// Can be called at any time, also when no device was made. The render context holds the address of
// devicePointer_, so both are reset together with the device they lead to.
void CLWExtGUICtrlSuper::ReleaseDevice() {
  deviceFlag_ = 0;
  device_.reset();
  devicePointer_ = nullptr;
  renderContext_ = SLWRenderContext{};
  frame_ = QImage();
}

// Does nothing when a device exists. The flag is set last and each failure goes through
// ReleaseDevice, so a flag other than 0 means a complete device and a filled render context. An
// empty client area still gets a 1 x 1 device.
int CLWExtGUICtrlSuper::CreateDevice() {
  if (deviceFlag_ != 0) return 1;
  std::string why;
  // One adapter serves every monitor on GL: the device renders at the client size.
  device_ =
      lw::SLWGlDevice::CreateOffscreen(std::max(clientWidth_, 1), std::max(clientHeight_, 1), &why);
  if (device_ == nullptr || !device_->MakeCurrent()) {
    ReleaseDevice();
    return 0;
  }
  devicePointer_ = device_.get();
  // GL textures take any size.
  renderContext_.head = {&devicePointer_, 0, static_cast<int32_t>(kRenderFormats.size())};
  for (size_t i = 0; i < kRenderFormats.size(); ++i) {
    renderContext_.formats[i] = {kRenderFormats[i], IsFormatSupported(0, kRenderFormats[i])};
  }
  deviceFlag_ = 1;
  return 1;
}

int CLWExtGUICtrlSuper::IsFormatSupported(int32_t, int32_t) const {
  // A surface the core fills is a texture object of the core's own, whose GL texture no host can
  // name, so the control could not sample it. Offering no format keeps the core to the image
  // block, which the control then puts on its device itself.
  return 0;
}

void CLWExtGUICtrlSuper::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TakeClientSize();
}

void CLWExtGUICtrlSuper::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  TakeClientSize();
}

// Has to run before CreateDevice and BuildQuadBuffer, which read the size and the aspect stored
// here. An empty client area gets aspect 1, which avoids dividing by zero and keeps BuildQuad from
// refusing it.
void CLWExtGUICtrlSuper::TakeClientSize() {
  clientWidth_ = width();
  clientHeight_ = height();
  aspect_ = clientWidth_ > 0 && clientHeight_ > 0
                ? static_cast<float>(clientWidth_) / static_cast<float>(clientHeight_)
                : 1.0f;
}

// Brings the rendered picture back into memory as frame_, which a QPainter can then draw on the
// widget. On failure frame_ is left as it was and the caller has to paint another way.
bool CLWExtGUICtrlSuper::Present() {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (device_ == nullptr || !device_->Present() || !device_->ReadBackBuffer(&pixels, &w, &h) ||
      w <= 0 || h <= 0) {
    return false;
  }
  frame_ = QImage(w, h, QImage::Format_RGB32);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(frame_.scanLine(y), pixels.data() + static_cast<size_t>(y) * w,
                static_cast<size_t>(w) * sizeof(uint32_t));
  }
  return true;
}

// ---- sizes and the quad ----

SLWDisplayTextureSize DisplayTextureSize(int32_t clientHeight, float sourceAspect,
                                         bool powerOfTwo) {
  // The used part is what the picture covers; the texture may be larger when powers of two are
  // asked for. A client height of 900 and an aspect of 1.5 give a used part of 900 x 600 in a
  // texture of 900 x 600, or of 1024 x 1024 with powers of two. The width is cut to a whole number
  // and can become 0.
  SLWDisplayTextureSize size;
  size.usedHeight = std::min(clientHeight, kMaxTextureHeight);
  size.usedWidth = static_cast<int32_t>(static_cast<float>(size.usedHeight) * sourceAspect);
  size.textureWidth = powerOfTwo ? NextPowerOfTwo(size.usedWidth) : size.usedWidth;
  size.textureHeight = powerOfTwo ? NextPowerOfTwo(size.usedHeight) : size.usedHeight;
  return size;
}

bool BuildQuad(const SLWDisplayTextureSize& size, float sourceAspect, float windowAspect,
               SLWQuad* quad) {
  // Written as a negated comparison so that NaN is refused along with zero and negative aspects.
  if (!(sourceAspect > 0.0f) || !(windowAspect > 0.0f)) return false;
  *quad = kUnitQuad;
  // Moves the right-hand vertices' u to the end of the used part, 900 / 1024 = 0.879 for example,
  // so the unfilled columns are never shown. The bottom vertices' v is treated the same way below.
  if (size.usedWidth < size.textureWidth) {
    const float u = static_cast<float>(size.usedWidth) / static_cast<float>(size.textureWidth);
    (*quad)[1][3] *= u;
    (*quad)[3][3] *= u;
  }
  if (size.usedHeight < size.textureHeight) {
    const float v = static_cast<float>(size.usedHeight) / static_cast<float>(size.textureHeight);
    (*quad)[2][4] *= v;
    (*quad)[3][4] *= v;
  }
  // Shrinks one axis about the centre to keep the picture's shape. A 4:3 picture in a 16:9 window
  // gets 1.333 / 1.778 = 0.75, so x runs from -0.375 to 0.375 and the cleared background shows as
  // bars left and right. A wider picture has y shrunk instead.
  if (std::fabs(sourceAspect - windowAspect) > kAspectTolerance) {
    const bool barsLeftRight = sourceAspect < windowAspect;
    const float scale = barsLeftRight ? sourceAspect / windowAspect : windowAspect / sourceAspect;
    for (auto& vertex : *quad) vertex[barsLeftRight ? 0 : 1] *= scale;
  }
  return true;
}

QImage ImageOfBitmap(const uint8_t* bitmap, uint32_t size) {
  if (bitmap == nullptr || size < kBitmapHeaderSize) return {};
  const uint32_t headerSize = static_cast<uint32_t>(ReadWord(bitmap));
  const int32_t width = ReadWord(bitmap + 4), height = ReadWord(bitmap + 8);
  const int32_t bits = ReadHalf(bitmap + 14);
  const int32_t compression = ReadWord(bitmap + 16);
  // Only uncompressed bitmaps of 8, 24 or 32 bits pass. A negative height is valid and means the
  // top row comes first.
  if (headerSize < kBitmapHeaderSize || width <= 0 || height == 0 || compression != 0 ||
      (bits != 8 && bits != 24 && bits != 32) || width > (1 << 15) ||
      std::abs(height) > (1 << 15)) {
    return {};
  }
  const uint32_t rows = static_cast<uint32_t>(std::abs(height));
  const uint32_t palette = bits == 8 ? 1024 : 0;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored in 16. The sum is
  // done in 64 bits because 32768 x 32768 pixels of 4 bytes make 2^32 bytes, one more than
  // uint32_t can hold.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits / 8 + 3) & ~uint64_t{3};
  const uint64_t first = uint64_t{headerSize} + palette;
  // Checks the whole extent, header, palette and all rows, before the loop reads a pixel, so the
  // loop needs no checks of its own.
  if (first + stride * rows > size) return {};
  QImage image(width, static_cast<int>(rows), QImage::Format_RGB32);
  const int32_t bytes = bits / 8;
  for (uint32_t y = 0; y < rows; ++y) {
    // A positive height stores the bottom row first.
    const uint32_t stored = height > 0 ? rows - 1 - y : y;
    const uint8_t* in = bitmap + first + stride * stored;
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(y)));
    for (int32_t x = 0; x < width; ++x, in += bytes) {
      // An 8-bit pixel is an index into the 4-byte palette entries after the header; otherwise the
      // pixel itself is read. Both store blue, green, red, hence the reversed order in qRgb. A
      // fourth byte is ignored.
      const uint8_t* c = bits == 8 ? bitmap + headerSize + 4u * in[0] : in;
      out[x] = qRgb(c[2], c[1], c[0]);
    }
  }
  return image;
}

// ---- the image control ----

CLWShowImgCtrl::CLWShowImgCtrl(int32_t renderMode, QWidget* parent)
    : CLWExtGUICtrlSuper(renderMode, parent), imageBlock_(5, true) {
  // The request points at this object's own members, so it is wired once here and an answer lands
  // directly in imageBlock_, surface_ and sourceDesc_. The device table is filled in by
  // UpdateContent, just before a request.
  request_.fallback = &imageBlock_;
  request_.surface = &surface_;
  request_.desc = &sourceDesc_;
  request_.devices = nullptr;
}

CLWShowImgCtrl::~CLWShowImgCtrl() {
  CLWShowImgCtrl::ReleaseDevice();
}

// The -1 without the core counts in UpdateContent like any answer other than 1: the picture shown
// so far stays.
int CLWShowImgCtrl::RequestSurfaceImage(lw::SLWUMA_GUIGetImageParam* param, int32_t source) {
  if (!IsCoreLoaded()) return -1;
  return Core().GetCurrentInputStreamImageD3D9(param, source, nullptr, kInfinite);
}

int CLWShowImgCtrl::RequestBlockImage(lw::SLWUMA_GUICtrlData* block, int32_t source) {
  if (!IsCoreLoaded()) return -1;
  return Core().GetCurrentInputStreamImage(block, source, nullptr, kInfinite);
}

// A negative source clears the control and gives 0. For other sources 1 is returned even when no
// new picture came, so the result does not tell whether the display changed.
int CLWShowImgCtrl::UpdateContent(int32_t source) {
  if (source < 0) {
    ClearContent();
    return 0;
  }
  if (renderMode_ == 1 && deviceFlag_ != 0) {
    request_.devices = surfaceDevices();
    // The image block's answer is put on the device here; a surface answer cannot come with a
    // table that offers no format.
    if (RequestSurfaceImage(&request_, source) == 1 && request_.outcome == 0) {
      // The order matters: PrepareDisplayTexture reads the source texture and description that
      // UploadBlock sets. If either fails, onDevice_ is false and the next paint draws the same
      // image block with QPainter.
      onDevice_ = UploadBlock() && PrepareDisplayTexture();
      update();
    }
  } else {
    request_.outcome = 0;
    if (RequestBlockImage(&imageBlock_, source) == 1) {
      onDevice_ = false;
      update();
    }
  }
  return 1;
}

void CLWShowImgCtrl::ClearContent() {
  request_.outcome = 0;
  onDevice_ = false;
  if (IsCoreLoaded()) {
    Core().Destroy(imageBlock_);
  } else {
    imageBlock_.initBuffer = nullptr;
    imageBlock_.workBuffer = nullptr;
  }
  // With a size of 0 ImageOfBitmap gives a null image, so the next paint fills the control with
  // black. Textures may stay on the device, but onDevice_ keeps them from being drawn.
  imageBlock_.initSize = imageBlock_.workSize = 0;
  update();
}

// GL objects are deleted while their context still exists, so the base's release comes last. The
// names are zeroed even when the context cannot be made current, since they mean nothing on the
// next device. The image block is kept, which lets showEvent and resizeEvent upload the picture
// again without asking the core.
void CLWShowImgCtrl::ReleaseDevice() {
  if (device() != nullptr && device()->MakeCurrent()) {
    DeleteTexture(&sourceTexture_);
    ReleaseDisplayTexture();
    if (program_ != 0) glDeleteProgram(program_);
    program_ = 0;
  }
  sourceTexture_ = displayTexture_ = quadBuffer_ = quadArray_ = 0;
  sourceDesc_ = lw::SLWInputSurfaceDesc{};
  textureSize_ = SLWDisplayTextureSize{};
  textureAspect_ = 0.0f;
  onDevice_ = false;
  CLWExtGUICtrlSuper::ReleaseDevice();
}

bool CLWShowImgCtrl::UploadBlock() {
  const QImage picture =
      ImageOfBitmap(imageBlock_.workBuffer, imageBlock_.workBuffer ? imageBlock_.workSize : 0)
          .convertToFormat(QImage::Format_RGBA8888);
  if (picture.isNull() || device() == nullptr || !device()->MakeCurrent()) return false;
  // The old texture goes only after the new picture has been decoded and the context is current; a
  // bad block leaves it in place.
  DeleteTexture(&sourceTexture_);
  sourceTexture_ = MakeTexture(picture.width(), picture.height(), picture.constBits());
  if (sourceTexture_ == 0) return false;
  // Both size pairs are the picture's own, as the texture holds nothing else. The blit takes its
  // source rectangle from here, and the display texture its aspect.
  sourceDesc_ = {picture.width(),
                 picture.height(),
                 kBackBufferFormat,
                 picture.width(),
                 picture.height(),
                 static_cast<float>(picture.width()) / static_cast<float>(picture.height())};
  return true;
}

// Texture and quad go together because both are built for one source aspect. The device's context
// must be current.
void CLWShowImgCtrl::ReleaseDisplayTexture() {
  DeleteTexture(&displayTexture_);
  if (quadBuffer_ != 0) glDeleteBuffers(1, &quadBuffer_);
  if (quadArray_ != 0) glDeleteVertexArrays(1, &quadArray_);
  quadBuffer_ = quadArray_ = 0;
  textureSize_ = SLWDisplayTextureSize{};
}

// Needs a successful UploadBlock just before it, for the source texture, its description and the
// current context. The display texture is kept from picture to picture while the aspect stays the
// same: 1280 x 720 after 1920 x 1080 is simply scaled into the existing one.
bool CLWShowImgCtrl::PrepareDisplayTexture() {
  const float a = sourceDesc_.aspect;
  if (displayTexture_ != 0 && std::fabs(a - textureAspect_) > kAspectTolerance) {
    ReleaseDisplayTexture();
  }
  if (displayTexture_ == 0) {
    textureSize_ = DisplayTextureSize(clientHeight_, a, renderContext().head.powerOfTwo != 0);
    // A control without height, or a very narrow picture in a very low one, leaves nothing to
    // draw: height 1 with aspect 0.5 gives width 0.
    if (textureSize_.usedWidth <= 0 || textureSize_.usedHeight <= 0) return false;
    displayTexture_ = MakeTexture(textureSize_.textureWidth, textureSize_.textureHeight, nullptr);
    textureAspect_ = a;
    if (displayTexture_ == 0 || !BuildQuadBuffer(a)) return false;
  }
  // The whole source stretched into the used part, filtered.
  GLuint frames[2] = {0, 0};
  // A blit works between framebuffers, so each texture is attached to a temporary one, deleted
  // again below.
  glGenFramebuffers(2, frames);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frames[0]);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sourceTexture_,
                         0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frames[1]);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, displayTexture_,
                         0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                        glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // Row 0 goes to row 0, so the picture's top stays at v = 0, and the used part starts at the
    // texture's corner, where the quad's coordinates start too.
    glBlitFramebuffer(0, 0, sourceDesc_.imageWidth, sourceDesc_.imageHeight, 0, 0,
                      textureSize_.usedWidth, textureSize_.usedHeight, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, frames);
  // MakeTexture emptied the error queue during the upload, so an error found here comes from the
  // steps since then.
  return complete && glGetError() == GL_NO_ERROR;
}

// Uses the window's aspect as it is now. A later resize releases the device and the quad with it,
// so the quad is built again for the new shape.
bool CLWShowImgCtrl::BuildQuadBuffer(float sourceAspect) {
  if (device() == nullptr || !BuildQuad(textureSize_, sourceAspect, aspect_, &quad_)) return false;
  if (quadBuffer_ == 0) {
    glGenVertexArrays(1, &quadArray_);
    glGenBuffers(1, &quadBuffer_);
    glBindVertexArray(quadArray_);
    // Must be bound before the attribute pointers are set, because the vertex array records the
    // buffer bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    // Position: three floats at byte 0; texture coordinate: three at byte 12; 24 to a vertex.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glBindVertexArray(0);
  }
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad_, quad_.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

// Returning false makes paintEvent fall back to QPainter, so a failure here still gives a picture.
bool CLWShowImgCtrl::PaintOnDevice() {
  lw::SLWGlDevice* gl = device();
  if (gl == nullptr || !gl->MakeCurrent()) return false;
  gl->BindBackBuffer();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  // The black left by this clear forms the bars wherever the scaled quad does not reach.
  glClear(GL_COLOR_BUFFER_BIT);
  // Linked at the first paint on a device and kept until ReleaseDevice.
  if (program_ == 0) program_ = lwos::gfx::LinkGlProgram(kVertexSource, kFragmentSource);
  if (program_ == 0) return false;
  if (displayTexture_ != 0 && quadBuffer_ != 0) {
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, displayTexture_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glBindVertexArray(quadArray_);
    // The vertices are stored top left, top right, bottom left, bottom right, the order in which a
    // strip of four makes two triangles covering the quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
  }
  return glGetError() == GL_NO_ERROR && Present();
}

void CLWShowImgCtrl::PaintWithPainter() {
  QPainter painter(this);
  const QRect client = rect();
  const QImage picture =
      ImageOfBitmap(imageBlock_.workBuffer, imageBlock_.workBuffer ? imageBlock_.workSize : 0);
  if (picture.isNull()) {
    painter.fillRect(client, Qt::black);
    return;
  }
  // Right and bottom are one past the last pixel, so they are built from the width and height;
  // QRect::right() would be one less.
  lwos::RECT fitted{client.left(), client.top(), client.left() + client.width(),
                    client.top() + client.height()};
  // Without the core the rectangle stays the whole client area, and the picture is stretched over
  // it.
  if (IsCoreLoaded()) Core().ScaleCentered(fitted, picture.width(), picture.height());
  const QRect target(fitted.left, fitted.top, fitted.right - fitted.left,
                     fitted.bottom - fitted.top);
  // The bands the picture leaves uncovered, black.
  const QRegion bands = QRegion(client).subtracted(QRegion(target));
  for (const QRect& band : bands) painter.fillRect(band, Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}

// PaintOnDevice has finished before a painter is opened, and the device branch returns, so only
// one QPainter is active on the widget at a time.
void CLWShowImgCtrl::paintEvent(QPaintEvent*) {
  paintedOnDevice_ = false;
  if (renderMode_ == 1 && deviceFlag_ != 0 && onDevice_ && PaintOnDevice()) {
    QPainter painter(this);
    painter.drawImage(rect(), presentedFrame());
    paintedOnDevice_ = true;
    return;
  }
  PaintWithPainter();
}

// The base takes the client size first, because CreateDevice renders at that size. Once
// renderMode_ is 0, requests and painting use only the image block and QPainter. Otherwise the
// block kept from before is uploaded, so a control shown again has its picture at once.
void CLWShowImgCtrl::showEvent(QShowEvent* event) {
  CLWExtGUICtrlSuper::showEvent(event);
  if (renderMode_ != 1) return;
  if (CreateDevice() == 0) {
    renderMode_ = 0;  // for good
    return;
  }
  onDevice_ = UploadBlock() && PrepareDisplayTexture();
}

// The device exists only while the control is shown; showEvent makes it again.
void CLWShowImgCtrl::hideEvent(QHideEvent* event) {
  if (renderMode_ == 1) ReleaseDevice();
  CLWExtGUICtrlSuper::hideEvent(event);
}

void CLWShowImgCtrl::resizeEvent(QResizeEvent* event) {
  CLWExtGUICtrlSuper::resizeEvent(event);
  // No device means that the control is not shown yet, is hidden or paints with QPainter;
  // showEvent makes the device at the right size when it is wanted.
  if (deviceFlag_ == 0) return;
  // The device's back buffer has the client size: a new one, the picture put on it again.
  ReleaseDevice();
  // If no new device can be made, onDevice_ stays false from ReleaseDevice and the picture is
  // painted with QPainter.
  if (CreateDevice() == 1) onDevice_ = UploadBlock() && PrepareDisplayTexture();
  update();
}

}  // namespace lumadesk
