/*
 * Binds the MediaInfo shared library at run time and copies what it reports about a media file
 * into attributes and child elements of a playlist entry. The first write for a playlist context
 * loads the library and creates a handle, which stays in the context for later files together with
 * the function that deletes it. Tables pair each library parameter with its XML attribute, and a
 * small reader walks them, converting between UTF-16 and the library's wide text. One process-wide
 * binding, guarded by a mutex, holds the function pointers.
 */
#include "core/presentation/media_info.h"

#include <dlfcn.h>

#include <charconv>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "platform/os/utf_text.h"

namespace lw {
namespace {

// The library's plain-function interface; its text is wchar_t (UTF-32 here).
using NewFn = void* (*)();
using DeleteFn = void (*)(void*);
using OpenFn = size_t (*)(void*, const wchar_t*);
using CloseFn = void (*)(void*);
using GetFn = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);

constexpr const char* kLibraryName = "libmediainfo.so.0";

// Every export the binding needs; five of them are called.
constexpr const char* kExports[] = {
    "MediaInfo_New",
    "MediaInfoList_New",
    "MediaInfo_Delete",
    "MediaInfoList_Delete",
    "MediaInfo_Open",
    "MediaInfoList_Open",
    "MediaInfo_Open_Buffer_Init",
    "MediaInfo_Open_Buffer_Continue",
    "MediaInfo_Open_Buffer_Continue_GoTo_Get",
    "MediaInfo_Open_Buffer_Finalize",
    "MediaInfo_Open_NextPacket",
    "MediaInfo_Close",
    "MediaInfoList_Close",
    "MediaInfo_Inform",
    "MediaInfoList_Inform",
    "MediaInfo_GetI",
    "MediaInfoList_GetI",
    "MediaInfo_Get",
    "MediaInfoList_Get",
    "MediaInfo_Output_Buffer_Get",
    "MediaInfo_Output_Buffer_GetI",
    "MediaInfo_Option",
    "MediaInfoList_Option",
    "MediaInfo_State_Get",
    "MediaInfoList_State_Get",
    "MediaInfo_Count_Get",
    "MediaInfoList_Count_Get",
    "MediaInfoList_Count_Get_Files",
};
static_assert(std::size(kExports) == 28);

// The module and the five typed pointers are filled in together by the first successful load, and
// nothing here changes them afterwards. That is why callers read the pointers without taking the
// lock once a load has succeeded.
struct Binding {
  std::mutex lock;
  void* module = nullptr;
  int loads = 0;
  void* functions[std::size(kExports)] = {};
  NewFn create = nullptr;
  DeleteFn destroy = nullptr;
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  GetFn get = nullptr;
};

Binding& TheBinding() {
  static Binding* binding = new Binding;  // kept to the end of the process, as the library is
  return *binding;
}

// Takes the binding's mutex, which is not recursive, so it must not be called by code that already
// holds that lock.
bool Loaded() {
  Binding& b = TheBinding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.module != nullptr;
}

constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kStreamAudio = 2;
constexpr int kStreamImage = 5;

static_assert(sizeof(wchar_t) == sizeof(char32_t), "the library's text is UTF-32 here");

// Copies code points one to one, which relies on the size check above: a surrogate pair in the
// UTF-16 text ends up as a single wchar_t.
std::wstring Wide(std::u16string_view text) {
  const std::u32string wide = lwos::Utf16ToUtf32(text);
  return std::wstring(wide.begin(), wide.end());
}

// Null becomes empty text, which the reader's table walk treats as a value that is not there.
std::u16string Narrow16(const wchar_t* text) {
  if (text == nullptr) return std::u16string();
  const std::wstring_view view(text);
  return lwos::Utf32ToUtf16(std::u32string(view.begin(), view.end()));
}

struct Field {
  const char16_t* parameter;
  const char* attribute;
};

// These are read from general stream 0 and land on the entry itself; the three tables below are
// read once per stream and land on that stream's child element.
constexpr Field kGeneral[] = {
    {u"Duration", "duration"},
    {u"FileSize/String3", "fileSize"},
    {u"Video_Format_WithHint_List", "videoFormatList"},
    {u"Video_Language_List", "videoLanguageList"},
    {u"Audio_Format_WithHint_List", "audioFormatList"},
    {u"Audio_Language_List", "audioLanguageList"},
    {u"Image_Format_WithHint_List", "imageFormatList"},
    {u"Image_Language_List", "imageLanguageList"},
    {u"OverallBitRate/String", "bitRate"},
    {u"OverallBitRate_Mode", "bitRateMode"},
    {u"File_Modified_Date_Local", "modifiedDateLocal"},
    {u"File_Created_Date_Local", "createdDateLocal"},
};
constexpr Field kVideo[] = {
    {u"BitDepth", "bitDepth"}, {u"FrameCount", "frameCount"},    {u"FrameRate", "frameRate"},
    {u"BitRate", "bitRate"},   {u"BitRate_Mode", "bitRateMode"}, {u"Format", "format"},
    {u"Title", "title"},       {u"Language", "language"},
};
constexpr Field kAudio[] = {
    {u"BitDepth", "bitDepth"}, {u"BitRate", "bitRate"},     {u"BitRate_Mode", "bitRateMode"},
    {u"Format", "format"},     {u"Channel(s)", "channels"}, {u"SamplingRate", "samplingRate"},
    {u"Title", "title"},       {u"Language", "language"},
};
constexpr Field kImage[] = {
    {u"BitDepth", "bitDepth"},
    {u"Format", "format"},
    {u"Title", "title"},
    {u"Language", "language"},
};

// Describes one kind of stream for the loop in WriteMediaInformation. A kind marked sized must
// report a width and height of at least 1 for each of its streams, or the whole write ends with
// -1.
struct StreamKind {
  int kind;
  const char* element;
  const char16_t* countParameter;
  const char* countAttribute;
  bool sized;
  const Field* fields;
  size_t fieldCount;
};

// Borrows the handle and never deletes it; the handle must have its file open while values are
// read.
class Reader {
 public:
  Reader(void* handle, GetFn get) : handle_(handle), get_(get) {}
  std::u16string Text(const char16_t* parameter, int kind, size_t number) const {
    const std::wstring wide = Wide(parameter);
    // The 1 asks for the value's text and the 0 says that the parameter is looked up by name. The
    // result is converted at once, so no pointer into the library's own storage is kept.
    return Narrow16(get_(handle_, kind, number, wide.c_str(), 1, 0));
  }
  // The whole text must be a decimal integer that fits 32 bits. "12" gives 12, while "12.5", "12
  // px", an empty text and an overflowing number all give 0.
  int32_t Number(const char16_t* parameter, int kind, size_t number) const {
    const std::string text = lwos::Utf16ToUtf8(Text(parameter, kind, number));
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
  }
  void Fields(lwos::xml::Node* element, const Field* fields, size_t count, int kind,
              size_t number) const {
    for (size_t i = 0; i < count; ++i) {
      const std::u16string text = Text(fields[i].parameter, kind, number);
      // An empty answer writes no attribute, so readers of the XML see a missing value as absent
      // and not as blank.
      if (!text.empty()) element->SetAttribute(fields[i].attribute, std::u16string_view(text));
    }
  }

 private:
  void* handle_;
  GetFn get_;
};

}  // namespace

// Only the first successful call opens the library; later calls just raise the count. After a
// failure the count is still 0, so the next call tries again from the start.
int LoadMediaInfoLibrary() {
  Binding& b = TheBinding();
  std::lock_guard<std::mutex> guard(b.lock);
  if (b.loads == 0) {
    void* module = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return -1;
    for (size_t i = 0; i < std::size(kExports); ++i) {
      b.functions[i] = dlsym(module, kExports[i]);
      // One missing export rejects the library as a whole. The module pointer is not yet set at
      // this point, so Loaded() stays false whatever the function table already holds.
      if (b.functions[i] == nullptr) {
        dlclose(module);
        return -1;
      }
    }
    b.module = module;
    b.create = reinterpret_cast<NewFn>(dlsym(module, "MediaInfo_New"));
    b.destroy = reinterpret_cast<DeleteFn>(dlsym(module, "MediaInfo_Delete"));
    b.open = reinterpret_cast<OpenFn>(dlsym(module, "MediaInfo_Open"));
    b.close = reinterpret_cast<CloseFn>(dlsym(module, "MediaInfo_Close"));
    b.get = reinterpret_cast<GetFn>(dlsym(module, "MediaInfo_Get"));
  }
  ++b.loads;
  return 1;
}

// The failure sentence comes back as ordinary text, in the place where a value would be, and a
// null parameter yields it too.
std::u16string QueryMediaInfoText(void* handle, const char16_t* parameter, int32_t streamKind,
                                  size_t streamNumber) {
  if (handle == nullptr || !Loaded() || parameter == nullptr) {
    return u"Unable to load MediaInfo.dll";
  }
  return Reader(handle, TheBinding().get).Text(parameter, streamKind, streamNumber);
}

// Stored in the context as its release callback, so whoever cleans up the context needs no
// knowledge of the library.
void DeleteMediaInfoHandle(void* handle) {
  if (handle != nullptr && Loaded()) TheBinding().destroy(handle);
}

// Returns 0 when the arguments, the library, the handle or the file fail, all before the entry is
// touched. Returns -1 when a video or image stream has no usable size; the entry then keeps what
// was written up to that stream. Returns 1 when everything was written.
int WriteMediaInformation(SLWPlaylistContext* context, const char16_t* path,
                          lwos::xml::Node entry) {
  if (context == nullptr || path == nullptr || path[0] == 0 || !entry) return 0;
  if (context->hMediaInfo == nullptr) {
    if (LoadMediaInfoLibrary() != 1) return 0;
    context->hMediaInfo = TheBinding().create();
    if (context->hMediaInfo == nullptr) return 0;
    context->releaseMediaInfo = &DeleteMediaInfoHandle;
  }
  const Binding& b = TheBinding();
  void* handle = context->hMediaInfo;
  const std::wstring file = Wide(path);
  if (b.open(handle, file.c_str()) == 0) return 0;
  const Reader reader(handle, b.get);
  int result = 1;
  reader.Fields(&entry, kGeneral, std::size(kGeneral), kStreamGeneral, 0);
  const StreamKind kinds[] = {
      {kStreamVideo, "video", u"VideoCount", "videoCount", true, kVideo, std::size(kVideo)},
      {kStreamAudio, "audio", u"AudioCount", "audioCount", false, kAudio, std::size(kAudio)},
      {kStreamImage, "image", u"ImageCount", "imageCount", true, kImage, std::size(kImage)},
  };
  int32_t counts[3] = {};
  for (size_t k = 0; k < 3; ++k) {
    counts[k] = reader.Number(kinds[k].countParameter, kStreamGeneral, 0);
    entry.SetAttribute(kinds[k].countAttribute, counts[k]);
  }
  // Elements from an earlier run go first, so that writing the same entry again replaces its
  // streams and does not add to them.
  for (const StreamKind& kind : kinds) {
    for (const lwos::xml::Node& old : entry.SelectNodes(kind.element)) entry.RemoveChild(old);
  }
  for (size_t k = 0; k < 3 && result == 1; ++k) {
    const StreamKind& kind = kinds[k];
    // With counts of 1, 2 and 0, the entry gets one video element with iStream 0, two audio
    // elements with iStream 0 and 1, and no image element.
    for (int32_t i = 0; i < counts[k] && result == 1; ++i) {
      lwos::xml::Node stream = entry.AppendElement(kind.element);
      stream.SetAttribute("iStream", i);
      if (kind.sized) {
        const int32_t width = reader.Number(u"Width", kind.kind, static_cast<size_t>(i));
        const int32_t height = reader.Number(u"Height", kind.kind, static_cast<size_t>(i));
        if (width < 1 || height < 1) {
          result = -1;
          // Leaves the inner loop only; the result of -1 then stops the outer one, so control
          // still reaches the close below.
          break;
        }
        stream.SetAttribute("width", width);
        stream.SetAttribute("height", height);
      }
      reader.Fields(&stream, kind.fields, kind.fieldCount, kind.kind, static_cast<size_t>(i));
    }
  }
  // Closes the file but keeps the handle, which the context reuses for its next file.
  b.close(handle);
  return result;
}

}  // namespace lw
