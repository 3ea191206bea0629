// The devices and 3D-marker files of the front-end object.
#include "core/api/displays/device_files.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "core/api/core_runtime.h"
#include "core/api/startup/config_file_search.h"
#include "core/api/startup/frontend_hold.h"
#include "core/api/startup/frontend_object.h"
#include "core/formats/device_records.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "platform/xml/xml_dom.h"
#include "platform/xml/xml_text_buffer.h"

namespace lw {
namespace {

// The configuration files are a few hundred kilobytes at most: a larger file is none of them.
constexpr uint64_t kMaxConfigBytes = uint64_t{16} << 20;

// The fixed frame around the two lists. It is written with plain line feeds, which WithCrLfAndZero
// changes for the whole file at the end, so no piece should carry a CR of its own.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\n<Orvane>\n  <Lumacore>\n    <File version=\"1.0.0\" />\n\n"
    "    <InputDevices>\n\n";
constexpr std::string_view kMiddle = "    </InputDevices>\n\n    <OutputDevices>\n\n";
constexpr std::string_view kTail = "    </OutputDevices>\n\n  </Lumacore>\n</Orvane>";

// Writes the file whole: a failed write leaves the old one.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  // The conditions run left to right, so Commit is reached only when the stream opened and every
  // byte was accepted.
  AtomicFile out(path.c_str());
  return out.stream() != nullptr &&
         std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) == bytes.size() && out.Commit();
}

// Loads a configuration file into the document; its root element or an empty handle.
bool LoadConfigDocument(SLWFrontendObject* object, const std::u16string& name,
                        lwos::xml::Document* document, int* err) {
  // On failure err is set here; on success it is left alone, and the caller reports the final
  // result. A search that finds nothing and gives no reason of its own counts as kErrNotFound.
  int searchError = kErrNone;
  const std::string path = SearchConfigFile(object, 1, name, &searchError);
  if (path.empty()) {
    SetError(err, searchError != kErrNone ? searchError : kErrNotFound);
    return false;
  }
  std::string text;
  // A file that cannot be read, one over the size limit and one that is not well-formed XML all
  // give the same error.
  if (!ReadConfigText(path, kMaxConfigBytes, &text) || !document->LoadXml(std::string_view(text))) {
    SetError(err, kErrCopyOrReadFailed);
    return false;
  }
  return true;
}

}  // namespace

// Appends head, cameras, middle, displays and tail in file order. The first step that fails ends
// the chain and gives an empty string, so a half-built text is not handed on.
std::string BuildDevicesFile(const SLWInputDeviceParamList& cameras,
                             const SLWOutputDeviceParamList& displays) {
  XmlTextBuffer text;
  if (lwos::xml::InitXmlText(&text, 0) != 1 || lwos::xml::AppendXmlText(&text, kHead) != 1 ||
      WriteCameras(&cameras, &text) != 1 || lwos::xml::AppendXmlText(&text, kMiddle) != 1 ||
      WriteDisplays(&displays, &text) != 1 || lwos::xml::AppendXmlText(&text, kTail) != 1) {
    return {};
  }
  return WithCrLfAndZero(std::string(text.data, static_cast<size_t>(text.count)));
}

// Builds the same frame as nodes. Each section element is added before its list is written into
// it, so an empty list still leaves its element in the file.
std::string BuildDevicesFileDom(const SLWInputDeviceParamList& cameras,
                                const SLWOutputDeviceParamList& displays) {
  lwos::xml::Document document;
  document.AppendProcessingInstruction("xml", "version=\"1.0\"");
  lwos::xml::Node core = document.AppendElement("Orvane").AppendElement("Lumacore");
  core.AppendElement("File").SetAttribute("version", "1.0.0");
  if (AppendCameras(core.AppendElement("InputDevices"), &cameras) != 1 ||
      AppendDisplays(core.AppendElement("OutputDevices"), &displays) != 1) {
    return {};
  }
  return WithCrLfAndZero(document.ToUtf8());
}

// Finds and parses the file before taking the lock, so other users of the object are not held up
// by file access, and a file that does not load leaves both lists unchanged.
int SLWFrontendObject::ReadDevicesFile(uint32_t timeout, bool /*initialiseCom*/, int* err) {
  // The XML DOM here needs no per-thread initialisation, so the flag changes nothing.
  if (initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  lwos::xml::Document document;
  if (!LoadConfigDocument(this, kDevicesFileName, &document, err)) return kStatusFailed;
  const lwos::xml::Node inputs = document.SelectSingleNode("/Orvane/Lumacore/InputDevices");
  const lwos::xml::Node outputs = document.SelectSingleNode("/Orvane/Lumacore/OutputDevices");
  // The lists are about to change, so the lock is taken exclusively. Its own status goes back to
  // the caller when it cannot be had.
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrLockTimeout);
    return locked;
  }
  int read = 1;
  // An exception has to end inside this block, because the Unlock below is an explicit call and
  // would be skipped. It then counts as a failed read.
  try {
    // An absent section empties its list; a failed one ends the read before the next.
    inputDevices.Clear();
    if (inputs) read = ReadCameras(inputs, &inputDevices);
    if (read != -1) {
      outputDevices.Clear();
      if (outputs) read = ReadDisplays(outputs, &outputDevices);
    }
  } catch (const std::exception&) {
    read = -1;
  }
  lock.Unlock();
  // Lists already cleared or partly filled are not restored. If the cameras fail, the old cameras
  // are gone while the displays are still the former ones.
  if (read == -1) {
    SetError(err, kErrCopyOrReadFailed);
    return kStatusFailed;
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

namespace {

using Builder = std::string (*)(const SLWInputDeviceParamList&, const SLWOutputDeviceParamList&);

// Shared by both write methods, which differ only in the builder they pass. The lists are turned
// into a string under a shared lock, and the slower disk write happens after the unlock, from that
// private copy.
int WriteDevices(SLWFrontendObject* object, Builder build, int* err, uint32_t timeout) {
  if (object->initialised != 1) {
    SetError(err, kErrNotInitialised);
    return kStatusFailed;
  }
  const std::string target = ConfigFileTarget(object, kDevicesFileName);
  const int locked = object->lock.Lock(false, timeout);
  if (locked != kStatusDone) {
    SetError(err, kErrLockTimeout);
    return locked;
  }
  std::string file;
  // As in the reader, an exception must not get past the Unlock; it is turned into the builders'
  // own sign of failure, the empty string.
  try {
    file = build(object->inputDevices, object->outputDevices);
  } catch (const std::exception&) {
    file.clear();
  }
  object->lock.Unlock();
  // Empty can only mean failure here: even with two empty lists a finished file contains the
  // frame. Returning now also keeps the existing file from being replaced by nothing.
  if (file.empty()) {
    SetError(err, kErrArrayGrowFailed);
    return kStatusFailed;
  }
  if (!WriteWhole(target, file)) {
    SetError(err, kErrFileOpenFailed);
    return kStatusFailed;
  }
  SetError(err, kErrNone);
  return kStatusDone;
}

}  // namespace

int SLWFrontendObject::WriteDevicesFile(int* err, uint32_t timeout) {
  return WriteDevices(this, &BuildDevicesFile, err, timeout);
}

int SLWFrontendObject::WriteDevicesFileDom(uint32_t timeout, int* err) {
  return WriteDevices(this, &BuildDevicesFileDom, err, timeout);
}

// Both reads wait for the lock without limit. The marker file is read whatever became of the
// devices file.
void ReadCoreDeviceFiles(SLWCoreRuntime* runtime) {
  runtime->frontend.ReadDevicesFile(kInfiniteTimeout, false, nullptr);
  runtime->frontend.ReadMarkerFile();
}

// Like ReadDevicesFile, it loads before locking. A failed status does not mean that nothing
// changed: ReadMarkerElements works directly on the object's markers, and those it accepted stay.
int SLWFrontendObject::ReadMarkerFile() {
  if (initialised != 1) return kStatusFailed;
  lwos::xml::Document document;
  int ignored = 0;
  if (!LoadConfigDocument(this, kMarkerFileName, &document, &ignored)) return kStatusFailed;
  const lwos::xml::Node root = document.SelectSingleNode("/Orvane");
  if (lock.Lock(true, kInfiniteTimeout) != kStatusDone) return kStatusFailed;
  int read = -1;
  try {
    read = ReadMarkerElements(root, &markers);
  } catch (const std::exception&) {
    read = -1;
  }
  lock.Unlock();
  return read == 1 ? kStatusDone : kStatusFailed;
}

// Having no markers counts as failure, and target is not touched in that case. Otherwise room for
// the whole count is reserved before the first marker is appended.
int SLWFrontendObject::GetMarkerDefs(SLW3DMarkerArray* target, uint32_t timeout) {
  if (initialised != 1 || target == nullptr) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  const bool copied = markers.markers.count > 0 &&
                      target->Reserve(static_cast<uint32_t>(markers.markers.count), false) == 1;
  if (copied) {
    for (int32_t i = 0; i < markers.markers.count; ++i) target->PushBack(markers.markers.data[i]);
  }
  lock.Unlock();
  return copied ? kStatusDone : kStatusFailed;
}

// The count is zeroed first, so it is defined even if the lock is not obtained; the pointer itself
// must not be null. An empty list gives kErrEmptyFile and a failed status.
int SLWFrontendObject::GetMarkerCount(int32_t* count, int* err, uint32_t timeout) {
  *count = 0;
  // There is no unlock call in this method, so hold has to stay in scope until the list has been
  // read.
  FrontendHold hold(this, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  *count = markers.markers.count;
  SetError(err, *count == 0 ? kErrEmptyFile : kErrNone);
  return *count == 0 ? kStatusFailed : kStatusDone;
}

// Asks for count markers starting at firstId. With ids 0, 1 and 3 loaded, two from id 0 succeed,
// but two from id 1 fail because id 2 is absent. Each failure of the copy is reported as
// kErrArrayGrowFailed.
int SLWFrontendObject::GetMarkerRange(SLW3DMarkerArray* target, int32_t firstId, uint32_t count,
                                      int* err, uint32_t timeout) {
  FrontendHold hold(this, false, timeout, err);
  if (!hold.Held()) return hold.Result();
  const int copied = CopyMarkerRun(target, markers.markers, firstId, count);
  SetError(err, copied == 1 ? kErrNone : kErrArrayGrowFailed);
  return copied == 1 ? kStatusDone : kStatusFailed;
}

}  // namespace lw
