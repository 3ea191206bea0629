/*
 * Shows the frames of a linked image data set in a native window, stretched to its client area
 * under a line of statistics. Activation reads the display's definition, claims the display if the
 * view asks for it and opens the window; deactivation undoes this in reverse. A data set's
 * notification goes through NewFrame to DrawFrame, which paints into a memory bitmap that
 * CopyToWindow puts on screen with OpenGL. Window messages find the agent by the pointer in the
 * window's user data, and repaint from the same bitmap or resize it. Bitmap, client rectangle and
 * GL context exist only as long as the window.
 */
#include "core/output/display/img_display_agent.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/startup/frontend_object.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/dx_output_window.h"
#include "core/output/display/image_display_data_set.h"
#include "core/runtime/base/window_classes.h"
#include "platform/gfx/window_context.h"
#include "platform/os/messages.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kMaskOwner = 2;
constexpr uint32_t kMaskOwnerWrites = 8;
constexpr int32_t kMsgDataSetChanged = 53;
constexpr uint32_t kOverlappedWindow = 0x00CF0000u;
constexpr int kErrWrongParam = 3;
constexpr int kErrNoInstance = 6;
constexpr int kErrNotRunning = 10;
constexpr int kErrNotInitialised = 12;
constexpr int kErrResourcesBusy = 18;
constexpr int kErrNoDataSet = 30;
constexpr int kErrClaim = 49;
constexpr int kErrRelease = 50;
constexpr int kErrNoDefinition = 74;
// The frame statistics' running mean turns into a mean of weight 1/90 after 90 frames.
constexpr int32_t kMeanFrames = 90;

// Stores the number if the caller wants one and hands the result through, so a failing path is a
// single return.
int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

CLWAgent* MakeImgDisplay() {
  // Gives null instead of throwing when memory runs out. The function's address also serves to
  // recognise an earlier registration.
  return new (std::nothrow) CLWIA_ImgDisplay();
}

// Compares addresses only and never follows the link asked about, so it can be given a pointer
// whose link may be gone.
bool IsOwnLink(CLWAgent* agent, const CLWInterOb* link) {
  for (const CLWInterOb* l = agent->links.links.head; l != nullptr;
       l = static_cast<const CLWInterOb*>(l->next)) {
    if (l == link) return true;
  }
  return false;
}

// What data must point to depends on the operation: a window definition for a copy, a view record
// for an acquire, nothing for a release.
SLWResourceAccess DisplayAccess(CLWIA_ImgDisplay* agent, int32_t operation, void* data) {
  SLWResourceAccess access;
  access.tOperation = operation;
  access.iResource = agent->view.iDisplay;
  access.idHolder = agent->entityId;
  access.agent = agent;
  access.data = data;
  return access;
}

}  // namespace

CLWIA_ImgDisplay::CLWIA_ImgDisplay() {
  type = kImgDisplayType;
  role = kRoleInterfaceAgent;
}

CLWIA_ImgDisplay::~CLWIA_ImgDisplay() {
  // Named with its class because a destructor calls no override of a derived class. After an
  // earlier release it finds no window and only clears the fields again.
  CLWIA_ImgDisplay::OnRelease();
}

// --- life cycle -------------------------------------------------------------------------------

int CLWIA_ImgDisplay::OnCreate(CLWParam* base) {
  // The parameter's own type number is checked first, since static_cast would accept any CLWParam.
  auto* p = base != nullptr && base->paramType == CLWIAP_ImgDisplay::kType
                ? static_cast<CLWIAP_ImgDisplay*>(base)
                : nullptr;
  if (p == nullptr) {
    if (base != nullptr) base->error = kErrWrongParam;
    return -1;
  }
  int error = 0;
  lwos::HINSTANCE instance = nullptr;
  int instanceError = 0;
  // The steps run in order and stop at the first failure. The empty branch is for the two link
  // helpers, which have already filled in the error.
  if (output_links::MakeOwnDataSet<CLWDS_ImgDisplay>(this, name, kMaskOwner, &ownLink, &error,
                                                     kErrNoDataSet) != 1 ||
      output_links::LinkNamed(this, kDataSetNameLimitedResources, kMaskOwnerWrites, &resources,
                              &resourceLink, &error) != 1) {
  } else if (FrontendOf(core).GetInstanceHandle(&instance, &instanceError, timeout) != 1 ||
             instance == nullptr) {
    error = kErrNoInstance;
  } else {
    hInstance = instance;
    view = p->view;
    return 1;
  }
  // The links own nothing that is started yet: clearing them deletes the data set made here.
  links.Clear();
  links.Init(this);
  // These referred to the links and data set just cleared.
  ownLink = resourceLink = nullptr;
  resources = nullptr;
  p->error = error;
  return -1;
}

// The window class has to be registered before activation, because CreateImageWindow refers to it
// by name. OnHalt gives it back.
int CLWIA_ImgDisplay::OnStart(int* error) {
  lw::SLWWindowClassEntry entry{};
  int classError = 0;
  if (FrontendOf(core).RegisterWindowClassKind(lw::kWindowClassImageDisplay, &entry, &classError,
                                               timeout) != 1) {
    // Falls back to a number of its own when the service failed without giving one.
    return Fail(error, classError != 0 ? classError : kErrNotInitialised, -1);
  }
  return 1;
}

int CLWIA_ImgDisplay::OnHalt(uint32_t haltTimeout) {
  return FrontendOf(core).ReleaseWindowClass(lw::WindowClassName(lw::kWindowClassImageDisplay),
                                             haltTimeout) == 1
             ? 1
             : -1;
}

int CLWIA_ImgDisplay::OnRelease() {
  // Comes first, while the agent's other fields are intact, because destroying the window can
  // still send messages to this object.
  DestroyImageWindow();
  view = SLWInitialView{};
  std::fill(std::begin(rcWindow), std::end(rcWindow), 0);
  std::fill(std::begin(rcDisplay), std::end(rcDisplay), 0);
  sourceLink = ownLink = resourceLink = nullptr;
  resources = nullptr;
  hInstance = nullptr;
  ClearStatistics();
  return 1;
}

// --- activation -------------------------------------------------------------------------------

int CLWIA_ImgDisplay::OnActivate(int* error) {
  // One lock covers both the reading of the definition and the claim, so the rectangle used is
  // that of the display as it was claimed.
  SLWDataSetHold hold;
  if (resources == nullptr || hold.Lock(resources, true, this, timeout) != 1) {
    return Fail(error, kErrResourcesBusy, -1);
  }
  SLWOutputWindowDef definition;
  SLWResourceAccess read = DisplayAccess(this, kResourceCopy, &definition);
  if (resources->ReadLocked(this, kChannelDisplayResource, &read) != 1) {
    hold.Unlock(false);
    return Fail(error, kErrNoDefinition, -1);
  }
  rcDisplay[0] = definition.rDimX;
  rcDisplay[1] = definition.rDimY;
  rcDisplay[2] = definition.rDimW;
  rcDisplay[3] = definition.rDimH;
  const bool claim = (view.fFlags & kImgWindowClaimDisplay) != 0;
  if (!claim) {
    // Unlocked with false because nothing was written; the claim below passes true.
    hold.Unlock(false);
    // The view's position counts from the display's corner: x 100 on a display that starts at 1920
    // gives 2020. The size is taken as it is.
    rcWindow[0] = view.iWords[0] + rcDisplay[0];
    rcWindow[1] = view.iWords[1] + rcDisplay[1];
    rcWindow[2] = view.iWords[2];
    rcWindow[3] = view.iWords[3];
  } else {
    // A claimed display is covered whole, whatever position and size the view gives.
    std::copy(std::begin(rcDisplay), std::end(rcDisplay), rcWindow);
    SLWDisplayViewRecord record;
    record.initial = view;
    SLWResourceAccess acquire = DisplayAccess(this, kResourceAcquire, &record);
    if (resources->WriteLocked(this, kChannelDisplayResource, &acquire) != 1) {
      hold.Unlock(false);
      return Fail(error, kErrClaim, -1);
    }
    hold.Unlock(true);
  }
  // Both branches have unlocked by now, which matters because ReleaseDisplay takes the lock
  // itself. A 0 for an agent that is not started counts as failure here, like -1.
  if (CreateImageWindow(error) == 1) return 1;
  // No window: the display is not left claimed.
  if (claim) ReleaseDisplay(nullptr);
  return -1;
}

int CLWIA_ImgDisplay::OnDeactivate(int* error) {
  // The window goes before the claim, so it no longer covers the display when another agent can
  // take it.
  DestroyImageWindow();
  if ((view.fFlags & kImgWindowClaimDisplay) == 0) return 1;
  return ReleaseDisplay(error);
}

int CLWIA_ImgDisplay::ReleaseDisplay(int* error) {
  SLWDataSetHold hold;
  if (resources == nullptr || hold.Lock(resources, true, this, timeout) != 1) {
    return Fail(error, kErrResourcesBusy, -1);
  }
  SLWResourceAccess release = DisplayAccess(this, kResourceRelease, nullptr);
  const int written = resources->WriteLocked(this, kChannelDisplayResource, &release);
  // The lock is given up whether or not the release succeeded; the answer was kept beforehand.
  hold.Unlock(true);
  return written == 1 ? 1 : Fail(error, kErrRelease, -1);
}

// --- the window -------------------------------------------------------------------------------

int CLWIA_ImgDisplay::CreateImageWindow(int* error) {
  if (LoadLifeState() != kLifeStarted) return Fail(error, kErrNotRunning, 0);
  // A repeated call finds the window and leaves it alone.
  if (hWindow != nullptr) return 1;
  const uint32_t exStyle = (view.fFlags & kImgWindowTopmost) != 0 ? lwos::WS_EX_TOPMOST : 0;
  // A claimed display gets a bare popup without frame or title, any other view an ordinary framed
  // window.
  const uint32_t style = (view.fFlags & kImgWindowClaimDisplay) != 0
                             ? lwos::WS_POPUP | lwos::WS_VISIBLE
                             : kOverlappedWindow | lwos::WS_VISIBLE;
  // The agent's pointer travels in the create parameters and is stored by the window procedure at
  // WM_CREATE. hWindow is still null during this call, so a Resize arriving meanwhile returns -1
  // and touches no bitmap.
  hWindow = lwos::CreateNativeWindow(exStyle, lw::WindowClassName(lw::kWindowClassImageDisplay),
                                     name, style, rcWindow[0], rcWindow[1], rcWindow[2],
                                     rcWindow[3], hInstance, this);
  if (hWindow == nullptr) return -1;
  context = lwos::gfx::WindowContext::Create(hWindow);
  lwos::RECT client{};
  if (context == nullptr || !lwos::GetClientRect(hWindow, &client)) {
    DestroyImageWindow();
    return -1;
  }
  rcClient[0] = rcClient[1] = 0;
  // Taken from the real client area, which in a framed window is smaller than rcWindow.
  rcClient[2] = client.right - client.left;
  rcClient[3] = client.bottom - client.top;
  // One 32-bit word a pixel: 640 x 480 takes 307200 words.
  bitmap.assign(static_cast<size_t>(rcClient[2]) * static_cast<size_t>(rcClient[3]), 0);
  // Must be set before Picture, which otherwise returns an empty picture.
  hasMemoryContext = true;
  lw::SLWPicture picture = Picture();
  lw::FillPictureRect(&picture, rcClient, kImgWindowBackground);
  CopyToWindow();
  return 1;
}

// Copes with a window that is only partly built, since CreateImageWindow calls it when a later
// step fails, and with none at all.
void CLWIA_ImgDisplay::DestroyImageWindow() {
  if (context != nullptr) {
    // The GL objects go while the context is current, the context before its window.
    if (context->MakeCurrent()) {
      // Names still 0, because nothing was ever copied to the window, are ignored by OpenGL.
      glDeleteTextures(1, &glTexture);
      glDeleteFramebuffers(1, &glFramebuffer);
      context->Release();
    }
    context.reset();
  }
  glTexture = glFramebuffer = 0;
  // Cleared before the window is destroyed, so messages sent by that call find nothing to draw or
  // resize.
  hasMemoryContext = false;
  bitmap.clear();
  bitmap.shrink_to_fit();
  if (hWindow != nullptr) lwos::DestroyWindow(hWindow);
  hWindow = nullptr;
  std::fill(std::begin(rcClient), std::end(rcClient), 0);
}

// The result points into the bitmap and holds only until that is assigned or cleared, so callers
// fetch a new one after each change of size.
lw::SLWPicture CLWIA_ImgDisplay::Picture() {
  lw::SLWPicture picture;
  if (!hasMemoryContext || bitmap.empty()) return picture;
  picture.pixels = reinterpret_cast<uint8_t*>(bitmap.data());
  picture.width = rcClient[2];
  picture.height = rcClient[3];
  picture.stride = rcClient[2] * 4;
  return picture;
}

// Answers 0 when there is nothing to show yet and -1 when showing fails. It draws nothing new, so
// WM_PAINT can call it at any time to repeat the last picture.
int CLWIA_ImgDisplay::CopyToWindow() {
  if (LoadLifeState() != kLifeStarted || !hasMemoryContext || bitmap.empty()) return 0;
  if (context == nullptr || context->lost() || !context->MakeCurrent()) return -1;
  // Made at the first copy and reused afterwards; DestroyImageWindow deletes them.
  if (glTexture == 0) glGenTextures(1, &glTexture);
  if (glFramebuffer == 0) glGenFramebuffers(1, &glFramebuffer);
  const GLsizei w = rcClient[2], h = rcClient[3];
  glBindTexture(GL_TEXTURE_2D, glTexture);
  // Matches Picture's stride: rows of 4 bytes a pixel without padding. A row length of 0 means the
  // width given below.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Defines the texture's storage anew each time, so a changed window size needs no further step.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bitmap.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, glFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The picture's first row is its top: turned over into the window's bottom-up frame buffer.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // After a GL error the buffers are not swapped, and the window keeps what it showed.
  const bool shown = glGetError() == GL_NO_ERROR && context->SwapBuffers();
  return shown ? 1 : -1;
}

int CLWIA_ImgDisplay::Resize(int32_t width, int32_t height) {
  if (hWindow == nullptr || !hasMemoryContext) return -1;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // WM_SIZE and the frame calculation both lead here, so a repeated size must not throw the
  // picture away.
  if (width == rcClient[2] && height == rcClient[3]) return 0;
  rcClient[2] = width;
  rcClient[3] = height;
  // The old picture is dropped, not scaled; until a frame is drawn only the background is left.
  bitmap.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  lw::SLWPicture picture = Picture();
  lw::FillPictureRect(&picture, rcClient, kImgWindowBackground);
  // The source may have left since its last frame: only a link still held is read.
  if (sourceLink != nullptr && IsOwnLink(this, sourceLink)) {
    SLWLinkHold hold;
    // A link that is locked already is used as it is, and the hold stays empty, so that lock
    // remains with whoever took it.
    if (sourceLink->IsLocked() || hold.Lock(sourceLink, 1, timeout) == 1) {
      // DrawFrame skips a frame whose tick it has shown before; the reset lets the same frame be
      // painted at the new size.
      lastTick = 0;
      // Passes false because this is no new frame: counting it would distort the mean interval.
      if (DrawFrame(false) == 1) return 1;
    }
  }
  CopyToWindow();
  return 1;
}

// --- frames -----------------------------------------------------------------------------------

int CLWIA_ImgDisplay::HandleMessage(int*, int32_t* result, int32_t, int32_t code,
                                    intptr_t parameter) {
  // For this message the parameter is the link whose data set changed. Other codes are ignored but
  // still answered with 1.
  if (code == kMsgDataSetChanged) NewFrame(reinterpret_cast<CLWInterOb*>(parameter));
  if (result != nullptr) *result = 1;
  return 1;
}

int CLWIA_ImgDisplay::NewFrame(CLWInterOb* link) {
  // A link that arrives unlocked, or is a trigger, is left as it is: there is no lock to give back
  // here.
  if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
  // The resources' notifications tell of claims, never of frames.
  if (link != resourceLink) {
    if (link != sourceLink) {
      // Another source starts its own count. This also resets lastTick, so a tick equal to the old
      // source's is not taken for a frame already shown.
      ClearStatistics();
      sourceLink = link;
    }
    if (hWindow != nullptr && hasMemoryContext) DrawFrame(true);
  }
  // Ends the lock the link arrived with, also when there is no window or the link is the
  // resources'. The plane pointer read in DrawFrame must not be used after this.
  link->Unlock();
  return 1;
}

// Needs sourceLink to be locked, which both callers see to. It returns 0 when the source has no
// frame ready, and 1 otherwise, even if nothing had to be painted.
int CLWIA_ImgDisplay::DrawFrame(bool withStatistics) {
  // Laid out like SLWImageStateWords, with ready in word 3. Word 0 starts at -1, so a read that
  // fills in nothing is not taken for a state.
  int32_t state[4] = {-1, 0, 0, 0};
  if (sourceLink->Read(kChannelImageState, state) != 1 || state[0] != 0 || state[3] == 0) {
    return 0;
  }
  lw::SLWImageDesc desc;
  desc.tImage = -1;
  desc.TmPerBm = 0;
  lw::SLWImageBuffer* plane = nullptr;
  // The last test drops a frame already counted, as a notification can come without a new fill.
  if (sourceLink->Read(kChannelImageDescriptor, &desc) != 1 ||
      sourceLink->Read(kChannelImagePlane, &plane) != 1 || plane == nullptr ||
      lw::SLWImageBuffer::IsValid(plane) != 1 || lw::IsValidImageDesc(&desc) != 1 ||
      plane->fillTick == lastTick) {
    return 1;
  }
  lw::SLWPicture picture = Picture();
  // Clears the whole area first, so nothing of the previous frame or its text remains.
  lw::FillPictureRect(&picture, rcClient, kImgWindowBackground);
  lw::DrawImageToDC(&desc, &picture, plane, rcClient[0], rcClient[1], rcClient[2], rcClient[3],
                    lw::kStretchHalftone);
  if (withStatistics) {
    CountFrame(desc, plane->fillInterval);
    lastTick = plane->fillTick;
  }
  if (statistics[0] != 0) {
    char text[kImgStatisticsLength];
    size_t n = 0;
    // Copies the statistics into plain characters up to their zero; n + 1 keeps room for the
    // terminator.
    for (; n + 1 < sizeof(text) && statistics[n] != 0; ++n) {
      text[n] = static_cast<char>(statistics[n]);
    }
    text[n] = '\0';
    lw::DrawPictureText(&picture, 10, 2, text, kImgWindowTextColour);
  }
  CopyToWindow();
  return 1;
}

// Up to 90 frames this is the plain mean: 40 ms, then 20 ms, gives (40 * 1 + 20) / 2 = 30. From
// then on a new interval weighs 1/90: a mean of 40 and an interval of 130 give (40 * 89 + 130) /
// 90 = 41.
void CLWIA_ImgDisplay::CountFrame(const lw::SLWImageDesc& desc, uint32_t interval) {
  const double x = interval;
  const int32_t n = frameCount;
  meanInterval = n < kMeanFrames ? (meanInterval * n + x) / (n + 1)
                                 : (meanInterval * (kMeanFrames - 1) + x) / kMeanFrames;
  ++frameCount;
  // A mean of 40 ms gives 25 frames a second; a mean of 0 would divide by zero.
  const double measured = meanInterval != 0.0 ? 1000.0 / meanInterval : 0.0;
  const auto perFrame = static_cast<int64_t>(desc.TmPerBm);
  // The frame time is in units of 100 ns, so 400000 gives 25. The division cuts off: 333667 gives
  // 29.
  const int nominal = perFrame > 0 ? static_cast<int>(10000000 / perFrame) : 0;
  char text[kImgStatisticsLength];
  const int length =
      std::snprintf(text, sizeof(text), "%i: | %i x %i x %i | %i ch | %4.2f/ %i fps | %6.2fms %ims",
                    frameCount, desc.Width, desc.Height, desc.BitPerPx, desc.ChnPerPx, measured,
                    nominal, meanInterval, static_cast<int>(interval));
  // snprintf returns the length the full text would need, which can exceed the buffer, or a
  // negative number on failure. The clamp keeps the final index inside the array.
  const int kept = std::clamp(length, 0, kImgStatisticsLength - 1);
  for (int i = 0; i < kept; ++i) statistics[i] = static_cast<unsigned char>(text[i]);
  statistics[kept] = 0;
}

void CLWIA_ImgDisplay::ClearStatistics() {
  frameCount = 0;
  lastTick = 0;
  meanInterval = 0.0;
  // Clearing the first element is enough, since DrawFrame reads only up to the zero.
  statistics[0] = 0;
}

// --- window procedure -------------------------------------------------------------------------

lwos::LRESULT ImgDisplayWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                   lwos::LPARAM lParam) {
  if (message == lwos::WM_CREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    lwos::SetWindowLongPtr(
        window, lwos::GWLP_USERDATA,
        reinterpret_cast<lwos::LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
    return 0;
  }
  auto* agent =
      reinterpret_cast<CLWIA_ImgDisplay*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
  // True before WM_CREATE has stored the pointer and after WM_DESTROY has removed it.
  if (agent == nullptr) return lwos::DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case lwos::WM_DESTROY:
      lwos::SetWindowLongPtr(window, 0, 0);
      // Cuts the tie to the agent, so later messages of this window no longer reach it.
      lwos::SetWindowLongPtr(window, lwos::GWLP_USERDATA, 0);
      return lwos::DefWindowProc(window, message, wParam, lParam);
    case lwos::WM_PAINT:
      agent->CopyToWindow();
      return lwos::DefWindowProc(window, message, wParam, lParam);
    case lwos::WM_CLOSE:
      lwos::DestroyWindow(window);
      return 0;
    // Nothing is erased, as CopyToWindow covers the whole client area.
    case lwos::WM_ERASEBKGND:
      return 0;
    case lw::kWmNcCalcSize: {
      if (wParam == 0) return lwos::DefWindowProc(window, message, wParam, lParam);
      // When wParam is set, lParam points to a structure that begins with the proposed window
      // rectangle, so it can be read as a RECT.
      const auto* proposed = reinterpret_cast<const lwos::RECT*>(lParam);
      if (proposed != nullptr) {
        agent->Resize(proposed->right - proposed->left, proposed->bottom - proposed->top);
      }
      lwos::DefWindowProc(window, message, wParam, lParam);
      return lw::kWvrRedraw;
    }
    // The width is in the low 16 bits and the height in the next 16: 0x01E00280 is 640 x 480.
    case lwos::WM_SIZE:
      // This platform's windows tell of a new client size here.
      agent->Resize(static_cast<int32_t>(lParam & 0xFFFF),
                    static_cast<int32_t>((lParam >> 16) & 0xFFFF));
      return lwos::DefWindowProc(window, message, wParam, lParam);
    case lw::kWmSysCommand:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case lw::kScClose:
        case lw::kScScreenSave:
          // Swallowed, so neither the system menu nor the screen saver takes the picture away.
          return 0;
        default:
          return lwos::DefWindowProc(window, message, wParam, lParam);
      }
    default:
      return lwos::DefWindowProc(window, message, wParam, lParam);
  }
}

int RegisterImgDisplayAgent(int* error) {
  // Set before the agent can be constructed, so the class that OnStart registers already has its
  // procedure.
  lw::SetWindowClassProcedure(lw::kWindowClassImageDisplay, &ImgDisplayWindowProc);
  // The library's load and a start after it may both register: the second finds it done.
  SLWAgentClass registered{};
  // The constructor is compared as well: the same name with another constructor does not count as
  // done and goes on to the registration below.
  if (FindAgentClass("CLWIA_ImgDisplay", &registered) && registered.construct == &MakeImgDisplay) {
    if (error != nullptr) *error = 0;
    return 1;
  }
  return RegisterAgentConstructor("CLWIA_ImgDisplay", &MakeImgDisplay, nullptr, error);
}

}  // namespace LWRunTimeEnvironement
