#pragma once
// The mask document: the text form of the mask editor's shapes, a small XML document
//   <?xml version="1.0" encoding="utf-8"?><Mask><Shape MaskIn="YES|NO"><Point X="0.3" Y="0.3"
//   Type="Smooth|Corner"/>...</Shape>...</Mask>
// saved to and loaded from files by the user, sent to the core inside the final mask and handed
// back by the core when the editor opens again. Documents come from outside: a malformed or
// truncated one, one with a coordinate that is not a number or with more points than
// kMaxMaskDocumentPoints is refused whole and changes nothing; coordinates outside 0..1 are
// brought to the nearest edge, so that every shape the editor holds lies on the display.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "desk/adjust/display_mask_shapes.h"

namespace lumadesk {

inline constexpr size_t kMaxMaskDocumentPoints = 65536;
inline constexpr int64_t kMaxMaskDocumentBytes = 16 * 1024 * 1024;

// The document of shapes (no indentation, numbers as float32 text of up to 7 significant
// digits with a point).
QString WriteMaskXml(const std::vector<SMaskShape>& shapes);

// The document's text (UTF-16) with its terminating zero into buffer: without a buffer the
// length in characters + 1; with one, that number when it fits capacity characters, else 0.
int MaskXmlText(const std::vector<SMaskShape>& shapes, char16_t* buffer, int capacity);

enum class MaskDocumentRead {
  kRefused,   // not a well-formed document within the bounds: nothing changes
  kNoMask,    // no Mask element: the shapes stay as they were
  kNoShapes,  // a Mask without Shape children: the shapes are cleared
  kRead,      // the shapes were replaced
};

// Parses a document (text, or the bytes of a file with their declared encoding) into shapes.
MaskDocumentRead ParseMaskXml(const QString& text, std::vector<SMaskShape>* shapes);
MaskDocumentRead ParseMaskXml(const QByteArray& bytes, std::vector<SMaskShape>* shapes);

// Replaces the editor's shapes with the document's (selection 0, 0) unless it was refused or
// holds no Mask; true when shapes were read (kRead).
bool ReadMaskXml(MaskDocumentRead parsed, std::vector<SMaskShape>&& shapes,
                 CDisplayMaskShapes* mask);

// A coordinate's text as the C run time converts it in its default locale: leading blanks
// skipped, the longest number at the front taken, no number at all 0. NaN for "nan" and
// infinities as they come.
double MaskCoordinate(const QString& text);

// The bytes of a mask document file: a regular file of at most kMaxMaskDocumentBytes; false
// otherwise.
bool ReadMaskFile(const QString& path, QByteArray* bytes);
// Saves the document (UTF-8) through a temporary beside path that replaces it when complete;
// false when it could not be written or path names something other than a regular file.
bool SaveMaskFile(const QString& path, const std::vector<SMaskShape>& shapes);

}  // namespace lumadesk
