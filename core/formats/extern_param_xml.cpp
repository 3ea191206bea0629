/*
 * Writes the extern and extended parameter records as XML text or as DOM nodes, and reads them
 * back from a node. Text goes out in pieces through AppendPiece, and the first piece that fails
 * ends the write with -1. Both readers zero the record before they look at the node, so a failed
 * read leaves no old values behind. Reading an extern record ends by emptying the names whose
 * files cannot be read. A separate copy fills the device description, whose flags tell which names
 * were given.
 */
#include "core/formats/extern_param_xml.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/formats/device_text.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/files/record_xml.h"
#include "platform/os/utf_text.h"
#include "platform/xml/text_template.h"

namespace lw {

namespace xml = lwos::xml;
using xml::Node;

namespace {

// Formats into a string of its own first, so the buffer receives the finished piece in one append.
// Answers what that append answers; the writers take anything but 1 as failure.
int AppendPiece(XmlTextBuffer* text, std::string_view format,
                std::initializer_list<xml::TemplateArg> args) {
  std::string piece;
  xml::AppendTemplate(piece, format, args);
  return xml::AppendXmlText(text, piece);
}

std::u16string Wide(std::string_view narrow) {
  return lwos::Utf8ToUtf16(narrow);
}

// Leaves the field as it is when the element or the attribute is absent, so the caller must have
// cleared it before.
void ReadName(const Node& parent, const char* child, const char* attribute, char (&field)[260]) {
  const Node element = FindRecordChild(parent, child);
  if (!element) return;
  if (const auto name = ReadRecordText(element, attribute)) StoreNarrowText(*name, field);
}

}  // namespace

int WriteExternParameter(const SLWExternParameter* record, XmlTextBuffer* text) {
  if (record == nullptr || text == nullptr) return -1;
  if (AppendPiece(text, "\n        <ExternParameter fExtParam=\"%i\">\n\n", {record->fExtParam}) !=
      1) {
    return -1;
  }
  // The escaped copies are held in locals because the template arguments are only views of them
  // and must stay valid through each append.
  const std::string pose = lwos::xml::EscapeXmlAttribute(FieldView(record->strPoseFile));
  const std::string intrinsic = lwos::xml::EscapeXmlAttribute(FieldView(record->strIntrinsicFile));
  const std::string x = lwos::xml::EscapeXmlAttribute(FieldView(record->strDisplacementFileX));
  const std::string y = lwos::xml::EscapeXmlAttribute(FieldView(record->strDisplacementFileY));
  if (!pose.empty() &&
      AppendPiece(text, "          <PoseFile name=\"%s\" />\n", {std::string_view(pose)}) != 1) {
    return -1;
  }
  if (!intrinsic.empty() && AppendPiece(text, "          <IntrinsicFile name=\"%s\" />\n",
                                        {std::string_view(intrinsic)}) != 1) {
    return -1;
  }
  // One element carries both names, so a single given name is written beside an empty one.
  if ((!x.empty() || !y.empty()) &&
      AppendPiece(text, "          <DisplacementFile X=\"%s\" Y=\"%s\" />\n",
                  {std::string_view(x), std::string_view(y)}) != 1) {
    return -1;
  }
  return xml::AppendXmlText(text, "\n        </ExternParameter>\n") == 1 ? 1 : -1;
}

int WriteExtendedParameter(const SLWExtendedParameter* record, XmlTextBuffer* text) {
  if (record == nullptr || text == nullptr) return -1;
  if (AppendPiece(text, "\n        <ExtendedParameter fParam=\"%i\">\n\n", {record->fParam}) != 1) {
    return -1;
  }
  // The flag bits decide what is written, not the values: a centre of 0, 0 is written when its bit
  // is set. Text keeps three decimals, so 0.12345 goes out as 0.123, while the DOM form hands over
  // the double.
  if ((record->fParam & kExtendedImageCenter) != 0 &&
      AppendPiece(text, "          <ImageCenter X=\"%.3f\" Y=\"%.3f\" />\n",
                  {record->vImageCenter[0], record->vImageCenter[1]}) != 1) {
    return -1;
  }
  if ((record->fParam & kExtendedDevicePos) != 0 &&
      AppendPiece(text, "          <DevicePos   X=\"%.3f\" Y=\"%.3f\" Z=\"%.3f\" />\n",
                  {record->vDevicePos[0], record->vDevicePos[1], record->vDevicePos[2]}) != 1) {
    return -1;
  }
  return xml::AppendXmlText(text, "\n        </ExtendedParameter>\n") == 1 ? 1 : -1;
}

int AppendExternParameter(const SLWExternParameter* record, Node node) {
  if (record == nullptr || !node) return 0;
  const Node element = AppendRecordElement(node, "ExternParameter");
  SetRecordAttribute(element, "fExtParam", RecordValue::Int(record->fExtParam));
  // Names that are not given get no element at all; the reader then finds none and leaves the
  // zeroed field empty.
  if (record->strPoseFile[0] != 0) {
    SetRecordAttribute(AppendRecordElement(element, "PoseFile"), "name",
                       RecordValue::Text(Wide(FieldView(record->strPoseFile))));
  }
  if (record->strIntrinsicFile[0] != 0) {
    SetRecordAttribute(AppendRecordElement(element, "IntrinsicFile"), "name",
                       RecordValue::Text(Wide(FieldView(record->strIntrinsicFile))));
  }
  if (record->strDisplacementFileX[0] != 0 || record->strDisplacementFileY[0] != 0) {
    const Node files = AppendRecordElement(element, "DisplacementFile");
    SetRecordAttribute(files, "X",
                       RecordValue::Text(Wide(FieldView(record->strDisplacementFileX))));
    SetRecordAttribute(files, "Y",
                       RecordValue::Text(Wide(FieldView(record->strDisplacementFileY))));
  }
  return 1;
}

int AppendExtendedParameter(const SLWExtendedParameter* record, Node node) {
  if (record == nullptr || !node) return 0;
  const Node element = AppendRecordElement(node, "ExtendedParameter");
  SetRecordAttribute(element, "fParam", RecordValue::Int(record->fParam));
  if ((record->fParam & kExtendedImageCenter) != 0) {
    const Node centre = AppendRecordElement(element, "ImageCenter");
    SetRecordAttribute(centre, "X", RecordValue::Double(record->vImageCenter[0]));
    SetRecordAttribute(centre, "Y", RecordValue::Double(record->vImageCenter[1]));
  }
  if ((record->fParam & kExtendedDevicePos) != 0) {
    SetRecordAttribute(AppendRecordElement(element, "DevicePos"), "Z",
                       RecordValue::Double(record->vDevicePos[2]));
  }
  return 1;
}

int SLWExternParameter::DropUnreadable(SLWExternParameter* record) {
  if (record == nullptr) return 1;
  int dropped = 0;
  // Names already empty are skipped and not counted, so a second call on the same record answers 1
  // unless another file has become unreadable in the meantime.
  for (char* name : {record->strPoseFile, record->strIntrinsicFile, record->strDisplacementFileX,
                     record->strDisplacementFileY}) {
    // An access check, not an open: a name of a FIFO must not block the devices file's reader.
    if (name[0] == 0 || IsReadableFile(name)) continue;
    // The loop sees plain pointers, so sizeof would give the pointer's size; 260 is the size of
    // each of the four fields and must change with them.
    std::memset(name, 0, 260);
    ++dropped;
  }
  return dropped == 0 ? 1 : 0;
}

int SLWExternParameter::CopyToDeviceRecord(SLWExternParamDevicePart* device,
                                           const SLWExternParameter* record) {
  if (device == nullptr || record == nullptr) return 0;
  // Set before the copies, because each of them only adds its own bit. With a pose file and an X
  // file the result is 16 + 2 + 4 = 22.
  device->fPresent = kExternPartValid;
  device->reserved = 0;
  device->fExtParam = record->fExtParam;
  const auto copy = [device](char(&target)[260], const char(&source)[260], int32_t flag) {
    // Runs for an empty name too, so that old content of the target field does not survive.
    CopyFixedField(target, source);
    if (source[0] != 0) device->fPresent |= flag;
  };
  copy(device->strIntrinsicFile, record->strIntrinsicFile, kExternPresentIntrinsic);
  copy(device->strPoseFile, record->strPoseFile, kExternPresentPose);
  copy(device->strDisplacementFileX, record->strDisplacementFileX, kExternPresentDisplacementX);
  copy(device->strDisplacementFileY, record->strDisplacementFileY, kExternPresentDisplacementY);
  return 1;
}

void ClearUnreadableExternFiles(SLWExternParameter* record) {
  SLWExternParameter::DropUnreadable(record);
}

int ReadExternParameter(SLWExternParameter* record, const Node& node) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof(*record));
  if (!node) return 0;
  const Node element = FindRecordChild(node, "ExternParameter");
  if (!element) return 0;
  // The answer is ignored on purpose of the rule that only a missing element fails the read; the
  // flag value is optional.
  ReadRecordAttribute(element, "fExtParam", &record->fExtParam);
  ReadName(element, "PoseFile", "name", record->strPoseFile);
  ReadName(element, "IntrinsicFile", "name", record->strIntrinsicFile);
  ReadName(element, "DisplacementFile", "X", record->strDisplacementFileX);
  ReadName(element, "DisplacementFile", "Y", record->strDisplacementFileY);
  // Must come after all names are read. The result stays 1 even when names were dropped, so
  // callers have to look at the fields to see which files remain.
  ClearUnreadableExternFiles(record);
  return 1;
}

int ReadExtendedParameter(SLWExtendedParameter* record, const Node& node) {
  if (record == nullptr) return 0;
  std::memset(record, 0, sizeof(*record));
  if (!node) return 0;
  const Node element = FindRecordChild(node, "ExtendedParameter");
  if (!element) return 0;
  // Collected in a local and stored at the end, so the -1 return leaves the whole record zero, and
  // the stored flags already lack the bits whose values were missing.
  int32_t flags = 0;
  if (!ReadRecordAttribute(element, "fParam", &flags)) return -1;
  if ((flags & kExtendedImageCenter) != 0) {
    const Node centre = FindRecordChild(element, "ImageCenter");
    // Both coordinates are needed. When only X can be read the bit is cleared, so test the bit
    // before using the centre.
    if (!centre || !ReadRecordAttribute(centre, "X", &record->vImageCenter[0]) ||
        !ReadRecordAttribute(centre, "Y", &record->vImageCenter[1])) {
      flags &= ~kExtendedImageCenter;
    }
  }
  if ((flags & kExtendedDevicePos) != 0) {
    const Node position = FindRecordChild(element, "DevicePos");
    // Only Z is asked for, matching the DOM writer; X and Y of the position stay 0 after a read.
    if (!position || !ReadRecordAttribute(position, "Z", &record->vDevicePos[2])) {
      flags &= ~kExtendedDevicePos;
    }
  }
  // Bits other than the two known ones pass through unchanged: 7 without an ImageCenter element
  // becomes 6.
  record->fParam = flags;
  return 1;
}

}  // namespace lw
