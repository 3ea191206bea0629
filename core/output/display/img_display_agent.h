#pragma once
// The image window CLWIA_ImgDisplay ("IA_IMG_DISP_<n>"): shows the current image of a linked
// image data set (a camera's, as a rule) in a plain window with a one-line statistics text.
// Each change notification of that data set draws the new frame into an off-screen picture,
// fitted into the client area, and shows the picture in the window. Asked to cover a whole
// display it claims that display in "MANAGE_RESOURCE"; otherwise it opens a normal window at
// the requested place on the display.
//
// Everything runs on the agent's thread: the window, its GL context (which shows the picture)
// and its messages, pumped while the agent waits.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/agents/agent_kinds.h"
#include "core/agents/interface_agent_params.h"
#include "core/imaging/images/picture_drawing.h"
#include "platform/os/types.h"

namespace lwos::gfx {
class WindowContext;
}

namespace LWRunTimeEnvironement {

inline constexpr int32_t kImgDisplayType = 2;
inline constexpr uint32_t kImgWindowClaimDisplay = 0x01;
inline constexpr uint32_t kImgWindowTopmost = 0x02;
inline constexpr uint32_t kImgWindowBackground = 0x281E1E;  // red 30, green 30, blue 40
inline constexpr uint32_t kImgWindowTextColour = 0xF5BEC8;  // red 200, green 190, blue 245
inline constexpr int kImgStatisticsLength = 1024;

class CLWIA_ImgDisplay : public CLWActiveAgent {
 public:
  lwos::HWND hWindow = nullptr;
  lwos::HINSTANCE hInstance = nullptr;
  std::unique_ptr<lwos::gfx::WindowContext> context;  // shows the picture in the window
  std::vector<uint32_t> bitmap;                       // the off-screen picture
  bool hasMemoryContext = false;
  unsigned int glTexture = 0;      // the picture, uploaded
  unsigned int glFramebuffer = 0;  // reads the texture for the copy into the window
  SLWInitialView view;
  int32_t rcWindow[4] = {};
  int32_t rcClient[4] = {};
  int32_t rcDisplay[4] = {};
  CLWInterOb* sourceLink = nullptr;
  CLWInterOb* ownLink = nullptr;
  CLWInterOb* resourceLink = nullptr;
  CLWDataSet* resources = nullptr;
  int32_t frameCount = 0;
  uint32_t lastTick = 0;
  double meanInterval = 0.0;  // ms
  char16_t statistics[kImgStatisticsLength] = {};

  CLWIA_ImgDisplay();
  ~CLWIA_ImgDisplay() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // The window with its picture (only while running: else error 10 and 0); 1 also when it
  // exists, -1 when it cannot be made.
  int CreateImageWindow(int* error);
  // Destroys the window, its context and picture; the client rectangle cleared.
  void DestroyImageWindow();
  // Draws the source link's current frame (the link must hold access): 0 when the image is not
  // ready, 1 otherwise (also when nothing new was drawn).
  int DrawFrame(bool withStatistics);
  // Shows the picture in the window: 1, 0 without window picture, -1 when it cannot be shown.
  int CopyToWindow();
  // The client area changed to width x height: a new picture, the last frame drawn again
  // without counting it. 1, 0 when nothing changed, -1 without window or picture.
  int Resize(int32_t width, int32_t height);
  // The frame statistics for a frame's interval (ms since the previous fill) and the text.
  void CountFrame(const lw::SLWImageDesc& desc, uint32_t interval);
  void ClearStatistics();

  lw::SLWPicture Picture();

 private:
  int NewFrame(CLWInterOb* link);
  int ReleaseDisplay(int* error);
};

// Window procedure of the class "LWIMGDISP".
lwos::LRESULT ImgDisplayWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                   lwos::LPARAM lParam);

// Gives the factory the image window's constructor and the class its procedure. 1, or the
// factory's refusal.
int RegisterImgDisplayAgent(int* error);

}  // namespace LWRunTimeEnvironement
