#include "platform/os/message_box.h"

#include <atomic>
#include <cstdio>

#include "platform/os/win_values.h"

namespace lwos {
namespace {

int32_t DefaultHandler(HWND, const std::string& text, const std::string& caption, uint32_t style) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(style);
}

std::atomic<MessageBoxHandler> g_handler{nullptr};

}  // namespace

int32_t DefaultMessageBoxAnswer(uint32_t style) {
  const uint32_t buttons = style & 0x0Fu;
  const bool second = (style & 0x0F00u) == MB_DEFBUTTON2;
  if (buttons == MB_YESNO) return second ? IDNO : IDYES;
  if (buttons == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
  return IDOK;
}

int32_t MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   uint32_t style) {
  MessageBoxHandler handler = g_handler.load();
  if (handler == nullptr) handler = DefaultHandler;
  return handler(owner, text, caption, style);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return g_handler.exchange(handler);
}

}  // namespace lwos
