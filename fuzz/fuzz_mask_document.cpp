// A mask document of the display mask editor (hostile), as a file brings it (bytes with their
// declared encoding) and as the core hands it back (UTF-16 text): a document the reader takes
// holds only points on the display within the bound, and writes back as the same shapes.
#include <QString>
#include <cmath>
#include <vector>

#include "desk/adjust/mask_document.h"
#include "fuzz/fuzz_support.h"

namespace {

void Check(lumadesk::MaskDocumentRead read, const std::vector<lumadesk::SMaskShape>& shapes) {
  if (read == lumadesk::MaskDocumentRead::kRefused || read == lumadesk::MaskDocumentRead::kNoMask) {
    if (!shapes.empty()) __builtin_trap();
    return;
  }
  size_t points = 0;
  for (const lumadesk::SMaskShape& s : shapes) {
    if (s.maskIn != 0 && s.maskIn != 1) __builtin_trap();
    for (const lumadesk::SMaskPoint& p : s.points) {
      if (!(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f)) __builtin_trap();
      if (p.smooth != 0 && p.smooth != 1) __builtin_trap();
      ++points;
    }
  }
  if (points > lumadesk::kMaxMaskDocumentPoints) __builtin_trap();
  std::vector<lumadesk::SMaskShape> again;
  const lumadesk::MaskDocumentRead reread =
      lumadesk::ParseMaskXml(lumadesk::WriteMaskXml(shapes), &again);
  if (again.size() != shapes.size()) __builtin_trap();
  if (reread == lumadesk::MaskDocumentRead::kRefused) __builtin_trap();
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (again[i].points.size() != shapes[i].points.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<lumadesk::SMaskShape> shapes;
  Check(lumadesk::ParseMaskXml(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &shapes),
        shapes);
  std::vector<lumadesk::SMaskShape> fromText;
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(data), static_cast<qsizetype>(size / 2));
  Check(lumadesk::ParseMaskXml(text, &fromText), fromText);
  return 0;
}
