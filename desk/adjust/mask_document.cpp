/*
 * Turns mask shapes into XML text and back, and moves that text to and from files. Loading runs in
 * three steps: ReadMaskFile fetches the bytes, ParseMaskXml builds a separate list of shapes, and
 * ReadMaskXml hands that list to the editor or leaves the editor alone, depending on the parse
 * result. Writing starts at WriteMaskXml, which serves both MaskXmlText and SaveMaskFile. Numbers
 * are written and read with a point whatever the locale.
 */
#include "desk/adjust/mask_document.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lumadesk {
namespace {

// 0.3f is about 0.300000012 as a double; seven digits bring it back to 0.3.
QString FloatText(float value) {
  return QString::number(static_cast<double>(value), 'g', 7);
}

// The element's own children of name, read one after another; other elements are skipped.
template <typename OnChild>
void ForEachChild(QXmlStreamReader& xml, QStringView name, OnChild&& onChild) {
  // The loop ends at the parent's end tag, so onChild must read its element to the end; otherwise
  // the child's own end tag would stop the loop early.
  while (xml.readNextStartElement()) {
    if (xml.name() == name) {
      onChild();
    } else {
      xml.skipCurrentElement();
    }
  }
}

MaskDocumentRead Parse(QXmlStreamReader& xml, std::vector<SMaskShape>* out) {
  std::vector<SMaskShape> shapes;
  bool haveMask = false, haveShape = false, bad = false;
  size_t points = 0;
  // The document level is walked token by token: its end is no element's end.
  while (!bad && !xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    // The document's element: only one named Mask counts.
    if (xml.name() != u"Mask" || haveMask) {
      xml.skipCurrentElement();
      continue;
    }
    haveMask = true;
    ForEachChild(xml, u"Shape", [&] {
      haveShape = true;
      SMaskShape shape;
      shape.maskIn = xml.attributes().value(QLatin1String("MaskIn")) == u"YES" ? 1 : 0;
      ForEachChild(xml, u"Point", [&] {
        // Taken before the skip, which moves the reader on to the end tag, where these attributes
        // are gone.
        const QXmlStreamAttributes a = xml.attributes();
        xml.skipCurrentElement();
        // An incomplete point is dropped without refusing the document. Once bad is set, the
        // remaining points are only skipped.
        if (bad || !a.hasAttribute(QLatin1String("X")) || !a.hasAttribute(QLatin1String("Y")) ||
            !a.hasAttribute(QLatin1String("Type"))) {
          return;
        }
        const double x = MaskCoordinate(a.value(QLatin1String("X")).toString());
        const double y = MaskCoordinate(a.value(QLatin1String("Y")).toString());
        // Tested before the clamp, which would turn an infinity into an edge and let NaN through.
        // The count runs across all shapes, so the 65537th point refuses the document.
        if (!std::isfinite(x) || !std::isfinite(y) || ++points > kMaxMaskDocumentPoints) {
          bad = true;
          return;
        }
        shape.points.push_back(SMaskPoint{static_cast<float>(std::clamp(x, 0.0, 1.0)),
                                          static_cast<float>(std::clamp(y, 0.0, 1.0)),
                                          a.value(QLatin1String("Type")) == u"Smooth" ? 1 : 0});
      });
      if (!bad) shapes.push_back(std::move(shape));
    });
  }
  // The whole document must be well formed, as the DOM loads it whole or not at all.
  if (bad || xml.hasError()) return MaskDocumentRead::kRefused;
  if (!haveMask) return MaskDocumentRead::kNoMask;
  *out = std::move(shapes);
  return haveShape ? MaskDocumentRead::kRead : MaskDocumentRead::kNoShapes;
}

}  // namespace

QString WriteMaskXml(const std::vector<SMaskShape>& shapes) {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(false);
  xml.writeProcessingInstruction(QStringLiteral("xml"),
                                 QStringLiteral("version=\"1.0\" encoding=\"utf-8\""));
  xml.writeStartElement(QStringLiteral("Mask"));
  for (const SMaskShape& shape : shapes) {
    xml.writeStartElement(QStringLiteral("Shape"));
    xml.writeAttribute(QStringLiteral("MaskIn"),
                       shape.maskIn == 1 ? QStringLiteral("YES") : QStringLiteral("NO"));
    for (const SMaskPoint& p : shape.points) {
      xml.writeEmptyElement(QStringLiteral("Point"));
      xml.writeAttribute(QStringLiteral("X"), FloatText(p.x));
      xml.writeAttribute(QStringLiteral("Y"), FloatText(p.y));
      xml.writeAttribute(QStringLiteral("Type"),
                         p.smooth != 0 ? QStringLiteral("Smooth") : QStringLiteral("Corner"));
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  return text;
}

// The text is built anew on each call, so shapes must not change between asking for the size and
// passing the buffer.
int MaskXmlText(const std::vector<SMaskShape>& shapes, char16_t* buffer, int capacity) {
  const QString text = WriteMaskXml(shapes);
  if (text.size() >= std::numeric_limits<int>::max()) return 0;
  const int needed = static_cast<int>(text.size()) + 1;
  if (buffer == nullptr) return needed;
  if (capacity < needed) return 0;
  std::memcpy(buffer, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
  buffer[text.size()] = 0;
  return needed;
}

MaskDocumentRead ParseMaskXml(const QString& text, std::vector<SMaskShape>* shapes) {
  QXmlStreamReader xml(text);
  return Parse(xml, shapes);
}

MaskDocumentRead ParseMaskXml(const QByteArray& bytes, std::vector<SMaskShape>* shapes) {
  QXmlStreamReader xml(bytes);
  return Parse(xml, shapes);
}

// False does not mean unchanged: kNoShapes also returns false, but only after the editor's shapes
// are cleared.
bool ReadMaskXml(MaskDocumentRead parsed, std::vector<SMaskShape>&& shapes,
                 CDisplayMaskShapes* mask) {
  if (parsed == MaskDocumentRead::kRefused || parsed == MaskDocumentRead::kNoMask) return false;
  mask->shapes = std::move(shapes);
  mask->selectedShape = 0;
  mask->selectedPoint = 0;
  return parsed == MaskDocumentRead::kRead;
}

double MaskCoordinate(const QString& text) {
  // The C locale's conversion, whatever locale the program runs in.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const QByteArray bytes = text.toUtf8();
  // Only the number at the front counts: "0.5abc" gives 0.5 and "junk" gives 0. Under a comma
  // locale plain strtod would stop at the point and read 0.25 as 0.
  return strtod_l(bytes.constData(), nullptr, c);
}

bool ReadMaskFile(const QString& path, QByteArray* bytes) {
  // Non-blocking, so that a FIFO in the file's place never blocks the editor.
  const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the open descriptor, so the answer holds for the very file read below, even if the
  // path is replaced meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMaskDocumentBytes;
  if (ok) {
    bytes->resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    while (done < bytes->size()) {
      const ssize_t n = read(fd, bytes->data() + done, static_cast<size_t>(bytes->size() - done));
      // A file that shrank meanwhile ends the loop early, and the array is cut to the bytes that
      // came; a document broken off inside its Mask is then refused by Parse.
      if (n <= 0) break;
      done += n;
    }
    bytes->resize(done);
  }
  close(fd);
  return ok;
}

bool SaveMaskFile(const QString& path, const std::vector<SMaskShape>& shapes) {
  const QFileInfo target(path);
  if (target.exists() && !target.isFile()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = WriteMaskXml(shapes).toUtf8();
  // The commit runs only after a full write; otherwise the temporary is discarded and the earlier
  // file stays.
  return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace lumadesk
