// Screen read-back through MIT-SHM (XShmGetImage) with XGetImage where shared memory is not
// available, and the monitors' union through XRandR.
#include "platform/display/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/os/x_connection_trap.h"

namespace lwos::display {
namespace {

// Both public calls open their own Connection and drop it on return, so calls share no X state. An
// X error is counted in errors instead of ending the process; errors arrive asynchronously, so the
// code syncs with the server before it compares the count. A capture clips the requested
// rectangle, tries ReadShared, and repeats the read with XGetImage when that returns false. Both
// paths finish in CopyRows, once the image is known to hold 32-bit pixels.
struct Connection {
  std::atomic<bool> lost{false};
  int errors = 0;
  Display* display = nullptr;
  Connection() { display = OpenTrappedXConnection(nullptr, &lost, &errors); }
  ~Connection() { CloseTrappedXConnection(display); }
};

// XDestroyImage is a macro, so it needs a function object to serve as a deleter.
struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageFree>;

// A shared-memory segment attached to this process and to the server, detached at the end.
class SharedSegment {
 public:
  SharedSegment(Display* display, size_t bytes) : display_(display) {
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) return;
    void* address = shmat(info_.shmid, nullptr, 0);
    // Removed now: it goes away once both sides have detached.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    // shmat reports failure as -1, not null; shmaddr then stays null and the destructor skips
    // shmdt.
    if (address == reinterpret_cast<void*>(-1)) return;
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    // Linux still lets the server attach to a segment marked for removal while this process keeps
    // it mapped.
    attached_ = XShmAttach(display_, &info_) != 0;
    XSync(display_, False);
  }
  ~SharedSegment() {
    if (attached_) {
      XShmDetach(display_, &info_);
      // The server has handled the detach before this side unmaps the memory.
      XSync(display_, False);
    }
    if (info_.shmaddr != nullptr) shmdt(info_.shmaddr);
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;
  bool Attached() const { return attached_; }
  XShmSegmentInfo* Info() { return &info_; }

 private:
  Display* display_;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

// Source rows are bytes_per_line apart while the output is packed. The top byte is forced to
// opaque: 0x00336699 becomes 0xFF336699.
void CopyRows(const XImage* image, int32_t width, int32_t height, std::vector<uint32_t>* pixels) {
  pixels->resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
    uint32_t* out = pixels->data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) out[x] = row[x] | 0xFF000000u;
  }
}

// The shared-memory read; false when the server or the segment does not allow it.
bool ReadShared(Display* display, Window root, int32_t x, int32_t y, int32_t width, int32_t height,
                std::vector<uint32_t>* pixels, const int* errors) {
  if (XShmQueryExtension(display) == 0) return false;
  const int screen = DefaultScreen(display);
  // Only a placeholder to create the image with, which yields the row stride the segment's size
  // depends on.
  XShmSegmentInfo probe{};
  ImagePtr image(XShmCreateImage(
      display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
      ZPixmap, nullptr, &probe, static_cast<unsigned>(width), static_cast<unsigned>(height)));
  if (!image || image->bits_per_pixel != 32) return false;
  SharedSegment segment(display,
                        static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height));
  const int errorsBefore = *errors;
  if (!segment.Attached() || *errors != errorsBefore) {
    image->data = nullptr;
    return false;
  }
  image->data = segment.Info()->shmaddr;
  // XShmGetImage finds the segment through obdata, which pointed at probe until now.
  image->obdata = reinterpret_cast<char*>(segment.Info());
  const bool read = XShmGetImage(display, root, image.get(), x, y, AllPlanes) != 0;
  XSync(display, False);
  // Copying only after a clean read leaves pixels untouched for the fallback.
  if (read && *errors == errorsBefore) CopyRows(image.get(), width, height, pixels);
  // The data belongs to the segment, not to the image.
  image->data = nullptr;
  return read && *errors == errorsBefore;
}

}  // namespace

bool ScreenMonitorUnion(RECT* out) {
  Connection c;
  if (c.display == nullptr || out == nullptr) return false;
  const Window root = DefaultRootWindow(c.display);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(c.display, root, True, &count);
  RECT area{0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const RECT r{monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width,
                 monitors[i].y + monitors[i].height};
    // A monitor of size 0 must not stretch the union to its position.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    // An empty area means no monitor has counted yet. The first is taken as it is, because merging
    // it with the zero rectangle would pull in the origin: a lone monitor spanning 1920 to 3840
    // would start at 0.
    if (area.right <= area.left) {
      area = r;
    } else {
      area = RECT{std::min(area.left, r.left), std::min(area.top, r.top),
                  std::max(area.right, r.right), std::max(area.bottom, r.bottom)};
    }
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  // Also reached when every listed monitor was empty.
  if (area.right <= area.left) {
    const int screen = DefaultScreen(c.display);
    area = RECT{0, 0, DisplayWidth(c.display, screen), DisplayHeight(c.display, screen)};
  }
  *out = area;
  return true;
}

bool CaptureScreenArea(const RECT& area, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height) {
  Connection c;
  if (c.display == nullptr || pixels == nullptr) return false;
  const int screen = DefaultScreen(c.display);
  // On a 1920 x 1200 screen, {-100, 50, 300, 250} is clipped to {0, 50, 300, 250}, giving w = 300
  // and h = 200. XGetImage fails for a rectangle reaching outside the root window.
  const int32_t left = std::max<int32_t>(area.left, 0);
  const int32_t top = std::max<int32_t>(area.top, 0);
  const int32_t right = std::min<int32_t>(area.right, DisplayWidth(c.display, screen));
  const int32_t bottom = std::min<int32_t>(area.bottom, DisplayHeight(c.display, screen));
  if (right <= left || bottom <= top) return false;
  const int32_t w = right - left;
  const int32_t h = bottom - top;
  const Window root = DefaultRootWindow(c.display);
  if (!ReadShared(c.display, root, left, top, w, h, pixels, &c.errors)) {
    // Counted afresh, since the shared attempt may have added errors of its own.
    const int errorsBefore = c.errors;
    ImagePtr image(XGetImage(c.display, root, left, top, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), AllPlanes, ZPixmap));
    XSync(c.display, False);
    if (!image || c.errors != errorsBefore || image->bits_per_pixel != 32) return false;
    CopyRows(image.get(), w, h, pixels);
  }
  // Either size pointer may be null; both are written only on success.
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

}  // namespace lwos::display
