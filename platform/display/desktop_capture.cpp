/*
 * Keeps one 32-bit pixel buffer for a rectangle of the root window and refreshes it on Grab. Open
 * chooses the storage: a segment shared with the X server if the whole rectangle is on the screen,
 * otherwise a zeroed vector that CopyPlain fills row by row. X errors arrive apart from return
 * values, so requests are judged by comparing errors_ before and after them. Once lost_ is set,
 * Grab and Cursor refuse to work.
 */
#include "platform/display/desktop_capture.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/os/x_connection_trap.h"

namespace lwos::display {

// Can be called again on an open object, since it closes first. Sides above 32768 are refused as
// well as empty ones. Failing to get shared memory is no failure here, only a reason to use the
// plain buffer.
bool DesktopCapture::Open(const char* displayName, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
  Close();
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return false;
  x_ = OpenTrappedXConnection(displayName, &lost_, &errors_);
  if (x_ == nullptr) return false;
  x0_ = x;
  y0_ = y;
  width_ = width;
  height_ = height;
  const int screen = DefaultScreen(x_);
  const int32_t screenW = DisplayWidth(x_, screen), screenH = DisplayHeight(x_, screen);
  // Clamping both edges keeps the visible size from going negative. On a 1920-wide screen, x =
  // -100 with width 300 gives visibleX_ 0 and visibleW_ 200; x = 2000 with width 100 gives 1920
  // and 0. The screen size is read only here, so a later change of it is not followed.
  visibleX_ = std::clamp(x, 0, screenW);
  visibleY_ = std::clamp(y, 0, screenH);
  visibleW_ = std::clamp(x + width, 0, screenW) - visibleX_;
  visibleH_ = std::clamp(y + height, 0, screenH) - visibleY_;
  int event = 0, error = 0;
  fixes_ = XFixesQueryExtension(x_, &event, &error) != 0;
  // The shared image covers the whole rectangle only when all of it is on the screen.
  const bool whole = visibleW_ == width && visibleH_ == height;
  if (!(whole && XShmQueryExtension(x_) && OpenShm())) {
    shm_ = false;
    // The zeros are what keeps the part outside the screen black, as CopyPlain never writes there.
    // The cast comes first because 32768 x 32768 x 4 does not fit 32 bits.
    plain_.assign(static_cast<size_t>(width) * height * 4, 0);
    pixels_ = plain_.data();
  }
  return true;
}

// Sets the members only on success; each failing path releases what it made, and Open falls back
// to the plain buffer.
bool DesktopCapture::OpenShm() {
  const int screen = DefaultScreen(x_);
  // On the heap because the image keeps using it until Close.
  auto* info = new XShmSegmentInfo{};
  XImage* image =
      XShmCreateImage(x_, DefaultVisual(x_, screen), DefaultDepth(x_, screen), ZPixmap, nullptr,
                      info, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  // Pixels() is read with a stride of width x 4, so an image with another pixel size or padded
  // rows cannot be used.
  if (image == nullptr || image->bits_per_pixel != 32 || image->bytes_per_line != width_ * 4) {
    if (image != nullptr) XDestroyImage(image);
    delete info;
    return false;
  }
  info->shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height_, IPC_CREAT | 0600);
  if (info->shmid < 0) {
    XDestroyImage(image);
    delete info;
    return false;
  }
  info->shmaddr = image->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  info->readOnly = False;
  // XShmAttach only queues the request, and a server that cannot attach says so later through an
  // error. XSync waits for that answer, and also ensures that the server has handled the attach
  // before the segment is marked for removal.
  const int before = errors_;
  const bool attached = info->shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(x_, info) &&
                        (XSync(x_, False), errors_ == before);
  // Marked for removal now: it goes once both sides have let go.
  shmctl(info->shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (info->shmaddr != reinterpret_cast<char*>(-1)) shmdt(info->shmaddr);
    // The mapping is released by shmdt, so the image gives up its pointer before it is destroyed.
    image->data = nullptr;
    XDestroyImage(image);
    delete info;
    return false;
  }
  image_ = image;
  shmInfo_ = info;
  pixels_ = reinterpret_cast<uint8_t*>(image->data);
  shm_ = true;
  return true;
}

// The server detaches first, then the mapping goes, and the connection closes last because the
// detach needs it. Pointers taken from Pixels() end here. A second call finds only nulls and does
// nothing.
void DesktopCapture::Close() {
  if (x_ != nullptr && shmInfo_ != nullptr) {
    auto* info = static_cast<XShmSegmentInfo*>(shmInfo_);
    XShmDetach(x_, info);
    XSync(x_, False);
    shmdt(info->shmaddr);
    auto* image = static_cast<XImage*>(image_);
    image->data = nullptr;
    XDestroyImage(image);
    delete info;
  }
  image_ = shmInfo_ = nullptr;
  pixels_ = nullptr;
  plain_.clear();
  shm_ = false;
  if (x_ != nullptr) CloseTrappedXConnection(x_);
  x_ = nullptr;
}

bool DesktopCapture::CopyPlain() {
  if (visibleW_ <= 0 || visibleH_ <= 0) return true;  // all outside the screen: black
  const int before = errors_;
  XImage* image =
      XGetImage(x_, DefaultRootWindow(x_), visibleX_, visibleY_, static_cast<unsigned>(visibleW_),
                static_cast<unsigned>(visibleH_), AllPlanes, ZPixmap);
  if (image == nullptr || errors_ != before) return false;
  // Rows are copied byte for byte without conversion, which needs four bytes a pixel.
  const bool usable = image->bits_per_pixel == 32;
  if (usable) {
    // Where the visible part starts in the frame: x0_ = -100 gives dx = 100, so each row begins
    // 400 bytes in. Neither offset can be negative, as an empty visible part has returned above.
    const int32_t dx = visibleX_ - x0_, dy = visibleY_ - y0_;
    for (int32_t row = 0; row < visibleH_; ++row) {
      std::memcpy(pixels_ + (static_cast<size_t>(row + dy) * width_ + dx) * 4,
                  image->data + static_cast<size_t>(row) * image->bytes_per_line,
                  static_cast<size_t>(visibleW_) * 4);
    }
  }
  XDestroyImage(image);
  return usable;
}

// With hasPointer given, pointerX and pointerY must be given too. The pointer may be reported even
// when the copy fails.
bool DesktopCapture::Grab(int32_t* pointerX, int32_t* pointerY, bool* hasPointer) {
  if (hasPointer != nullptr) *hasPointer = false;
  if (x_ == nullptr || lost_ || MarkIfServerHungUp(x_)) return false;
  // The pointer's position is asked before the image and read after it, so that both answers
  // come back in one exchange.
  xcb_connection_t* connection = hasPointer != nullptr ? XGetXCBConnection(x_) : nullptr;
  xcb_query_pointer_cookie_t cookie{};
  if (connection != nullptr) {
    cookie = xcb_query_pointer(connection, static_cast<xcb_window_t>(DefaultRootWindow(x_)));
  }
  bool copied = false;
  if (shm_) {
    const int before = errors_;
    // The server writes straight into the segment behind pixels_, so no copy follows.
    copied = XShmGetImage(x_, DefaultRootWindow(x_), static_cast<XImage*>(image_), x0_, y0_,
                          AllPlanes) != 0 &&
             errors_ == before;
  } else {
    copied = CopyPlain();
  }
  if (connection != nullptr) {
    // Collected even after a failed copy, so that the reply does not stay queued in the
    // connection.
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, cookie, nullptr);
    if (reply != nullptr) {
      *pointerX = reply->root_x;
      *pointerY = reply->root_y;
      *hasPointer = true;
      free(reply);
    }
  }
  return copied;
}

// The picture is left untouched when the answer is false, including for a cursor larger than 256
// on a side.
bool DesktopCapture::Cursor(CursorPicture* picture) {
  if (x_ == nullptr || lost_ || !fixes_) return false;
  XFixesCursorImage* cursor = XFixesGetCursorImage(x_);
  if (cursor == nullptr) return false;
  const bool usable =
      cursor->width > 0 && cursor->height > 0 && cursor->width <= 256 && cursor->height <= 256;
  if (usable) {
    picture->width = cursor->width;
    picture->height = cursor->height;
    picture->hotspotX = cursor->xhot;
    picture->hotspotY = cursor->yhot;
    picture->bgra.resize(static_cast<size_t>(cursor->width) * cursor->height * 4);
    for (size_t i = 0; i < static_cast<size_t>(cursor->width) * cursor->height; ++i) {
      // Premultiplied ARGB in a long per pixel.
      const auto argb = static_cast<uint32_t>(cursor->pixels[i]);
      const uint32_t a = argb >> 24;
      // Undoes the premultiplication: alpha 128 and colour 64 give 64 x 255 / 128 = 127. Zero
      // alpha would divide by zero, and a colour above its alpha would pass 255, hence the two
      // guards.
      auto straight = [a](uint32_t c) -> uint8_t {
        return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, c * 255 / a));
      };
      picture->bgra[i * 4 + 0] = straight(argb & 0xFF);
      picture->bgra[i * 4 + 1] = straight((argb >> 8) & 0xFF);
      picture->bgra[i * 4 + 2] = straight((argb >> 16) & 0xFF);
      picture->bgra[i * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  XFree(cursor);
  return usable;
}

}  // namespace lwos::display
