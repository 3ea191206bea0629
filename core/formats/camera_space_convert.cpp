/*
 * Carries the camera-space conversions of a camera between a list in memory and the
 * CameraSpaceConvertParameter element, and tells whether a loaded conversion can be used. One
 * writer appends the element as text from a template, the other builds the same elements and
 * attributes as nodes, and the reader looks them up again by those names. Both writers and the
 * reader put their entries through IsValidConvertParam, so an invalid one is dropped on the way
 * out as well as on the way in. A name changed in one of the three has to change in the others.
 */
#include "core/formats/camera_space_convert.h"

#include <cstring>
#include <new>
#include <string>

#include "core/formats/device_text.h"
#include "core/formats/resolution_entries.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/record_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/text_template.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

constexpr std::string_view kOpening = "\n        <CameraSpaceConvertParameter>\n\n";
constexpr std::string_view kClosing = "\n        </CameraSpaceConvertParameter>\n";
constexpr std::string_view kEntry =
    "          <ConvertParam tConvert=\"%i\" width=\"%i\" height=\"%i\" >\n"
    "            <DimDst width=\"%i\" height=\"%i\" />\n"
    "            <DescDst name=\"%s\" />\n"
    "            <MapFile name=\"%s\" />\n"
    "          </ConvertParam>\n";

}  // namespace

// The destination description is not tested, so an entry without one is still valid.
int IsValidConvertParam(const SLWCameraSpaceConvertParam* entry) {
  return entry != nullptr && entry->tConvert == kCameraSpaceConvertByMapFile && entry->width > 0 &&
                 entry->height > 0 && entry->widthDst > 0 && entry->heightDst > 0 &&
                 entry->szMapFile[0] != 0
             ? 1
             : 0;
}

// The text grows piece by piece, so after -1 it may already hold the opening and some entries. A
// list with nothing but invalid entries still gives an empty element and 1.
int WriteCameraSpaceConvertParameter(const CameraSpaceConvertList* list, XmlTextBuffer* text) {
  if (list == nullptr || text == nullptr || list->count <= 0) return 0;
  if (xml::AppendXmlText(text, kOpening) != 1) return -1;
  std::string piece;
  for (const SLWCameraSpaceConvertParam& e : *list) {
    if (IsValidConvertParam(&e) == 0) continue;
    piece.clear();
    const std::string desc = lwos::xml::EscapeXmlAttribute(FieldView(e.szDescDst));
    const std::string map = lwos::xml::EscapeXmlAttribute(FieldView(e.szMapFile));
    xml::AppendTemplate(piece, kEntry,
                        {e.tConvert, e.width, e.height, e.widthDst, e.heightDst,
                         std::string_view(desc), std::string_view(map)});
    if (xml::AppendXmlText(text, piece) != 1) return -1;
  }
  return xml::AppendXmlText(text, kClosing) == 1 ? 1 : -1;
}

// As in the text writer, the result 1 means that the element was appended, even if no entry in it
// was valid.
int AppendCameraSpaceConvertParameter(Node parent, const CameraSpaceConvertList* list) {
  if (!parent || list == nullptr || list->count <= 0) return 0;
  const Node element = AppendRecordElement(parent, "CameraSpaceConvertParameter");
  for (const SLWCameraSpaceConvertParam& e : *list) {
    if (IsValidConvertParam(&e) == 0) continue;
    const Node entry = AppendRecordElement(element, "ConvertParam");
    SetRecordAttribute(entry, "tConvert", RecordValue::Int(e.tConvert));
    SetRecordAttribute(entry, "width", RecordValue::I4(e.width));
    SetRecordAttribute(entry, "height", RecordValue::I4(e.height));
    const Node dim = AppendRecordElement(entry, "DimDst");
    SetRecordAttribute(dim, "width", RecordValue::I4(e.widthDst));
    SetRecordAttribute(dim, "height", RecordValue::I4(e.heightDst));
    // The list holds its names as UTF-8, the record text takes UTF-16; StoreNarrowText takes the
    // way back in the reader.
    SetRecordAttribute(AppendRecordElement(entry, "DescDst"), "name",
                       RecordValue::Text(lwos::Utf8ToUtf16(FieldView(e.szDescDst))));
    SetRecordAttribute(AppendRecordElement(entry, "MapFile"), "name",
                       RecordValue::Text(lwos::Utf8ToUtf16(FieldView(e.szMapFile))));
  }
  return 1;
}

int ReadCameraSpaceConvertParameter(CameraSpaceConvertList* list, const Node& parent) {
  if (list == nullptr) return 0;
  // Emptied before the parent is looked at, so that a missing parent or element leaves no entries
  // of an earlier read behind.
  list->Reserve(0, false);
  if (!parent) return 0;
  const Node element = FindRecordChild(parent, "CameraSpaceConvertParameter");
  if (!element) return 0;
  const xml::NodeList entries = FindRecordChildren(element, "ConvertParam");
  if (entries.empty()) return 0;
  try {
    // The bound is tested before the cast, which could otherwise cut a larger count down to a
    // small one. Room is made for every ConvertParam found, including those skipped later.
    if (entries.size() > static_cast<size_t>(INT32_MAX) ||
        list->Reserve(static_cast<uint32_t>(entries.size()), false) != 1) {
      return -1;
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (const Node& node : entries) {
    SLWCameraSpaceConvertParam e;
    // The zeros stand for whatever the node lacks: without DescDst the description stays empty and
    // the entry counts, without MapFile the name stays empty and the entry fails the check below.
    std::memset(&e, 0, sizeof(e));
    // A missing or unsuitable attribute drops this one entry; the loop goes on with the next.
    if (!ReadRecordAttribute(node, "tConvert", &e.tConvert) || e.tConvert != 1) continue;
    if (!ReadRecordAttribute(node, "width", &e.width) || e.width <= 0) continue;
    if (!ReadRecordAttribute(node, "height", &e.height) || e.height <= 0) continue;
    const Node dim = FindRecordChild(node, "DimDst");
    if (!dim || !ReadRecordAttribute(dim, "width", &e.widthDst) || e.widthDst <= 0 ||
        !ReadRecordAttribute(dim, "height", &e.heightDst) || e.heightDst <= 0) {
      continue;
    }
    if (const Node desc = FindRecordChild(node, "DescDst")) {
      if (const auto name = ReadRecordText(desc, "name")) StoreNarrowText(*name, e.szDescDst);
    }
    if (const Node map = FindRecordChild(node, "MapFile")) {
      if (const auto name = ReadRecordText(map, "name")) StoreNarrowText(*name, e.szMapFile);
    }
    // Kind and sizes have been tested by now, so what this still catches is an empty map-file
    // name.
    if (IsValidConvertParam(&e) == 0) continue;
    // An entry that finds no room is left out.
    StoreResolutionEntry(list, e);
  }
  return list->count > 0 ? 1 : 0;
}

// The links to the next and previous record and sizeWord keep their values, so a reset does not
// take the record out of its chain.
void SLWCameraSpaceConversion::Reset() {
  SLWImage::Reset(&map);
  std::memset(szCameraName, 0, sizeof(szCameraName));
  std::memset(&entry, 0, sizeof(entry));
}

int SLWCameraSpaceConversion::IsReady() const {
  if (szCameraName[0] == 0 || IsValidConvertParam(&entry) == 0) return 0;
  // The map must match the source size, not widthDst and heightDst.
  if (map.desc.Width != entry.width || map.desc.Height != entry.height) return 0;
  if (map.desc.tImage != LW_PF_FLOAT_RGBA) return 0;
  // The order matters: count and pointers are tested before the next one is followed.
  return map.planes.count >= 1 && map.planes.data != nullptr && map.planes.data[0] != nullptr &&
                 map.planes.data[0]->data != nullptr
             ? 1
             : 0;
}

}  // namespace lw
