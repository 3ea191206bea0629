#pragma once
// Child windows that show live pictures (a core process's input image, the virtual canvas):
// CLWExtGUICtrlSuper keeps the client size and aspect and a GL device of the platform library,
// the kind a host lends the core, with the table of surface formats the core may fill;
// CLWShowImgCtrl asks the core for the current image of a core process and draws it letterboxed,
// as a texture on a quad on that device, or stretched with the painter without one.
//
// A Qt widget is no native window of the platform layer, so the device renders offscreen at the
// client size and each presented frame is read back and painted into the widget.
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "core/api/exports/input_images.h"
#include "desk/shell/ctrl_data.h"
#include "platform/gfx/gl_device.h"

namespace lumadesk {

// The surface formats the table records, in its order: UYVY, YUY2, A8R8G8B8, R8G8B8, L8, R5G6B5,
// X1R5G5B5, A32B32G32R32F, R32F.
inline constexpr std::array<int32_t, 9> kRenderFormats = {0x59565955, 0x32595559, 21,  20, 50,
                                                          23,         24,         116, 114};
// The display texture's format: the back buffer's (A8R8G8B8).
inline constexpr int32_t kBackBufferFormat = 21;

// What the core's surface request is handed: the device, the power-of-two flag and the table.
struct SLWRenderContext {
  lw::SLWInputSurfaceDevices head{};
  std::array<lw::SLWInputSurfaceFormat, kRenderFormats.size()> formats{};
};

class CLWExtGUICtrlSuper : public QWidget {
 public:
  // renderMode 1: draw on the GL device; 0: with the painter only.
  explicit CLWExtGUICtrlSuper(int32_t renderMode, QWidget* parent = nullptr);
  ~CLWExtGUICtrlSuper() override;

  virtual int UpdateContent(int32_t source);
  virtual void ClearContent();
  virtual void ReleaseDevice();
  // 1 with a device (at once when there is one already), 0 when none can be made (everything
  // released).
  virtual int CreateDevice();
  // 1 when the adapter accepts a surface of the format; see the definition for the answer.
  int IsFormatSupported(int32_t adapter, int32_t format) const;

  int32_t renderMode() const { return renderMode_; }
  bool hasDevice() const { return deviceFlag_ != 0; }
  int32_t clientWidth() const { return clientWidth_; }
  int32_t clientHeight() const { return clientHeight_; }
  float aspect() const { return aspect_; }
  const SLWRenderContext& renderContext() const { return renderContext_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The client size and aspect, taken again.
  void TakeClientSize();
  lw::SLWGlDevice* device() const { return device_.get(); }
  // Shows the device's back buffer: read back into the frame the next paint draws.
  bool Present();
  const QImage& presentedFrame() const { return frame_; }
  // The device table handed to the core's surface request.
  lw::SLWInputSurfaceDevices* surfaceDevices() { return &renderContext_.head; }

  int32_t renderMode_;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;
  float aspect_ = 1.0f;
  int32_t deviceFlag_ = 0;

 private:
  std::unique_ptr<lw::SLWGlDevice> device_;
  void* devicePointer_ = nullptr;  // what the render context's device slot points at
  SLWRenderContext renderContext_;
  QImage frame_;
};

// The display texture's sizes for a client height, a source aspect and the power-of-two flag.
struct SLWDisplayTextureSize {
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  int32_t usedWidth = 0;
  int32_t usedHeight = 0;
};
SLWDisplayTextureSize DisplayTextureSize(int32_t clientHeight, float sourceAspect, bool powerOfTwo);

// The quad: four vertices (x, y, z, u, v, w), a triangle strip.
using SLWQuad = std::array<std::array<float, 6>, 4>;
// The unit quad with u and v cut to the used part of the texture and x or y shrunk so that the
// source aspect keeps in the window's: false (no quad) for an aspect not above 0.
bool BuildQuad(const SLWDisplayTextureSize& size, float sourceAspect, float windowAspect,
               SLWQuad* quad);

// A device-independent bitmap (header and rows, as the core's type-5 block holds it) as a
// top-down picture; a null picture for a header it cannot read or rows that do not fit.
QImage ImageOfBitmap(const uint8_t* bitmap, uint32_t size);

class CLWShowImgCtrl : public CLWExtGUICtrlSuper {
 public:
  explicit CLWShowImgCtrl(int32_t renderMode, QWidget* parent = nullptr);
  ~CLWShowImgCtrl() override;

  int UpdateContent(int32_t source) override;
  void ClearContent() override;
  void ReleaseDevice() override;

  // The display texture (0 for none) and its sizes, the quad as last built.
  uint32_t displayTexture() const { return displayTexture_; }
  const SLWDisplayTextureSize& displayTextureSize() const { return textureSize_; }
  const SLWQuad& quad() const { return quad_; }
  bool hasQuad() const { return quadBuffer_ != 0; }
  // Whether the last paint drew on the device.
  bool paintedOnDevice() const { return paintedOnDevice_; }

 protected:
  // The core's two requests; a test host answers them as the core does.
  virtual int RequestSurfaceImage(lw::SLWUMA_GUIGetImageParam* param, int32_t source);
  virtual int RequestBlockImage(lw::SLWUMA_GUICtrlData* block, int32_t source);
  SLWUMA_GUICtrlDataT& imageBlock() { return imageBlock_; }

  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The image block's picture into the source texture of the device; false without one.
  bool UploadBlock();
  bool PrepareDisplayTexture();
  void ReleaseDisplayTexture();
  bool BuildQuadBuffer(float sourceAspect);
  bool PaintOnDevice();
  void PaintWithPainter();

  lw::SLWUMA_GUIGetImageParam request_{};
  SLWUMA_GUICtrlDataT imageBlock_;
  void* surface_ = nullptr;  // the core's surface form (never made with this table)
  lw::SLWInputSurfaceDesc sourceDesc_{};
  uint32_t sourceTexture_ = 0;  // the image block's picture on the device
  uint32_t displayTexture_ = 0;
  SLWDisplayTextureSize textureSize_{};
  float textureAspect_ = 0.0f;  // the source aspect the display texture was made for
  uint32_t quadBuffer_ = 0;
  uint32_t quadArray_ = 0;
  uint32_t program_ = 0;
  SLWQuad quad_{};
  bool onDevice_ = false;  // the display texture holds the current picture
  bool paintedOnDevice_ = false;
};

}  // namespace lumadesk
