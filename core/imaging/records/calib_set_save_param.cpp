/*
 * Takes the save path and text from a front end's control block into the step's parameters. The
 * block is checked first, then its field bits are cut to those the record accepts, and each
 * accepted field is copied. The path is afterwards brought to a .lws name: an empty one is
 * replaced by a name made from the local time, one without the extension gets it appended.
 */
#include "core/imaging/records/calib_set_save_param.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/runtime/base/fixed_text.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

constexpr std::string_view kExtension = ".lws";

bool HasSetExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  // Without a dot, or with a tail of another length, there is no match: .lwsx has 5 characters
  // against 4.
  if (dot == std::string_view::npos || path.size() - dot != kExtension.size()) return false;
  for (size_t k = 0; k < kExtension.size(); ++k) {
    const char c = path[dot + k];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kExtension[k]) return false;
  }
  return true;
}

// "LWSet_XML_yymmdd_hhmmss_mmm.lws" from the local time, without folder.
void StoreGeneratedName(char (&path)[260], const FrameTimeSource& time) {
  lwos::SYSTEMTIME now{};
  time.LocalTime(&now);
  std::snprintf(path, sizeof path, "LWSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws", now.wYear % 100,
                now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

// Appends the extension; a path too long to take it whole is cut before it, so that the name
// still ends in ".lws" and stays terminated.
void AppendExtension(char (&path)[260]) {
  const size_t length = FieldView(path).size();
  // Leaves room for the 4 extension characters and the terminator: at most 260 - 1 - 4 = 255 stay,
  // so a path of 259 loses its last 4.
  const size_t keep = std::min(length, sizeof path - 1 - kExtension.size());
  std::memcpy(path + keep, kExtension.data(), kExtension.size());
  path[keep + kExtension.size()] = 0;
}

}  // namespace

int ApplyCalibSetSaveCtrlData(const SLWUMA_GUICtrlData* block, SLWCalibSetSaveParam* param,
                              int* complete, const FrameTimeSource& time) {
  if (block == nullptr || param == nullptr || block->initBuffer == nullptr) return 0;
  if (block->type != kCalibSetSaveCtrlType) return -1;
  if (block->initSize < kCalibSetSaveInitSize) return 0;
  SLWCalibSetSaveCtrl ctrl;
  std::memcpy(&ctrl, block->initBuffer, sizeof ctrl);
  const auto clearComplete = [complete] {
    if (complete != nullptr) *complete = 0;
  };

  const int32_t fields = ctrl.fFields & param->fFieldMask;
  // A refused field only clears complete; the accepted ones of the same block are still applied.
  if ((ctrl.fFields & ~param->fFieldMask) != 0) clearComplete();
  if (fields & kCalibSetSavePath) {
    CopyFixedField(param->path, ctrl.path);
    const std::string_view path = FieldView(param->path);
    if (path.empty()) {
      StoreGeneratedName(param->path, time);
      clearComplete();
    } else if (!HasSetExtension(path)) {
      AppendExtension(param->path);
      clearComplete();
    }
  }
  if (fields & kCalibSetSaveText) {
    CopyWideText(param->text, ctrl.text, std::size(ctrl.text));
  }
  return 1;
}

}  // namespace lw
