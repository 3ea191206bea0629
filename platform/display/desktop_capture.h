#pragma once
// Copies of a rectangle of the X server's root window, the desktop, as 32-bit BGRA: through a
// shared-memory image when the server offers MIT-SHM, else through plain image reads. The part
// of the rectangle outside the screen stays black. The cursor's position and picture come from
// the server (XFixes); a server that hides the cursor or lacks the extension gives none.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace lwos::display {

struct CursorPicture {
  int32_t width = 0, height = 0, hotspotX = 0, hotspotY = 0;
  std::vector<uint8_t> bgra;  // straight alpha, top row first
};

class DesktopCapture {
 public:
  DesktopCapture() = default;
  ~DesktopCapture() { Close(); }
  DesktopCapture(const DesktopCapture&) = delete;
  DesktopCapture& operator=(const DesktopCapture&) = delete;

  // Connects (null: $DISPLAY) and prepares the copy of the rectangle (in root coordinates).
  // false when no server answers or the rectangle is empty.
  bool Open(const char* displayName, int32_t x, int32_t y, int32_t width, int32_t height);
  void Close();
  // Copies the rectangle into Pixels(): false when the server refused. With pointer, the
  // pointer's position in root coordinates is asked in the same exchange with the server
  // (*hasPointer false without one).
  bool Grab(int32_t* pointerX = nullptr, int32_t* pointerY = nullptr, bool* hasPointer = nullptr);
  uint8_t* Pixels() { return pixels_; }
  int32_t Stride() const { return width_ * 4; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool UsesSharedMemory() const { return shm_; }
  // The server's cursor picture: false when it has none to give.
  bool Cursor(CursorPicture* picture);

 private:
  bool OpenShm();
  bool CopyPlain();
  _XDisplay* x_ = nullptr;
  std::atomic<bool> lost_{false};
  int errors_ = 0;
  bool shm_ = false;
  bool fixes_ = false;
  int32_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  // The visible part of the rectangle (root coordinates and its offset in the frame).
  int32_t visibleX_ = 0, visibleY_ = 0, visibleW_ = 0, visibleH_ = 0;
  void* image_ = nullptr;  // the shared-memory image
  void* shmInfo_ = nullptr;
  uint8_t* pixels_ = nullptr;
  std::vector<uint8_t> plain_;
};

}  // namespace lwos::display
